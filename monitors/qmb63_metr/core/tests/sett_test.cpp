// The QMB63 working record: clamps of a loaded file, the OK copy and the record written at close.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "qmb63core/sett.h"

namespace {

std::unique_ptr<Qmb63Sett> zero() {
    auto s = std::make_unique<Qmb63Sett>();
    // Every field starts at zero, so each test sets only the fields it checks.
    std::memset(s.get(), 0, sizeof *s);
    return s;
}

TEST(Qmb63Sett, ClampsTypeCountKindsAndTexts) {
    auto s = zero();
    // 99 is above the capacity of 32, and -3 further down checks the lower bound.
    s->typeCount = 99;
    s->types[3].kind = 7;
    s->types[4].kind = -1;
    // Kinds 7 and -1 lie outside 0..6 and become 0; kind 6, the highest valid kind, stays.
    s->types[5].kind = 6;
    // The fields are filled with no terminator; the clamp writes one into the last byte, which
    // leaves lengths 19 and 11.
    std::memset(s->types[1].name, 'A', sizeof s->types[1].name);
    std::memset(s->types[1].modelCode, 'B', sizeof s->types[1].modelCode);
    ClampSett(s.get());
    EXPECT_EQ(s->typeCount, 32);
    EXPECT_EQ(s->types[3].kind, 0);
    EXPECT_EQ(s->types[4].kind, 0);
    EXPECT_EQ(s->types[5].kind, 6);
    EXPECT_EQ(std::strlen(s->types[1].name), 19u);
    EXPECT_EQ(std::strlen(s->types[1].modelCode), 11u);
    s->typeCount = -3;
    ClampSett(s.get());
    EXPECT_EQ(s->typeCount, 0);
}

TEST(Qmb63Sett, DividerOutsideTheRingIsTheSlowest) {
    struct Case {
        int in, out;
    } cases[] = {{0, 0}, {17, 17}, {255, 255}, {256, 255}, {-1, 255}, {1 << 30, 255}};
    for (const Case& c : cases) EXPECT_EQ(EffectiveDivider(c.in), c.out);
}

TEST(Qmb63Sett, OkKeepsTheBoardRecognitionMadeMeanwhile) {
    auto live = zero(), edit = zero();
    edit->divider = 9;
    edit->types[2].valueDigits = 5;
    // The two records differ only in the in-memory tables here, so the checks show that divider
    // and types come from edit while live's position and control id remain.
    edit->positions[1].typeIndex = 0;  // the edit copy is older
    live->positions[1].typeIndex = 4;
    live->positions[1].enabled = 1;
    live->controlIds[3][COL_SERIAL] = 42;
    CopyStoredPart(*edit, live.get());
    EXPECT_EQ(live->divider, 9);
    EXPECT_EQ(live->types[2].valueDigits, 5);
    EXPECT_EQ(live->positions[1].typeIndex, 4);
    EXPECT_EQ(live->positions[1].enabled, 1);
    EXPECT_EQ(live->controlIds[3][COL_SERIAL], 42);
}

TEST(Qmb63Sett, CloseWritesTheFileRecordOrElseTheLiveOneWithTheCarriedFields) {
    auto live = zero(), file = zero(), out = zero();
    live->divider = 3;
    live->carried1 = 11;
    live->carried2 = 2.5;
    live->carried3 = 33;
    live->carried4 = 44;
    file->divider = 7;
    // -1 differs from live's 11, so the check below proves the carried fields come from live and
    // not from the file.
    file->carried1 = -1;
    RecordForClose(*live, file.get(), out.get());
    EXPECT_EQ(out->divider, 7);  // the file's own settings
    EXPECT_EQ(out->carried1, 11);
    EXPECT_EQ(out->carried2, 2.5);
    EXPECT_EQ(out->carried4, 44);
    // With nullptr the whole live record is written, which gives divider 3 and carried3 33.
    RecordForClose(*live, nullptr,
                   out.get());  // no loadable file: the live record, never stale edits
    EXPECT_EQ(out->divider, 3);
    EXPECT_EQ(out->carried3, 33);
}

}  // namespace

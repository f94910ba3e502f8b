// The preferences of QMB63_metr and its settings file "C63DEFS.ini": what OK takes, the value
// digits per type, the rate ring, the file written at close and its bytes.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "base/testing/scratch_dir.h"
#include "monitor/defs_file.h"
#include "qmb63core/bench_types.h"
#include "ui_fixture.h"

const monitortesting::BenchKind BENCH_KIND = monitortesting::BenchKind::InProcess;

namespace {

using Settings = Qmb63UiTest;

using monitortesting::FileBytes;
using monitortesting::Int32At;

std::string TextAt(const std::vector<uint8_t>& b, size_t at) {
    return std::string(reinterpret_cast<const char*>(&b[at]));
}

void OpenOptions() {
    ASSERT_EQ(UirtTestOperatorClick(panelHandle, PANEL_OPTIONS_BT), 0);
    UirtTestFlush();
}

TEST_F(Settings, TheRateRingAndTheValueDigitsOfATypeGoToTheLiveRecordOnOk) {
    OpenOptions();
    const UirtCtrlState rate = UirtTestState(GeneralTab, GENERAL_FRQ_63_RING);
    ASSERT_EQ(rate.items.size(), 256u);
    EXPECT_EQ(rate.items[0], "1000.000");
    EXPECT_EQ(rate.items[2], "333.333");
    EXPECT_EQ(rate.items[255], "3.906");
    EXPECT_FALSE(UirtTestState(FormatTab, FORMAT_MEZ_VAL_PREC).visible);  // type 0 has no digits
    ASSERT_EQ(UirtTestOperatorSetIndex(FormatTab, FORMAT_RING, 1), 0);
    UirtTestFlush();
    EXPECT_TRUE(UirtTestState(FormatTab, FORMAT_MEZ_VAL_PREC).visible);
    EXPECT_EQ(UirtTestState(FormatTab, FORMAT_MEZ_VAL_PREC).value, "3");
    Screenshot(PrefPanel, "qmb63_options_format");
    ASSERT_EQ(UirtTestOperatorSetVal(FormatTab, FORMAT_MEZ_VAL_PREC, 1), 0);
    ASSERT_EQ(UirtTestOperatorSetIndex(GeneralTab, GENERAL_FRQ_63_RING, 9), 0);
    EXPECT_EQ(SETT.divider, 0);  // the live record waits for OK
    ASSERT_EQ(UirtTestOperatorClick(PrefPanel, PANELPREF_OK_BUTTON), 0);
    UirtTestFlush();
    EXPECT_EQ(SETT.divider, 9);
    EXPECT_EQ(SETT.types[1].valueDigits, 1);
    EXPECT_FALSE(UirtTestPanelVisible(PrefPanel));
    EXPECT_EQ(Int32At(FileBytes(SettingsFile()), 24), 0);  // not written without the save option
    SETT.types[1].valueDigits = 3;
    SETT.divider = 0;
}

TEST_F(Settings, OkKeepsThePositionsOfTheLiveRecord) {
    SETT.positions[0].typeIndex = 1;  // as a recognition while the panel is open leaves it
    OpenOptions();
    std::memset(BUF_SET.positions, 0, sizeof BUF_SET.positions);
    ASSERT_EQ(UirtTestOperatorClick(PrefPanel, PANELPREF_OK_BUTTON), 0);
    UirtTestFlush();
    EXPECT_EQ(SETT.positions[0].typeIndex, 1);
    SETT.positions[0].typeIndex = 0;
}

TEST_F(Settings, CloseRewritesTheFileWithItsOwnSettingsAndTheCarriedFields) {
    const std::vector<uint8_t> before = FileBytes(SettingsFile());
    ASSERT_EQ(before.size(), 30080u);
    SETT.divider = 17;  // confirmed without saving: not for the file
    SETT.carried1 = 1234;
    SETT.carried2 = 2.5;
    SETT.carried3 = -5;
    SETT.carried4 = 99;
    WriteSettingsAtClose();
    std::vector<uint8_t> after = FileBytes(SettingsFile());
    ASSERT_EQ(after.size(), 30080u);
    EXPECT_EQ(Int32At(after, 24), Int32At(before, 24));
    EXPECT_EQ(Int32At(after, 29016), 1234);
    double carried2 = 0;
    std::memcpy(&carried2, &after[29024], sizeof carried2);
    EXPECT_EQ(carried2, 2.5);
    EXPECT_EQ(Int32At(after, 29032), -5);
    EXPECT_EQ(Int32At(after, 29036), 99);
    for (size_t at :
         {size_t{0}, size_t{88}, size_t{3000}, size_t{29000}, size_t{29040}, size_t{30079}})
        EXPECT_EQ(after[at], before[at]) << at;

    // No file to load: the live record is written, never a stale edit copy.
    std::remove(SettingsFile().c_str());
    std::memset(static_cast<void*>(&BUF_SET), 0, sizeof BUF_SET);
    WriteSettingsAtClose();
    after = FileBytes(SettingsFile());
    ASSERT_EQ(after.size(), 30080u);
    EXPECT_EQ(Int32At(after, 24), 17);
    EXPECT_EQ(Int32At(after, 8), SETT.typeCount);
    SETT.divider = 0;
    WriteSettingsAtClose();
}

TEST_F(Settings, AShortFileIsLoadedAndWrittenBackWholeARefusedOneIsKeptAside) {
    const std::vector<uint8_t> bench = FileBytes(SettingsFile());
    ASSERT_EQ(bench.size(), 30080u);
    std::vector<uint8_t> shorter(bench.begin(), bench.begin() + 29040);  // an older record
    shorter[24] = 3;                                                     // divider
    std::vector<uint8_t> otherStamp = bench;
    otherStamp[7] ^= 0x01;
    std::vector<uint8_t> longer = bench;
    longer.resize(31000, 0x11);
    struct Case {
        const char* name;
        const std::vector<uint8_t>* file;
        bool taken;
    };
    for (const Case& c :
         {Case{"short with the stamp", &shorter, true}, Case{"other stamp", &otherStamp, false},
          Case{"longer than a record", &longer, false}}) {
        SCOPED_TRACE(c.name);
        const std::string kept = SettingsFile() + ".refused";
        std::remove(kept.c_str());
        base::testing::writeFileBytes(SettingsFile(), *c.file);
        // A fresh start on the file, then the close.
        std::memset(static_cast<void*>(&SETT), 0, sizeof SETT);
        std::memset(static_cast<void*>(&BUF_SET), 0, sizeof BUF_SET);
        UirtTestClearPopups();
        InintAll();
        EXPECT_EQ(SETT.typeCount, c.taken ? 7 : 0);
        EXPECT_EQ(SETT.divider, c.taken ? 3 : 0);
        EXPECT_EQ(std::string(SETT.types[1].name), c.taken ? "U ±10 V" : "");
        WriteSettingsAtClose();
        const std::vector<uint8_t> after = FileBytes(SettingsFile());
        ASSERT_EQ(after.size(), 30080u);
        if (c.taken) {
            EXPECT_TRUE(std::equal(shorter.begin(), shorter.end(), after.begin()));
            EXPECT_EQ(std::vector<uint8_t>(after.begin() + 29040, after.end()),
                      std::vector<uint8_t>(1040, 0));
            EXPECT_TRUE(FileBytes(kept).empty());
            EXPECT_THAT(PopupTitles(), ::testing::IsEmpty());
        } else {
            EXPECT_EQ(FileBytes(kept), *c.file);
            EXPECT_THAT(PopupTitles(), ::testing::ElementsAre("Settings file kept"));
        }
        std::remove(kept.c_str());
    }
    base::testing::writeFileBytes(SettingsFile(), bench);
    InintAll();
    ASSERT_EQ(SETT.typeCount, 7);
}

TEST(C63DefsFile, TheBenchFileHoldsTheTypesByteForByte) {
    auto sett = std::make_unique<Qmb63Sett>();
    std::memset(sett.get(), 0, sizeof *sett);
    FillBenchTypes(sett.get());
    const std::string path = SettingsDir() + "/bench_types.ini";
    ASSERT_EQ(WriteDefsImage(path.c_str(), sett.get(), QMB63_SETT_STORED, QMB63_SETT_STAMP_OFFSET),
              0);
    const std::vector<uint8_t> b = FileBytes(path);
    ASSERT_EQ(b.size(), 30080u);
    const uint8_t stamp[8] = {0xF6, 0xD4, 0xEA, 0xAB, 0xAB, 0x72, 0x1C, 0x40};
    EXPECT_EQ(std::memcmp(b.data(), stamp, 8), 0);
    EXPECT_EQ(Int32At(b, 8), 7);
    struct Type {
        int index, kind;
        const char *name, *code;
        int digits, group;
    } types[] = {{1, 1, "U ±10 V", "UV1", 3, 2},  {2, 2, "U ±100 mV", "UMV", 2, 1},
                 {3, 3, "I ±5 A", "IA5", 3, 1},   {4, 4, "I ±20 mA", "IMA", 3, 1},
                 {5, 5, "R 1 kOhm", "ROH", 1, 1}, {6, 6, "R 100 kOhm", "RKO", 2, 1}};
    for (const Type& t : types) {
        const size_t at = 88 + 96 * static_cast<size_t>(t.index);
        EXPECT_EQ(Int32At(b, at), t.kind) << t.index;
        EXPECT_EQ(Int32At(b, at + 20), 2) << t.index;  // channel count
        EXPECT_EQ(TextAt(b, at + 24), t.name) << t.index;
        EXPECT_EQ(TextAt(b, at + 44), t.code) << t.index;
        EXPECT_EQ(Int32At(b, at + 84), t.digits) << t.index;
        EXPECT_EQ(Int32At(b, at + 88), t.group) << t.index;
    }
}

}  // namespace

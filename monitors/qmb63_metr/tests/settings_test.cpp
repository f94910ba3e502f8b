// The preferences of QMB63_metr and its settings file "C63DEFS.ini": what OK takes, the value
// digits per type, the rate ring, the file written at close and its bytes.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <future>
#include <iterator>
#include <memory>
#include <string>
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

TEST_F(Settings, ASaveThatFailsIsSaidOnceWhereItWasAskedForAndTheFileStaysWhole) {
    using monitortesting::SaveAsked;
    struct Case {
        const char* name;
        SaveAsked where;
        void (*save)();
    };
    const Case cases[] = {
        {"OK with the save option", SaveAsked::ByTheOperator,
         [] { UirtTestOperatorClick(PrefPanel, PANELPREF_OK_BUTTON); }},
        {"Save settings", SaveAsked::ByTheOperator, [] { SAVE_DEFFF(0, 0, nullptr, PrefPanel); }},
        {"close", SaveAsked::AtExit, WriteSettingsAtClose},
    };
    OpenOptions();
    ASSERT_EQ(UirtTestOperatorClick(GeneralTab, GENERAL_SAVE_AFTER_CLOSE), 0);
    ASSERT_EQ(BUF_SET.saveOnConfirm, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        monitortesting::ExpectAFailedSaveIsSaidOnce(SettingsFile(), "QMB63_metr", c.where, c.save);
    }
    SETT.saveOnConfirm = BUF_SET.saveOnConfirm = 0;
}

TEST_F(Settings, AShortFileIsLoadedAndWrittenBackWholeARefusedOneIsKeptAside) {
    const std::vector<uint8_t> bench = FileBytes(SettingsFile());
    ASSERT_EQ(bench.size(), 30080u);
    std::vector<uint8_t> shorter(bench.begin(), bench.begin() + 29040);  // an older record
    shorter[24] = 3;                                                     // divider
    std::vector<uint8_t> otherStamp = bench;
    otherStamp[7] ^= 0x01;
    std::vector<uint8_t> longer = bench;
    longer[24] = 3;
    longer.resize(31000, 0x11);  // 30,081 bytes would do
    // Whether the settings were free at each popup, asked from another thread as a worker would.
    std::vector<bool> settingsFree;
    UirtTestOnPopup([&](const UirtPopupRecord&) {
        settingsFree.push_back(std::async(std::launch::async, [] {
                                   const bool free = SettMutex.try_lock();
                                   if (free) SettMutex.unlock();
                                   return free;
                               }).get());
    });
    for (const monitortesting::StoredFileCase& c :
         monitortesting::StoredFileCases(shorter, otherStamp, longer)) {
        SCOPED_TRACE(c.name);
        settingsFree.clear();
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
        if (c.file == &shorter) monitortesting::ExpectOlderRecordThenZeros(after, shorter);
        monitortesting::ExpectTakenOrKeptAside(kept, c);
        EXPECT_THAT(settingsFree, ::testing::Each(true));
    }
    UirtTestOnPopup(nullptr);
    base::testing::writeFileBytes(SettingsFile(), bench);
    InintAll();
    ASSERT_EQ(SETT.typeCount, 7);
}

// The int32 settings of "C63DEFS.ini" by their offsets in the file's description, and where the
// preferences show them (the value digits of the type picked in the format page's ring). Two
// values per field, each unlike its neighbours, so a field that lands at another's offset is seen.
struct LayoutField {
    const char* name;
    std::size_t offset;
    bool general;  // on the general page, else on the format page
    int control;
    int type;  // entry of the format page's type ring, -1 for none
    int32_t toFile, fromFile;
};
constexpr std::size_t TYPES_AT = 88, TYPE_SIZE = 96;
const LayoutField C63_LAYOUT[] = {
    {"divider", 24, true, GENERAL_FRQ_63_RING, -1, 9, 7},
    {"reset after start", 28, true, GENERAL_RES_AFT_REB, -1, 1, 0},
    {"save on confirm", 32, true, GENERAL_SAVE_AFTER_CLOSE, -1, 0, 1},
    {"type 1 value digits", TYPES_AT + TYPE_SIZE + 84, false, FORMAT_MEZ_VAL_PREC, 1, 5, 4},
    {"type 2 value digits", TYPES_AT + 2 * TYPE_SIZE + 84, false, FORMAT_MEZ_VAL_PREC, 2, 6, 1},
};

// What a control of the preferences holds: the rate ring its index, the others their value.
int Shown(const LayoutField& f) {
    const int page = f.general ? GeneralTab : FormatTab;
    if (f.control == GENERAL_FRQ_63_RING) return UirtTestState(page, f.control).index;
    return std::stoi(UirtTestState(page, f.control).value);
}

void PickType(const LayoutField& f) {
    if (f.type < 0) return;
    ASSERT_EQ(UirtTestOperatorSetIndex(FormatTab, FORMAT_RING, f.type), 0);
    UirtTestFlush();
}

TEST_F(Settings, EverySettingLandsAtItsOffsetInTheFile) {
    OpenOptions();
    for (const LayoutField& f : C63_LAYOUT) {
        SCOPED_TRACE(f.name);
        PickType(f);
        const int page = f.general ? GeneralTab : FormatTab;
        if (f.control == GENERAL_FRQ_63_RING) {
            ASSERT_EQ(UirtTestOperatorSetIndex(page, f.control, f.toFile), 0);
        } else {
            ASSERT_EQ(UirtTestOperatorSetVal(page, f.control, f.toFile), 0);
        }
    }
    const std::string path = SettingsDir() + "/layout.ini";
    UirtTestAnswerNextFileSelect(path, VAL_NEW_FILE_SELECTED);
    SAVE_US(0, 0, nullptr, PrefPanel);
    const std::vector<uint8_t> b = FileBytes(path);
    ASSERT_EQ(b.size(), 30080u);
    EXPECT_TRUE(monitortesting::HasStampAt(b, 0));
    for (const LayoutField& f : C63_LAYOUT) EXPECT_EQ(Int32At(b, f.offset), f.toFile) << f.name;
    std::remove(path.c_str());
}

TEST_F(Settings, AFileWithKnownValuesAtKnownOffsetsIsShownAsThoseValues) {
    const std::vector<uint8_t> bench = FileBytes(SettingsFile());
    std::vector<uint8_t> b(30080, 0);
    monitortesting::PutStampAt(b, 0);
    monitortesting::PutInt32At(b, 8, 3);  // type count, type 0 included
    for (const LayoutField& f : C63_LAYOUT) monitortesting::PutInt32At(b, f.offset, f.fromFile);
    struct Type {
        int32_t kind, channels;
        const char *name, *code;
        int32_t group;
    };
    // "U" matches every board whose name starts with it: the two 10 V boards and the 100 mV
    // board of positions 1-3; "ROH" the 1 kOhm board of position 6.
    const Type types[] = {{1, 1, "Alpha", "U", 2}, {5, 2, "Beta", "ROH", 1}};
    for (int t = 1; t <= 2; ++t) {
        const Type& type = types[t - 1];
        const std::size_t at = TYPES_AT + TYPE_SIZE * static_cast<std::size_t>(t);
        monitortesting::PutInt32At(b, at, type.kind);
        monitortesting::PutInt32At(b, at + 20, type.channels);
        std::memcpy(&b[at + 24], type.name, std::strlen(type.name));
        std::memcpy(&b[at + 44], type.code, std::strlen(type.code));
        monitortesting::PutInt32At(b, at + 88, type.group);
    }
    base::testing::writeFileBytes(SettingsFile(), b);
    std::memset(static_cast<void*>(&SETT), 0, sizeof SETT);
    InintAll();

    OpenOptions();
    EXPECT_THAT(UirtTestState(FormatTab, FORMAT_RING).items,
                ::testing::ElementsAre("", "Alpha", "Beta"));
    for (const LayoutField& f : C63_LAYOUT) {
        SCOPED_TRACE(f.name);
        PickType(f);
        EXPECT_EQ(Shown(f), f.fromFile);
    }
    ASSERT_EQ(UirtTestOperatorClick(PrefPanel, PANELPREF_CANCEL_BUTTON), 0);

    // The boards are recognised by the model codes and shown by their types.
    OperatorReset();
    ASSERT_TRUE(WaitForValues({0, 5}));
    for (int p : {0, 1, 2}) {
        SCOPED_TRACE(p);
        EXPECT_EQ(Page(POSITION_IDS[p].mMess).value, "Alpha");
        EXPECT_EQ(Page(POSITION_IDS[p].ch1V).label, "V ");
        EXPECT_FALSE(Page(POSITION_IDS[p].ch2V).visible);  // one channel
    }
    EXPECT_EQ(Page(POSITION_IDS[5].mMess).value, "Beta");
    EXPECT_EQ(Page(POSITION_IDS[5].ch1V).label, "Ohm");
    EXPECT_TRUE(Page(POSITION_IDS[5].ch2V).visible);
    EXPECT_EQ(Page(POSITION_IDS[5].ch1V).value, "470.0");  // one decimal
    const std::string alpha = ValueText(0, 1);             // four decimals
    EXPECT_EQ(alpha.size() - alpha.find('.') - 1, 4u) << alpha;
    // Groups of two of type 1: positions 1 and 2, then 3 alone.
    EXPECT_THAT(
        Page(TABPANEL_4_SELECTOR).items,
        ::testing::ElementsAre(::testing::_, "12...... Alpha", "..3..... Alpha", ".....6.. Beta"));

    CloseALL();
    base::testing::writeFileBytes(SettingsFile(), bench);
    std::memset(static_cast<void*>(&SETT), 0, sizeof SETT);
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

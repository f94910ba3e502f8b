// Start-up: InitAll from the settings files in the settings directory, as the program
// entry runs it.
#include "ui_fixture.h"

#include "base/testing/scratch_dir.h"
#include "qmb229log/log_writers.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

// Counts the connect calls the program makes and reports success without touching any device.
std::atomic<int> connectCalls{0};
int CountingConnect(int) {
    ++connectCalls;
    return 1;
}

class StartupTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The counter is global, so it is reset for each test.
        connectCalls = 0;
        Devices.connectDevices = CountingConnect;
        dir = scratch.path();
        // The settings directory is the scratch folder, so InitAll sees only the files this test
        // writes.
        SetSettingsDirectory(dir.string());
        // What InitAll must set by itself.
        StartWith(MetrologistDefs());
    }
    void TearDown() override {
        UiTest::TearDown();
        // The log file and its directory are closed and cleared after the base teardown, which
        // still waits on the connect worker.
        CloseLOGFile();
        SetLogDirectory("");
    }
    void Write(const char *name, DefsRecord d) {
        ASSERT_EQ(WriteDEFSToFile((dir / name).string(), d), 0);
    }
    base::testing::ScratchDir scratch;
    fs::path dir;
};

TEST_F(StartupTest, MetrologistFileDrawsItsControlsAndDoesNotConnect) {
    DefsRecord d = MetrologistDefs();
    // With autoConnect at 0, no connect may happen; the check at the end waits 0.3 s for one and
    // expects none.
    d.autoConnect = 0;
    d.meterRangeIndex = 2;
    d.sourceRangeIndex = 1;
    d.sourceVoltage = 3.5;
    d.refIndex = 1;
    Write(METROLOGIST_SETTINGS_FILE, d);
    InitAll();
    UirtTestFlush();
    EXPECT_EQ(IsSettingFileInUse, 1);
    EXPECT_EQ(DEFS.userMode, 0);
    EXPECT_EQ(UirtTestState(MULT_TAB, MULT_TAB_UADC_R).value, "500mV");
    EXPECT_EQ(UirtTestState(MULT_TAB, MULT_TAB_UDAC_R).value, "4V");
    EXPECT_EQ(UirtTestState(MULT_TAB, MULT_TAB_UDAC).value, "3.500");
    EXPECT_EQ(UirtTestState(MULT_TAB, MULT_TAB_REF_MODE).index, 1);
    EXPECT_EQ(UirtTestPanelTitle(panelHandle), "Метрологическая поверка модуля QMB-229");
    for (int page : {MULT_PAGE, AUTO_PAGE, MANU_PAGE})
        EXPECT_TRUE(UirtTestTabPageVisible(panelHandle, PANEL_TAB, page)) << page;
    EXPECT_FALSE(UirtTestTabPageVisible(panelHandle, PANEL_TAB, NALA_PAGE));
    // Placeholders shown until a module is connected.
    EXPECT_EQ(UirtTestState(panelHandle, PANEL_QMB_229_SN).value, "?????????");
    EXPECT_EQ(UirtTestState(panelHandle, PANEL_QMB_229_TYPE).value, "??");
    // Options only after a connect sequence.
    EXPECT_TRUE(UirtTestState(panelHandle, PANEL_OPTIONS_BT).dimmed);
    // The module library's version, most significant byte first.
    std::string version = UirtTestState(panelHandle, PANEL_QMB229API_VERSION).value;
    unsigned a, b, c, e;
    // The version must be four dot-separated numbers.
    EXPECT_EQ(std::sscanf(version.c_str(), "%u.%u.%u.%u", &a, &b, &c, &e), 4) << version;
    EXPECT_FALSE(WaitFor([] { return connectCalls > 0; }, 0.3));
}

TEST_F(StartupTest, WithoutAFileTheUserStationConnectsAtStart) {
    // No file is written, so InitAll falls back to the user-station defaults, which connect once
    // at start.
    InitAll();
    // Waits for both the connect call and the connect flag to drop, since the flag alone does not
    // mean the sequence is done.
    ASSERT_TRUE(WaitFor([] { return connectCalls == 1 && RESET_NOW == 0; }));
    UirtTestFlush();
    EXPECT_EQ(IsSettingFileInUse, 0);
    EXPECT_EQ(DEFS.userMode, 1);
    EXPECT_EQ(DEFS.autoConnect, 1);
    EXPECT_EQ(DEFS.userChannelMode, 2);
    EXPECT_EQ(UirtTestPanelTitle(panelHandle), "QMB229_metr - 1.0.0");
    EXPECT_TRUE(UirtTestTabPageVisible(panelHandle, PANEL_TAB, MULT_PAGE));
    for (int page : {AUTO_PAGE, MANU_PAGE, NALA_PAGE})
        EXPECT_FALSE(UirtTestTabPageVisible(panelHandle, PANEL_TAB, page)) << page;
    EXPECT_FALSE(UirtTestState(MULT_TAB, MULT_TAB_MODEEE).visible);
    EXPECT_EQ(CURRENT_PAGE, MULT_PAGE);
    // After the sequence the options button answers with the first-start message.
    EXPECT_FALSE(UirtTestState(panelHandle, PANEL_OPTIONS_BT).dimmed);
    ASSERT_EQ(UirtTestOperatorClick(panelHandle, PANEL_OPTIONS_BT), 0);
    ASSERT_FALSE(UirtTestPopups().empty());
    EXPECT_EQ(UirtTestPopups().back().title, "НАСТРОЙКИ");
}

TEST_F(StartupTest, TheUserFileServesWhenTheMetrologistFileIsMissing) {
    DefsRecord d = MetrologistDefs();
    d.userMode = 1;
    // The file asks for mode 0; the check below shows the start overrides it.
    d.userChannelMode = 0;
    d.autoConnect = 0;
    d.indicatorInterval = 321;
    Write(USER_SETTINGS_FILE, d);
    InitAll();
    UirtTestFlush();
    EXPECT_EQ(IsSettingFileInUse, 1);
    EXPECT_EQ(DEFS.indicatorInterval, 321);
    EXPECT_EQ(DEFS.userChannelMode, 2);  // a user station always starts with eight channels
    EXPECT_EQ(UirtTestPanelTitle(panelHandle), "QMB229_metr - 1.0.0");
}

TEST_F(StartupTest, WhatIsOddAboutTheSettingsFileIsSaidAtStart) {
    DefsRecord d = MetrologistDefs();
    d.autoConnect = 0;
    d.indicatorInterval = 321;
    // One record is written to a side file only to get its bytes; 50 extra bytes make the longer
    // file.
    Write("record.ini", d);
    std::vector<std::uint8_t> longer = base::testing::readFileBytes((dir / "record.ini").string());
    longer.resize(longer.size() + 50, 0x5A);
    struct Case {
        const char *what;
        bool fifo;
        bool taken;
        // The list field picks the log table: 0 reads AUTO_TAB's table, 1 reads MANU_TAB's.
        int list;  // where the start says it: the metrologist's list, else the user's
        const char *said;
    } cases[] = {
        {"a FIFO", true, false, 1, "Файл настроек не принят, действуют настройки по умолчанию: "},
        {"a longer file", false, true, 0, "Файл настроек длиннее одной записи: "},
    };
    const std::string path = (dir / METROLOGIST_SETTINGS_FILE).string();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The file is removed first so that mkfifo or the write starts from nothing left by the
        // previous case.
        std::filesystem::remove(path);
        if (c.fifo)
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);  // a read of it would wait for a writer
        else
            ASSERT_TRUE(base::testing::writeFileBytes(path, longer));
        InitAll();
        ASSERT_TRUE(WaitForConnectSequenceEnd());
        // The FIFO is refused and the defaults stay in force, so indicatorInterval is 0; the
        // longer file is taken, so its record's 321 applies.
        EXPECT_EQ(IsSettingFileInUse, c.taken ? 1 : 0);
        EXPECT_EQ(DEFS.indicatorInterval, c.taken ? 321 : 0);
        const std::vector<std::string> lines = c.list == 0
                                                   ? LogTexts(AUTO_TAB, AUTO_TAB_LISTTABLE_2)
                                                   : LogTexts(MANU_TAB, MANU_TAB_LISTTABLE_2);
        bool said = false;
        for (const std::string &line : lines)
            said = said ||
                   (line.find(c.said) != std::string::npos && line.find(path) != std::string::npos);
        EXPECT_TRUE(said) << ::testing::PrintToString(lines);
    }
}

TEST_F(StartupTest, GradePicturesComeFromThePictureTable) {
    InitAll();
    std::set<int> ids;
    for (int i = 0; i < PICTURES; ++i) {
        EXPECT_GT(picture[i], 0) << "picture " << i;
        ids.insert(picture[i]);
    }
    // The set is as large as the table, so every picture id is positive and no two pictures share
    // an id.
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(PICTURES));
    // InitAll may start a connect sequence; it has to end before teardown.
    ASSERT_TRUE(WaitForConnectSequenceEnd());
}

}  // namespace

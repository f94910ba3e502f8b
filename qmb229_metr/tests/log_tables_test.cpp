// The session log as the program wires it: the three log lists on their pages' tables, lines
// from workers, and a new session log file at every connect sequence.
#include "ui_fixture.h"

#include "base/testing/scratch_dir.h"
#include "qmb229log/log_writers.h"
#include "worker_waits.h"

#include <QFontMetrics>
#include <QScrollBar>
#include <QTableWidget>

#include <unistd.h>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Connect hook that returns 1 at once, so RESETT sequences finish without any devices.
int QuickConnect(int) { return 1; }

class LogTablesTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        dir = scratch.path();
        SetLogDirectory(dir.string());
        StartWith(MetrologistDefs());
        // Every test starts with all three list tables empty; the flush applies the clears before
        // any test runs.
        for (int list = 0; list < 3; ++list) ClearListTable(list);
        UirtTestFlush();
    }
    void TearDown() override {
        UiTest::TearDown();
        // The UI fixture is torn down first, then the session log file is closed and the log
        // directory reset.
        CloseLOGFile();
        SetLogDirectory("");
    }
    std::vector<fs::path> LogFiles() {
        std::vector<fs::path> files;
        // rfind at position 0 is a starts-with test; sorting by path gives a fixed order.
        for (const fs::directory_entry &e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind("LOG_R900_NLD_", 0) == 0)
                files.push_back(e.path());
        std::sort(files.begin(), files.end());
        return files;
    }
    static std::vector<std::string> Lines(const fs::path &file) {
        std::ifstream in(file);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    base::testing::ScratchDir scratch;
    fs::path dir;
};

// "[HH:MM:SS]: text"
bool IsTimed(const std::string &line, const std::string &text) {
    const std::string digits = "0123456789";
    // The prefix "[HH:MM:SS]: " is exactly 12 characters, so "[12:34:56]: timed" has 12+5 = 17;
    // digits must sit at positions 1,2,4,5,7,8.
    if (line.size() != 12 + text.size() || line.compare(12, std::string::npos, text) != 0)
        return false;
    for (std::size_t i : {1u, 2u, 4u, 5u, 7u, 8u})
        if (digits.find(line[i]) == std::string::npos) return false;
    return line[0] == '[' && line[3] == ':' && line[6] == ':' && line.compare(9, 3, "]: ") == 0;
}

struct ListTable {
    int list;
    // The page is held by address, so the handle is read when the loop runs.
    int *page;
    int control;
};

TEST_F(LogTablesTest, EachListWritesToItsOwnPageTable) {
    const ListTable tables[] = {{0, &AUTO_TAB, AUTO_TAB_LISTTABLE_2},
                                {1, &MANU_TAB, MANU_TAB_LISTTABLE_2},
                                {2, &NALA_TAB, NALA_TAB_LISTTABLE_2}};
    for (const ListTable &t : tables) {
        SCOPED_TRACE(t.list);
        for (int list = 0; list < 3; ++list) ClearListTable(list);
        WRLINMES(t.list, 0, "plain");
        WRLINMES(t.list, LOG_TIME, "timed");
        WRCOLORLINES(t.list, VAL_WHITE, VAL_RED, "Ошибка канала 3");
        std::vector<std::string> shown = LogTexts(*t.page, t.control);
        ASSERT_EQ(shown.size(), 4u);  // three lines and the empty row the next line fills
        EXPECT_EQ(shown[0], "plain");
        EXPECT_TRUE(IsTimed(shown[1], "timed")) << shown[1];
        EXPECT_EQ(shown[2], "Ошибка канала 3");
        EXPECT_EQ(shown[3], "");
        // Cells are addressed as (column, row) counting from 1, so row 3 is the third line, the
        // coloured one.
        UirtCellState coloured = UirtTestCellState(*t.page, t.control, MakePoint(1, 3));
        EXPECT_EQ(coloured.textColor, VAL_WHITE);
        EXPECT_EQ(coloured.bgColor, VAL_RED);
        EXPECT_TRUE(coloured.monospaced);
        // The table follows the newest line.
        Point active{0, 0};
        GetActiveTableCell(*t.page, t.control, &active);
        // Row 4 is the empty row that the next line fills.
        EXPECT_EQ(active.y, 4);
        for (const ListTable &other : tables)
            if (other.list != t.list) {
                EXPECT_TRUE(LogTexts(*other.page, other.control).empty()) << "list " << other.list;
            }
    }
}

TEST_F(LogTablesTest, AWideLineIsHeldWholeAndItsEndCanBeScrolledTo) {
    // A verification line of eight channels: ERROR of channel 8 and the allowed error at its end.
    std::string line = "      9.000     9.002";
    // Sixteen 12-character columns plus the tail make the line wider than the table's viewport.
    for (int c = 1; c <= 16; ++c) line += "     -0.0123";
    line += "       0.050 (± 4.5 мкВ)";
    struct Case {
        int list, page, tab, control;
    } cases[] = {{0, AUTO_PAGE, AUTO_TAB, AUTO_TAB_LISTTABLE_2},
                 {1, MANU_PAGE, MANU_TAB, MANU_TAB_LISTTABLE_2},
                 {2, NALA_PAGE, NALA_TAB, NALA_TAB_LISTTABLE_2}};
    DefsRecord d = MetrologistDefs();
    d.adjustMode = 1;  // the adjustment page and its log shown too
    StartWith(d);
    // The panel is shown so the tables have laid-out viewports to measure.
    DisplayPanel(panelHandle);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.list);
        SetActiveTabPage(panelHandle, PANEL_TAB, c.page);
        WRCOLORLINES(c.list, VAL_BLACK, VAL_GREEN, line);
        WRLINMES(c.list, 0, "short");
        UirtTestFlush();
        auto *table = qobject_cast<QTableWidget *>(UirtTestWidget(c.tab, c.control));
        ASSERT_NE(table, nullptr);
        const QTableWidgetItem *item = table->item(0, 0);
        ASSERT_NE(item, nullptr);
        const int textWidth =
            QFontMetrics(item->font()).horizontalAdvance(QString::fromStdString(line));
        // The column is at least as wide as the whole line, so no part of the text is cut.
        EXPECT_GE(table->columnWidth(0), textWidth);
        // Scrolled fully to the right, the end of the line is inside the visible part.
        ASSERT_LT(table->viewport()->width(), table->columnWidth(0));
        table->horizontalScrollBar()->setValue(table->horizontalScrollBar()->maximum());
        EXPECT_LE(table->columnViewportPosition(0) + table->columnWidth(0),
                  table->viewport()->width());
    }
    // Puts the first page back and hides the panel for later tests.
    SetActiveTabPage(panelHandle, PANEL_TAB, AUTO_PAGE);
    HidePanel(panelHandle);
}

TEST_F(LogTablesTest, ProgressRowsAndBlankRowsOnScreenAndInTheFile) {
    ASSERT_EQ(OpenLOGFile(1), 0);
    // Overwrite lines share one row on screen, and the plain "done" takes that row too;
    // LOG_NEW_ROW adds the blank row, and a trailing empty row follows "next".
    WRLINMES(0, LOG_OVERWRITE, "point 1 of 2");
    WRLINMES(0, LOG_OVERWRITE, "point 2 of 2");
    WRLINMES(0, 0, "done");
    WRLINMES(0, LOG_NEW_ROW, "");
    WRLINMES(0, 0, "next");
    CloseLOGFile();
    EXPECT_EQ(LogTexts(AUTO_TAB, AUTO_TAB_LISTTABLE_2),
              (std::vector<std::string>{"done", "", "next", ""}));
    std::vector<fs::path> files = LogFiles();
    ASSERT_EQ(files.size(), 1u);
    std::vector<std::string> lines = Lines(files[0]);
    // The file keeps every line, each with a trailing space, between the start and close lines: 7
    // in all.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0].rfind("New session started: ", 0), 0u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end() - 1),
              (std::vector<std::string>{"point 1 of 2 ", "point 2 of 2 ", "done ", " ", "next "}));
    EXPECT_EQ(lines[6].rfind("    Session  closed: ", 0), 0u);
}

// A worker that logs while the UI thread waits for it to stop: the wait keeps drawing, so
// every line arrives, in order, and the stop returns.
std::atomic<int> loggerRequest{0}, loggerRunning{0}, loggerId{0};
constexpr int WORKER_LINES = 200;
// Sets running before logging, writes all its lines, holds until the request is cleared, then
// clears running.
int LoggingWorker(void *) {
    loggerRunning = 1;
    for (int i = 0; i < WORKER_LINES; ++i) WRLINMES(0, 0, "line " + std::to_string(i));
    while (loggerRequest) Delay(0.005);
    loggerRunning = 0;
    return 0;
}

TEST_F(LogTablesTest, LinesFromAWorkerArriveWhileTheUiWaitsForIt) {
    ASSERT_TRUE(StartWorker(LoggingWorker, loggerRequest, loggerId));
    ASSERT_TRUE(WaitFor([] { return loggerRunning == 1; }));
    // The stop may begin while lines are still being written; each line must still appear in
    // order.
    StopWorkerAndPoll(loggerRequest, loggerRunning);
    WaitAndRelease(loggerId);
    std::vector<std::string> shown = LogTexts(AUTO_TAB, AUTO_TAB_LISTTABLE_2);
    // The 200 lines plus the trailing empty row.
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(WORKER_LINES + 1));
    for (int i = 0; i < WORKER_LINES; ++i) ASSERT_EQ(shown[i], "line " + std::to_string(i));
}

TEST_F(LogTablesTest, EveryConnectSequenceStartsANewSessionLog) {
    Devices.connectDevices = QuickConnect;
    DefsRecord d = MetrologistDefs();
    // With writeLog 0 a connect sequence creates no log file.
    d.writeLog = 0;
    StartWith(d);
    ASSERT_EQ(RESETT(0), 1);
    ASSERT_TRUE(WaitForConnectSequenceEnd());
    EXPECT_TRUE(LogFiles().empty());

    d.writeLog = 1;
    StartWith(d);
    // A line in the adjustment list, used to check that the sequence clears it.
    WRLINMES(2, 0, "left from an adjustment test");
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(RESETT(0), 1);
        ASSERT_TRUE(WaitForConnectSequenceEnd());
    }
    CloseLOGFile();
    // Two sequences within a second still get two files; the first one is closed.
    std::vector<fs::path> files = LogFiles();
    ASSERT_EQ(files.size(), 2u);
    for (const fs::path &file : files) {
        SCOPED_TRACE(file.string());
        std::vector<std::string> lines = Lines(file);
        // Each file holds a start line, then RESET ALL, ..., RESET END, then the close line.
        ASSERT_GE(lines.size(), 4u);
        EXPECT_NE(lines[1].find("RESET ALL"), std::string::npos);
        EXPECT_NE(lines[lines.size() - 2].find("RESET END"), std::string::npos);
        EXPECT_EQ(lines.back().rfind("    Session  closed: ", 0), 0u);
    }
    // The sequence clears the run log and the adjustment log.
    std::vector<std::string> shown = LogTexts(AUTO_TAB, AUTO_TAB_LISTTABLE_2);
    ASSERT_FALSE(shown.empty());
    EXPECT_NE(shown[0].find("RESET ALL"), std::string::npos);
    // The adjustment table is empty after the sequence.
    EXPECT_TRUE(LogTexts(NALA_TAB, NALA_TAB_LISTTABLE_2).empty());
}

}  // namespace

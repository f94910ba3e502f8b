/*
 * Checks the session log writers: each line written to a numbered list shows in that list's
 * on-screen table through a LogScreen, and also goes to a file named from the clock when a session
 * file is open. FakeScreen records every table's rows, colours and active row under its (panel,
 * control) key, FixedClock keeps timestamps and file names fixed, and StderrPipe captures what the
 * writers print to stderr. The fixture points the writers at a scratch directory, the fake screen
 * and the clock before any write, and afterwards closes the file and detaches screen and clock so
 * no test's state reaches the next. The cases cover overwritten rows, lists without a table, two
 * sessions in one second, cut lines, concurrent writers and a failed write.
 */
#include "qmb229log/log_writers.h"
#include "base/testing/file_size_limit.h"
#include "base/testing/scratch_dir.h"
#include "qmb229log/log_screen.h"
#include "qmb229log/session_log_file.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A screen that keeps each table as rows of (text, colours) and the active row.
class FakeScreen : public LogScreen {
public:
    // A colour of -1 means it was never set, so a test can tell an untouched row from a recoloured
    // one.
    struct Row {
        std::string text;
        int textColour = -1;
        int backColour = -1;
    };
    // Rows are numbered from 1 through the LogScreen calls; activeRow stays 0 until MakeRowActive
    // runs.
    struct Table {
        std::vector<Row> rows;
        int activeRow = 0;
    };

    // operator[] creates the table on first use, so the first row of a new (panel, control) pair
    // needs no setup.
    void AppendRow(int panel, int control) override { tables[{panel, control}].rows.push_back({}); }
    void SetRowText(int panel, int control, int row, const std::string &text) override {
        At(panel, control, row).text = text;
    }
    void SetRowColours(int panel, int control, int row, int text, int back) override {
        Row &r = At(panel, control, row);
        r.textColour = text;
        r.backColour = back;
    }
    // At runs only for its bounds check, so activating a row that was never appended throws
    // instead of being recorded.
    void MakeRowActive(int panel, int control, int row) override {
        At(panel, control, row);  // must exist
        tables[{panel, control}].activeRow = row;
    }
    // Assigning a fresh Table also resets activeRow to 0.
    void DeleteAllRows(int panel, int control) override { tables[{panel, control}] = Table{}; }
    // Counts event pumps so a test can check that the writers let the screen update.
    void ProcessEvents() override { ++processed; }

    // Row 1 maps to rows[0]; row 0 or a row past the end throws std::out_of_range, so a wrong
    // index fails the test loudly. The lookup itself creates an empty table for an unknown key.
    Row &At(int panel, int control, int row) {
        auto &rows = tables[{panel, control}].rows;
        if (row < 1 || row > static_cast<int>(rows.size()))
            throw std::out_of_range("row " + std::to_string(row));
        return rows[static_cast<std::size_t>(row - 1)];
    }
    // Keeps only the text of each row, in order; an unknown key yields an empty vector.
    std::vector<std::string> Texts(int panel, int control) {
        std::vector<std::string> out;
        for (const Row &r : tables[{panel, control}].rows) out.push_back(r.text);
        return out;
    }

    // std::map orders the keys, so iterating over all tables gives the same order on every run.
    std::map<std::pair<int, int>, Table> tables;
    int processed = 0;
};

std::time_t fixedTime = 0;
// Returns whatever fixedTime holds, so one assignment in SetUp fixes every timestamp and file
// name.
std::time_t FixedClock() { return fixedTime; }

// Lines come without their newline; a missing file gives an empty vector, because getline fails at
// once on a stream that did not open.
std::vector<std::string> FileLines(const std::string &path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// What the code under test writes to stderr, through a pipe: a file would be stopped by a
// file size limit as well.
class StderrPipe {
public:
    // Flushing first sends text already buffered to the real stderr, not into the pipe. If pipe
    // fails, saved_ stays -1 and Text returns an empty string.
    StderrPipe() {
        std::fflush(stderr);
        if (::pipe(pipe_) != 0) return;
        saved_ = ::dup(2);
        ::dup2(pipe_[1], 2);
    }
    // Restores stderr even when a test never calls Text.
    ~StderrPipe() { Text(); }
    // Puts the saved descriptor back on fd 2, closes the write end and drains the read end. A
    // second call returns the cached text, because saved_ is then -1.
    std::string Text() {
        if (saved_ < 0) return text_;
        // Text still buffered in stderr is flushed into the pipe before fd 2 is switched back.
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
        ::close(pipe_[1]);
        // The write end was closed just above, so read returns 0 once the pipe is drained instead
        // of blocking.
        char buffer[512];
        for (ssize_t n; (n = ::read(pipe_[0], buffer, sizeof buffer)) > 0;)
            text_.append(buffer, static_cast<std::size_t>(n));
        ::close(pipe_[0]);
        return text_;
    }

private:
    // pipe_[0] is the read end and pipe_[1] the write end; saved_ holds the duplicate of the
    // original stderr, and -1 means there is nothing to restore.
    int pipe_[2] = {-1, -1};
    int saved_ = -1;
    std::string text_;
};

class LogWritersTest : public ::testing::Test {
protected:
    // Every list i is bound to panel 10 + i, control 2, so list 0 shows at (10, 2) and list 1 at
    // (11, 2).
    void SetUp() override {
        dir = scratch.path();
        // With TZ set to UTC and tzset called, the hours in timestamps and file names come out the
        // same on any machine.
        setenv("TZ", "UTC", 1);
        tzset();
        fixedTime = 1781263815;  // 2026-06-12 11:30:15 UTC
        SetLogClock(FixedClock);
        SetLogDirectory(dir.string());
        SetLogScreen(&screen);
        for (int i = 0; i < LOG_LISTS; ++i) SetLogList(i, 10 + i, 2);
    }
    // Closes any session a test left open, then clears the pointer to screen, which is destroyed
    // with the fixture.
    void TearDown() override {
        CloseLOGFile();
        SetLogScreen(nullptr);
        SetLogClock(nullptr);
    }
    // Sorting makes the order independent of directory iteration, so the plain name comes before
    // its "_2" twin.
    std::vector<fs::path> LogFiles() {
        std::vector<fs::path> files;
        for (auto &e : fs::directory_iterator(dir)) files.push_back(e.path());
        std::sort(files.begin(), files.end());
        return files;
    }

    base::testing::ScratchDir scratch;

    fs::path dir;
    FakeScreen screen;
};

// The name is the fixed prefix, then month, day, year, hours, minutes and seconds joined by
// underscores, taken in UTC because TZ is set first.
TEST(SessionLogFileName, FollowsTheDateTimePattern) {
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(GenerateFileNameByDate(1781263815), "LOG_R900_NLD__06_12_2026_11_30_15.log");
}

// Each write fills the active row and appends an empty one, so four writes leave five rows with
// row 5 active. The LOG_NEW_ROW text shows as an empty row.
TEST_F(LogWritersTest, PlainTimedColouredAndBlankLinesReachTableAndFile) {
    ASSERT_EQ(OpenLOGFile(1), 0);
    WRLINMES(0, 0, "RESET ALL");
    WRLINMES(0, LOG_TIME, "START QMB229");
    WRLINMES(0, LOG_NEW_ROW, "ignored on screen");
    WRCOLORLINES(0, 0x000000, 0x00FF00, "green line");
    CloseLOGFile();

    EXPECT_EQ(
        screen.Texts(10, 2),
        (std::vector<std::string>{"RESET ALL", "[11:30:15]: START QMB229", "", "green line", ""}));
    // The coloured line sits in row 4, and only that row gets the colours.
    FakeScreen::Row green = screen.At(10, 2, 4);
    const FakeScreen::Table &table = screen.tables[std::make_pair(10, 2)];
    EXPECT_EQ(green.textColour, 0x000000);
    EXPECT_EQ(green.backColour, 0x00FF00);
    EXPECT_EQ(table.activeRow, 5);
    EXPECT_EQ(LogListCounter(0), 5);
    // At least one event pump for each of the four writes.
    EXPECT_GE(screen.processed, 4);

    auto files = LogFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename(), "LOG_R900_NLD__06_12_2026_11_30_15.log");
    // The file frames the lines with a start and a close line, and each written line gets a
    // trailing space, so the blank line is a single space.
    EXPECT_EQ(
        FileLines(files[0].string()),
        (std::vector<std::string>{"New session started:   06.12.2026  11:30:15. ", "RESET ALL ",
                                  "[11:30:15]: START QMB229 ", " ", "green line ",
                                  "    Session  closed:   06.12.2026  11:30:15. "}));
}

// LOG_OVERWRITE keeps the same row active, so the next write replaces it on screen, while the file
// records every write.
TEST_F(LogWritersTest, OverwrittenRowShowsOnlyTheLastLineButTheFileKeepsBoth) {
    ASSERT_EQ(OpenLOGFile(1), 0);
    WRLINMES(1, LOG_OVERWRITE, "progress 10%");
    WRLINMES(1, LOG_OVERWRITE, "progress 90%");
    WRLINMES(1, 0, "done");
    // Taken while the session is open, because the test reads the file after closing it.
    std::string path = LogFilePath();
    CloseLOGFile();
    EXPECT_EQ(screen.Texts(11, 2), (std::vector<std::string>{"done", ""}));
    auto lines = FileLines(path);
    // Header, three lines and the closing line make 5.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], "progress 10% ");
    EXPECT_EQ(lines[2], "progress 90% ");
    EXPECT_EQ(lines[3], "done ");
}

// With 0 no file is made, yet the tables fill as usual.
TEST_F(LogWritersTest, WithoutWriteLogNoFileAndTablesStillFill) {
    ASSERT_EQ(OpenLOGFile(0), 0);
    WRLINMES(2, 0, "line");
    EXPECT_EQ(LogFilePath(), "");
    EXPECT_TRUE(LogFiles().empty());
    EXPECT_EQ(screen.Texts(12, 2), (std::vector<std::string>{"line", ""}));
}

// The second open closes the first file with its closing line, and the clash of names in the same
// second is settled by a "_2" suffix.
TEST_F(LogWritersTest, TwoSessionsInOneSecondGetTwoFiles) {
    ASSERT_EQ(OpenLOGFile(1), 0);
    WRLINMES(0, 0, "first session");
    ASSERT_EQ(OpenLOGFile(1), 0);  // same clock second
    WRLINMES(0, 0, "second session");
    CloseLOGFile();
    auto files = LogFiles();
    ASSERT_EQ(files.size(), 2u);
    auto first = FileLines((dir / "LOG_R900_NLD__06_12_2026_11_30_15.log").string());
    auto second = FileLines((dir / "LOG_R900_NLD__06_12_2026_11_30_15_2.log").string());
    // Header, one line and the closing line make 3 lines.
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[1], "first session ");
    EXPECT_EQ(first[2].rfind("    Session  closed:", 0), 0u);
    ASSERT_EQ(second.size(), 3u);
    EXPECT_EQ(second[1], "second session ");
}

// Neither directory level exists, so the open returns -1 and the error text names the path.
TEST_F(LogWritersTest, UncreatableFileIsReportedAndTablesStillWork) {
    SetLogDirectory((dir / "missing" / "deeper").string());
    std::string error;
    EXPECT_EQ(OpenLOGFile(1, &error), -1);
    EXPECT_NE(error.find("missing"), std::string::npos);
    WRLINMES(0, 0, "still shown");
    EXPECT_EQ(screen.Texts(10, 2)[0], "still shown");
}

// Lists 3 and -1 have no table, so only the file gets their lines: header, two lines, closing
// line.
TEST_F(LogWritersTest, ListsOutsideTheTablesGoToTheFileOnly) {
    ASSERT_EQ(OpenLOGFile(1), 0);
    WRLINMES(3, 0, "file only");
    WRLINMES(-1, 0, "file only too");
    std::string path = LogFilePath();
    CloseLOGFile();
    for (auto &t : screen.tables) EXPECT_TRUE(t.second.rows.empty());
    auto lines = FileLines(path);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "file only ");
}

// No file is open here, so these writes reach the tables only.
TEST_F(LogWritersTest, ClearAndRecolour) {
    WRLINMES(0, 0, "a");
    WRLINMES(1, 0, "b");
    // Rows 2 are the empty current rows after one write to each list; rows 1 keep their unset
    // colour of -1.
    SET_LAST_COLOR(3, 0xFFFFFF, 0x800000);  // all lists: the current (empty) rows
    EXPECT_EQ(screen.At(10, 2, 2).backColour, 0x800000);
    EXPECT_EQ(screen.At(11, 2, 2).backColour, 0x800000);
    EXPECT_EQ(screen.At(10, 2, 1).backColour, -1);
    // Clearing empties the table and sets the counter to 0, so the next write starts again at row
    // 1.
    ClearListTable(0);
    EXPECT_TRUE(screen.tables[std::make_pair(10, 2)].rows.empty());
    EXPECT_EQ(LogListCounter(0), 0);
    WRLINMES(0, 0, "after clear");
    EXPECT_EQ(screen.Texts(10, 2), (std::vector<std::string>{"after clear", ""}));
}

// "xy" plus 400 letters of 2 bytes is 802 bytes. Keeping 2 + 274 × 2 = 550 bytes ends on a whole
// letter, where one byte more would split one.
TEST_F(LogWritersTest, LongLinesAreCutAtACharacterBoundary) {
    std::string cyrillic;
    for (int i = 0; i < 400; ++i) cyrillic += "Ж";  // two bytes each
    WRLINMES(0, 0, "xy" + cyrillic);                // byte 551 falls inside a letter
    std::string shown = screen.Texts(10, 2)[0];
    EXPECT_EQ(shown.size(), LOG_LINE_MAX - 1);  // "xy" + 274 two-byte letters
    // LineF formats printf-style, and its result is also held to LOG_LINE_MAX.
    EXPECT_EQ(LineF("%s=%.2f", "U", 1.5), "U=1.50");
    EXPECT_LE(LineF("%s", cyrillic.c_str()).size(), LOG_LINE_MAX);
}

// Four threads write 200 lines each, threads 0 and 2 to list 0 and threads 1 and 3 to list 1.
TEST_F(LogWritersTest, ConcurrentWritersNeverInterleave) {
    ASSERT_EQ(OpenLOGFile(1), 0);
    constexpr int kThreads = 4, kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                WRLINMES(t % 2, 0, "thread " + std::to_string(t) + " line " + std::to_string(i));
        });
    for (auto &th : threads) th.join();
    std::string path = LogFilePath();
    CloseLOGFile();
    auto lines = FileLines(path);
    // 800 lines plus header and closing line; if a line had been merged or split, the count or the
    // "thread " prefix check below would fail.
    ASSERT_EQ(lines.size(), 2u + kThreads * kLines);
    for (std::size_t i = 1; i + 1 < lines.size(); ++i)
        EXPECT_EQ(lines[i].rfind("thread ", 0), 0u) << lines[i];
    // Each list holds 400 lines plus its trailing empty row, 401 + 401 = 802.
    EXPECT_EQ(LogListCounter(0) + LogListCounter(1), kThreads * kLines + 2);
}

// One limit is set before the open and leaves the file empty. The other is header size plus 6 and
// admits the header and "kept " with its newline, 6 bytes, but nothing after.
TEST_F(LogWritersTest, TheFirstFailedWriteIsSaidOnceInTheListAndOnStderr) {
    const std::string header = "New session started:   06.12.2026  11:30:15. \n";
    struct Case {
        const char *what;
        bool fullAtOpen;  // else the disk fills after the first line
        std::vector<std::string> fileLines;
    } cases[] = {
        {"full from the start", true, {}},
        {"full after a line", false, {"New session started:   06.12.2026  11:30:15. ", "kept "}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts list 0 empty, so the row positions checked below hold for both cases.
        ClearListTable(0);
        // Made before the open, so everything the case prints to stderr is captured.
        StderrPipe err;
        std::unique_ptr<base::testing::FileSizeLimit> full;
        if (c.fullAtOpen) full = std::make_unique<base::testing::FileSizeLimit>(0);
        ASSERT_EQ(OpenLOGFile(1), 0);
        const std::string path = LogFilePath();
        if (!c.fullAtOpen) {
            WRLINMES(0, 0, "kept");
            full = std::make_unique<base::testing::FileSizeLimit>(header.size() + 6);
        }
        WRLINMES(0, 0, "lost 1");
        // Its failure adds no second message.
        WRLINMES(3, 0, "lost 2");  // a list without a table
        WRLINMES(0, 0, "lost 3");
        CloseLOGFile();
        // Lifting the limit lets the next case and later tests write normally.
        full.reset();

        // The closing line is lost as well, so the file holds only what fitted under the limit.
        EXPECT_EQ(FileLines(path), c.fileLines);
        std::vector<std::string> shown = screen.Texts(10, 2);
        const std::string said =
            "[11:30:15]: Запись в файл протокола не удалась, строки могут "
            "быть потеряны: " +
            path + ": File too large";
        // In the second case "kept" takes row 1, so the lost lines sit one row lower.
        const std::size_t lost1 = c.fullAtOpen ? 0 : 1;
        // "lost 1", the message, "lost 3" and the trailing empty row: the message follows the
        // first failed line and appears only once.
        ASSERT_EQ(shown.size(), lost1 + 4);
        EXPECT_EQ(shown[lost1], "lost 1");
        EXPECT_EQ(shown[lost1 + 1], said);
        EXPECT_EQ(shown[lost1 + 2], "lost 3");
        EXPECT_EQ(err.Text(), "QMB229_metr: session log write failed, lines may be missing: " +
                                  path + ": File too large\n");
    }
}

}  // namespace

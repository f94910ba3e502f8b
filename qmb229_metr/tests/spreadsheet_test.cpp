// Save and Load of the coefficient table: the region A1:J17 as an .xlsx workbook, an import
// checked whole and applied all or none into the set shown, and clear messages for files
// that are no workbook or cells that are no code.
#include "coeff_page_fixture.h"
#include "sim_bench.h"

#include "qmb229metr_coeffs.h"
#include "qmb229metr_excel.h"
#include "worker_waits.h"

#include "base/testing/scratch_dir.h"
#include "biff8_fixture.h"
#include "qmb229metrology/eeprom_layout.h"
#include "station_timing.h"
#include "workbook/workbook.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// Holds the module online and sets the table page's checkbox, and gives each test a scratch folder
// for its files.
class SpreadsheetTest : public CoeffPageTest {
protected:
    void SetUp() override {
        CoeffPageTest::SetUp();
        QMB_229_ONLINE = 1;  // Save and Load are usable with a module open
        RFHAllMee();
        UirtTestOperatorSetVal(MANU_TAB, MANU_TAB_CHECKBOX, 1);
        UirtTestFlush();
        // Clears the popups so each test counts only its own dialogs and messages.
        UirtTestClearPopups();
    }
    void TearDown() override {
        // QMB_229_ONLINE is a shared global, so it is cleared here or the next test would start
        // with a module online.
        QMB_229_ONLINE = 0;
        UiTest::TearDown();
    }
    std::string Path(const char *name) const { return scratch_.file(name); }
    // The next file dialog is answered with path and result before the click; VAL_NO_FILE_SELECTED
    // stands for a cancel. Flush processes the events the click caused.
    void Save(const std::string &path, int result = VAL_NEW_FILE_SELECTED) {
        UirtTestAnswerNextFileSelect(path, result);
        UirtTestOperatorClick(MANU_TAB, MANU_TAB_SAVE);
        UirtTestFlush();
    }
    void Load(const std::string &path, int result = VAL_EXISTING_FILE_SELECTED) {
        UirtTestAnswerNextFileSelect(path, result);
        UirtTestOperatorClick(MANU_TAB, MANU_TAB_LOAD);
        UirtTestFlush();
    }
    // Counts log lines that contain text anywhere; a line is counted once even if text appears in
    // it twice.
    int LogCount(const std::string &text) {
        int n = 0;
        for (const std::string &l : Log()) n += l.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
    base::testing::ScratchDir scratch_;
};

TEST_F(SpreadsheetTest, ExportWritesTheRegionA1ToJ17WithLabelsAsTextAndCodesAsNumbers) {
    // rec is indexed [range][channel], so this is channel 8 on range 7. The table is redrawn so it
    // shows the new codes before Save.
    SetCoeffCodes(&coeffs[COEFF_SET_5V0].rec[7][7], 7, 16777215, 12345);
    DrawCFTable(COEFF_SET_5V0);
    Save(Path("table.xlsx"));
    EXPECT_EQ(LogCount("WRITED TO EXCEL"), 1);

    workbook::Grid grid;
    // Reads 18 rows by 11 columns, one more than A1:J17 each way, so the last two checks can see
    // that nothing was written outside the region.
    ASSERT_TRUE(workbook::readWorkbook(Path("table.xlsx"), 18, 11, grid).ok());
    EXPECT_EQ(grid.at(0, 2).kind, workbook::CellKind::Text);
    EXPECT_EQ(grid.at(0, 2).text, "±10 mV");
    // Channel ch (from 0) has its Scale row at 1+2·ch and its Offset row right after, with range r
    // in column 2+r. Channel 8 on range 7 is therefore rows 15 and 16 in column 9, which is
    // J16:J17.
    EXPECT_EQ(grid.at(1, 0).text, "CH 1");
    EXPECT_EQ(grid.at(1, 1).text, "Scale");
    EXPECT_EQ(grid.at(2, 1).text, "Offset");
    EXPECT_EQ(grid.at(1, 2).kind, workbook::CellKind::Number);
    EXPECT_EQ(grid.at(1, 2).number, 5848298.0);
    EXPECT_EQ(grid.at(15, 9).number, 16777215.0);  // J16: scale of channel 8, range 7
    EXPECT_EQ(grid.at(16, 9).number, 12345.0);     // J17: its offset
    EXPECT_EQ(grid.at(17, 0).kind, workbook::CellKind::Empty) << "nothing below row 17";
    EXPECT_EQ(grid.at(0, 10).kind, workbook::CellKind::Empty) << "nothing right of column J";
}

TEST_F(SpreadsheetTest, ImportRestoresTheExportedCodesIntoTheSetShownWithChangedLines) {
    // Range 2, channel 6 in the 5 V set.
    SetCoeffCodes(&coeffs[COEFF_SET_5V0].rec[2][5], 2, 5900000, 8300000);
    DrawCFTable(COEFF_SET_5V0);
    const CoeffSet exported = coeffs[COEFF_SET_5V0];
    Save(Path("table.xlsx"));

    // Table points are column then row, both from 1. Channel 6's scale row is 1+2·5=11 in the
    // grid, row 12 in the table, and range 2 is grid column 4, table column 5.
    UirtTestOperatorEditCell(MANU_TAB, MANU_TAB_TABLE, MakePoint(5, 12),
                             "5000000");  // channel 6 scale, range 2
    // The edit goes straight into coeffs, so the load has a change to undo and log.
    ASSERT_EQ(coeffs[COEFF_SET_5V0].rec[2][5].scaleCode, 5000000);
    Load(Path("table.xlsx"));

    // The whole set is compared byte for byte, so the load must restore every code, not just the
    // edited one.
    EXPECT_EQ(std::memcmp(&coeffs[COEFF_SET_5V0], &exported, sizeof exported), 0);
    EXPECT_EQ(LogCount("Changed: Scale in Channel 6, on Range   ±40 mV ...FROM 5000000 TO 5900000"),
              1);
    EXPECT_EQ(LogCount("READED FROM EXCEL"), 1);
    EXPECT_EQ(UirtTestCellState(MANU_TAB, MANU_TAB_TABLE, MakePoint(5, 12)).text, "5900000");
    // Only the set shown is loaded; the 2.5 V set keeps its value.
    EXPECT_EQ(coeffs[COEFF_SET_2V5].rec[2][5].scaleCode, int32_t(5848298)) << "the other set stays";
}

TEST_F(SpreadsheetTest, BadFilesAndBadCellsChangeNothingAndSaySo) {
    Save(Path("good.xlsx"));
    {
        std::ofstream text(Path("notes.xlsx"));
        text << "not a workbook\n";
    }
    // A grid with codes in C2:J17 and no labels. D5 is row 4, column 3 counting from 0, and each
    // bad file changes only that cell.
    workbook::Grid half(17, 10);
    for (int r = 1; r < 17; ++r)
        for (int c = 2; c < 10; ++c) half.setNumber(r, c, 100.0);
    half.setNumber(4, 3, 1.5);  // D5
    ASSERT_TRUE(workbook::writeXlsx(Path("fraction.xlsx"), half).ok());
    workbook::Grid big = half;
    // One above 16777215, the largest code the export test reads back.
    big.setNumber(4, 3, 16777216.0);
    ASSERT_TRUE(workbook::writeXlsx(Path("big.xlsx"), big).ok());
    workbook::Grid gap = half;
    // Replaces D5 with an empty cell, so the import finds no number there.
    gap.at(4, 3) = workbook::Cell{};
    ASSERT_TRUE(workbook::writeXlsx(Path("gap.xlsx"), gap).ok());

    // Each case gives the file, the title of the message popup expected and a substring its text
    // must contain. missing.xlsx is never created.
    struct Case {
        const char *file;
        const char *title, *says;
    } cases[] = {
        {"notes.xlsx", "Error:  Microsoft Excel Automation", "не является книгой Excel"},
        {"fraction.xlsx", "Warning", "D5"},
        {"big.xlsx", "Warning", "D5"},
        {"gap.xlsx", "Warning", "Values returned were not of type DOUBLE. (D5)"},
        {"missing.xlsx", "Error:  Microsoft Excel Automation", "не удаётся открыть"},
    };
    // Each failed load must leave this set untouched, byte for byte.
    const CoeffSet before = coeffs[COEFF_SET_5V0];
    for (const Case &c : cases) {
        UirtTestClearPopups();
        Load(Path(c.file));
        EXPECT_EQ(std::memcmp(&coeffs[COEFF_SET_5V0], &before, sizeof before), 0) << c.file;
        auto popups = UirtTestPopups();
        // The first popup is the file dialog and the second is the message.
        ASSERT_EQ(popups.size(), 2u) << c.file;  // the file dialog and the message
        EXPECT_EQ(popups[1].title, c.title) << c.file;
        EXPECT_NE(popups[1].message.find(c.says), std::string::npos)
            << c.file << ": " << popups[1].message;
    }
    // One line for each of the five cases, and no line of success or change from any of them.
    EXPECT_EQ(LogCount("ERROR IN READING"), 5);
    EXPECT_EQ(LogCount("READED FROM EXCEL"), 0);
    EXPECT_EQ(LogCount("Changed:"), 0);
}

// The legacy import goes through a hand-built BIFF8 workbook inside a compound file.
TEST_F(SpreadsheetTest, ALegacyXlsOfTheTableLoadsIntoTheSetShown) {
    // A table kept in the old format, as the spreadsheet program writes it: labels as text, a
    // row of codes as one record of integers, a few codes as floating-point numbers.
    workbook::test::Biff8Workbook book;
    book.text(0, 2,
              "\xB1"
              "10 mV");
    // expected starts as a copy of the current set, so any field the codes leave alone still
    // compares equal.
    CoeffSet expected = coeffs[COEFF_SET_5V0];
    for (int ch = 0; ch < CHANNELS; ++ch) {
        const int scaleRow = 1 + 2 * ch, offsetRow = scaleRow + 1;
        book.text(scaleRow, 0, "CH " + std::to_string(ch + 1));
        book.text(scaleRow, 1, "Scale");
        book.text(offsetRow, 1, "Offset");
        std::vector<int32_t> scales, offsets;
        for (int range = 0; range < 8; ++range) {
            // Every cell gets its own code. For channel 2 (ch 1) on range 3, the scale is
            // 5848298+1000+3=5849301, so a value placed in the wrong cell would fail the memcmp.
            const int32_t scale = 5848298 + 1000 * ch + range, offset = 8388608 - 97 * ch - range;
            SetCoeffCodes(&expected.rec[range][ch], range, scale, offset);
            scales.push_back(scale);
            offsets.push_back(offset);
        }
        // Writes a whole row of integer codes as one record, starting at column C.
        book.mulrkIntegers(scaleRow, 2, scales);
        // The last channel's offsets are written as separate number cells, so both record kinds
        // are read.
        if (ch == CHANNELS - 1) {
            for (int range = 0; range < 8; ++range)
                book.number(offsetRow, 2 + range, offsets[range]);
        } else {
            book.mulrkIntegers(offsetRow, 2, offsets);
        }
    }
    // The workbook stream is wrapped in a compound file under the name "Workbook", and the name
    // ends in .xls.
    ASSERT_TRUE(base::testing::writeFileText(
        Path("old_station.xls"), workbook::test::compoundFile("Workbook", book.stream())));

    Load(Path("old_station.xls"));
    EXPECT_EQ(LogCount("READED FROM EXCEL"), 1);
    EXPECT_EQ(LogCount("ERROR IN READING"), 0);
    EXPECT_EQ(std::memcmp(&coeffs[COEFF_SET_5V0], &expected, sizeof expected), 0);
    // J17 is table column 10, row 17, which is channel 8's offset on range 7: 8388608-679-7.
    EXPECT_EQ(UirtTestCellState(MANU_TAB, MANU_TAB_TABLE, MakePoint(10, 17)).text,
              std::to_string(8388608 - 97 * 7 - 7));  // J17: offset of channel 8, range 7
    // C2 is channel 1's scale on range 0, which is the base code with nothing added.
    EXPECT_EQ(UirtTestCellState(MANU_TAB, MANU_TAB_TABLE, MakePoint(3, 2)).text, "5848298");
}

TEST_F(SpreadsheetTest, CancelledDialogsAndFailedExportsAreNotLoggedAsDone) {
    // Both dialogs are cancelled, so neither action may log anything about the workbook.
    Save("", VAL_NO_FILE_SELECTED);
    Load("", VAL_NO_FILE_SELECTED);
    // The log may have no lines at all.
    EXPECT_TRUE(Log().empty() || LogCount("EXCEL") == 0);
    EXPECT_EQ(UirtTestPopups().size(), 2u);  // the two dialogs, no message

    UirtTestClearPopups();
    // The folder does not exist, so the write fails; that gives an error popup and a line for the
    // failed write, but no line for success.
    Save(Path("no-such-folder/table.xlsx"));
    auto popups = UirtTestPopups();
    ASSERT_EQ(popups.size(), 2u);
    EXPECT_EQ(popups[1].title, "Error:  Microsoft Excel Automation");
    EXPECT_EQ(LogCount("WRITED TO EXCEL"), 0);
    EXPECT_EQ(LogCount("ERROR IN WRITING TO EXCEL"), 1);

    // A name asking for the old format still gets a workbook that reads back.
    Save(Path("legacy.xls"));
    // The file is written with .xlsx in place of .xls.
    EXPECT_TRUE(std::filesystem::exists(Path("legacy.xlsx")));
    EXPECT_EQ(LogCount("WRITED TO EXCEL"), 1);
}

// A file step that does not end (a FIFO at the chosen name, which nobody writes) is waited for
// within the bound of every worker wait: the load gives up, names the step, changes nothing and
// keeps the exchange taken until the step ends.
TEST_F(SpreadsheetTest, AFileStepThatDoesNotEndIsWaitedForWithinItsBound) {
    const std::string fifo = Path("stuck.xlsx");
    // Opening a FIFO for reading waits until a writer opens it, so the file step cannot end by
    // itself.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const CoeffSet before = coeffs[COEFF_SET_5V0];
    const int usualWait = Timing.workerStopWaitMs;
    // The bound is shortened to 300 ms just for this load and restored right after, so later waits
    // use the usual value.
    Timing.workerStopWaitMs = 300;
    Load(fifo);
    Timing.workerStopWaitMs = usualWait;

    const std::vector<UirtPopupRecord> popups = UirtTestPopups();
    ASSERT_EQ(popups.size(), 2u);  // the file dialog and the report
    EXPECT_NE(popups[1].message.find("«запись или чтение книги Excel» не завершился"),
              std::string::npos)
        << popups[1].message;
    EXPECT_EQ(std::memcmp(&coeffs[COEFF_SET_5V0], &before, sizeof before), 0);
    // The exchange stays taken while the blocked open is still waiting.
    EXPECT_TRUE(SpreadsheetExchangeBusy());
    // A writer that comes and goes ends the step: the exchange is free again.
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // Opening for writing lets the reader's open return, and closing gives it end of file; the
    // step then ends and frees the exchange.
    EXPECT_TRUE(WaitFor([] { return !SpreadsheetExchangeBusy(); }));
}

TEST_F(SpreadsheetTest, SampleExportWritesHeadersValuesAndPeriodsThatReadBack) {
    // Row k of MASSIVE holds the time in column 0 and channel c's value in column c. The sheet
    // puts the time in column A, then Channel c and Period c in columns 2c-1 and 2c, where the
    // period is 1/value: 4.0 gives 0.25 and -0.1 gives -10.
    std::memset(MASSIVE, 0, sizeof MASSIVE);
    MASSIVE[0][0] = 0.25;
    MASSIVE[0][1] = 4.0;    // channel 1: period 0.25
    MASSIVE[0][16] = -0.1;  // channel 16: period -10
    MASSIVE[1][0] = 0.5;
    MASSIVE[1][2] = 1.0 / 3.0;  // single precision, as the sheet keeps it
    MASSIVE[2][0] = 99.0;       // beyond the rows asked for
    UirtTestAnswerNextFileSelect(Path("samples.xls"), VAL_NEW_FILE_SELECTED);
    // Exports only the first two rows of MASSIVE. The file is read only after the exchange is
    // free, so its writing is finished.
    ASSERT_EQ(GO_SAVE_DATA_TO_EXCEL(2), EXCEL_DONE);
    ASSERT_TRUE(WaitFor([] { return !SpreadsheetExchangeBusy(); }));
    EXPECT_EQ(SYZE, 2);

    workbook::Grid grid;
    // 4 rows by 33 columns: the header, the two rows and one more row that must be empty.
    ASSERT_TRUE(workbook::readWorkbook(Path("samples.xlsx"), 4, 33, grid).ok());
    EXPECT_EQ(grid.at(0, 0).text, "Rec.Time");
    EXPECT_EQ(grid.at(0, 1).text, "Channel 1");
    EXPECT_EQ(grid.at(0, 2).text, "Period 1");
    EXPECT_EQ(grid.at(0, 31).text, "Channel 16");
    EXPECT_EQ(grid.at(0, 32).text, "Period 16");
    EXPECT_DOUBLE_EQ(grid.at(1, 0).number, 0.25);
    EXPECT_DOUBLE_EQ(grid.at(1, 1).number, 4.0);
    EXPECT_DOUBLE_EQ(grid.at(1, 2).number, 0.25);
    EXPECT_DOUBLE_EQ(grid.at(1, 31).number, double(-0.1f));
    EXPECT_DOUBLE_EQ(grid.at(1, 32).number, double(-10.0f));
    EXPECT_DOUBLE_EQ(grid.at(1, 4).number, 0.0) << "a value 0 has period 0";
    // Row 2, column 3 is channel 2's value; its period in column 4 is 1/(1/3)=3, both kept as
    // single precision.
    EXPECT_DOUBLE_EQ(grid.at(2, 3).number, double(1.0f / 3.0f));
    EXPECT_DOUBLE_EQ(grid.at(2, 4).number, double(3.0f));
    EXPECT_EQ(grid.at(3, 0).kind, workbook::CellKind::Empty) << "only the rows asked for";
}

TEST_F(SpreadsheetTest, WriteStoresWhatTheImportedTableShows) {
    SimBench bench;
    ASSERT_EQ(bench.OpenModule(1), 0);
    RFHAllMee();
    UirtTestOperatorSetVal(MANU_TAB, MANU_TAB_CHECKBOX, 1);
    // The grid starts from the table's own 17 by 10 region, so the labels are laid out as an
    // export writes them.
    workbook::Grid grid = TableRegionToGrid(MANU_TAB, MANU_TAB_TABLE, 1, 1, 17, 10);
    for (int r = 1; r < 17; ++r)
        for (int c = 2; c < 10; ++c)
            grid.setNumber(r, c, r % 2 ? 5848298.0 + r + c : 8388608.0 - r - c);
    ASSERT_TRUE(workbook::writeXlsx(Path("calibrated.xlsx"), grid).ok());

    Load(Path("calibrated.xlsx"));
    ASSERT_EQ(LogCount("READED FROM EXCEL"), 1);
    // Write stores the set shown in the module's EEPROM, and Eeprom reads back what the simulator
    // holds.
    UirtTestOperatorClick(MANU_TAB, MANU_TAB_WRITE);
    UirtTestFlush();

    std::vector<uint8_t> image = bench.Eeprom(1);
    CoeffSet stored{};
    ASSERT_EQ(UnpackSetFromImage(image.data(), 1, COEFF_SET_5V0, &stored), 0);
    EXPECT_TRUE(EepromCrcValid(image.data(), 1));
    for (int range = 0; range < 8; ++range)
        for (int ch = 0; ch < 8; ++ch) {
            // Table coordinates are from 1: channel ch's scale is at row 2·ch+2 and range r at
            // column r+3, so channel 1 on range 0 is C2, with its offset at C3.
            int row = 2 * ch + 2, col = range + 3;
            std::string scale =
                UirtTestCellState(MANU_TAB, MANU_TAB_TABLE, MakePoint(col, row)).text;
            std::string offset =
                UirtTestCellState(MANU_TAB, MANU_TAB_TABLE, MakePoint(col, row + 1)).text;
            ASSERT_EQ(std::to_string(stored.rec[range][ch].scaleCode), scale) << range << "/" << ch;
            ASSERT_EQ(std::to_string(stored.rec[range][ch].offsetCode), offset)
                << range << "/" << ch;
        }
    // Waits for any connect sequence to end before the bench and its server go away at the end of
    // the scope.
    WaitForConnectSequenceEnd();
}

}  // namespace

/*
 * Writes table regions and sample rows to .xlsx workbooks and reads workbooks back, allowing only
 * one exchange at a time through ExchangeBusy. GO_SAVE_TO_EXCEL and GO_READ_FROM_EXCEL take the
 * flag with ExchangeClaim and ask for a path. They then run the file step on the thread pool via
 * RunFileStep and wait with the UI live. A step that outlasts the wait is abandoned and clears the
 * flag itself when it ends. GO_SAVE_DATA_TO_EXCEL turns MASSIVE into a grid and writes it on a
 * pool thread that clears the flag.
 */
#include "qmb229metr_excel.h"

#include "qmb229metr_callbacks.h"
#include "worker_waits.h"

#include "uirt/uirt.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>

namespace {

const char *const kFileSpec = "*.xlsx";
const char *const kFileTypes = "*.xlsx;*.xls";
// The file step's failures, as the spreadsheet application's own were titled.
const char *const kFailureTitle = "Error:  Microsoft Excel Automation";

// 0 means free and 1 means held; exchange(1) tests and sets in one step, so exactly one of two
// simultaneous requests wins.
std::atomic<int> ExchangeBusy{0};

// One exchange at a time: the second request is refused, not queued.
class ExchangeClaim {
public:
    // The claim is owned only if the flag was 0 before this claim set it.
    ExchangeClaim() : owned_(ExchangeBusy.exchange(1) == 0) {}
    ~ExchangeClaim() {
        if (owned_) ExchangeBusy = 0;
    }
    bool owned() const { return owned_; }
    // A file step not waited for any longer gives the exchange back itself when it ends.
    void handOver() { owned_ = false; }

private:
    bool owned_;
};

// What a file step reads and writes, owned by the step and its caller together: a step the
// caller stops waiting for goes on with it alone.
struct FileJob {
    std::string path;
    workbook::Grid in, out;
    int rows = 0, cols = 0;
    workbook::Result result;
    // The step thread moves RUNNING to ENDED, and the waiting caller moves RUNNING to ABANDONED.
    // Both sides use compare_exchange, so only one of them wins.
    enum { RUNNING, ENDED, ABANDONED };
    std::atomic<int> state{RUNNING};
};
using FileStep = void (*)(FileJob &job);

void WriteStep(FileJob &job) { job.result = workbook::writeXlsx(job.path, job.in); }

void ReadStep(FileJob &job) {
    job.result = workbook::readWorkbook(job.path, job.rows, job.cols, job.out);
}

struct StepCall {
    FileStep step;
    // The shared pointer keeps the FileJob alive for the thread after an abandoning caller has
    // returned.
    std::shared_ptr<FileJob> job;
};

int FileStepThread(void *data) {
    // The StepCall was allocated by RunFileStep and is deleted here, whether the step ran on the
    // pool or inline.
    const std::unique_ptr<StepCall> call(static_cast<StepCall *>(data));
    call->step(*call->job);
    int running = FileJob::RUNNING;
    // Abandoned by its caller: the exchange it held is free only now.
    if (!call->job->state.compare_exchange_strong(running, FileJob::ENDED)) ExchangeBusy = 0;
    return 0;
}

// Runs the file step on the pool and waits with the UI live, within the bound of every worker
// wait; inline when the pool refuses. False when the step still runs (reported, and the exchange
// handed over to it).
bool RunFileStep(FileStep step, const std::shared_ptr<FileJob> &job, ExchangeClaim &claim) {
    auto *call = new StepCall{step, job};
    int id = 0;
    if (CmtScheduleThreadPoolFunction(DEFAULT_THREAD_POOL_HANDLE, FileStepThread, call, &id) < 0) {
        // Run inline, the step ends in ENDED and the claim stays with the caller, which frees the
        // flag on return.
        FileStepThread(call);
        return true;
    }
    // The id is wrapped in an atomic because WaitAndRelease takes a std::atomic<int>.
    std::atomic<int> functionId{id};
    if (WaitForWorkerEnd([&job] { return job->state == FileJob::RUNNING; },
                         "запись или чтение книги Excel")) {
        WaitAndRelease(functionId);
        return true;
    }
    int running = FileJob::RUNNING;
    // A failed exchange means the thread set ENDED between the wait and this line, so the result
    // is complete.
    if (!job->state.compare_exchange_strong(running, FileJob::ABANDONED)) {
        WaitAndRelease(functionId);  // it ended in this very moment
        return true;
    }
    // The pool id is released without waiting, so the step goes on running with its own reference
    // to the job.
    CmtReleaseThreadPoolFunctionID(DEFAULT_THREAD_POOL_HANDLE, id);
    claim.handOver();
    return false;
}

// The sample export outlives its request: the thread writes a copy of the rows and gives the
// exchange back when it ends.
struct SampleJob {
    std::string path;
    workbook::Grid grid;
};
// There is a single shared job; GO_SAVE_DATA_TO_EXCEL waits for the previous export thread before
// it overwrites this.
SampleJob sampleJob;
std::atomic<int> sampleThreadId{0};

// The flag is cleared whether or not the write succeeded; a failure is shown from the pool thread.
int SaveMassThread(void *) {
    const workbook::Result result = workbook::writeXlsx(sampleJob.path, sampleJob.grid);
    if (!result.ok()) MessagePopup(kFailureTitle, WorkbookFailureText(result).c_str());
    ExchangeBusy = 0;
    return 0;
}

// Values are rounded to float precision before they are stored in the grid.
float Single(double v) { return static_cast<float>(v); }

bool EndsWith(const std::string &text, const std::string &tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

double MASSIVE[SAMPLE_ROWS][1 + SAMPLE_CHANNELS];
int SYZE = 0;
const char *M_HEAD = "Rec.Time";

// Column 0 holds the time, and channel j fills columns 2j-1 (value) and 2j (1/value); channel 2,
// for example, goes to columns 3 and 4. A negative count gives a header-only grid.
workbook::Grid SampleRowsToGrid(const double (*rows)[1 + SAMPLE_CHANNELS], int count) {
    count = std::max(0, std::min(count, SAMPLE_ROWS));
    workbook::Grid grid(1 + count, 1 + 2 * SAMPLE_CHANNELS);
    grid.setText(0, 0, M_HEAD);
    char text[32];
    for (int j = 1; j <= SAMPLE_CHANNELS; ++j) {
        std::snprintf(text, sizeof text, "%s %i", "Channel", j);
        grid.setText(0, 2 * j - 1, text);
        std::snprintf(text, sizeof text, "%s %i", "Period", j);
        grid.setText(0, 2 * j, text);
    }
    for (int r = 0; r < count; ++r) {
        grid.setNumber(r + 1, 0, Single(rows[r][0]));
        for (int j = 1; j <= SAMPLE_CHANNELS; ++j) {
            const double v = rows[r][j];
            grid.setNumber(r + 1, 2 * j - 1, Single(v));
            // A zero value writes 0 as its period instead of dividing; a value of 0.5 gives 2.
            grid.setNumber(r + 1, 2 * j, v == 0.0 ? 0.0 : Single(1.0 / v));
        }
    }
    return grid;
}

int GO_SAVE_DATA_TO_EXCEL(int rows) {
    // The flag is set directly, not through ExchangeClaim, because it must stay held after return.
    // It is freed on cancel below, or otherwise by SaveMassThread.
    if (ExchangeBusy.exchange(1) != 0) {
        MessagePopup("Warning", "Document already open");
        return EXCEL_BUSY;
    }
    WaitAndRelease(sampleThreadId);
    std::string path;
    if (FileSelectPopup(GetProjectDir().c_str(), kFileSpec, kFileTypes, "Save file as...",
                        VAL_SAVE_BUTTON, 0, 1, 1, 1, &path) == VAL_NO_FILE_SELECTED) {
        ExchangeBusy = 0;
        return EXCEL_CANCELLED;
    }
    // The check is case-sensitive: "a.xls" becomes "a.xlsx", but "a.XLS" is left as it is.
    if (EndsWith(path, ".xls")) path += "x";
    // The clamped count is kept in SYZE and bounds the rows copied from MASSIVE.
    SYZE = std::max(0, std::min(rows, SAMPLE_ROWS));
    sampleJob.path = path;
    sampleJob.grid = SampleRowsToGrid(MASSIVE, SYZE);
    int id = 0;
    if (CmtScheduleThreadPoolFunction(DEFAULT_THREAD_POOL_HANDLE, SaveMassThread, nullptr, &id) <
        0) {
        // If the pool refuses, the export runs inline and frees the flag before returning.
        SaveMassThread(nullptr);
        return EXCEL_DONE;
    }
    sampleThreadId = id;
    return EXCEL_DONE;
}

bool SpreadsheetExchangeBusy() { return ExchangeBusy != 0; }

// Exports the whole table it is attached to (no control of the station is, yet).
QMB229_CTRL_CALLBACK(WriteData) {
    (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT) return 0;
    int rows = 0, cols = 0;
    // If the table's size cannot be read, nothing is exported.
    if (GetNumTableRows(panel, control, &rows) < 0 || GetNumTableColumns(panel, control, &cols) < 0)
        return 0;
    // The export starts at cell (1, 1) and covers every row and column.
    GO_SAVE_TO_EXCEL(panel, control, 1, 1, rows, cols);
    return 0;
}

std::string WorkbookFailureText(const workbook::Result &result) {
    std::string text;
    switch (result.status) {
    // A successful result gives an empty text, and any detail is not used.
    case workbook::Status::Ok: return std::string();
    case workbook::Status::CannotOpen: text = "Файл не удаётся открыть."; break;
    case workbook::Status::NotAWorkbook:
        text = "Файл не является книгой Excel (.xlsx или .xls).";
        break;
    case workbook::Status::Damaged: text = "Книга Excel повреждена."; break;
    case workbook::Status::TooLarge: text = "Книга Excel слишком велика."; break;
    case workbook::Status::Unsupported:
        text = "Такая книга Excel не поддерживается (защищена паролем или начинается не с листа).";
        break;
    case workbook::Status::CannotWrite:
        text = "Книгу Excel не удалось записать; прежний файл не изменён.";
        break;
    }
    // The library's detail follows on its own line, in parentheses.
    if (!result.detail.empty()) text += "\n(" + result.detail + ")";
    return text;
}

std::string CellProblemText(const workbook::CellProblem &problem) {
    const std::string cell = workbook::cellName(problem.row, problem.col);
    switch (problem.fault) {
    case workbook::CellFault::Empty:
    case workbook::CellFault::NotANumber:
        return "Values returned were not of type DOUBLE. (" + cell + ")";
    case workbook::CellFault::NotAnInteger: return "В ячейке " + cell + " не целое число.";
    case workbook::CellFault::OutOfRange:
        return "Число в ячейке " + cell + " вне пределов кода 0..16777215.";
    }
    // This covers any fault value the switch does not list.
    return "Ячейка " + cell + ".";
}

workbook::Grid TableRegionToGrid(int panel, int control, int top, int left, int height, int width) {
    // The grid is sized from the table's origin, so table cell (c, r) lands at grid (r-1, c-1).
    // For example, top 3, left 2, height 2, width 2 gives a 4×3 grid whose first two rows and
    // first column stay empty.
    workbook::Grid grid(top - 1 + height, left - 1 + width);
    for (int r = top; r < top + height; ++r)
        for (int c = left; c < left + width; ++c) {
            int type = VAL_CELL_STRING;
            Point cell = MakePoint(c, r);
            // A cell whose type cannot be read is left empty, as are empty strings and cell types
            // other than numeric or string.
            if (GetTableCellAttribute(panel, control, cell, ATTR_CELL_TYPE, &type) < 0) continue;
            if (type == VAL_CELL_NUMERIC) {
                double v = 0.0;
                if (GetTableCellVal(panel, control, cell, &v) >= 0) grid.setNumber(r - 1, c - 1, v);
            } else if (type == VAL_CELL_STRING) {
                std::string text;
                if (GetTableCellVal(panel, control, cell, &text) >= 0 && !text.empty())
                    grid.setText(r - 1, c - 1, text);
            }
        }
    return grid;
}

int GO_SAVE_TO_EXCEL(int panel, int control, int top, int left, int height, int width) {
    // The claim frees the flag on every return unless RunFileStep hands it over to a step still
    // running.
    ExchangeClaim claim;
    if (!claim.owned()) {
        MessagePopup("Warning", "Document already open");
        return EXCEL_BUSY;
    }
    std::string path;
    if (FileSelectPopup(GetProjectDir().c_str(), kFileSpec, kFileTypes, "Save file as...",
                        VAL_SAVE_BUTTON, 0, 1, 1, 1, &path) == VAL_NO_FILE_SELECTED)
        return EXCEL_CANCELLED;
    // What we write is always an .xlsx workbook; a name asking for .xls gets the right extension.
    if (EndsWith(path, ".xls")) path += "x";
    const auto job = std::make_shared<FileJob>();
    job->path = path;
    job->in = TableRegionToGrid(panel, control, top, left, height, width);
    // A false result means the step is still running; this function shows no popup for it.
    if (!RunFileStep(WriteStep, job, claim)) return EXCEL_FAILED;
    if (!job->result.ok()) {
        MessagePopup(kFailureTitle, WorkbookFailureText(job->result).c_str());
        return EXCEL_FAILED;
    }
    return EXCEL_DONE;
}

int GO_READ_FROM_EXCEL(int rows, int cols, workbook::Grid *grid) {
    ExchangeClaim claim;
    if (!claim.owned()) {
        MessagePopup("Warning", "Document already open");
        return EXCEL_BUSY;
    }
    std::string path;
    if (FileSelectPopup(GetProjectDir().c_str(), kFileSpec, kFileTypes, "Load file as...",
                        VAL_LOAD_BUTTON, 0, 0, 1, 1, &path) == VAL_NO_FILE_SELECTED)
        return EXCEL_CANCELLED;
    const auto job = std::make_shared<FileJob>();
    job->path = path;
    job->rows = rows;
    job->cols = cols;
    // On any failure the caller's grid is replaced by an empty one, so no partial read is left
    // behind.
    if (!RunFileStep(ReadStep, job, claim)) {
        *grid = workbook::Grid();
        return EXCEL_FAILED;
    }
    if (!job->result.ok()) {
        *grid = workbook::Grid();
        MessagePopup(kFailureTitle, WorkbookFailureText(job->result).c_str());
        return EXCEL_FAILED;
    }
    *grid = std::move(job->out);
    return EXCEL_DONE;
}

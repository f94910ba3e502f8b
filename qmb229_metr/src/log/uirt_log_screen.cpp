#include "uirt_log_screen.h"

#include "qmb229log/log_screen.h"

#include "uirt/uirt.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

namespace {

// The log's one column is never narrower than a log list at the main window's default size,
// and grows to hold its longest line whole (the table then scrolls sideways), so no column
// of a wide line is ever cut off. Widths in pixels of the fixed-width font, rounded up.
constexpr int MIN_COLUMN_PX = 1300;
constexpr int CHAR_PX = 8;
constexpr int MARGIN_PX = 16;

int CodePoints(const std::string &text) {
    int n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

class UirtScreen : public LogScreen {
public:
    void AppendRow(int panel, int control) override {
        InsertTableRows(panel, control, -1, 1, VAL_CELL_STRING);
        int rows = 0;
        GetNumTableRows(panel, control, &rows);
        // Fixed-width font, so the columns of a log line stay aligned.
        SetTableCellAttribute(panel, control, MakePoint(1, rows), ATTR_TEXT_FONT, VAL_EDITOR_FONT);
    }
    void SetRowText(int panel, int control, int row, const std::string &text) override {
        SetTableCellVal(panel, control, MakePoint(1, row), text);
        FitColumn(panel, control, text);
    }
    void SetRowColours(int panel, int control, int row, int textColour, int backColour) override {
        SetTableCellAttribute(panel, control, MakePoint(1, row), ATTR_TEXT_COLOR, textColour);
        SetTableCellAttribute(panel, control, MakePoint(1, row), ATTR_TEXT_BGCOLOR, backColour);
    }
    void MakeRowActive(int panel, int control, int row) override {
        SetActiveTableCell(panel, control, MakePoint(1, row));
    }
    void DeleteAllRows(int panel, int control) override { DeleteTableRows(panel, control, 1, -1); }
    void ProcessEvents() override { ProcessSystemEvents(); }

private:
    void FitColumn(int panel, int control, const std::string &text) {
        const int wanted = std::max(MIN_COLUMN_PX, CodePoints(text) * CHAR_PX + MARGIN_PX);
        std::lock_guard<std::mutex> lock(mutex_);
        int &width = widths_[{panel, control}];
        if (wanted > width) {
            width = wanted;
            SetTableColumnAttribute(panel, control, 1, ATTR_COLUMN_WIDTH, wanted);
        }
    }

    std::mutex mutex_;  // lines come from workers too
    std::map<std::pair<int, int>, int> widths_;
};

}  // namespace

LogScreen *UirtLogScreen() {
    static UirtScreen screen;
    return &screen;
}

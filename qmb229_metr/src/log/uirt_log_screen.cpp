#include "uirt_log_screen.h"

#include "log_screen.h"

#include "uirt/uirt.h"

namespace {

class UirtScreen : public LogScreen {
public:
    void AppendRow(int panel, int control) override
    {
        InsertTableRows(panel, control, -1, 1, VAL_CELL_STRING);
        int rows = 0;
        GetNumTableRows(panel, control, &rows);
        // Fixed-width font, so the columns of a log line stay aligned.
        SetTableCellAttribute(panel, control, MakePoint(1, rows), ATTR_TEXT_FONT, VAL_EDITOR_FONT);
    }
    void SetRowText(int panel, int control, int row, const std::string &text) override
    {
        SetTableCellVal(panel, control, MakePoint(1, row), text);
    }
    void SetRowColours(int panel, int control, int row, int textColour, int backColour) override
    {
        SetTableCellAttribute(panel, control, MakePoint(1, row), ATTR_TEXT_COLOR, textColour);
        SetTableCellAttribute(panel, control, MakePoint(1, row), ATTR_TEXT_BGCOLOR, backColour);
    }
    void MakeRowActive(int panel, int control, int row) override
    {
        SetActiveTableCell(panel, control, MakePoint(1, row));
    }
    void DeleteAllRows(int panel, int control) override { DeleteTableRows(panel, control, 1, -1); }
    void ProcessEvents() override { ProcessSystemEvents(); }
};

} // namespace

LogScreen *UirtLogScreen()
{
    static UirtScreen screen;
    return &screen;
}

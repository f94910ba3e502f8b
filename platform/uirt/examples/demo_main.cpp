// The demo panel as a program: a bench window with values, a log and result pictures. With
// UIRT_DEMO_SCREENSHOT=<prefix> it saves <prefix>_<page>.png of each tab page and exits.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "demo_panel.h"
#include "uirt/uirt.h"

namespace {
// Handle of the main panel, 0 until LoadPanel. DemoCtrlCallback compares against it because
// control ids repeat across panels; MEAS_NOTE and DEMO_PANEL_GO are both 6.
int g_panel = 0;
}

// The close box only raises EVENT_CLOSE, and this ends RunUserInterface with code 0.
int DemoPanelCallback(int, int event, void*, int, int) {
    if (event == EVENT_CLOSE) QuitUserInterface(0);
    return 0;
}

// Registered for controls of the main panel and both tab pages. Only GO's commit pops up a
// message, and a tab change prints the old and new page index.
int DemoCtrlCallback(int panel, int control, int event, void*, int eventData1, int eventData2) {
    if (event == EVENT_COMMIT && panel == g_panel && control == DEMO_PANEL_GO) {
        MessagePopup("Demo", "Go pressed");
    }
    if (event == EVENT_ACTIVE_TAB_CHANGE) std::printf("tab %d -> %d\n", eventData1, eventData2);
    return 0;
}

int main(int argc, char* argv[]) {
    if (InitUIRuntime(argc, argv) != 0) return -1;
    RegisterDemoPanels();
    g_panel = LoadPanel(0, DEMO_UIR, DEMO_PANEL);
    if (g_panel < 0) return -1;
    SetMainPanel(g_panel);
    int meas = 0, log = 0;
    // Page 0 is the measure page and page 1 the log page; each page is a panel with its own
    // handle.
    GetPanelHandleFromTabPage(g_panel, DEMO_PANEL_TAB, 0, &meas);
    GetPanelHandleFromTabPage(g_panel, DEMO_PANEL_TAB, 1, &log);

    SetCtrlVal(g_panel, DEMO_PANEL_ONLINE_LED, 1);
    SetCtrlVal(g_panel, DEMO_PANEL_SERIAL, "229-00417");
    SetCtrlVal(meas, MEAS_ENABLE, 1);
    SetCtrlVal(meas, MEAS_VALUE, 2499.87);
    SetCtrlVal(meas, MEAS_COUNT, 11);
    // Eleven items labelled "0.0 V" to "5.0 V" with values 0 to 10. Index 4 selects "2.0 V", whose
    // value is also 4.
    for (int i = 0; i <= 10; ++i) {
        char label[32];
        std::snprintf(label, sizeof label, "%.1f V", i * 0.5);
        InsertListItem(meas, MEAS_POINTS, -1, label, i);
    }
    SetCtrlIndex(meas, MEAS_POINTS, 4);
    SetCtrlVal(meas, MEAS_NOTE, "Калибровка канала 1");

    SetTableColumnAttribute(log, LOG_TABLE, 1, ATTR_TEXT_FONT, VAL_EDITOR_FONT);
    const char* lines[] = {"12:00:01  START QMB229", "12:00:02  Range 1: 0.0012 %",
                           "12:00:03  Range 2: 0.0480 %"};
    for (const char* line : lines) {
        InsertTableRows(log, LOG_TABLE, -1, 1, VAL_USE_MASTER_CELL_TYPE);
        int rows = 0;
        // After appending one row, the row count is the 1-based number of that new row.
        GetNumTableRows(log, LOG_TABLE, &rows);
        SetTableCellVal(log, LOG_TABLE, MakePoint(1, rows), line);
    }
    // Cell (1,3) is the third appended line when the table starts empty.
    SetTableCellAttribute(log, LOG_TABLE, MakePoint(1, 3), ATTR_TEXT_BGCOLOR, VAL_RED);
    InsertTableRows(log, LOG_RESULTS, -1, 2, VAL_CELL_STRING);
    SetTableColumnAttribute(log, LOG_RESULTS, 2, ATTR_CELL_TYPE, VAL_CELL_NUMERIC);
    SetTableColumnAttribute(log, LOG_RESULTS, 3, ATTR_CELL_TYPE, VAL_CELL_PICTURE);
    SetTableColumnAttribute(log, LOG_RESULTS, 2, ATTR_PRECISION, 4);
    SetTableColumnAttribute(log, LOG_RESULTS, 1, ATTR_COLUMN_WIDTH, 60);
    SetTableColumnAttribute(log, LOG_RESULTS, 2, ATTR_COLUMN_WIDTH, 70);
    SetTableColumnAttribute(log, LOG_RESULTS, 3, ATTR_COLUMN_WIDTH, 40);
    SetTableCellVal(log, LOG_RESULTS, MakePoint(1, 1), "±2.5 V");
    SetTableCellVal(log, LOG_RESULTS, MakePoint(2, 1), 0.0012);
    SetTableCellVal(log, LOG_RESULTS, MakePoint(1, 2), "±5 V");
    SetTableCellVal(log, LOG_RESULTS, MakePoint(2, 2), 0.048);
    int ok = 0, bad = 0;
    // Pictures drawn in the form's PICTURES table are read as picture-store ids and reused in
    // column 3 of RESULTS.
    GetTableCellPicture(log, LOG_PICTURES, MakePoint(1, 1), &ok);
    GetTableCellPicture(log, LOG_PICTURES, MakePoint(1, 2), &bad);
    SetTableCellPicture(log, LOG_RESULTS, MakePoint(3, 1), ok);
    SetTableCellPicture(log, LOG_RESULTS, MakePoint(3, 2), bad);
    DisplayPanel(g_panel);

    // Screenshot mode shows each of the two pages and waits 0.3 s while events are processed, then
    // writes prefix_0.png and prefix_1.png. It exits with 1 if either save fails, without running
    // the event loop.
    if (const char* prefix = std::getenv("UIRT_DEMO_SCREENSHOT")) {
        int status = 0;
        for (int page = 0; page < 2; ++page) {
            SetActiveTabPage(g_panel, DEMO_PANEL_TAB, page);
            Delay(0.3);
            const std::string path = std::string(prefix) + "_" + std::to_string(page) + ".png";
            if (SavePanelImage(g_panel, path.c_str()) != 0) status = 1;
        }
        CloseUIRuntime();
        return status;
    }
    // Returns the code passed to QuitUserInterface.
    const int code = RunUserInterface();
    DiscardPanel(g_panel);
    CloseUIRuntime();
    return code;
}

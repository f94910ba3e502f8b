// The id tables of "demo.uir": one table per panel, mapping control ids to object names of
// the .ui form and to callbacks.
#include "demo_panel.h"

#include "uirt/uirt.h"

void RegisterDemoPanels() {
    RegisterPanel({DEMO_UIR,
                   DEMO_PANEL,
                   ":/uirt_demo/demo_panel.ui",
                   DemoPanelCallback,
                   {
                       // id                     object name      callback
                       {DEMO_PANEL_ONLINE_LED, "ONLINE_LED", nullptr},
                       {DEMO_PANEL_SERIAL, "SERIAL", DemoCtrlCallback},
                       {DEMO_PANEL_MODE, "MODE", DemoCtrlCallback},
                       {DEMO_PANEL_RESET_SW, "RESET_SW", DemoCtrlCallback},
                       {DEMO_PANEL_GO, "GO", DemoCtrlCallback},
                       {DEMO_PANEL_CAL_SPLITTER, "CAL_SPLITTER", nullptr},
                       {DEMO_PANEL_TAB, "TAB", DemoCtrlCallback},
                   },
                   {
                       {"PAGE_MEAS",
                        nullptr,
                        {
                            {MEAS_ENABLE, "MEAS_ENABLE", DemoCtrlCallback},
                            {MEAS_VALUE, "MEAS_VALUE", nullptr},
                            {MEAS_COUNT, "MEAS_COUNT", DemoCtrlCallback},
                            {MEAS_POINTS, "MEAS_POINTS", DemoCtrlCallback},
                            {MEAS_NOTE, "MEAS_NOTE", DemoCtrlCallback},
                        }},
                       {"PAGE_LOG",
                        nullptr,
                        {
                            {LOG_TABLE, "LOG_TABLE", nullptr},
                            {LOG_RESULTS, "RESULTS", DemoCtrlCallback},
                            {LOG_PICTURES, "PICTURES", nullptr},
                        }},
                   },
                   {}});

    RegisterPanel({DEMO_UIR,
                   DEMO_OPTIONS,
                   ":/uirt_demo/demo_dialog.ui",
                   DemoPanelCallback,
                   {
                       {DEMO_OPTIONS_INTERVAL, "INTERVAL", DemoCtrlCallback},
                       {DEMO_OPTIONS_OK, "OK_BUTTON", DemoCtrlCallback},
                       {DEMO_OPTIONS_CANCEL, "CANCEL_BUTTON", DemoCtrlCallback},
                   },
                   {},
                   {}});

    // A table that names an object the form does not have: LoadPanel must refuse it.
    RegisterPanel({DEMO_UIR,
                   DEMO_BROKEN,
                   ":/uirt_demo/demo_dialog.ui",
                   nullptr,
                   {{2, "NO_SUCH_OBJECT", nullptr}},
                   {},
                   {}});
    // A form that is not in the resources.
    RegisterPanel({DEMO_UIR, DEMO_MISSING_FILE, ":/uirt_demo/missing.ui", nullptr, {}, {}, {}});
}

// Control tables of the three panels: ids, object names in the .ui forms, callbacks.
#include <QtCore/qglobal.h>

#include <string>
#include <vector>

#include "monitor/defs_file.h"
#include "monitor/monitor.h"
#include "qmb46metr.h"
#include "qmb46metr_ids.h"
#include "uirt/uirt.h"

// The forms live in a static library; this keeps their resource from being dropped.
static void InitResources() { Q_INIT_RESOURCE(qmb46metr); }

namespace {

// Object names of the 32 channel rows; kept for the process, the tables point into them.
std::vector<std::string> RowNames;

// The returned pointer stays valid only while RowNames does not reallocate.
const char* Keep(const std::string& name) {
    RowNames.push_back(name);
    return RowNames.back().c_str();
}

std::vector<UirCtrl> MeasurementPageControls() {
    // Five names per row fill exactly this capacity, so no push reallocates and moves earlier
    // strings. This holds only because the function runs once, under RegisterQmb46Panels' guard.
    RowNames.reserve(5 * QMB46_ROWS);
    // The all-channels controls, the rate ring and the 16/32 ring all go to SOME_CHANGED, so each
    // triggers a restart.
    std::vector<UirCtrl> controls = {
        {TABPANEL_CHANNEL_ON_0, "CHANNEL_ON_0", SOME_CHANGED},
        {TABPANEL_Range_ch_0, "Range_ch_0", SOME_CHANGED},
        {TABPANEL_MODE_CH_33, "MODE_CH_33", SOME_CHANGED},
        {TABPANEL_MULT_FREQ, "MULT_FREQ", SOME_CHANGED},
        {TABPANEL_MODE_CH_34, "MODE_CH_34", SOME_CHANGED},
    };
    for (int ch = 1; ch <= QMB46_ROWS; ++ch) {
        const std::string n = std::to_string(ch);
        // The range rings are named after twice the channel number, but for channel 1.
        const std::string range = ch == 1 ? "1" : std::to_string(2 * ch);
        controls.push_back({TABPANEL_CHANNEL_ON_1 + ch - 1, Keep("CHANNEL_ON_" + n), SOME_CHANGED});
        controls.push_back({TABPANEL_MODE_CH_1 + ch - 1, Keep("MODE_CH_" + n), SOME_CHANGED});
        controls.push_back({TABPANEL_RANGE_CH_1 + ch - 1, Keep("Range_ch_" + range), SOME_CHANGED});
        // Value and frequency fields have no callback; only the worker and BlankValues write them.
        controls.push_back({TABPANEL_VALUE_CH_1 + ch - 1, Keep("Value_CH_" + n), nullptr});
        controls.push_back({TABPANEL_FREQ_CH_1 + ch - 1, Keep("FREQ_CH_" + n), nullptr});
    }
    return controls;
}

}  // namespace

void RegisterQmb46Panels() {
    // A second call returns at once, so the tables and RowNames are built only once.
    static bool registered = false;
    if (registered) return;
    registered = true;
    // Runs before any form path under the resource is registered.
    InitResources();
    RegisterPanel({QMB46_UIR,
                   PANEL,
                   ":/qmb46_metr/main_panel.ui",
                   CVI_MAIN_CALLBACK,
                   {
                       {PANEL_QMB_LED, "QMB_LED", nullptr},
                       {PANEL_QMB46_LED, "QMB46_LED", nullptr},
                       {PANEL_QMB46_SN, "QMB46_SN", nullptr},
                       {PANEL_OPTIONS_BT, "OPTIONS_BT", GO_TO_OPTIONS},
                       {PANEL_QMB_CRATE, "QMB_CRATE", CHANGE_CRATE},
                       {PANEL_TAB, "TAB", LIST_PAGE},
                       {PANEL_QMB46_SLOT, "QMB46_SLOT", CHANGE_SLOT},
                       {PANEL_RESET_SW, "RESET_SW", CHANGE_ALL},
                   },
                   {{"TABPANEL", nullptr, MeasurementPageControls()}},
                   {}});
    // The wait panel has no controls of its own.
    RegisterPanel({QMB46_UIR, WAIT_PAN, ":/qmb46_metr/wait_panel.ui", nullptr, {}, {}, {}});
    // The preferences panel adds two tab pages and a menu bar whose items save and load settings
    // files.
    RegisterPanel({QMB46_UIR,
                   PREF_PANEL,
                   ":/qmb46_metr/pref_panel.ui",
                   PREF_PANEL_CALLBACK,
                   {
                       {PREF_PANEL_TAB, "TAB", nullptr},
                       {PREF_PANEL_COMMANDBUTTON_2, "COMMANDBUTTON_2", EXIT_OPTIONS_NO_SAVE},
                       {PREF_PANEL_COMMANDBUTTON, "COMMANDBUTTON", ACCEPT_CHANGES},
                   },
                   {
                       {"TABPANEL_4",
                        nullptr,
                        {
                            {TABPANEL_4_TEXTMSG_3, "TEXTMSG_3", nullptr},
                            {TABPANEL_4_CHECKBOX_2, "CHECKBOX_2", Changed_GENER},
                            {TABPANEL_4_CHECKBOX, "CHECKBOX", Changed_GENER},
                        }},
                       {"TABPANEL_5",
                        nullptr,
                        {
                            {TABPANEL_5_RING, "RING", LIST_PREC},
                            {TABPANEL_5_TEXTMSG, "TEXTMSG", nullptr},
                            {TABPANEL_5_RING_3, "RING_3", LIST_PREC},
                            {TABPANEL_5_NUMERIC_4, "NUMERIC_4", Changed_PREC},
                            {TABPANEL_5_NUMERIC_3, "NUMERIC_3", Changed_PREC},
                            {TABPANEL_5_NUMERIC_2, "NUMERIC_2", Changed_PREC},
                            {TABPANEL_5_NUMERIC, "NUMERIC", Changed_PREC},
                        }},
                   },
                   {
                       {MENUBAR_FILE_SAVE_DEFINES, "SAVE_DEFINES", SaveDefsToFile},
                       {MENUBAR_FILE_LOAD_DEFINES, "LOAD_DEFINES", LoadDefsFromFile},
                   }});
}

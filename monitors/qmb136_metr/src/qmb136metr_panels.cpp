// Control tables of the three panels: ids, object names in the .ui forms, callbacks.
#include <QtCore/qglobal.h>

#include <string>
#include <vector>

#include "monitor/defs_file.h"
#include "monitor/monitor.h"
#include "qmb136metr.h"
#include "qmb136metr_ids.h"
#include "uirt/uirt.h"

// The forms live in a static library; this keeps their resource from being dropped.
static void InitResources() { Q_INIT_RESOURCE(qmb136metr); }

namespace {

// Object names of the 16 channel rows; kept for the process, the tables point into them.
std::vector<std::string> RowNames;

// Stores the name in RowNames and returns a pointer into that stored string. The pointer stays
// valid only while RowNames does not grow past the capacity reserved in MeasurementPageControls,
// because a reallocation would move the strings.
const char* Keep(const std::string& name) {
    RowNames.push_back(name);
    return RowNames.back().c_str();
}

// Builds the measurement page's table: nine page-wide controls first, then four per channel. Each
// channel's id is the first id plus ch - 1, so channel 3's range is 141 + 2 = 143, named
// "Range_ch_3". Value fields get no callback; they only show readings.
std::vector<UirCtrl> MeasurementPageControls() {
    // Four names per channel are kept, so this reserve covers every Keep call of one build and no
    // earlier c_str pointer is moved.
    RowNames.reserve(4 * ChannelCnt);
    std::vector<UirCtrl> controls = {
        {TABPANEL_CHANNEL_ON_ALL, "CHANNEL_ON_ALL", SOME_CHANGED},
        {TABPANEL_MODE_CH_ALL, "MODE_CH_ALL", SOME_CHANGED},
        {TABPANEL_RANGE_CH_ALL, "RANGE_CH_ALL", SOME_CHANGED},
        {TABPANEL_R_RANGE_CH_ALL, "R_RANGE_CH_ALL", SOME_CHANGED},
        {TABPANEL_TEXTMSG_2, "TEXTMSG_2", nullptr},
        {TABPANEL_FREQ, "FREQ", SOME_CHANGED},
        {TABPANEL_CORRECTMODE, "CORRECTMODE", SOME_CHANGED},
        {TABPANEL_INTERVAL, "INTERVAL", SOME_CHANGED},
        {TABPANEL_SAMPLETIME, "SAMPLETIME", SOME_CHANGED},
    };
    // Channels count from 1, matching the "_1" suffix of the first ids and the numbers in the
    // object names.
    for (int ch = 1; ch <= ChannelCnt; ++ch) {
        const std::string n = std::to_string(ch);
        controls.push_back({TABPANEL_CHANNEL_ON_1 + ch - 1, Keep("CHANNEL_ON_" + n), SOME_CHANGED});
        controls.push_back({TABPANEL_MODE_CH_1 + ch - 1, Keep("MODE_CH_" + n), SOME_CHANGED});
        // The object names must match the .ui form exactly, case included, which is why
        // "Range_ch_" and "Value_CH_" differ in case from "MODE_CH_".
        controls.push_back({TABPANEL_RANGE_CH_1 + ch - 1, Keep("Range_ch_" + n), SOME_CHANGED});
        controls.push_back({TABPANEL_VALUE_CH_1 + ch - 1, Keep("Value_CH_" + n), nullptr});
    }
    return controls;
}

}  // namespace

// Registers the main, wait and preferences panels. The static flag turns every later call into a
// no-op, so RowNames is filled only once and stays within its reservation.
void RegisterQmb136Panels() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    // The resource is initialised before any registration so that the ":/qmb136_metr/..." form
    // paths below can be found.
    InitResources();
    // The main panel's own controls get their callbacks here; the measurement page is registered
    // as the tab page "TABPANEL" with no callback of its own, and its controls come from
    // MeasurementPageControls.
    RegisterPanel({QMB136_UIR,
                   PANEL,
                   ":/qmb136_metr/main_panel.ui",
                   CVI_MAIN_CALLBACK,
                   {
                       {PANEL_CRATE_LED, "CRATE_LED", nullptr},
                       {PANEL_QMB136_LED, "QMB136_LED", nullptr},
                       {PANEL_QMB136_SN, "QMB136_SN", nullptr},
                       {PANEL_OPTIONS_BT, "OPTIONS_BT", GO_TO_OPTIONS},
                       {PANEL_QMB_CRATE, "QMB_CRATE", CHANGE_CRATE},
                       {PANEL_TAB, "TAB", LIST_PAGE},
                       {PANEL_QMB136_SLOT, "QMB136_SLOT", CHANGE_SLOT},
                       {PANEL_RESET_SW, "RESET_SW", CHANGE_ALL},
                   },
                   {{"TABPANEL", nullptr, MeasurementPageControls()}},
                   {}});
    // The wait panel has no callback, controls, pages or menu items.
    RegisterPanel({QMB136_UIR, WAIT_PAN, ":/qmb136_metr/wait_panel.ui", nullptr, {}, {}, {}});
    // On the preferences panel, the general page's three checkboxes share Changed_GENER and the
    // precision page's digit fields share Changed_PREC. Its range ring calls LIST_PREC instead.
    // The two menu items save and load the defines file.
    RegisterPanel({QMB136_UIR,
                   PREF_PANEL,
                   ":/qmb136_metr/pref_panel.ui",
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
                            {TABPANEL_4_CHECKBOX_3, "CHECKBOX_3", Changed_GENER},
                            {TABPANEL_4_CHECKBOX_2, "CHECKBOX_2", Changed_GENER},
                            {TABPANEL_4_CHECKBOX, "CHECKBOX", Changed_GENER},
                        }},
                       {"TABPANEL_5",
                        nullptr,
                        {
                            {TABPANEL_5_QMB_RANGE, "QMB_RANGE", LIST_PREC},
                            {TABPANEL_5_TEXTMSG, "TEXTMSG", nullptr},
                            {TABPANEL_5_FREQ, "FREQ", Changed_PREC},
                            {TABPANEL_5_QMB_AC, "QMB_AC", Changed_PREC},
                            {TABPANEL_5_QMB_DC, "QMB_DC", Changed_PREC},
                        }},
                   },
                   {
                       {MENUBAR_FILE_SAVE_DEFINES, "SAVE_DEFINES", SaveDefsToFile},
                       {MENUBAR_FILE_LOAD_DEFINES, "LOAD_DEFINES", LoadDefsFromFile},
                   }});
}

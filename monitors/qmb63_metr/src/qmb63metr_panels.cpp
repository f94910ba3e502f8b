// Control tables of the three panels: ids, object names in the .ui forms, callbacks.
#include <QtCore/qglobal.h>

#include <string>
#include <vector>

#include "qmb63metr.h"
#include "qmb63metr_ids.h"
#include "uirt/uirt.h"

// The forms live in a static library; this keeps their resource from being dropped.
static void InitResources() { Q_INIT_RESOURCE(qmb63metr); }

namespace {

// Owns the object-name strings of the position controls for the whole process, because each
// UirCtrl entry built below keeps only the c_str() pointer into one of them.
std::vector<std::string> Names;  // object names of the position controls, kept for the process

// Appends the name and returns a pointer into the stored copy; that pointer stays valid only while
// Names does not reallocate.
const char* Keep(const std::string& name) {
    Names.push_back(name);
    return Names.back().c_str();
}

std::vector<UirCtrl> MeasurementPageControls() {
    // Reserving room for all seven names of every position up front keeps the push_backs in Keep
    // from reallocating, which would invalidate the pointers already handed out (short strings
    // keep their characters inside the string object).
    Names.reserve(7 * MZN);
    std::vector<UirCtrl> controls = {
        {TABPANEL_4_TABLE, "TABLE", nullptr},
        {TABPANEL_4_SELECTOR, "SELECTOR", EN_CHANGED},
    };
    // Each position p adds seven controls, with ids from POSITION_IDS[p] and names suffixed with
    // p+1. For example, p = 0 gives id 61 named "EN_SLOT_1". Only EN_SLOT gets a callback, the
    // same EN_CHANGED as the selector. MZN must not exceed the eight entries of POSITION_IDS.
    for (int p = 0; p < MZN; ++p) {
        const std::string n = std::to_string(p + 1);
        const PositionIds& ids = POSITION_IDS[p];
        controls.push_back({ids.enSlot, Keep("EN_SLOT_" + n), EN_CHANGED});
        controls.push_back({ids.ch1V, Keep("CH1_V_" + n), nullptr});
        controls.push_back({ids.ch2V, Keep("CH2_V_" + n), nullptr});
        controls.push_back({ids.ch1Tm1, Keep("CH1_TM1_" + n), nullptr});
        controls.push_back({ids.ch2Tm1, Keep("CH2_TM1_" + n), nullptr});
        controls.push_back({ids.mMess, Keep("M_MESS_" + n), nullptr});
        controls.push_back({ids.serial, Keep("SERIAL_" + n), nullptr});
    }
    return controls;
}

}  // namespace

void RegisterQmb63Panels() {
    // The static flag turns repeat calls into no-ops, so panels are registered and Names is filled
    // once.
    static bool registered = false;
    if (registered) return;
    registered = true;
    // The resource is initialised before any registration, since every form is named by a ":/"
    // resource path.
    InitResources();
    RegisterPanel({QMB63_UIR,
                   PANEL,
                   ":/qmb63_metr/main_panel.ui",
                   FORMCALLBACK,
                   {
                       {PANEL_QMB_LED, "QMB_LED", nullptr},
                       {PANEL_QMB63_LED, "QMB63_LED", nullptr},
                       {PANEL_QMB_63_SN, "QMB_63_SN", nullptr},
                       {PANEL_OPTIONS_BT, "OPTIONS_BT", START_OPTIONS},
                       {PANEL_TAB, "TAB", TAB_CHANGED},
                       {PANEL_QMB63_SLOT, "QMB63_SLOT", Change_63},
                       {PANEL_RESET_SW, "RESET_SW", DO_RESET},
                   },
                   {{"TABPANEL_4", nullptr, MeasurementPageControls()}},
                   {}});
    // The wait panel has no callback, controls, pages or menu.
    RegisterPanel({QMB63_UIR, WAITT, ":/qmb63_metr/wait_panel.ui", nullptr, {}, {}, {}});
    // PANELPREF reuses id 1, which PANEL also has, but it belongs to another .uir file.
    RegisterPanel({QMB63_PREF_UIR,
                   PANELPREF,
                   ":/qmb63_metr/pref_panel.ui",
                   PREFF_CALL,
                   {
                       {PANELPREF_TABP, "TABP", TAB_LISTED},
                       {PANELPREF_OK_BUTTON, "OK_BUTTON", CONFIRM_SETTYNGS},
                       {PANELPREF_CANCEL_BUTTON, "CANCEL_BUTTON", CANCELING_SETTINGS},
                       {PANELPREF_NOTE, "NOTE", nullptr},
                   },
                   {
                       {"GENERAL",
                        nullptr,
                        {
                            {GENERAL_RES_AFT_REB, "RES_AFT_REB", CHANGED_GENERAL},
                            {GENERAL_SAVE_AFTER_CLOSE, "SAVE_AFTER_CLOSE", CHANGED_GENERAL},
                            {GENERAL_FRQ_63_RING, "FRQ_63_RING", CHANGED_GENERAL},
                        }},
                       {"FORMAT",
                        nullptr,
                        {
                            {FORMAT_RING, "RING", SOME_RANGE_CHANGE},
                            {FORMAT_MEZ_VAL_PREC, "MEZ_VAL_PREC", some_val_changed},
                        }},
                   },
                   {
                       {MENU_LOAD_FROM_FILE, "LOAD_FROM_FILE", LOAD_US},
                       {MENU_SAVE_TO_FILE, "SAVE_TO_FILE", SAVE_US},
                       {MENU_LOAD_SETTINGS, "LOAD_SETTINGS", LOAD_DEFFF},
                       {MENU_SAVE_SETTINGS, "SAVE_SETTINGS", SAVE_DEFFF},
                   }});
}

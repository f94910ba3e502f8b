// The preferences panel of QMB63_metr: it edits the edit copy BUF_SET (general settings and the
// value digits of each mezzanine type); OK takes its stored part into the live record.
#include <cstdio>
#include <cstring>
#include <memory>

#include "monitor/defs_file.h"
#include "monitor/panel_controls.h"
#include "qmb63metr.h"
#include "qmb63metr_ids.h"
#include "uirt/uirt.h"

namespace {

// The ring holds one item for each divider from 0 to QMB63_DIVIDER_MAX, so an item's index equals
// the divider it selects.
constexpr int RATE_ITEMS = QMB63_DIVIDER_MAX + 1;

// Type index chosen in the format page's ring, within the table.
int ChosenType() {
    int index = 0;
    GetCtrlIndex(FormatTab, FORMAT_RING, &index);
    // A negative index, or one past the type table, falls back to type 0, so callers can index
    // BUF_SET.types directly.
    return index >= 0 && index < QMB63_TYPE_CAPACITY ? index : 0;
}

}  // namespace

void LOADREFERENCES() {
    GetPanelHandleFromTabPage(PrefPanel, PANELPREF_TABP, GENERAL_PAGE, &GeneralTab);
    GetPanelHandleFromTabPage(PrefPanel, PANELPREF_TABP, FORMAT_PAGE, &FormatTab);
    ClearListCtrl(GeneralTab, GENERAL_FRQ_63_RING);
    for (int i = 0; i < RATE_ITEMS; ++i) {
        char text[32];
        // Item i reads 1000/(i+1) to three decimals, so i=0 gives "1000.000" and i=3 gives
        // "250.000"; its value is i itself.
        std::snprintf(text, sizeof text, "%.3f", 1000.0 / (i + 1));
        InsertListItem(GeneralTab, GENERAL_FRQ_63_RING, -1, text, i);
    }
}

void DRAW_GENERAL_TAB() {
    // A divider outside the ring leaves the ring where it was.
    if (BUF_SET.divider >= 0 && BUF_SET.divider < RATE_ITEMS)
        SetCtrlIndex(GeneralTab, GENERAL_FRQ_63_RING, BUF_SET.divider);
    // Any nonzero flag shows as 1.
    SetCtrlVal(GeneralTab, GENERAL_SAVE_AFTER_CLOSE, BUF_SET.saveOnConfirm ? 1 : 0);
    SetCtrlVal(GeneralTab, GENERAL_RES_AFT_REB, BUF_SET.resetAfterStart ? 1 : 0);
}

void DRAW_PRECISION_OPTIONS(int rebuild) {
    // A rebuild lists the type names again, while a plain redraw only updates the digits control
    // for the chosen type.
    if (rebuild) {
        ClearListCtrl(FormatTab, FORMAT_RING);
        // The count is cut at the table capacity, so a larger typeCount never reads past types[].
        const int count =
            BUF_SET.typeCount < QMB63_TYPE_CAPACITY ? BUF_SET.typeCount : QMB63_TYPE_CAPACITY;
        for (int t = 0; t < count; ++t) {
            // The name field may fill its whole width with no terminator; the extra zeroed byte
            // ends the string.
            char name[sizeof BUF_SET.types[t].name + 1] = {};
            std::memcpy(name, BUF_SET.types[t].name, sizeof BUF_SET.types[t].name);
            InsertListItem(FormatTab, FORMAT_RING, -1, name, t);
        }
    }
    const int t = ChosenType();
    // Type 0 has no editable digits, so its control is hidden and left unset.
    SetCtrlAttribute(FormatTab, FORMAT_MEZ_VAL_PREC, ATTR_VISIBLE, t >= 1 ? 1 : 0);
    if (t >= 1) SetCtrlVal(FormatTab, FORMAT_MEZ_VAL_PREC, BUF_SET.types[t].valueDigits);
}

void NEW_TYPE_MEZ() {
    // When the table is full, or the count is negative, the call does nothing.
    if (BUF_SET.typeCount < 0 || BUF_SET.typeCount >= QMB63_TYPE_CAPACITY) return;
    const int index = BUF_SET.typeCount;
    MezType& type = BUF_SET.types[index];
    type.kind = 0;
    // Index 3, for example, is named "NEW TYPE 3".
    std::snprintf(type.name, sizeof type.name, "NEW TYPE %i", index);
    type.upperLimit = type.lowerLimit = 0.0;
    type.channelCount = 2;
    type.isNew = 0;
    // The count grows only after the slot is filled, so the rebuild lists the new type complete.
    BUF_SET.typeCount = index + 1;
    DRAW_PRECISION_OPTIONS(1);
}

int START_OPTIONS(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    {
        // Workers write SETT's position table, so the live record is copied into the edit copy
        // under the lock.
        std::lock_guard<std::mutex> lock(SettMutex);
        std::memcpy(static_cast<void*>(&BUF_SET), &SETT, sizeof SETT);
    }
    DisplayPanel(PrefPanel);
    // Tab handles and ring items must exist before the draws that use them.
    LOADREFERENCES();
    DRAW_GENERAL_TAB();
    DRAW_PRECISION_OPTIONS(1);
    return 0;
}

int CONFIRM_SETTYNGS(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    auto saved = std::make_unique<Qmb63Sett>();
    {
        // Only the settings proper: the positions recognised while the panel was open stay.
        std::lock_guard<std::mutex> lock(SettMutex);
        // ClampSett runs after the copy, so out-of-range edits never reach the workers.
        CopyStoredPart(BUF_SET, &SETT);
        ClampSett(&SETT);
        if (SETT.saveOnConfirm) SETT.stamp = DEFS_STAMP;  // as the write stamps its record
        std::memcpy(static_cast<void*>(saved.get()), &SETT, sizeof SETT);
    }
    // Outside the lock: a failure's popup waits for the operator while the worker goes on.
    if (saved->saveOnConfirm)
        SaveDefsImageAsked(DefsPath(QMB63_SETT_FILE).c_str(), saved.get(), QMB63_SETT_STORED,
                           QMB63_SETT_STAMP_OFFSET);
    // The panel closes whether or not anything was saved.
    HidePanel(PrefPanel);
    return 0;
}

int CANCELING_SETTINGS(int, int, int event, void*, int, int) {
    // The edits stay in BUF_SET, and the next START_OPTIONS overwrites them.
    if (event == EVENT_COMMIT) HidePanel(PrefPanel);
    return 0;
}

int PREFF_CALL(int panel, int event, void*, int, int) {
    if (event == EVENT_CLOSE) HidePanel(panel);
    return 0;
}

int CHANGED_GENERAL(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    // Every commit reads all three general controls, whichever one changed.
    BUF_SET.resetAfterStart = IntVal(GeneralTab, GENERAL_RES_AFT_REB);
    BUF_SET.saveOnConfirm = IntVal(GeneralTab, GENERAL_SAVE_AFTER_CLOSE);
    int index = 0;
    GetCtrlIndex(GeneralTab, GENERAL_FRQ_63_RING, &index);
    BUF_SET.divider = index;
    return 0;
}

int SOME_RANGE_CHANGE(int, int, int event, void*, int, int) {
    // A ring change redraws the digits without relisting the types.
    if (event == EVENT_COMMIT) DRAW_PRECISION_OPTIONS(0);
    return 0;
}

int some_val_changed(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT)
        BUF_SET.types[ChosenType()].valueDigits = IntVal(FormatTab, FORMAT_MEZ_VAL_PREC);
    return 0;
}

int TAB_LISTED(int, int, int, void*, int, int) { return 0; }

void LOAD_US(int, int, void*, int) {
    // The edit copy is clamped only when the load returns 0, and the panel is not redrawn here.
    if (LoadDefsDialog() == 0) ClampSett(&BUF_SET);
}

void SAVE_US(int, int, void*, int) { SaveDefsDialog(); }

void LOAD_DEFFF(int, int, void*, int) {
    // The load goes into the edit copy, so SETT changes only on OK.
    if (LoadDefsImage(DefsPath(QMB63_SETT_FILE).c_str(), &BUF_SET, QMB63_SETT_STORED,
                      QMB63_SETT_STAMP_OFFSET) == 0)
        ClampSett(&BUF_SET);
}

void SAVE_DEFFF(int, int, void*, int) {
    // The edit copy is written, not the live record, to the file that OK writes.
    SaveDefsImageAsked(DefsPath(QMB63_SETT_FILE).c_str(), &BUF_SET, QMB63_SETT_STORED,
                       QMB63_SETT_STAMP_OFFSET);
}

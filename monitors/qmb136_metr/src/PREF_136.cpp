// The preferences panel: it edits the edit copy DefsBuff; OK makes it the live record.
#include <memory>
#include <mutex>

#include "monitor/defs_file.h"
#include "monitor/monitor.h"
#include "monitor/panel_controls.h"
#include "qmb136metr.h"
#include "qmb136metr_ids.h"
#include "uirt/uirt.h"

namespace {

// Index chosen in the range ring. Anything outside 0 to QMB136_RANGE_ITEMS-1 is taken as 0, so the
// result can safely index the digits arrays of DefsBuff.
int RangeChosen(int precisionPage) {
    const int i = IntVal(precisionPage, TABPANEL_5_QMB_RANGE);
    return i >= 0 && i < QMB136_RANGE_ITEMS ? i : 0;
}

}  // namespace

void DisplayTabGeneral(int generalPage) {
    SetCtrlVal(generalPage, TABPANEL_4_CHECKBOX, DefsBuff.resetAfterStart ? 1 : 0);
    SetCtrlVal(generalPage, TABPANEL_4_CHECKBOX_2, DefsBuff.saveAfterClose ? 1 : 0);
    SetCtrlVal(generalPage, TABPANEL_4_CHECKBOX_3, DefsBuff.writeLodFile ? 1 : 0);
}

// Fills the range ring only when it is empty, with item values 0, 1 and 2. It then shows the DC
// and AC digits stored for the chosen range, plus the single frequency digits value.
void DisplayTabPrec(int precisionPage) {
    int items = 0;
    GetNumListItems(precisionPage, TABPANEL_5_QMB_RANGE, &items);
    if (items == 0) {
        const char* ranges[] = {"10B", "2 B", "0,4B"};
        for (int i = 0; i < QMB136_RANGE_ITEMS; ++i)
            InsertListItem(precisionPage, TABPANEL_5_QMB_RANGE, -1, ranges[i], i);
    }
    const int range = RangeChosen(precisionPage);
    SetCtrlVal(precisionPage, TABPANEL_5_QMB_DC, DefsBuff.dcDigits[range]);
    SetCtrlVal(precisionPage, TABPANEL_5_QMB_AC, DefsBuff.acDigits[range]);
    SetCtrlVal(precisionPage, TABPANEL_5_FREQ, DefsBuff.freqDigits);
}

void DisplayOptions(int generalPage, int precisionPage) {
    DisplayTabGeneral(generalPage);
    DisplayTabPrec(precisionPage);
}

// Opening the panel starts the edit copy afresh from the live record, under the lock the worker
// also takes. Edits left over from an earlier Cancel are therefore lost here.
int GO_TO_OPTIONS(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    {
        std::lock_guard<std::mutex> lock(DefsMutex);
        DefsBuff = Defs;
    }
    DisplayOptions(TabGeneral, TabPrec);
    DisplayPanel(PnlPref);
    return 0;
}

// Cancel only hides the panel. DefsBuff keeps the dropped edits until the next GO_TO_OPTIONS
// overwrites it.
int EXIT_OPTIONS_NO_SAVE(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT) HidePanel(PnlPref);
    return 0;
}

// Under the lock, OK copies the edit copy into Defs, clamps it and stamps it. Outside the lock it
// saves a copy if asked, then puts the record onto the page.
int ACCEPT_CHANGES(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    auto saved = std::make_unique<Qmb136Defs>();
    {
        std::lock_guard<std::mutex> lock(DefsMutex);
        Defs = DefsBuff;
        ClampDefsToTables(&Defs, MAIN_PAGES);              // a loaded file's values into the tables
        if (Defs.saveAfterClose) Defs.stamp = DEFS_STAMP;  // as the write stamps its record
        *saved = Defs;
    }
    // Outside the lock: a failure's popup waits for the operator while the worker goes on.
    if (saved->saveAfterClose) SaveDefsAsked(DefsPath(QMB136_DEFS_FILE).c_str(), *saved);
    // The page shows what the record now holds, so the two agree.
    ApplyRecordToPage();
    // Control -1 matches no single control. This call therefore re-derives the all-channels row,
    // stores the page rows back into Defs, asks for a restart and redraws.
    SOME_CHANGED(TabMult, -1, EVENT_COMMIT, nullptr, 0, 0);
    HidePanel(PnlPref);
    Reset(2);
    return 0;
}

// Only the edit copy changes; the live record sees these flags after OK.
int Changed_GENER(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    DefsBuff.resetAfterStart = IntVal(TabGeneral, TABPANEL_4_CHECKBOX);
    DefsBuff.saveAfterClose = IntVal(TabGeneral, TABPANEL_4_CHECKBOX_2);
    DefsBuff.writeLodFile = IntVal(TabGeneral, TABPANEL_4_CHECKBOX_3);
    return 0;
}

int LIST_PREC(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT) DisplayTabPrec(TabPrec);
    return 0;
}

// The DC and AC digits go to the slot of the range chosen now. The frequency digits have one slot
// shared by all ranges.
int Changed_PREC(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    const int range = RangeChosen(TabPrec);
    DefsBuff.dcDigits[range] = IntVal(TabPrec, TABPANEL_5_QMB_DC);
    DefsBuff.acDigits[range] = IntVal(TabPrec, TABPANEL_5_QMB_AC);
    DefsBuff.freqDigits = IntVal(TabPrec, TABPANEL_5_FREQ);
    return 0;
}

int PREF_PANEL_CALLBACK(int panel, int event, void*, int, int) {
    if (event == EVENT_CLOSE) HidePanel(panel);  // as Cancel: the edit copy is dropped
    return 0;
}

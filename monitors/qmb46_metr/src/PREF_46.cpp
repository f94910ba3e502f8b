// The preferences panel: it edits the edit copy BUF_DEFS; OK makes it the live record.
#include <mutex>

#include "monitor/defs_file.h"
#include "monitor/monitor.h"
#include "monitor/panel_controls.h"
#include "qmb46metr.h"
#include "qmb46metr_ids.h"
#include "uirt/uirt.h"

// Shows the edit copy BUF_DEFS, not DEFS, so the pages show what GO_TO_OPTIONS copied in plus any
// edits since.
void DisplayGENERAL(int generalPage) {
    SetCtrlVal(generalPage, TABPANEL_4_CHECKBOX, BUF_DEFS.resetAfterStart ? 1 : 0);
    SetCtrlVal(generalPage, TABPANEL_4_CHECKBOX_2, BUF_DEFS.saveAfterClose ? 1 : 0);
}

void DisplayPRECISION(int precisionPage) {
    // Both ring indices wrap to the table sizes, so an index past the last range or past the two
    // frequency entries maps back into acDigits, dcDigits and freqDigits.
    const int range = RingIndex(precisionPage, TABPANEL_5_RING) % QMB46_DEFS_RANGES;
    const int freq = RingIndex(precisionPage, TABPANEL_5_RING_3) % 2;
    SetCtrlVal(precisionPage, TABPANEL_5_NUMERIC, BUF_DEFS.acDigits[range]);
    SetCtrlVal(precisionPage, TABPANEL_5_NUMERIC_2, BUF_DEFS.dcDigits[range]);
    SetCtrlVal(precisionPage, TABPANEL_5_NUMERIC_3, BUF_DEFS.errorDigits);
    SetCtrlVal(precisionPage, TABPANEL_5_NUMERIC_4, BUF_DEFS.freqDigits[freq]);
}

void DisplayALL(int generalPage, int precisionPage) {
    DisplayGENERAL(generalPage);
    DisplayPRECISION(precisionPage);
}

int GO_TO_OPTIONS(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    // Copying DEFS first drops edits left by a cancelled session. It must come before DisplayALL
    // so the pages show the live values.
    BUF_DEFS = DEFS;
    DisplayALL(GENE_TAB, PREC_TAB);
    DisplayPanel(PanelPref);
    return 0;
}

int EXIT_OPTIONS_NO_SAVE(int, int, int event, void*, int, int) {
    // Only hides the panel. BUF_DEFS keeps the edits until the next GO_TO_OPTIONS overwrites them.
    if (event == EVENT_COMMIT) HidePanel(PanelPref);
    return 0;
}

int ACCEPT_CHANGES(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    {
        // The worker formats readings from DEFS under DefsMutex, so the whole record is replaced
        // under the same lock.
        std::lock_guard<std::mutex> lock(DefsMutex);
        DEFS = BUF_DEFS;
    }
    // Tested on the new record, so a box ticked in this session already causes a save.
    if (DEFS.saveAfterClose) SaveDefsAsked(DefsPath(QMB46_DEFS_FILE).c_str(), DEFS);
    HidePanel(PanelPref);
    Reset(2);
    return 0;
}

int Changed_GENER(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    // Both checkboxes are re-read, whichever one fired.
    BUF_DEFS.resetAfterStart = IntVal(GENE_TAB, TABPANEL_4_CHECKBOX);
    BUF_DEFS.saveAfterClose = IntVal(GENE_TAB, TABPANEL_4_CHECKBOX_2);
    return 0;
}

int LIST_PREC(int, int, int event, void*, int, int) {
    // A change of the range or frequency ring reloads the numerics for the newly chosen entry and
    // stores nothing.
    if (event == EVENT_COMMIT) DisplayPRECISION(PREC_TAB);
    return 0;
}

int Changed_PREC(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    // All four numerics are taken as they stand, for the range and frequency entry chosen.
    const int range = RingIndex(PREC_TAB, TABPANEL_5_RING) % QMB46_DEFS_RANGES;
    BUF_DEFS.acDigits[range] = IntVal(PREC_TAB, TABPANEL_5_NUMERIC);
    BUF_DEFS.dcDigits[range] = IntVal(PREC_TAB, TABPANEL_5_NUMERIC_2);
    // errorDigits is one value, not one per range, so it takes NUMERIC_3 whatever range is chosen.
    BUF_DEFS.errorDigits = IntVal(PREC_TAB, TABPANEL_5_NUMERIC_3);
    const int freq = RingIndex(PREC_TAB, TABPANEL_5_RING_3) % 2;
    BUF_DEFS.freqDigits[freq] = IntVal(PREC_TAB, TABPANEL_5_NUMERIC_4);
    return 0;
}

int PREF_PANEL_CALLBACK(int panel, int event, void*, int, int) {
    if (event == EVENT_CLOSE) HidePanel(panel);  // as Cancel: the edit copy is dropped
    return 0;
}

// Callbacks of the tab pages that only change the program's state and the controls.
#include "qmb229metr.h"
#include "qmb229metr_callbacks.h"

#include "qmb229log/log_writers.h"
#include "qmb229metr_coeffs.h"
#include "qmb229metr_ids.h"
#include "qmb229metr_jobs.h"
#include "qmb229metr_state.h"
#include "qmb229settings/PREF_229_file.h"
#include "worker_waits.h"

#include "uirt/uirt.h"

// Each commit here recomputes the channel mode, the reference and the bridge dimming. A common
// ring or tick first copies its value to all eight channel rows: rangeAll at index 3 sets every
// range[c] to 3 before the rest runs.
QMB229_CTRL_CALLBACK(Changed_RECEIVE_MODE) {
    (void)panel, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT) return 0;
    if (control == UIR.rangeAll) {
        int range = 0;
        GetCtrlIndex(MULT_TAB, UIR.rangeAll, &range);
        for (int c = 0; c < CHANNELS; ++c) SetCtrlIndex(MULT_TAB, UIR.range[c], range);
    } else if (control == UIR.chOnAll) {
        int on = 0;
        GetCtrlVal(MULT_TAB, UIR.chOnAll, &on);
        for (int c = 0; c < CHANNELS; ++c) SetCtrlVal(MULT_TAB, UIR.chOn[c], on);
    }
    int mode = DEFS.userChannelMode;
    // In user mode the page ring is not read, and the mode comes from the user options.
    if (!DEFS.userMode) GetCtrlIndex(MULT_TAB, MULT_TAB_MODEEE, &mode);
    // The acquisition worker takes the mode from the page when the restart below reconfigures it.
    CH_MODE = mode;
    // Modes 0 and 1 give four usable channels and any higher mode gives eight. For example, mode 1
    // gives MAX_CH 4.
    MAX_CH = mode < 2 ? 4 : 8;

    int ref = 0;
    GetCtrlIndex(MULT_TAB, MULT_TAB_REF_MODE, &ref);
    // The setting and page 2's reference ring take the same index, so both selectors agree.
    DEFS.refIndex = ref;
    SetCtrlIndex(MANU_TAB, MANU_TAB_REF_VOLTAGE, ref);

    for (int b = 0; b < BRIDGE_CHANNELS; ++b) {
        int item = 0;
        GetCtrlIndex(MULT_TAB, UIR.bridge[b], &item);
        // A row's unbalance tick is usable only while its connection ring is off item 0.
        SetCtrlAttribute(MULT_TAB, UIR.unbalance[b], ATTR_DIMMED, item == 0 ? 1 : 0);
    }
    RFHAllMee();
    // This is set after the redraw, and the module worker takes the new mode when it reconfigures.
    NEED_RESTART = 1;
    return 0;
}

QMB229_CTRL_CALLBACK(NEED_TO_STOP) {
    (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT) return 0;
    NEED_TO_STOP_ATO_PROCESS = 1;
    // The button is dimmed at once so the request goes out once. RFHAllMee sets its dimming again
    // from DO_CALLIBRATE on its next call.
    SetCtrlAttribute(panel, control, ATTR_DIMMED, 1);
    return 0;
}

QMB229_CTRL_CALLBACK(AUTO_CH_SET_CHANGE) {
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT) return 0;
    JobGenerator();
    RFHAllMee();
    return 0;
}

// The reference choice remakes the jobs just as the channel and range choices do.
QMB229_CTRL_CALLBACK(AUTO_REF_SELECT) {
    // All six arguments are passed on, so AUTO_CH_SET_CHANGE's commit filter applies here too.
    return AUTO_CH_SET_CHANGE(panel, control, event, callbackData, eventData1, eventData2);
}

QMB229_CTRL_CALLBACK(RefVoltageChange) {
    (void)panel, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT) return 0;
    int ref = 0;
    GetCtrlIndex(MANU_TAB, control, &ref);
    DEFS.refIndex = ref;
    SetCtrlIndex(MULT_TAB, MULT_TAB_REF_MODE, ref);
    DrawCFTable(ShownCoeffSet());
    return 0;
}

QMB229_CTRL_CALLBACK(REDRAV_TABLE) {
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT) return 0;
    // Save and Load follow the view.
    RFHAllMee();
    // The table is drawn after RFHAllMee has set the buttons for the view now chosen.
    DrawCFTable(ShownCoeffSet());
    return 0;
}

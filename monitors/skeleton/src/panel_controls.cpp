/*
 * Wrap the run-time's control calls; an unread value stays 0, and a negative ring index reads as
 * 0.
 */
#include "monitor/panel_controls.h"

#include "uirt/uirt.h"

int IntVal(int panel, int control) {
    int v = 0;
    GetCtrlVal(panel, control, &v);
    return v;
}

int RingIndex(int panel, int control) {
    int i = 0;
    GetCtrlIndex(panel, control, &i);
    return i < 0 ? 0 : i;
}

void Dim(int panel, int control, bool dimmed) {
    SetCtrlAttribute(panel, control, ATTR_DIMMED, dimmed ? 1 : 0);
}

/*
 * Shows the module library's version on the panel as four dotted bytes, or "?" when the query
 * fails, then focuses the reset control.
 */
#include "qmb229metr.h"

#include "qmb229metr_ids.h"
#include "qmb229metr_state.h"

#include "uirt/uirt.h"

#include <QMB229API.h>

#include <cstdio>

void ShowApiVersion() {
    uint32_t version = 0;
    char text[32] = "?";
    // Bytes go high to low, so a version of 0x01020304 shows as 1.2.3.4.
    if (QMB229_GetDllVersion(&version) == 0)
        std::snprintf(text, sizeof text, "%u.%u.%u.%u", (version >> 24) & 0xFFu,
                      (version >> 16) & 0xFFu, (version >> 8) & 0xFFu, version & 0xFFu);
    SetCtrlVal(panelHandle, PANEL_QMB229API_VERSION, text);
    SetActiveCtrl(panelHandle, PANEL_RESET_SW);
}

// The crate ring and the slot ring of the main panel.
#include <cstdio>

#include "monitor/monitor.h"
#include "monitor_internal.h"

// Counts every non-empty serial in the table, then lists the first CrateCnt entries, each item's
// value being its index into QmbCrates.
void BuiltCrateList() {
    const MonitorPanels& p = MonitorPanelsInUse();
    CrateCnt = 0;
    for (const auto& serial : QmbCrates)
        if (serial[0] != '\0') ++CrateCnt;
    if (p.crateRing == 0) return;
    // Dimmed before the count check, so a scan that finds no crates leaves the ring dimmed over
    // its old items.
    SetCtrlAttribute(p.mainPanel, p.crateRing, ATTR_DIMMED, 1);
    if (CrateCnt < 1) return;  // the ring keeps the items of the last scan that found crates
    ClearListCtrl(p.mainPanel, p.crateRing);
    for (int i = 0; i < CrateCnt; ++i) {
        char label[48];
        // The precision caps the read at QMB_SERIAL_SIZE bytes, since a serial that fills its
        // field has no terminator.
        std::snprintf(label, sizeof label, "S/N: %.*s", QMB_SERIAL_SIZE, QmbCrates[i]);
        InsertListItem(p.mainPanel, p.crateRing, -1, label, i);
    }
    SetCtrlAttribute(p.mainPanel, p.crateRing, ATTR_DIMMED, 0);
}

void BuildListOfModules() {
    const MonitorPanels& p = MonitorPanelsInUse();
    if (p.slotRing == 0) return;
    SetCtrlAttribute(p.mainPanel, p.slotRing, ATTR_DIMMED, 1);
    ClearListCtrl(p.mainPanel, p.slotRing);
    // Unlike the crate ring, this ring is emptied and stays dimmed when no module of the model was
    // found.
    if (QmbCnt < 1) return;
    for (int i = 0; i < QmbCnt; ++i) {
        char label[16];
        // The label shows the slot number, while the item value is the index into QmbModules that
        // CurSlot takes.
        std::snprintf(label, sizeof label, "SLOT %i", QmbModules[i]);
        InsertListItem(p.mainPanel, p.slotRing, -1, label, i);
    }
    SetCtrlAttribute(p.mainPanel, p.slotRing, ATTR_DIMMED, 0);
}

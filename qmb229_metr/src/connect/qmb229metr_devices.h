// The device side of the connect sequence and the hookup of the device parts into the
// program (workers, switch-off routines, connect steps).
#pragma once

// Fills Devices with the crate, module and calibrator parts. Called once before InitAll.
void RegisterDeviceParts();
// The crate, module and calibrator steps of the connect sequence at a level; 0 when the
// sequence ends early (no usable crate server at level 0), else 1.
int ConnectDevices(int level);
// Crate ring from QMB_CRATES ("S/N: %s"), slot ring from QMB_229_ALL ("SLOT %i").
void BUILR_CRATE_LIST();
void BuildListOf229();

// Automatic range choice of the calibrator's source and voltmeter.
#pragma once

// Source range for a value (mV): 3 (off) at 0, 2 below 250, 1 below 4096, else 0.
int SourceAutoRange(double value_mV);

// Voltmeter range after one pass of stepping on the last reading (mV); several
// steps may follow in one pass (3000 mV on range 3 ends on range 0).
int MeterAutoRange(int range, double reading_mV);

// Calibrator control: switching the GS-08 on in the station's working configuration and off,
// and small calibrator routines. The program works in millivolts and corrects the instrument's
// codes itself with the coefficient store's gains and offsets, which are in code units: a
// meter reads the value of gain × code + offset, a source is sent gain × code + offset as its
// code (the library's corrections stay off: calibFlags 0, with the same results).
#pragma once

#include "gs08api.h"
#include "station_timing.h"

#include <atomic>

extern GS08Context GS08H;  // the one calibrator context; rebuilt by every SETONGS08
extern int PORT;           // GS-08 port number (the settings' port index + 1)

extern const double PI;
extern const double RangeKoeffFDAC[9];      // fast DAC full scales, mV, by range
extern const int FDAC_FEQUENCY_VALUES[10];  // fast DAC clock rates, Hz

// Opens port PORT, waits Timing.calibratorOpenSettleS, reads configuration, module images and
// coefficients, writes the working configuration and raises GS08ONLINE. 0, or the failing
// library call's nonzero result.
int SETONGS08(int input, int mode);
// GS08ONLINE := 0, then closes the port; the result of GS08Close.
int SETOFFGS08();
// True from a successful port open until SETOFFGS08, whatever GS08ONLINE says.
bool CalibratorPortOpen();
// True when the open port's line has hung up (the calibrator or its cable gone, or the
// simulator that served it ended): every exchange on it fails until the next SETONGS08.
// Costs no exchange and does not wait, so any thread may ask after a failure.
bool CalibratorLinkHungUp();

// Routines taking the context explicitly; they return the library's result, show nothing.
int GetUADC_ValI(GS08Context *ctx, double *mV);
int GetIADC_Val(GS08Context *ctx, double *value);
int SetSDAC_Value(GS08Context *ctx, double mV);
// 1 when the last 60 readings agree with the newest within the tolerance (mV); 0 after 20 s.
int WaitUADCStabilization(GS08Context *ctx, double toleranceMv);
// count readings into values (after settling when wait is 1); count, or -1 when a reading
// kept failing.
int GetUADC_Val_Array(GS08Context *ctx, double *values, int count, int wait);
int GetFDAC_Range(double amplitudeMv, int oddRanges);
int SetFDAC_Sinus_LoadRAM(GS08Context *ctx, double *frequencyHz, double amplitudeMv, int filter,
                          int oddRanges);
int SetFDAC_Sinus(GS08Context *ctx, double *frequencyHz, double amplitudeMv, int filter,
                  int oddRanges);

// Slow DAC code for a millivolt value on a source range, gain and offset of that range applied,
// neither rounded nor clamped (range 3, off: mid-scale).
double SdacCorrectedCode(const GS08Context &ctx, int range, double mV);
// The same as the code the station sends: clamped to 0..65535.
int SdacCodeFor(const GS08Context &ctx, int range, double mV);
// Sets source range and corrected code of a millivolt value in the context's configuration
// (the library's result; sending the configuration is the caller's).
int SetSdacCorrected(GS08Context *ctx, int range, double mV);
// Voltmeter reading in mV of a code on the configured range, corrected.
double CorrectedMeterMv(GS08Context *ctx, double code);

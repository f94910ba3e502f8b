/*
 * Fills RunDev with the station's own calibrator and module routines. The calibrator entries turn
 * any nonzero library result into -1. MeasureJob keeps the module library's code, passes a failure
 * to CheckLinks, and copies all eight RECIVED_229_U values into `mV` only on success.
 */
#include "qmb229metr_run_devices.h"

#include "gs08_control.h"
#include "qmb229metr_connection_lost.h"
#include "qmb229metr_measure.h"

#include <cstring>

namespace {

constexpr int RUN_SOURCE_RANGE = 2;  // ±250 mV

// The calibrator as every run uses it: source on its ±250 mV range, voltmeter on 150 mV.
int PrepareRunCalibrator() {
    GS08H.config.uadcRange = RUN_METER_RANGE;
    GS08H.config.sdacRange = RUN_SOURCE_RANGE;
    return GS08SetConfiguration(&GS08H, CFG_MASK_RUN) == 0 ? 0 : -1;
}

int SetRunSource(double mV) { return SET_SDAC(mV) == 0 ? 0 : -1; }

int ReadRunMeter(double *mV) { return GET_UDAC(mV) == 0 ? 0 : -1; }

int MeasureJob(const AutoJob &job, int useFactoryCoeffs, int reference, double mV[8]) {
    int rc = GET_CHANNEL_VAL(job, useFactoryCoeffs, reference);
    if (rc != 0) CheckLinks(rc);
    if (rc == 0) std::memcpy(mV, RECIVED_229_U, sizeof RECIVED_229_U);
    return rc;
}

}  // namespace

RunDevices RunDev{PrepareRunCalibrator, SetRunSource, ReadRunMeter, MeasureJob};

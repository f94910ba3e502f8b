// One-shot measurements for the runs: the GS-08 source and voltmeter, and a job's channels.
#include "qmb229metr_measure.h"

#include "gs08_control.h"
#include "qmb229metr.h"
#include "qmb229metr_connection_lost.h"
#include "qmb229metr_state.h"
#include "qmb229metrology/channel_values.h"

#include <cmath>

double RECIVED_229_U[8];
std::atomic<double> RECIVED_GS_U{0.0};
double voltage[1024];

namespace {

constexpr int RUN_SOURCE_RANGE = 2;  // ±250 mV
constexpr int ONE_SHOT_TIMEOUT_MS = 10000;
constexpr double METER_MAX_DEVIATION = 1000.0;

// A failed exchange takes the calibrator off line; a line that hung up (qmbd gone) is named in
// the log as the crate server's is, by the one lost-link query.
void CalibratorLost() {
    CheckLinks();
    GS08ONLINE = 0;
    RFHAllMee();
}

}  // namespace

void PrepareModuleRecord(int acquisitionMode, int useFactoryCoeffs, int reference) {
    QMB229.size = QMB229_RECORD_SIZE;
    QMB229.acquisitionMode = acquisitionMode;
    QMB229.reserved44 = 0;
    QMB229.useFactoryCoeffs = useFactoryCoeffs;
    QMB229.reference = reference;
    QMB229.ignoreOffset = 0;
}

int SET_SDAC(double mV) {
    GS08H.config.sdacRange = RUN_SOURCE_RANGE;
    int rc = SetSdacCorrected(&GS08H, RUN_SOURCE_RANGE, mV);
    if (rc == 0) rc = GS08SetConfiguration(&GS08H, CFG_MASK_SOURCE);
    if (rc != 0) CalibratorLost();
    return rc;
}

int GET_UDAC(double *mV) {
    double code = 0.0;
    int rc = GS08UMeasurement(&GS08H, &code, 1, METER_MAX_DEVIATION, nullptr);
    if (rc != 0) {
        CalibratorLost();
        return rc;
    }
    const double value = CorrectedMeterMv(&GS08H, code);
    if (!std::isfinite(value)) {
        CalibratorLost();
        return -1;
    }
    *mV = value;
    RECIVED_GS_U = value;
    return 0;
}

int GET_CHANNEL_VAL(const AutoJob &job, int useFactoryCoeffs, int reference) {
    const int n = job.count;
    if (n < 1 || n > 8 || job.range < 0 || job.range > 7) return QMB229_E_PARAM;
    PrepareModuleRecord(2, useFactoryCoeffs, reference);
    QMB229.channelCount = n;
    for (int i = 0; i < n; ++i)
        QMB229.channelTable[i] = QMB229_CreateLChannel(job.channels[i] + 1, job.range);
    int rc = QMB229_SetADC(&QMB229);
    if (rc != 0) return rc;
    rc = QMB229_Start(&QMB229);
    if (rc != 0) return rc;

    // From here on the module streams: it is stopped on every way out.
    uint32_t words[ONE_SHOT_SETS * 2 * 8];
    const int wanted = ONE_SHOT_SETS * 2 * n;
    const int got = QMB229_Recv(&QMB229, words, nullptr, wanted, ONE_SHOT_TIMEOUT_MS);
    if (got < wanted) {
        QMB229_Stop(&QMB229);
        return got < 0 ? got : 1;
    }
    int count = got;
    rc = QMB229_ProcessData(&QMB229, words, voltage, &count, 1);
    const int stopped = QMB229_Stop(&QMB229);
    if (rc != 0) return rc;
    if (stopped != 0) return stopped;
    double values[8];
    if (ChannelDcValues(voltage, count, n, values) != 0) return 1;
    for (int i = 0; i < n; ++i) RECIVED_229_U[i] = values[i];
    return 0;
}

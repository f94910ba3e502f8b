// qmb229_bench_settings FILE: writes a metrologist's settings file for a station that has a
// GS-08 on port 1 and connects at start: multimeter, calibration and coefficient pages, five
// verification points per range, calibration points near the range ends, the session log on. An
// existing file is left alone unless --force is given: it may hold the operator's work.
#include "qmb229settings/PREF_229_file.h"
#include "qmb229settings/PREF_229_record.h"

#include <sys/stat.h>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int POINTS_PER_RANGE = 5;
constexpr double CLASS_PERCENT = 0.1;     // allowed error of the module, % of the range
constexpr double SCALE_TOLERANCE = 0.05;  // a computed gain must stay within 1 +/- this
constexpr double OFFSET_LIMIT_MV = 1.0;

DefsRecord StationDefs() {
    DefsRecord d{};
    d.autoConnect = 1;
    d.saveSettings = 1;
    d.writeLog = 1;
    d.adjustMode = 0;  // the adjustment page is for the workshop, not the station
    d.showBridge = 0;
    d.useCalibrator = 1;
    d.showFactoryCoeffs = 1;
    d.userMode = 0;
    for (int r = 0; r < RANGES; ++r) {
        const double lo = MIN_RANGES[r], hi = MAX_RANGES[r];
        for (int j = 0; j < POINTS_PER_RANGE; ++j)
            d.points[r][j] = lo + j * (hi - lo) / (POINTS_PER_RANGE - 1);
        d.pointCount[r] = POINTS_PER_RANGE;
        d.classValue[r] = CLASS_PERCENT;
        d.moduleDigits[r] = 4;
        const bool bipolar = r < 4;
        d.maxValue[r] = hi;
        d.minValue[r] = bipolar ? lo : 0.0;
        d.zeroValue[r] = 0.0;  // not above minValue on unipolar ranges: two points there
        d.maxOffset[r] = OFFSET_LIMIT_MV;
        d.minOffset[r] = -OFFSET_LIMIT_MV;
        d.maxScale[r] = 1.0 + SCALE_TOLERANCE;
        d.minScale[r] = 1.0 - SCALE_TOLERANCE;
    }
    for (int &p : d.meterDigits) p = 4;
    d.errorDigits = 3;
    d.comPortIndex = 0;      // GS-08 on port 1
    d.meterRangeIndex = 4;   // auto
    d.sourceRangeIndex = 4;  // auto
    d.sourceVoltage = 5.0;   // mV
    d.indicatorInterval = 500;
    d.refIndex = 1;  // 5.0 V
    d.userChannelMode = 2;
    d.errorType = 0;
    return d;
}

bool Exists(const char *path) {
    struct stat st;
    return ::stat(path, &st) == 0;
}

}  // namespace

int main(int argc, char *argv[]) {
    bool force = false;
    const char *path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--force") == 0)
            force = true;
        else if (!path)
            path = argv[i];
    }
    if (!path) {
        std::fprintf(stderr, "usage: qmb229_bench_settings [--force] FILE\n");
        return 2;
    }
    if (!force && Exists(path)) return 0;
    DefsRecord d = StationDefs();
    std::string error;
    if (WriteDEFSToFile(path, d, &error) != 0) {
        std::fprintf(stderr, "qmb229_bench_settings: %s: %s\n", path, error.c_str());
        return 1;
    }
    return 0;
}

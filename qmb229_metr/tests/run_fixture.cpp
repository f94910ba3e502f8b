/*
 * Helpers shared by the run tests. QuickRunDefs builds a settings record for short runs, and
 * SkipSettlePauses zeroes the station's settle times. ShownLog reads the first column of a log
 * table with background colours, and the search helpers filter those lines. ResultPicture turns a
 * result cell's picture id into an index into picture. SelectRun and RunAndWait drive page 1
 * through operator calls, and WaitForRunEnd waits for the run flag and then for both worker
 * handles.
 */
#include "run_fixture.h"

#include "qmb229metr_runs.h"
#include "qmb229metrology/grading.h"
#include "station_timing.h"
#include "test_points.h"

#include <cstdlib>
#include <cstring>
#include <string>

// Worked example for a bipolar range with a full scale of 10: the points are -5 and 9, and the
// limits are -9 and 9. For a unipolar range the first point is 1 and the minimum is 0.
DefsRecord QuickRunDefs(double classValue) {
    DefsRecord d = MetrologistDefs();
    d.errorType = 0;
    d.errorDigits = 3;
    // Every meter range gets 4 digits, and error and module digits are fixed too, so shown values
    // have stable formats.
    for (int m = 0; m < METER_RANGES; ++m) d.meterDigits[m] = 4;
    for (int r = 0; r < RANGES; ++r) {
        const double fs = U_MAX_VAL[r];
        d.classValue[r] = classValue;
        d.moduleDigits[r] = 4;
        d.pointCount[r] = 2;
        d.points[r][0] = r < 4 ? -0.5 * fs : 0.1 * fs;
        d.points[r][1] = 0.9 * fs;
        d.maxValue[r] = 0.9 * fs;
        d.zeroValue[r] = 0.0;
        d.minValue[r] = r < 4 ? -0.9 * fs : 0.0;
        d.minScale[r] = 0.9;
        d.maxScale[r] = 1.1;
    }
    return d;
}

void SkipSettlePauses() {
    Timing.runSetupDelayS = 0.0;
    Timing.verifyPointSettleS = 0.0;
    Timing.calibrationFirstPointSettleS = 0.0;
    Timing.calibrationNextPointSettleS = 0.0;
    Timing.testPointSettleS = 0.0;
}

// Table rows are 1-based and only column 1 is read; MakePoint takes the column first.
std::vector<ShownLine> ShownLog(int panel, int control) {
    UirtTestFlush();
    std::vector<ShownLine> lines;
    int rows = UirtTestTableRowCount(panel, control);
    for (int r = 1; r <= rows; ++r) {
        UirtCellState cell = UirtTestCellState(panel, control, MakePoint(1, r));
        lines.push_back({cell.text, cell.bgColor});
    }
    return lines;
}

std::vector<ShownLine> LinesFromLast(const std::vector<ShownLine> &lines,
                                     const std::string &marker) {
    // The i-- > 0 loop walks backwards and runs zero times on an empty vector, so the unsigned
    // index never wraps. The copy starts at the last matching line; without a match the result is
    // empty.
    for (size_t i = lines.size(); i-- > 0;)
        if (lines[i].text.find(marker) != std::string::npos)
            return std::vector<ShownLine>(lines.begin() + long(i), lines.end());
    return {};
}

bool AnyLineContains(const std::vector<ShownLine> &lines, const std::string &text) {
    for (const ShownLine &l : lines)
        if (l.text.find(text) != std::string::npos) return true;
    return false;
}

ShownLine LastTextLine(const std::vector<ShownLine> &lines) {
    for (size_t i = lines.size(); i-- > 0;)
        if (!lines[i].text.empty()) return lines[i];
    // An empty line here has background 0.
    return ShownLine{"", 0};
}

int CountBack(const std::vector<ShownLine> &lines, int back) {
    int n = 0;
    // Counts the lines whose background equals back exactly.
    for (const ShownLine &l : lines) n += l.back == back ? 1 : 0;
    return n;
}

int ResultPicture(int row, int column) {
    int id = UirtTestCellState(AUTO_TAB, AUTO_TAB_TABLE, MakePoint(column, row)).pictureId;
    // The cell's id is compared with each of the PICTURES entries of picture; the first match
    // gives the index.
    for (int k = 0; k < PICTURES; ++k)
        if (picture[k] == id) return k;
    return -1;
}

void SelectRun(int channelItem, int rangeItem, int refItem) {
    // The page is refreshed and flushed before the operator changes, and the reference item goes
    // in before the channel and range items.
    RFHAllMee();
    UirtTestFlush();
    UirtTestOperatorSetIndex(AUTO_TAB, AUTO_TAB_REF_SELECT, refItem);
    UirtTestOperatorSetIndex(AUTO_TAB, AUTO_TAB_CH_SEL, channelItem);
    UirtTestOperatorSetIndex(AUTO_TAB, AUTO_TAB_Range_ch1_0, rangeItem);
    UirtTestFlush();
}

bool WaitForRunEnd(double timeoutS) {
    // Each of the three waits gets the whole timeoutS, so the call can take up to three times that
    // long in total.
    if (!WaitFor([] { return DO_CALLIBRATE == 0; }, timeoutS)) return false;
    if (!WaitForWorkerReturn(QMB229_VERIFICATE_THREAD_HANDLE, timeoutS) ||
        !WaitForWorkerReturn(QMB229_CALLIBRATE_THREAD_HANDLE, timeoutS))
        return false;
    UirtTestFlush();
    return true;
}

bool RunAndWait(int button, double timeoutS) {
    RFHAllMee();
    UirtTestFlush();
    // A negative return means the click was not taken, and the run is not waited for.
    if (UirtTestOperatorClick(AUTO_TAB, button) < 0) return false;
    return WaitForRunEnd(timeoutS);
}

void Screenshot(int panel, const char *name) {
    const char *dir = std::getenv("QMB229_SCREENS_DIR");
    // With the variable unset or empty, nothing is flushed or saved.
    if (!dir || !*dir) return;
    UirtTestFlush();
    SavePanelImage(panel, (std::string(dir) + "/" + name + ".png").c_str());
}

/*
 * Grades one check point across all channels, keeps the worst absolute error per reference and
 * range, and prints the summary from that record. GradeCheckPoint calls GradePoint, feeds each
 * channel's error to TakeWorst and formats the readings row with errors and the allowed error.
 * CheckSummaryLines then reads the record for each selected reference.
 */
#include "qmb229metrology/calibration_check.h"

#include <cmath>
#include <cstdio>

#include "qmb229metrology/adjust_calibration.h"

namespace {
// Stored errors are absolute, and a tie keeps the earlier point. A NaN error always replaces a
// finite one and is never replaced afterwards.
void TakeWorst(CheckWorst* worst, int channel, double point, double error, double allowed) {
    if (std::isnan(worst->error)) return;  // a channel without a number stays the worst
    const double e = std::fabs(error);
    if (std::isnan(e) || e > worst->error) *worst = CheckWorst{channel, point, e, allowed};
}
}  // namespace

CheckRow GradeCheckPoint(CheckRecord* record, int reference, int range, int errorType,
                         double classValue, double point, double uref,
                         const double u[METR_CHANNELS]) {
    PointGrade grade{};
    const int gradeable = GradePoint(errorType, range, classValue, uref, u, METR_CHANNELS, &grade);
    // Reference and range are masked to 0-1 and 0-7 so they always index inside the table.
    CheckWorst* worst = &record->worst[reference & 1][range & 7];
    for (int c = 0; c < METR_CHANNELS; ++c)
        TakeWorst(worst, c + 1, point, grade.err[c], grade.allowed);

    std::string text = AdjustReadingsText(point, uref, u);
    for (int c = 0; c < METR_CHANNELS; ++c) text += FixedWidth(grade.err[c], 9, 3) + "  ";
    text += FixedWidth(grade.allowed, 9, 3) + "  ";
    // A row fails when the point is not gradeable or its largest error exceeds the allowed error.
    // A NaN rowMax also fails, because the comparison is false.
    const bool failed = !gradeable || !(grade.rowMax <= grade.allowed);
    return CheckRow{ColouredLogLine(text, grade.colours.text, grade.colours.back), failed};
}

std::vector<LogLine> CheckSummaryLines(const CheckRecord& record, const int* references,
                                       int referenceCount) {
    std::vector<LogLine> lines = {
        BlankLogLine(), ColouredLogLine("    ИТОГО:", COLOUR_WHITE, COLOUR_OLIVE),
        ColouredLogLine("     Ref      Range      Channel    U Point   ERROR      ", COLOUR_WHITE,
                        COLOUR_BLACK)};
    for (int k = 0; k < referenceCount; ++k) {
        // References are masked to 0 or 1. Each selected reference prints all eight ranges,
        // including ranges that received no points.
        const int ref = references[k] & 1;
        for (int r = 0; r < METR_RANGES; ++r) {
            const CheckWorst& w = record.worst[ref][r];
            std::string text = std::string("    ") + RefVoltageStr[ref] + (r < 4 ? "    " : "   ") +
                               kAdjustRangeNames[r] + (r < 4 ? "   " : " ");
            char channel[32];
            std::snprintf(channel, sizeof channel, "      %d     ", w.channel);
            text += channel + FixedWidth(w.point, 8, 3) + "   " + FixedWidth(w.error, 6, 3);
            LineColours colours = PointLineColours(w.error, w.allowed);
            lines.push_back(ColouredLogLine(text, colours.text, colours.back));
        }
    }
    return lines;
}

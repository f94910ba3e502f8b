/*
 * Formats the text lines of verification and calibration logs as LogLine values, each with a
 * coloured flag and text and background colours, using fixed tables of range names, reference
 * voltages and error types. Numeric rows go through a Row that collects values with per-column
 * decimals and hands them to LINEFmt at a fixed column width. There is one width each for point
 * lines, summaries and calibration. Grades and colours come from PointGrade, WorstError and the
 * grading helpers; these functions only lay them out.
 */
#include "qmb229metrology/log_lines.h"

#include <cmath>
#include <cstdio>

#include "logfmt/float_to_str.h"

const char* const TEXT_RANGE[8] = {"  ±10 mV ", "  ±20 mV ", "  ±40 mV ", "  ±80 mV ",
                                   "0...10 mV", "0...20 mV", "0...40 mV", "0...80 mV"};
const char* const RefVoltageStr[2] = {"2.5 В", "5.0 В"};
const char* const VerificationTypeStr[2] = {"приведённая", "относительная"};

const char* ModuleTypeName(int moduleType) {
    static const char* const names[3] = {"M3", "M1", "M2"};
    return moduleType >= 0 && moduleType < 3 ? names[moduleType] : "??";
}

const char* const VERIFY_START_TEXT = "START QMB229 VERIFICATION";
const char* const VERIFY_STOP_TEXT = "STOP  QMB229 VERIFICATION";
const char* const VERIFY_TERMINATE_TEXT = "TERMINATE QMB229 VERIFICATION";
const char* const CALIBRATE_START_TEXT = "START QMB229 AUTOCALLIBRATION";
const char* const CALIBRATE_STOP_TEXT = "STOP  QMB229 AUTOCALLIBRATION";
const char* const CALIBRATE_TERMINATE_TEXT = "TERMINATE QMB229 AUTOCALLIBRATION";
const char* const CALIBRATE_WRITE_HINT_TEXT =
    "WARNING: To Update Callibration Use 'Write' Function !!!!!!!!!!!!!";

namespace {
constexpr int kVerifyWidth = 10;
constexpr int kSummaryWidth = 14;
constexpr int kCalibrationWidth = 12;

// Blank and plain lines carry coloured 0 and zero colours; Coloured sets the flag to 1.
LogLine Blank() { return LogLine{std::string(), 0, 0, 0}; }
LogLine Coloured(std::string text, int textColour, int backColour) {
    return LogLine{std::move(text), 1, textColour, backColour};
}
LogLine Coloured(std::string text, LineColours c) {
    return Coloured(std::move(text), c.text, c.back);
}

// Longer text is returned unchanged, never truncated.
std::string PadLeft(std::string text, size_t width) {
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

std::string Fixed(double value, int decimals) {
    std::string text;
    FloatToStrCut(text, value, decimals);
    return text;
}

// LINEFmt over a growing row of (value, decimals).
struct Row {
    // Values and decimals stay in parallel vectors so their data pointers line up for LINEFmt.
    std::vector<double> values;
    std::vector<int> decimals;
    void Add(double v, int d) {
        values.push_back(v);
        decimals.push_back(d);
    }
    std::string Format(int width) const {
        return LINEFmt(values.data(), int(values.size()), width, decimals.data());
    }
};

// One cell per job channel, printed 1-based with the given format; each cell is cut to 31
// characters.
std::string ChannelColumns(const AutoJob& job, const char* format) {
    std::string text;
    char cell[32];
    for (int i = 0; i < job.count && i < 8; ++i) {
        std::snprintf(cell, sizeof cell, format, job.channels[i] + 1);
        text += cell;
    }
    return text;
}

std::string RangeName(int range) { return TEXT_RANGE[range & 7]; }
}  // namespace

LogLine BlankLogLine() { return Blank(); }
LogLine PlainLogLine(std::string text) { return LogLine{std::move(text), 0, 0, 0}; }
LogLine ColouredLogLine(std::string text, int textColour, int backColour) {
    return Coloured(std::move(text), textColour, backColour);
}

// A negative width means no padding.
std::string FixedWidth(double value, int width, int decimals) {
    return PadLeft(Fixed(value, decimals), size_t(width < 0 ? 0 : width));
}

std::vector<LogLine> ReferenceHeaderLines(int ref) {
    // ref & 1 picks the 2.5 V or 5.0 V label, so only the low bit counts.
    return {Blank(), Coloured(std::string("   Опорное напряжение ") + RefVoltageStr[ref & 1] + ":",
                              COLOUR_WHITE, COLOUR_GREY)};
}

// Header columns follow the job's channel order, readings first and then errors, matching the
// columns of VerifyPointLine.
std::vector<LogLine> VerifyJobHeaderLines(const AutoJob& job) {
    std::string header = "   U Point      UADC" + ChannelColumns(job, "     CH[%i]") +
                         ChannelColumns(job, "  ERROR[%i]") + "           MAXERROR";
    return {
        Blank(),
        Coloured("   Входной диапазон " + RangeName(job.range) + ":", COLOUR_WHITE, COLOUR_TEAL),
        Coloured(header, COLOUR_WHITE, COLOUR_BLACK)};
}

// Columns are point, meter reading, n module readings, n errors, then the allowed percent and its
// size in microvolts at the point: allowed 0.1 % at 5 mV gives 10·0.1·5 = 5 µV.
LogLine VerifyPointLine(double point, double uref, const double* u, double kref,
                        const PointGrade& grade, int n, const LogDigits& digits) {
    Row row;
    row.Add(point, 3);
    row.Add(uref, digits.meter);
    // Only the displayed readings are scaled by kref; grade.err is printed as the caller computed
    // it.
    for (int i = 0; i < n; ++i) row.Add(u[i] * kref, digits.module);
    for (int i = 0; i < n; ++i) row.Add(grade.err[i], digits.error);
    std::string text = row.Format(kVerifyWidth) + PadLeft(Fixed(grade.allowed, 3), 12) + " (±" +
                       PadLeft(Fixed(std::fabs(10.0 * grade.allowed * point), 1), 4) + " мкВ)";
    return Coloured(text, grade.colours);
}

std::vector<LogLine> SummaryLines(const VerifyRecord& record, const int* refs, int refCount,
                                  int errorDigits) {
    std::vector<LogLine> lines = {
        Blank(), Coloured("ИТОГО:", COLOUR_WHITE, COLOUR_OLIVE),
        Coloured("   Ref         Range            Channel      U Point       ERROR       MAXERROR",
                 COLOUR_WHITE, COLOUR_BLACK)};
    // Each reference maps to its run slot by its low bit. A range gets a line only when
    // SummaryLineNeeded accepts its worst error, so zeroed ranges with no points stay out.
    for (int k = 0; k < refCount; ++k) {
        int s = refs[k] & 1;
        for (int r = 0; r < 8; ++r) {
            const WorstError& worst = record.run[s][r];
            if (!SummaryLineNeeded(worst)) continue;
            Row row;
            // The channel is shown 1-based.
            row.Add(worst.channel + 1, 0);
            row.Add(worst.point, 2);
            row.Add(worst.error, errorDigits);
            row.Add(worst.allowed, errorDigits);
            std::string text = std::string("  ") + RefVoltageStr[s] + "      " + RangeName(r) +
                               row.Format(kSummaryWidth);
            lines.push_back(Coloured(text, WorstColours(worst)));
        }
    }
    return lines;
}

// Calibration headers are plain, uncoloured lines.
std::vector<LogLine> CalibrationJobHeaderLines(const AutoJob& job) {
    return {LogLine{"           Callibrate Range " + RangeName(job.range), 0, 0, 0},
            LogLine{"        U Point     UADC         " + ChannelColumns(job, "CH[%i]       "), 0,
                    0, 0}};
}

// The point gets one decimal here, against three in verify lines.
LogLine CalibrationPointLine(double point, double uref, const double* m, int n,
                             const LogDigits& digits) {
    Row row;
    row.Add(point, 1);
    row.Add(uref, digits.meter);
    for (int i = 0; i < n; ++i) row.Add(m[i], digits.module);
    return LogLine{row.Format(kCalibrationWidth), 0, 0, 0};
}

std::vector<LogLine> CalibrationResultLines(const ChannelCalibration* results, int n) {
    // One refused channel turns every new-value row red; old-value rows stay uncoloured.
    bool refused = false;
    for (int i = 0; i < n; ++i) refused = refused || !results[i].accepted;
    LineColours newColours =
        refused ? LineColours{COLOUR_BLACK, COLOUR_RED} : LineColours{COLOUR_BLACK, COLOUR_GREEN};

    // Builds one labelled row from the same member of each channel's result, picked by pointer to
    // member.
    auto line = [&](const char* label, double ChannelCalibration::*field, int decimals) {
        Row row;
        for (int i = 0; i < n; ++i) row.Add(results[i].*field, decimals);
        return std::string(label) + row.Format(kCalibrationWidth);
    };
    auto block = [&](double ChannelCalibration::*oldScale, double ChannelCalibration::*newScale,
                     double ChannelCalibration::*oldOffset, double ChannelCalibration::*newOffset,
                     int decimals) {
        return std::vector<LogLine>{
            LogLine{line("              OLD  Scale  ", oldScale, decimals), 0, 0, 0},
            Coloured(line("                   Scale  ", newScale, decimals), newColours),
            LogLine{line("              OLD  Offset ", oldOffset, decimals), 0, 0, 0},
            Coloured(line("                   Offset ", newOffset, decimals), newColours),
        };
    };

    // Codes are printed with no decimals and scale and offset values with five; each block is
    // framed by blank lines.
    std::vector<LogLine> lines = {Blank()};
    for (LogLine& l :
         block(&ChannelCalibration::oldScaleCode, &ChannelCalibration::newScaleCode,
               &ChannelCalibration::oldOffsetCode, &ChannelCalibration::newOffsetCode, 0))
        lines.push_back(std::move(l));
    lines.push_back(Blank());
    for (LogLine& l : block(&ChannelCalibration::oldScale, &ChannelCalibration::newScale,
                            &ChannelCalibration::oldOffset, &ChannelCalibration::newOffset, 5))
        lines.push_back(std::move(l));
    lines.push_back(Blank());
    return lines;
}

std::string ErrorTypeLine(int errorType) {
    if (!ErrorTypeValid(errorType)) return std::string();
    // errorType indexes the two-entry table directly, after the validity check above.
    return std::string("Используется ") + VerificationTypeStr[errorType] + " погрешность";
}

std::string CoeffChangeLine(const CoeffChange& change) {
    // Text past the 160-byte buffer is cut off, and the range is masked to 0..7 for its name.
    char text[160];
    std::snprintf(text, sizeof text, "Changed: %s in Channel %i, on Range %s...FROM %i TO %i",
                  change.isOffset ? "Offset" : "Scale", change.channel + 1,
                  TEXT_RANGE[change.range & 7], int(change.oldCode), int(change.newCode));
    return text;
}

// Texts of the verification and calibration logs, built from the computed
// values so that a run's worker only hands them to the log writers.
#pragma once

#include <string>
#include <vector>

#include "qmb229metrology/calibration.h"
#include "qmb229metrology/grading.h"
#include "qmb229metrology/jobs.h"
#include "qmb229metrology/verify_record.h"

extern const char* const TEXT_RANGE[8];
extern const char* const RefVoltageStr[2];
extern const char* const VerificationTypeStr[2];
// Module type names: "M3", "M1", "M2"; "??" for any other type.
const char* ModuleTypeName(int moduleType);

// Fixed lines of the runs.
extern const char* const VERIFY_START_TEXT;      // "START QMB229 VERIFICATION", with time
extern const char* const VERIFY_STOP_TEXT;       // "STOP  QMB229 VERIFICATION", with time
extern const char* const VERIFY_TERMINATE_TEXT;  // black on magenta
extern const char* const CALIBRATE_START_TEXT;
extern const char* const CALIBRATE_STOP_TEXT;
extern const char* const CALIBRATE_TERMINATE_TEXT;  // black on magenta
extern const char* const CALIBRATE_WRITE_HINT_TEXT;

// One log line. A blank line has empty text and coloured 0.
struct LogLine {
    std::string text;
    int coloured;  // 1: write with the colours, 0: a plain line
    int textColour;
    int backColour;
};

LogLine BlankLogLine();
LogLine PlainLogLine(std::string text);
LogLine ColouredLogLine(std::string text, int textColour, int backColour);

// value with `decimals` decimals (a point whatever the locale), padded on the left to `width`.
std::string FixedWidth(double value, int width, int decimals);

// Empty line, then "   Опорное напряжение %s:" white on grey.
std::vector<LogLine> ReferenceHeaderLines(int ref);

// Verification: empty line, the range line (white on teal), the column header (white on black).
std::vector<LogLine> VerifyJobHeaderLines(const AutoJob& job);

// Digits settings a run formats with.
struct LogDigits {
    int meter;   // of the voltmeter range in use
    int module;  // of the job's range
    int error;
};

// p (3 decimals), uref, u[i] * kref and err[i], 10 wide each, then the allowed
// error and its size in µV, coloured as graded. The grade itself uses u, not u * kref.
LogLine VerifyPointLine(double point, double uref, const double* u, double kref,
                        const PointGrade& grade, int n, const LogDigits& digits);

// Empty line, "ИТОГО:" (white on olive), the header (white on black), and one
// line per reference of the run and range 0-7 that needs one.
std::vector<LogLine> SummaryLines(const VerifyRecord& record, const int* refs, int refCount,
                                  int errorDigits);

// "Используется %s погрешность"; empty for an unknown error type.
std::string ErrorTypeLine(int errorType);

// "Changed: Scale in Channel 2, on Range   ±20 mV ...FROM 5848298 TO 5848300"
std::string CoeffChangeLine(const CoeffChange& change);

// Calibration: "           Callibrate Range %s" and the column header.
std::vector<LogLine> CalibrationJobHeaderLines(const AutoJob& job);

// The applied point (1 decimal), the voltmeter reading and the job's readings, 12 wide each.
LogLine CalibrationPointLine(double point, double uref, const double* m, int n,
                             const LogDigits& digits);

// Old and new codes, then old and new values, one column per job channel;
// the "new" lines red when any channel was refused, else green.
std::vector<LogLine> CalibrationResultLines(const ChannelCalibration* results, int n);

// Errors, allowed errors and grades of verification points.
#pragma once

enum { ERROR_REDUCED = 0, ERROR_RELATIVE = 1 };

// Full scale of each input range for the errors, mV.
extern const double U_MAX_VAL[8];
// Increment of the allowed relative error per range (0 for reduced errors).
extern const double kRelativeClassIncrement[8];

// Colours, 0xRRGGBB.
enum {
    COLOUR_BLACK = 0x000000,
    COLOUR_WHITE = 0xFFFFFF,
    COLOUR_GREEN = 0x00FF00,
    COLOUR_YELLOW = 0xFFFF00,
    COLOUR_DARK_RED = 0x800000,
    COLOUR_RED = 0xFF0000,
    COLOUR_GREY = 0x808080,
    COLOUR_TEAL = 0x008080,
    COLOUR_OLIVE = 0x808000,
    COLOUR_MAGENTA = 0xFF00FF,
};

// Pictures of the result table.
enum {
    PICTURE_NOT_IN_JOB = 0,
    PICTURE_HALF = 1,     // within half the allowed error (also: calibration accepted)
    PICTURE_PENDING = 2,  // in the job, not yet graded
    PICTURE_FAILED = 3,   // beyond the allowed error, or not gradeable (also: calibration refused)
    PICTURE_WARNING = 4,  // within 0.8 of it
    PICTURE_LIMIT = 5,    // within the allowed error
};

struct LineColours {
    int text;
    int back;
};

// A point closer to 0 than 0.1 mV is applied as +0.05 (0 included) or -0.05 mV.
double VerifyPointValue(double point);

bool ErrorTypeValid(int errorType);

// %: reduced: classValue; relative: (|U_MAX_VAL / uref| - 1) * increment + classValue.
double AllowedError(int errorType, int range, double classValue, double uref);

// %: 100 (u - uref) / U_MAX_VAL (reduced) or / |uref| (relative).
double ChannelError(int errorType, int range, double u, double uref);

// Log line colour of a point by its largest |error| m against the allowed error a:
// <= 0.5 a green, <= 0.75 a yellow, <= a white on dark red, beyond black on red.
LineColours PointLineColours(double m, double a);

// Picture of a worst |error| w against its allowed error b: <= 0.5 b 1,
// <= 0.8 b 4, <= b 5, beyond 3.
int GradePicture(double w, double b);

// Summary line colours: the picture thresholds with the line colours.
LineColours SummaryColours(double w, double b);

// One graded point of a job.
struct PointGrade {
    double err[8];   // per job channel, %
    double allowed;  // %
    double rowMax;   // largest |err|
    int gradeable;   // 0: an error or the allowed error is not a number (relative error at 0 mV)
    LineColours colours;
};

// Grades the n job channel readings u (mV) against the applied uref (mV).
// A point that is not gradeable is red: a failure. Returns gradeable.
int GradePoint(int errorType, int range, double classValue, double uref, const double* u, int n,
               PointGrade* out);

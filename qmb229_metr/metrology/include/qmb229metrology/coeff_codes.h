/*
 * QMB229 calibration codes <-> millivolts.
 *
 * The one definition of what a scale code and an offset code mean. The
 * station (reading, editing and computing coefficients) and the simulated
 * module (applying them to its raw readings) both include this header, so
 * the two can never drift apart. Header-only, C and C++, standard headers
 * only.
 *
 * A module with coefficients applied reports, for raw reading x (mV):
 *   ranges 0-3 (bipolar):  y = scale * (x - offset)   offset in the raw domain
 *   ranges 4-7 (unipolar): y = scale * x - offset     offset in the output domain
 * with scale = scale code / COEFF_SCALE_UNIT and offset taken from the offset
 * code by coeff_offset_of_code(). Scale code 5848298 with offset code
 * 8388608 is the identity on every range.
 *
 * Ranges are 0..7; other values are masked to 0..7 (callers validate).
 */
#ifndef QMB229METROLOGY_COEFF_CODES_H
#define QMB229METROLOGY_COEFF_CODES_H

#include <limits.h>
#include <math.h>

#define COEFF_RANGE_COUNT 8
#define COEFF_CODE_MID 8388608L     /* 2^23: offset code of a zero offset */
#define COEFF_CODE_QUARTER 4194304L /* 2^22 */
#define COEFF_SCALE_UNIT 5848298L   /* scale code of gain 1.0 */
#define COEFF_CODE_MAX 0xFFFFFFL    /* codes are 24-bit unsigned */

/* Full scale the codes refer to, mV: 10, 20, 40, 80, 5, 10, 20, 40. */
static inline int coeff_full_scale(int range)
{
    unsigned r = (unsigned)range & 7u;
    return (int)((1u << (r % 4u)) * 10u / (1u << (r / 4u)));
}

/* Offset factor k(r): 2^22 / 5848298 on ranges 0-3, half of it on 4-7. */
static inline double coeff_offset_factor(int range)
{
    double k = (double)COEFF_CODE_QUARTER / (double)COEFF_SCALE_UNIT;
    return (((unsigned)range & 7u) < 4u) ? k : k / 2.0;
}

/* 2^23 * x / FS(r), truncated toward zero, kept as a double so that no input
 * can overflow an integer (NaN stays NaN). */
static inline double coeff_value2code_d(double x_mV, int range)
{
    return trunc((double)COEFF_CODE_MID * x_mV / (double)coeff_full_scale(range));
}

/* value2code as an int; out-of-range results saturate, NaN gives 0. */
static inline int value2code(double x_mV, int range)
{
    double c = coeff_value2code_d(x_mV, range);
    if (c != c)
        return 0;
    if (c > (double)INT_MAX)
        return INT_MAX;
    if (c < (double)INT_MIN)
        return INT_MIN;
    return (int)c;
}

static inline double code2value(double code, int range)
{
    return code * (double)coeff_full_scale(range) / (double)COEFF_CODE_MID;
}

static inline double coeff_scale_of_code(long scale_code)
{
    return (double)scale_code / (double)COEFF_SCALE_UNIT;
}

/* Offset in mV (raw domain on ranges 0-3, output domain on ranges 4-7). */
static inline double coeff_offset_of_code(long offset_code, int range)
{
    return code2value((double)(offset_code - COEFF_CODE_MID) / coeff_offset_factor(range), range);
}

/* What a module with these codes reports for a raw reading. */
static inline double coeff_apply_codes(double raw_mV, long scale_code, long offset_code, int range)
{
    double scale = coeff_scale_of_code(scale_code);
    double offset = coeff_offset_of_code(offset_code, range);
    if (((unsigned)range & 7u) < 4u)
        return scale * (raw_mV - offset);
    return scale * raw_mV - offset;
}

#endif

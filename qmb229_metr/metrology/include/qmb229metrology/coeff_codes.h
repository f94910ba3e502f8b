/*
 * QMB229 calibration codes <-> millivolts.
 *
 * The station's names for what a scale code and an offset code mean; the
 * formulas and constants themselves are the module's protocol header's
 * (qmb229_protocol.h), which the simulated module uses too, so the two can
 * never drift apart. Header-only, C and C++.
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

#include "qmb229_protocol.h"

#define COEFF_RANGE_COUNT QMB229_RANGES
#define COEFF_CODE_MID ((long)QMB229_CODE_MID)      /* 2^23: offset code of a zero offset */
#define COEFF_CODE_QUARTER ((long)QMB229_CODE_HALF) /* 2^22 */
#define COEFF_SCALE_UNIT ((long)QMB229_SCALE_UNIT)  /* scale code of gain 1.0 */
#define COEFF_CODE_MAX 0xFFFFFFL                    /* codes are 24-bit unsigned */

/* Full scale the codes refer to, mV: 10, 20, 40, 80, 5, 10, 20, 40. */
static inline int coeff_full_scale(int range) {
    return qmb229_full_scale_mv((int)((unsigned)range & 7u));
}

/* Offset factor k(r): 2^22 / 5848298 on ranges 0-3, half of it on 4-7. */
static inline double coeff_offset_factor(int range) {
    return qmb229_offset_factor((int)((unsigned)range & 7u));
}

/* 2^23 * x / FS(r), truncated toward zero, kept as a double so that no input
 * can overflow an integer (NaN stays NaN). */
static inline double coeff_value2code_d(double x_mV, int range) {
    return trunc((double)COEFF_CODE_MID * x_mV / (double)coeff_full_scale(range));
}

/* value2code as an int; out-of-range results saturate, NaN gives 0. */
static inline int value2code(double x_mV, int range) {
    double c = coeff_value2code_d(x_mV, range);
    if (c != c) return 0;
    if (c > (double)INT_MAX) return INT_MAX;
    if (c < (double)INT_MIN) return INT_MIN;
    return (int)c;
}

static inline double code2value(double code, int range) {
    return code * (double)coeff_full_scale(range) / (double)COEFF_CODE_MID;
}

/* Codes outside 0..COEFF_CODE_MAX do not occur in a module; they are taken modulo 2^32, as the
 * module's protocol header takes them. */
static inline double coeff_scale_of_code(long scale_code) {
    return qmb229_scale_of_code((uint32_t)scale_code);
}

/* Offset in mV (raw domain on ranges 0-3, output domain on ranges 4-7). */
static inline double coeff_offset_of_code(long offset_code, int range) {
    return qmb229_offset_of_code((uint32_t)offset_code, (int)((unsigned)range & 7u));
}

/* What a module with these codes reports for a raw reading. */
static inline double coeff_apply_codes(double raw_mV, long scale_code, long offset_code,
                                       int range) {
    return qmb229_apply_codes(raw_mV, (int)((unsigned)range & 7u), (uint32_t)offset_code,
                              (uint32_t)scale_code);
}

#endif

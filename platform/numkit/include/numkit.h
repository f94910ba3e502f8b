/*
 * numkit — signal math for the bench programs (DC/AC estimation, scaled
 * windows, amplitude spectra, peak frequency and spectrum figures).
 *
 * Conventions shared by every call:
 *  - Every function returns int: NUMKIT_OK (0) on success, a negative
 *    NUMKIT_ERR_* code otherwise. Scalar outputs are written only on
 *    success; an output array may hold partial values after a failure.
 *  - Bad input (n < 2, a required pointer NULL, a non-finite sample, an
 *    unknown window or a garbled window record) is an error code, never a
 *    crash and never a partial result.
 *  - Buffers belong to the caller. Input and output may be the same array
 *    where a function says so.
 *  - Thread safety: every function may be called from any number of threads
 *    at once. FFT plans and windows are built once per size and cached; plan
 *    creation is serialised under one internal lock, execution is not.
 *    Frames of a million samples or more are transformed, windowed and
 *    turned into magnitudes on a few threads of the library's own.
 *
 * Typical chain for one channel of n samples (m = n / 2 + 1):
 *   numkit_acdc_estimation(x, n, &dc, &ac);
 *   numkit_scaled_window(x, n, NUMKIT_WINDOW_BLACKMAN_HARRIS_4, 0, &info, w);
 *   numkit_amp_pha_spectrum(w, n, 1.0 / fs, 0, amp, NULL, &df);
 *   numkit_find_peak_freq_spectrum(amp, m, df, -1.0, info, &freq, NULL);
 *   numkit_calc_spectrum_params(amp, m, df, freq, 6, info, &snr, NULL, NULL, NULL, NULL);
 */
#ifndef NUMKIT_H
#define NUMKIT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes. */
#define NUMKIT_OK 0
#define NUMKIT_ERR_NULL_ARG (-1) /* a required pointer is NULL */
#define NUMKIT_ERR_SIZE (-2)     /* n < 2, or a spectrum size that does not fit the window record */
#define NUMKIT_ERR_NONFINITE (-3) /* NaN or infinity in the input (or an overflow to it) */
#define NUMKIT_ERR_WINDOW (-4)    /* unknown window code or garbled window record */
#define NUMKIT_ERR_PARAM (-5)     /* bad scalar argument: flags, sample interval, frequency step */
#define NUMKIT_ERR_NO_MEMORY (-6) /* buffers or FFT plan could not be made */
#define NUMKIT_ERR_NO_SIGNAL (-7) /* no usable line: fundamental at DC or beyond the spectrum */

/* Window codes for numkit_scaled_window. The programs pass 7. */
#define NUMKIT_WINDOW_RECTANGULAR 0
#define NUMKIT_WINDOW_HANN 1
#define NUMKIT_WINDOW_BLACKMAN_HARRIS_4 7 /* 4-term, -92 dB side lobes */

/* Flags of numkit_amp_pha_spectrum. */
#define NUMKIT_PHASE_DEGREES 1 /* phase in degrees instead of radians */

/*
 * What numkit_scaled_window applied, handed by value to the spectrum
 * calls. Exactly 64 bytes; filled only by numkit_scaled_window.
 */
typedef struct numkit_window_info {
    int32_t window;         /* NUMKIT_WINDOW_* code */
    int32_t n;              /* number of samples windowed */
    double coherent_gain;   /* mean of the unscaled window */
    double enbw_bins;       /* equivalent noise bandwidth, in bins */
    double scale;           /* factor applied on top of the window: 1 / coherent_gain */
    int32_t lobe_half_bins; /* half width of the main lobe, in bins */
    uint32_t magic;         /* NUMKIT_WINDOW_INFO_MAGIC; anything else is a garbled record */
    double reserved[3];
} numkit_window_info;

#define NUMKIT_WINDOW_INFO_MAGIC 0x4E4B5749u

/*
 * DC value and AC (RMS) value of n samples, two passes:
 *   dc = mean(x),  ac = sqrt(mean((x - dc)^2)).
 * Either output may be NULL (then it is not computed).
 */
int numkit_acdc_estimation(const double *x, int n, double *dc, double *ac);

/*
 * out[i] = x[i] * w[i] / coherent_gain, w being the periodic window of the
 * given code. The scaling makes a bin-centred sine of amplitude A show
 * amplitude A in numkit_amp_pha_spectrum, and a DC value D show D at bin 0.
 * flags must be 0. out may equal x; after NUMKIT_ERR_NONFINITE it holds partial
 * products (the check runs in the same pass). info receives the record the spectrum
 * calls need.
 */
int numkit_scaled_window(const double *x, int n, int window, int flags, numkit_window_info *info,
                         double *out);

/*
 * One-sided amplitude spectrum of n real samples taken dt seconds apart:
 * m = n / 2 + 1 lines, amp[0] = |X0| / n (the DC value), amp[k] = 2 |Xk| / n
 * (peak amplitude of a sinusoid on line k) and, for even n, the Nyquist line
 * |X(n/2)| / n. phase (may be NULL) gets arg Xk in radians, or degrees with
 * NUMKIT_PHASE_DEGREES. df receives the line spacing 1 / (n dt) in Hz.
 */
int numkit_amp_pha_spectrum(const double *x, int n, double dt, int flags, double *amp,
                            double *phase, double *df);

/*
 * Frequency of the strongest line of an amplitude spectrum made by
 * numkit_amp_pha_spectrum from a numkit_scaled_window output (info). The
 * peak is refined below one line spacing by the power centroid over the
 * window's main lobe (line-to-line accuracy ~1e-3 of a line for Hann and
 * Blackman-Harris). DC counts as a line: a spectrum whose strongest line is
 * DC gives 0 Hz with success.
 * search_hz < 0 searches the whole spectrum; otherwise only within two main
 * lobes of search_hz. peak_amp (may be NULL) gets the line's amplitude
 * (peak amplitude for a sinusoid, the value for DC).
 */
int numkit_find_peak_freq_spectrum(const double *amp, int m, double df, double search_hz,
                                   numkit_window_info info, double *freq_hz, double *peak_amp);

/*
 * Figures of a spectrum around its fundamental at fund_hz (normally the
 * result of numkit_find_peak_freq_spectrum).
 *
 * Line power: the power of the lines inside a main lobe, that is
 *   sum over lobe lines of amp[k]^2 / 2 (amp[0]^2 for DC, amp^2 for Nyquist).
 * Harmonics: multiples 2 .. harmonics of fund_hz below Nyquist
 *   (harmonics < 2 excludes none).
 * Noise: every line outside the DC lobe, the fundamental's lobe and the
 *   harmonics' lobes, its power extrapolated over the excluded lines at the
 *   mean power per line, so the figure covers the whole band.
 *
 *   snr_db    = 10 log10(P_fundamental / P_noise)             (harmonics excluded)
 *   thd_db    = 10 log10(P_harmonics / P_fundamental)
 *   sinad_db  = 10 log10(P_fundamental / (P_noise + P_harmonics))
 *   fund_amp  = peak amplitude of the fundamental
 *   noise_rms = RMS of the noise in the signal (P_noise over the window's
 *               noise bandwidth)
 * The window's own leakage sets the highest SNR that can be told apart
 * (about 80 dB for Blackman-Harris, far less for the rectangular window).
 * A figure whose denominator is 0 is +/-HUGE_VAL. Every output may be NULL.
 * A fundamental that rounds to line 0 or to the last line, or whose lobe
 * holds no power, is NUMKIT_ERR_NO_SIGNAL (the programs then show SNR 0).
 */
int numkit_calc_spectrum_params(const double *amp, int m, double df, double fund_hz, int harmonics,
                                numkit_window_info info, double *snr_db, double *thd_db,
                                double *sinad_db, double *fund_amp, double *noise_rms);

/*
 * Bytes of window coefficients cached now. The cache keeps a few sizes within a
 * budget of 192 MiB; only the most recent table may exceed it on its own.
 */
size_t numkit_window_cache_bytes(void);

/* Short English text of a result code, for logs. Never NULL. */
const char *numkit_error_text(int code);

#ifdef __cplusplus
}
#endif

#endif /* NUMKIT_H */

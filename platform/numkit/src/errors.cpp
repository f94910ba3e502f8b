/*
 * Maps each numkit status code to a fixed English message for display or logging.
 */
#include "numkit.h"

// Every result is a string literal that is never null, so callers must not free or change it.
extern "C" const char *numkit_error_text(int code) {
    switch (code) {
    case NUMKIT_OK: return "success";
    case NUMKIT_ERR_NULL_ARG: return "required pointer is NULL";
    case NUMKIT_ERR_SIZE: return "sample or spectrum size out of range";
    case NUMKIT_ERR_NONFINITE: return "non-finite value in the input";
    case NUMKIT_ERR_WINDOW: return "unknown window or garbled window record";
    case NUMKIT_ERR_PARAM: return "bad argument";
    case NUMKIT_ERR_NO_MEMORY: return "out of memory";
    case NUMKIT_ERR_NO_SIGNAL: return "no usable spectral line";
    // Any code outside the listed set gets this text.
    default: return "unknown numkit error";
    }
}

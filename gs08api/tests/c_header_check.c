/* The public header must compile as plain C11 and give C linkage. */
#include "gs08api.h"

int gs08_c_header_check(void) {
    GS08Context ctx;
    if (GS08Init(&ctx) != 0) return 1;
    if (sizeof ctx != 1612) return 2;
    if (ctx.handle != -1 || ctx.coeffs.dividerRatio != 10.0) return 3;
    return _OBJECTS[0].board == 1 ? 0 : 4;
}

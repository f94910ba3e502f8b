/*
 * Holds the built-in bench in the same text form a bench file uses: two crates, and under each
 * crate one line per slot giving its model and serial, nine modules in the first crate and one in
 * the second.
 */
#include "default_bench.h"

namespace qmbd {

const char* const DEFAULT_BENCH_TEXT =
    "crate R3-0001 type 10 firmware 2.3.1.0\n"
    "  slot 1 QMB229 serial 229M1-0001 type M1\n"
    "  slot 3 QMB229 serial 229M3-0003 type M3\n"
    "  slot 5 QMB46 serial 46-0005\n"
    "  slot 6 QMB58 serial 58-0006\n"
    "  slot 7 QMB63 serial 63-0007\n"
    "  slot 8 QMB72 serial 72-0008\n"
    "  slot 9 QMB136 serial 136-0009\n"
    "  slot 10 QMB187 serial 187-0010\n"
    "  slot 11 QMB72 serial 72-0011 modification 0 pos2 empty pos4 FC2-HF\n"
    "crate W7-0001 type 41 firmware 1.0.4.0\n"
    "  slot 1 QMB229 serial 229M2-0101 type M2\n";

}  // namespace qmbd

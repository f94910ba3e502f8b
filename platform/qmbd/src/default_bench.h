// The built-in bench: one module of every model, a QMB-W7 with acceptable firmware.
#pragma once

namespace qmbd {

extern const char* const DEFAULT_BENCH_TEXT;

}  // namespace qmbd

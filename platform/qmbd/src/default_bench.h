// The built-in bench: the text of default.bench, compiled in.
#pragma once

namespace qmbd {

extern const char* const DEFAULT_BENCH_TEXT;

}  // namespace qmbd

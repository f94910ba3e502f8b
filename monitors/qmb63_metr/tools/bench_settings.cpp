// qmb63_bench_settings FILE: writes a "C63DEFS.ini" for the bench, unless FILE exists already:
// the mezzanine types of the default bench's carrier, a reset at start (so the monitor
// connects at once) and the fastest rate.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "monitor/defs_file.h"
#include "qmb63core/bench_types.h"
#include "qmb63core/sett.h"

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qmb63_bench_settings FILE\n");
        return 2;
    }
    struct stat st;
    if (::stat(argv[1], &st) == 0) return 0;  // the operator's own settings stay
    auto sett = std::make_unique<Qmb63Sett>();
    std::memset(sett.get(), 0, sizeof *sett);
    FillBenchTypes(sett.get());
    sett->divider = 0;
    sett->resetAfterStart = 1;
    std::string why;
    if (WriteDefsImage(argv[1], sett.get(), QMB63_SETT_STORED, QMB63_SETT_STAMP_OFFSET, &why) !=
        0) {
        std::fprintf(stderr, "qmb63_bench_settings: %s\n", why.c_str());
        return 1;
    }
    return 0;
}

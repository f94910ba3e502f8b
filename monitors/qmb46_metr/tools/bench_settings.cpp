// qmb46_bench_settings FILE: writes a QMB46_metr settings record for the bench, unless FILE
// exists already: a full reset at start (so the monitor connects at once), the record saved at
// close, and digit counts that suit the simulated inputs.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "monitor/defs_file.h"
#include "qmb46core/qmb46_defs.h"

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qmb46_bench_settings FILE\n");
        return 2;
    }
    struct stat st;
    if (::stat(argv[1], &st) == 0) return 0;  // the operator's own settings stay
    static Qmb46Defs defs;
    std::memset(&defs, 0, sizeof defs);
    const int ac[QMB46_DEFS_RANGES] = {2, 3, 4, 5}, dc[QMB46_DEFS_RANGES] = {1, 2, 3, 4};
    std::memcpy(defs.acDigits, ac, sizeof ac);
    std::memcpy(defs.dcDigits, dc, sizeof dc);
    defs.freqDigits[0] = 2;
    defs.freqDigits[1] = 1;
    defs.errorDigits = 2;
    defs.resetAfterStart = 1;
    defs.saveAfterClose = 1;
    std::string why;
    if (WriteDefs(argv[1], defs, &why) != 0) {
        std::fprintf(stderr, "qmb46_bench_settings: %s\n", why.c_str());
        return 1;
    }
    return 0;
}

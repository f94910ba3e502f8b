// qmb136_bench_settings FILE: writes a QMB136_metr settings record for the bench, unless FILE
// exists already: a full reset at start (so the monitor connects at once), the record saved at
// close, automatic correction, every input on, and resistance on inputs 2 and 5 (their sense
// inputs 10 and 13 then serve them).
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "monitor/defs_file.h"
#include "qmb136core/defs.h"

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qmb136_bench_settings FILE\n");
        return 2;
    }
    struct stat st;
    if (::stat(argv[1], &st) == 0) return 0;  // the operator's own settings stay
    auto defs = std::make_unique<Qmb136Defs>();
    std::memset(defs.get(), 0, sizeof *defs);
    InitDefs(defs.get());
    defs->resetAfterStart = 1;
    defs->saveAfterClose = 1;
    defs->correctionMode = 2;
    defs->interval = 1;
    const int dcDigits[QMB136_RANGE_ITEMS] = {2, 3, 4};
    std::memcpy(defs->dcDigits, dcDigits, sizeof dcDigits);
    for (Qmb136ChannelSettings& ch : defs->channels) ch = {1, 0, QMB136_MODE_ITEM_DC};
    defs->channels[1] = {1, 0, QMB136_MODE_ITEM_R};  // 250 ohm on the "400 Om" range
    defs->channels[4] = {1, 1, QMB136_MODE_ITEM_R};  // 1000 ohm on the "1200 Om" range
    std::string why;
    if (WriteDefs(argv[1], *defs, &why) != 0) {
        std::fprintf(stderr, "qmb136_bench_settings: %s\n", why.c_str());
        return 1;
    }
    return 0;
}

#include "base/file_size_signal.h"

#include <signal.h>

// Named to the linker by base's CMakeLists.txt, so that every executable takes this object and
// with it the initialiser below.
extern "C" const char base_file_size_signal_anchor = 0;

namespace {

struct IgnoreFileSizeSignal {
    IgnoreFileSizeSignal() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGXFSZ, &ignore, nullptr);
    }
};
const IgnoreFileSizeSignal ignoreFileSizeSignal;

}  // namespace

namespace base {

bool fileSizeSignalIgnored() {
    struct sigaction now {};
    return ::sigaction(SIGXFSZ, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

}  // namespace base

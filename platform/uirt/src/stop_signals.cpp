// SIGINT and SIGTERM close the program as its main panel's close box does. The handler only
// writes a byte to a pipe; the GUI thread reads it and requests the close, which answers any
// popup up and runs from the UI loop. A second signal ends the process at once (the orderly
// close may be waiting for a worker).
#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "close_request.h"
#include "uirt/uirt.h"

namespace uirt {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM};

std::atomic<int> g_writeEnd{-1};  // read by the handler
int g_readEnd = -1;
QSocketNotifier* g_notifier = nullptr;
bool g_installed = false;
struct sigaction g_previous[2];

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads it");

void onStopSignal(int) {
    const int saved = errno;
    const char byte = 1;
    const ssize_t ignored = ::write(g_writeEnd.load(), &byte, 1);
    (void)ignored;
    errno = saved;
}

bool openPipe() {
    if (g_readEnd >= 0) return true;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    g_readEnd = ends[0];
    g_writeEnd = ends[1];
    return true;
}

void closePipe() {
    const int writeEnd = g_writeEnd.exchange(-1);
    if (writeEnd >= 0) ::close(writeEnd);
    if (g_readEnd >= 0) ::close(g_readEnd);
    g_readEnd = -1;
}

}  // namespace

void closeOnStopSignals() {
    if (QCoreApplication::instance() == nullptr || !openPipe()) return;
    if (g_notifier == nullptr) {
        g_notifier =
            new QSocketNotifier(g_readEnd, QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(g_notifier, &QObject::destroyed, [] { g_notifier = nullptr; });
        QObject::connect(g_notifier, &QSocketNotifier::activated, [] {
            char bytes[16];
            while (::read(g_readEnd, bytes, sizeof bytes) > 0) {
            }
            RequestMainPanelClose();
        });
    }
    // Installed again for every run of the UI loop (a test's next run after its close was
    // forgotten); the actions found first are the ones given back.
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int i = 0; i < 2; ++i)
        ::sigaction(kStopSignals[i], &action, g_installed ? nullptr : &g_previous[i]);
    g_installed = true;
}

void restoreStopSignals() {
    if (g_installed) {
        for (int i = 0; i < 2; ++i) ::sigaction(kStopSignals[i], &g_previous[i], nullptr);
        g_installed = false;
    }
    delete g_notifier;
    closePipe();
}

}  // namespace uirt

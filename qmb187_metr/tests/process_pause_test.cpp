// QMB187_metr as a process of its own, stopped for a while (a debugger, a suspended session) in
// the middle of its measurements: the time it stood still is not taken for a module that fell
// silent, so the measurements go on with the next frame instead of ending with an error.
#include <gtest/gtest.h>

#include <signal.h>

#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "base/deadline.h"
#include "base/testing/child_process.h"
#include "qmb187_sim.h"
#include "qmb187core/acquisition_config.h"
#include "qmbd_bench.h"

namespace {

constexpr int kStartMs = 30000;
// More words than can wait unread between the module and the program: the client library's
// buffer (8 Mi words), the server's data queue (1 Mi) and both socket buffers, with room to spare.
constexpr uint64_t kUnreadCapacityWords = 16u * 1024u * 1024u;

bool streaming(BenchServer &server) {
    auto sim = server.server().moduleAs<qmbd::Qmb187Sim>("P1", 2);
    return sim && sim->running();
}

// True once the module has started more frames than can wait unread: the program takes them, so
// its start is behind it and it measures.
bool measuring(BenchServer &server) {
    const qmb187::BuiltConfig built = qmb187::buildConfig(qmb187::FormState{});
    const uint64_t frameWords = uint64_t{built.config.frameSize} * built.enabledCount;
    auto sim = server.server().moduleAs<qmbd::Qmb187Sim>("P1", 2);
    return sim && sim->running() && sim->framesBegun() > kUnreadCapacityWords / frameWords + 1;
}

TEST(Qmb187Process, AProgramStoppedLongerThanAFrameTimeOutMeasuresOnWhenItGoesOn) {
    BenchServer server("crate P1 type 10\n  slot 2 QMB187 serial 187-PAUSE dc1 0.5\n");
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    // A settings store of its own: the first start measures the crate's first module at the
    // form's defaults, 10 MHz and 20 ms.
    setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
    base::testing::ChildProcess program(QMB187_METR_EXE, {});
    ASSERT_GT(program.pid(), 0);
    // Paused in the middle of its measurements, not inside the exchange that starts them.
    const base::Deadline started = base::Deadline::afterMs(kStartMs);
    while (!measuring(server) && !started.expired())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(measuring(server)) << "the program did not start measuring";

    // Longer than a whole frame's time-out and than the wait for a frame's start, twice.
    const int pauseMs = qmb187::frameTimeoutMs(10e6, 20) + 1500;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(kill(program.pid(), SIGSTOP), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        ASSERT_EQ(kill(program.pid(), SIGCONT), 0);
        // A run that took the pause for a silent module ends at once and stops the module; one
        // that goes on keeps it streaming past a frame's time-out.
        const base::Deadline after = base::Deadline::afterMs(qmb187::frameTimeoutMs(10e6, 20));
        while (streaming(server) && !after.expired())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(streaming(server)) << "the measurements ended after the pause";
    }
    EXPECT_EQ(program.stop(SIGTERM), -1);
}

}  // namespace

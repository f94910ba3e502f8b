// QMB46_metr as the operator runs it: the program in a child process against qmbd, ended by a
// signal as a session's end or an operator's Ctrl+C ends it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <string>

#include "base/testing/child_process.h"
#include "base/testing/scratch_dir.h"
#include "monitor/defs_file.h"
#include "monitortesting/monitor_testing.h"
#include "qmb46core/qmb46_defs.h"

namespace {

ino_t InodeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class Qmb46ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string bench = dir.file("qmb46.bench");
        std::ofstream(bench) << "crate R3-46 type 10 firmware 2.3.1.0\n"
                             << "  slot 2 QMB46 serial 46-E2E-2\n";
        monitortesting::StartBench(4.0, monitortesting::BenchKind::Process, bench);
    }
    void TearDown() override { monitortesting::StopBench(); }

    bool ModuleHeld() {
        return monitortesting::BenchAdmin("status").find("channel R3-46 2:") != std::string::npos;
    }

    base::testing::ScratchDir dir;
};

// The crate server stops answering while the program acquires; the acquisition closes the module
// and says so in a popup, and SIGTERM comes while that popup is up. The program ends through its
// own close all the same: the popup is answered and its text kept on stderr, the worker ends, the
// crate is closed and the settings saved, as "Save after close" asks.
TEST_F(Qmb46ProcessTest, SigtermOverAWorkersPopupEndsThroughTheClose) {
    static Qmb46Defs defs;  // the bench's record (qmb46_bench_settings)
    const int ac[QMB46_DEFS_RANGES] = {2, 3, 4, 5}, dc[QMB46_DEFS_RANGES] = {1, 2, 3, 4};
    std::copy(ac, ac + QMB46_DEFS_RANGES, defs.acDigits);
    std::copy(dc, dc + QMB46_DEFS_RANGES, defs.dcDigits);
    defs.freqDigits[0] = 2;
    defs.freqDigits[1] = 1;
    defs.errorDigits = 2;
    defs.resetAfterStart = 1;
    defs.saveAfterClose = 1;
    const std::string settings = dir.file(QMB46_DEFS_FILE);
    std::string why;
    ASSERT_EQ(WriteDefs(settings.c_str(), defs, &why), 0) << why;
    const ino_t written = InodeOf(settings);

    base::testing::ChildProcess program(QMB46_METR_EXE, {"--settings-dir", dir.path()},
                                        base::testing::ChildOptions{false, true});
    ASSERT_GT(program.pid(), 0);
    // Its UI loop runs with the close on SIGTERM, and it acquires.
    const bool acquiring = program.waitForSignalHandler(SIGTERM, 60000) &&
                           monitortesting::WaitFor([&] { return ModuleHeld(); }, 60.0);
    monitortesting::BenchAdmin("mute on");
    // The module closed: the failure's popup comes next.
    const bool failed = monitortesting::WaitFor([&] { return !ModuleHeld(); }, 60.0);
    const int status = program.stop(SIGTERM, 60000);
    const std::string output = program.stdoutText();

    EXPECT_TRUE(acquiring) << output;
    EXPECT_TRUE(failed) << output;
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("no answer from the module"), std::string::npos) << output;
    EXPECT_EQ(output.find("did not end"), std::string::npos) << output;
    EXPECT_NE(InodeOf(settings), written);  // written anew, by a rename over the old file
}

}  // namespace

// The qmbd executable: start-up output, GS-08 pseudo-terminal and link, a bench file, clean stop
// on SIGTERM and SIGINT, and clear refusals of bad command lines and bench files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "QMB229API.h"
#include "base/deadline.h"
#include "base/testing/file_size_limit.h"
#include "gs08sim/protocol.h"
#include "live_server.h"
#include "qmbapi.h"
#include "qmbd/bench.h"
#include "qmbd_process.h"

using base::testing::ScratchDir;
using qmbtest::QmbdProcess;

namespace {

// A control connection to the address qmbd printed, found the way programs find it.
struct Control {
    QMBHANDLE h{};
    explicit Control(const std::string& address) {
        setenv(QMB_ADDRESS_ENV, address.c_str(), 1);
        EXPECT_EQ(QMB_Init(&h), 0);
        unsetenv(QMB_ADDRESS_ENV);
        std::strcpy(h.crateSerial, QMB_CONTROL_SERIAL);
        EXPECT_EQ(QMB_Open(&h), 0);
    }
    ~Control() { QMB_Close(&h); }
};

TEST(QmbdProcess, DefaultBenchWithTheGs08AndACleanStopOnEachSignal) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        ScratchDir dir;
        const std::string link = dir.path() + "/gs08";
        QmbdProcess qmbd(
            {"--port", "0", "--state-dir", dir.path() + "/state", "--gs08-link", link});
        const std::string address = qmbd.waitForLine("QMBD_ADDRESS=");
        ASSERT_FALSE(address.empty()) << qmbd.stderrText(100);
        const std::string pty = qmbd.waitForLine("GS-08 on ");
        EXPECT_EQ(pty.rfind("/dev/pts/", 0), 0u) << pty;
        EXPECT_EQ(qmbd.waitForLine("GS-08 link "), link);
        std::error_code ec;
        EXPECT_EQ(std::filesystem::read_symlink(link, ec).string(), pty);
        {
            Control ctl(address);
            char crates[QMB_MAX_CRATES][QMB_SERIAL_SIZE];
            ASSERT_EQ(QMB_GetCrates(&ctl.h, crates), 0);
            EXPECT_STREQ(crates[0], "R3-0001");
            EXPECT_STREQ(crates[1], "W7-0001");
            EXPECT_EQ(crates[2][0], 0);
        }
        // Stopped while a module streams: the server still ends cleanly, the client sees the loss.
        QMB229HANDLE m;
        ASSERT_EQ(QMB229_Init(&m), 0);
        const uint16_t port =
            static_cast<uint16_t>(std::stoi(address.substr(address.find(':') + 1)));
        ASSERT_EQ(QMB229_Open(&m, 0x7F000001u, port, "R3-0001", 1, "QMB229.bio"), 0);
        m.acquisitionMode = 0;
        m.channelCount = 1;
        m.channelTable[0] = QMB229_CreateLChannel(1, 3);
        ASSERT_EQ(QMB229_SetADC(&m), 0);
        ASSERT_EQ(QMB229_Start(&m), 0);
        EXPECT_EQ(qmbd.stop(sig), 0) << "signal " << sig << ": " << qmbd.stderrText(100);
        std::vector<uint32_t> words(1 << 16);
        int got = 0;
        for (int k = 0; k < 100 && got >= 0; ++k)
            got = QMB229_Recv(&m, words.data(), nullptr, 1 << 16, 100);
        EXPECT_EQ(got, QMB_E_DISCONNECTED);
        EXPECT_EQ(QMB229_Close(&m), 0);
        EXPECT_FALSE(std::filesystem::is_symlink(link, ec)) << "the link goes with the server";
        EXPECT_TRUE(std::filesystem::is_directory(dir.path() + "/state"));
    }
}

// The admin switch that switches the GS-08 off: a driver on the pseudo-terminal sees the line
// hang up at its next request, as when the instrument dies mid-acquisition.
TEST(QmbdProcess, Gs08HangUpReachesTheDriverSide) {
    ScratchDir dir;
    const std::string link = dir.path() + "/gs08";
    QmbdProcess qmbd({"--port", "0", "--state-dir", dir.path(), "--gs08-link", link});
    const std::string address = qmbd.waitForLine("QMBD_ADDRESS=");
    ASSERT_FALSE(address.empty()) << qmbd.stderrText(100);
    ASSERT_FALSE(qmbd.waitForLine("GS-08 link ").empty());
    const int fd = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::vector<uint8_t> request = gs08sim::buildRequest(1, nullptr, 0);
    auto exchange = [&](int timeoutMs) {  // bytes of the reply; -1 when the line hung up
        EXPECT_EQ(::write(fd, request.data(), request.size()),
                  static_cast<ssize_t>(request.size()));
        size_t got = 0;
        const base::Deadline deadline = base::Deadline::afterMs(timeoutMs);
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (deadline.expired() || ::poll(&p, 1, deadline.remainingMs()) <= 0)
                return static_cast<long>(got);
            if (p.revents & (POLLHUP | POLLERR)) return -1L;
            uint8_t buf[256];
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) return -1L;
            got += static_cast<size_t>(n);
            if (got >= gs08sim::commandRow(1).rx) return static_cast<long>(got);
        }
    };
    EXPECT_EQ(exchange(2000), gs08sim::commandRow(1).rx);
    {
        Control ctl(address);
        ASSERT_EQ(QMB_AdminCommand(&ctl.h, "gs08 hangup", nullptr, 0), 0);
    }
    EXPECT_EQ(exchange(2000), -1);
    ::close(fd);
    EXPECT_EQ(qmbd.stop(SIGTERM), 0);
}

TEST(QmbdProcess, BenchFileSetsGenerationFirmwareAndSlots) {
    ScratchDir dir;
    const std::string file = dir.path() + "/old.bench";
    std::ofstream(file) << "generation 1\n"
                           "crate W7-OLD type 41 firmware 1.0\n"
                           "  slot 1 QMB229 serial OLD-1 type M2\n"
                           "crate NO-229\n"
                           "  slot 2 QMB46\n";
    QmbdProcess qmbd({"--port", "0", "--state-dir", dir.path(), "--no-gs08", "--bench", file});
    const std::string address = qmbd.waitForLine("QMBD_ADDRESS=");
    ASSERT_FALSE(address.empty()) << qmbd.stderrText(100);
    Control ctl(address);
    uint32_t version = 0;
    ASSERT_EQ(QMB_GetServerVersion(&ctl.h, &version), 0);
    EXPECT_EQ(version >> 24, 1u);
    QMBCRATEDESCR d;
    ASSERT_EQ(QMB_GetCrateDescr(&ctl.h, 1, "W7-OLD", &d, sizeof d), 0);
    EXPECT_STREQ(d.typeName, "QMB-W7");
    EXPECT_STREQ(d.firmware, "1.0");
    ASSERT_EQ(QMB_GetCrateDescr(&ctl.h, 1, "NO-229", &d, sizeof d), 0);
    for (int s = 0; s < QMB_SLOTS; ++s) EXPECT_NE(d.moduleIds[s], 0xE5E5) << "slot " << s + 1;
    EXPECT_EQ(d.moduleIds[1], 0x2E2E);
    EXPECT_EQ(qmbd.stop(SIGTERM), 0);
}

// The station writes a module's serial through the module API with the service access code;
// qmbd keeps it and starts again on it, whatever bytes the module took.
TEST(QmbdProcess, RestartsOnTheSerialTheStationWrote) {
    for (const char* serial : {"АБВГДЕЖ1", "229-ЖЖЖЖЖ-7"}) {
        SCOPED_TRACE(serial);
        ScratchDir dir;
        const std::vector<std::string> args{"--port", "0", "--state-dir", dir.path(), "--no-gs08"};
        for (const char* written : {serial, ""}) {  // written, then read back after a restart
            QmbdProcess qmbd(args);
            const std::string address = qmbd.waitForLine("QMBD_ADDRESS=");
            ASSERT_FALSE(address.empty()) << qmbd.stderrText(100);
            const uint16_t port =
                static_cast<uint16_t>(std::stoi(address.substr(address.find(':') + 1)));
            QMB229HANDLE m;
            ASSERT_EQ(QMB229_Init(&m), 0);
            ASSERT_EQ(QMB229_Open(&m, 0x7F000001u, port, "R3-0001", 1, "QMB229.bio"), 0);
            if (written[0]) {
                ASSERT_EQ(QMB229_WriteSerialNumber(&m, written, 41726), 0);
            }
            EXPECT_EQ(std::string(m.serial, strnlen(m.serial, sizeof m.serial)), serial);
            EXPECT_EQ(QMB229_Close(&m), 0);
            EXPECT_EQ(qmbd.stop(SIGTERM), 0);
        }
    }
}

// Under a file-size limit (`ulimit -f`, SIGXFSZ at its default as a shell leaves it) a state
// write fails as on a full disk: the module answers that its EEPROM write failed and keeps what
// it had, qmbd says on stderr which file and why, and goes on serving.
TEST(QmbdProcess, UnderAFileSizeLimitAFailedStateWriteIsSaidAndTheServerGoesOn) {
    ScratchDir dir;
    std::unique_ptr<QmbdProcess> qmbd;
    {
        base::testing::FileSizeLimit limit(64);  // kept by the child: no EEPROM image fits
        qmbd = std::make_unique<QmbdProcess>(
            std::vector<std::string>{"--port", "0", "--state-dir", dir.path(), "--no-gs08"});
    }
    const std::string address = qmbd->waitForLine("QMBD_ADDRESS=");
    ASSERT_FALSE(address.empty()) << qmbd->stderrText(100);
    const uint16_t port = static_cast<uint16_t>(std::stoi(address.substr(address.find(':') + 1)));
    QMB229HANDLE m;
    ASSERT_EQ(QMB229_Init(&m), 0);
    ASSERT_EQ(QMB229_Open(&m, 0x7F000001u, port, "R3-0001", 1, "QMB229.bio"), 0);
    uint8_t before[16], after[16];
    ASSERT_EQ(QMB229_ReadEeprom(&m, 100, before, sizeof before), 0);
    uint8_t changed[16];
    for (size_t k = 0; k < sizeof changed; ++k) changed[k] = static_cast<uint8_t>(~before[k]);
    EXPECT_EQ(QMB229_WriteEeprom(&m, 100, changed, sizeof changed), QMB229_E_EEPROM_WRITE);
    ASSERT_EQ(QMB229_ReadEeprom(&m, 100, after, sizeof after), 0);
    EXPECT_EQ(std::memcmp(before, after, sizeof before), 0);
    EXPECT_EQ(QMB229_Close(&m), 0);
    {
        Control ctl(address);
        uint32_t version = 0;
        EXPECT_EQ(QMB_GetServerVersion(&ctl.h, &version), 0);
    }
    EXPECT_EQ(qmbd->stop(SIGTERM), 0);
    const std::string said = qmbd->stderrText();
    EXPECT_NE(said.find("qmbd: " + dir.path() + "/qmb229-229M1-0001.eeprom not stored: "),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("File too large"), std::string::npos) << said;
}

TEST(QmbdProcess, RefusesBadCommandLinesAndBenchFiles) {
    ScratchDir dir;
    const std::string broken = dir.path() + "/broken.bench";
    std::ofstream(broken) << "crate A\n  slot 1 QMB229\n  slot 1 QMB46\n";
    // Not a regular file, or larger than any bench: refused before it is read, without waiting
    // for a writer or reading on without end.
    const std::string fifo = dir.path() + "/fifo.bench";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge = dir.path() + "/huge.bench";
    {
        std::ofstream f(huge);
        f << "crate A\n  slot 1 QMB46\n";
        f << std::string(qmbd::MAX_BENCH_FILE_BYTES, '#');
    }
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{"--port", "70000"}, 2, "--port"},
        {{"--port", "12x"}, 2, "--port"},
        {{"--speed", "0"}, 2, "--speed"},
        {{"--generation", "256"}, 2, "--generation"},
        {{"--frame-timeout", "50"}, 2, "--frame-timeout must be 100-600000 ms"},
        {{"--first-request-timeout", "5s"}, 2, "--first-request-timeout must be"},
        {{"--bench"}, 2, "needs a value"},
        {{"--frobnicate"}, 2, "unknown option"},
        {{"--port", "0", "--no-gs08", "--bench", dir.path() + "/missing.bench"}, 1, "cannot read"},
        {{"--port", "0", "--no-gs08", "--bench", broken}, 1, "line 3: slot 1 used twice"},
        {{"--port", "0", "--no-gs08", "--bench", fifo}, 1, "fifo.bench is not a regular file"},
        {{"--port", "0", "--no-gs08", "--bench", dir.path()}, 1, "is not a regular file"},
        {{"--port", "0", "--no-gs08", "--bench", huge}, 1, "huge.bench is larger than"},
        {{"--port", "0", "--no-gs08", "--state-dir", broken + "/sub"}, 1, "state directory"},
    };
    for (const auto& c : cases) {
        QmbdProcess qmbd(c.args);
        EXPECT_EQ(qmbd.waitExit(), c.status) << c.args[0];
        EXPECT_NE(qmbd.stderrText().find(c.message), std::string::npos)
            << c.args[0] << ": " << qmbd.stderrText();
    }
}

// `qmbd ctl`: one admin command to the server at QMBD_ADDRESS; the reply on stdout (stderr when
// there is no server to answer) and the exit status say how it went.
TEST(QmbdCtl, SendsOneCommandAndTellsByItsStatusHowItWent) {
    ScratchDir dir;
    QmbdProcess qmbd({"--port", "0", "--state-dir", dir.path(), "--no-gs08"});
    const std::string address = qmbd.waitForLine("QMBD_ADDRESS=");
    ASSERT_FALSE(address.empty()) << qmbd.stderrText(100);
    struct Case {
        std::vector<std::string> words;
        const char* address;  // null: the running server's
        int status;
        const char* output;  // on stdout for 0 and 1, on stderr for 2
    } cases[] = {
        {{"ctl", "generation", "7"}, nullptr, 0, "generation 7"},
        {{"ctl", "status"}, nullptr, 0, "generation 7\nport "},
        {{"ctl", "errors", "R3-0001", "1", "0", "0", "1"}, nullptr, 0, "offset"},
        {{"ctl", "probe", "R3-0001", "1"}, nullptr, 0, "probe on the reference output"},
        {{"ctl", "speed", "inf"}, nullptr, 1, "usage: speed"},
        {{"ctl", "refuse-open", "-1"}, nullptr, 1, "usage: refuse-open"},
        {{"ctl", "frobnicate"}, nullptr, 1, "unknown command frobnicate"},
        {{"ctl"}, nullptr, 1, ""},
        {{"ctl", "status"}, "127.0.0.1:1", 2, "no qmbd at 127.0.0.1:1"},
        {{"ctl", "status"}, "nowhere", 2, "QMBD_ADDRESS must be host:port"},
    };
    for (const auto& c : cases) {
        ::setenv(QMB_ADDRESS_ENV, c.address ? c.address : address.c_str(), 1);
        QmbdProcess ctl(c.words);
        ::unsetenv(QMB_ADDRESS_ENV);
        const std::string what = c.words.size() > 1 ? c.words[1] : "(no words)";
        EXPECT_EQ(ctl.waitExit(), c.status) << what;
        const std::string text = c.status == 2 ? ctl.stderrText() : ctl.stdoutText();
        EXPECT_NE(text.find(c.output), std::string::npos) << what << ": " << text;
    }
    EXPECT_EQ(qmbd.stop(SIGTERM), 0);
}

}  // namespace

// GS08API against the simulated GS-08 over a real pseudo-terminal: open, close, exchange,
// configuration, data, and every injected fault.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gs08api.h"
#include "gs08sim/gs08sim.h"

using namespace gs08sim;
using Clock = std::chrono::steady_clock;

namespace {

// Any port number works here. SetUp points GS08_PORT201 at the pseudo-terminal, and portDevicePath
// reads that variable before any /dev/ttyS name.
constexpr int PORT = 201;
const char* const EXCHANGE_FAILED = "Ошибка обмена с модулем";

// This counts elapsed whole milliseconds on the steady clock, which wall-clock changes cannot
// move.
long msSince(Clock::time_point t0) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
}

class Link : public ::testing::Test {
protected:
    // setenv with overwrite 1 points the variable at this test's pseudo-terminal every time.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(host.start(&error)) << error;
        ::setenv(("GS08_PORT" + std::to_string(PORT)).c_str(), host.slavePath().c_str(), 1);
        ASSERT_EQ(GS08Init(&ctx), 0);
    }
    // Close runs even after a test has closed the context itself, and it runs before the host
    // stops.
    void TearDown() override {
        GS08Close(&ctx);
        host.stop();
    }
    void open() { ASSERT_EQ(GS08Open(&ctx, PORT), 0) << GS08GetAPIMessage(); }
    Instrument& sim() { return host.instrument(); }

    PtyHost host;
    GS08Context ctx;
};

}  // namespace

// Open takes two exchanges: request 1 reads the configuration and request 2 writes it back with
// mask 0xFFFF. After Close, GS08Test is refused without an exchange, so the count stays at 2.
TEST_F(Link, OpenReadsConfigurationAndWritesItBackWhole) {
    open();
    EXPECT_STREQ(GS08GetAPIMessage(), "Интерфейс открыт. Конфигурация считана.");
    EXPECT_GE(+ctx.handle, 0);
    EXPECT_EQ(+ctx.port, PORT);
    EXPECT_EQ(+ctx.exchangeCount, 2u);
    EXPECT_EQ(+ctx.errorCount, 0u);
    EXPECT_EQ(sim().requestLog(), (std::vector<int>{1, 2}));
    EXPECT_EQ(sim().lastConfigMask(), 0xFFFF);
    EXPECT_EQ(+ctx.config.fdacPoints, 20000);
    EXPECT_EQ(+ctx.config.sdacRange, 3);
    EXPECT_EQ(+ctx.config.uadcRate, 1920);
    EXPECT_EQ(+ctx.config.BID, 1);

    EXPECT_EQ(GS08Close(&ctx), 0);
    EXPECT_STREQ(GS08GetAPIMessage(), "Интерфейс закрыт.");
    EXPECT_EQ(+ctx.handle, -1);
    EXPECT_EQ(GS08Test(&ctx, std::vector<std::uint8_t>(128).data()), -1);
    EXPECT_STREQ(GS08GetAPIMessage(), "Ошибка!!! Интерфейс закрыт.");
    EXPECT_EQ(+ctx.exchangeCount, 2u);
}

TEST_F(Link, OnlyTheLowByteOfThePortCounts) {
    ::setenv("GS08_PORT3", host.slavePath().c_str(), 1);
    // 259 = 0x103. Only the low byte, 3, is kept, so the device comes from GS08_PORT3.
    ASSERT_EQ(GS08Open(&ctx, 259), 0) << GS08GetAPIMessage();
    EXPECT_EQ(+ctx.port, 3);
    ::unsetenv("GS08_PORT3");
}

TEST_F(Link, ReopenClosesFirstAndRestartsCounters) {
    open();
    GS08GetData(&ctx, nullptr);
    EXPECT_EQ(+ctx.exchangeCount, 3u);
    open();  // the same device again: it must have been released first
    // The counters start again from the reopen's own two exchanges.
    EXPECT_EQ(+ctx.exchangeCount, 2u);
    EXPECT_FALSE(host.hungUp());
}

TEST_F(Link, ACopyOfAnOpenContextDoesNotCloseItsPort) {
    open();
    // The copy carries the same handle. Closing it must leave the original's port open, as the
    // following GetData shows.
    GS08Context copy = ctx;
    EXPECT_EQ(GS08Close(&copy), 0);
    EXPECT_EQ(+copy.handle, -1);
    EXPECT_EQ(GS08GetData(&ctx, nullptr), 0);  // the port is still the original's
    EXPECT_EQ(GS08Close(&ctx), 0);
    EXPECT_EQ(GS08GetData(&ctx, nullptr), -1);
}

TEST_F(Link, SecondContextCannotTakeAnOpenPort) {
    open();
    GS08Context other;
    GS08Init(&other);
    EXPECT_EQ(GS08Open(&other, PORT), -1);
    EXPECT_EQ(std::string(GS08GetAPIMessage()), "Ошибка открытия интерфейса: " + host.slavePath() +
                                                    ": device is in use by another program");
    EXPECT_EQ(+other.handle, -1);
    EXPECT_EQ(GS08GetData(&ctx, nullptr), 0);  // the first one still works
}

TEST_F(Link, SilentInstrumentIsNotDetected) {
    // The configuration read (command 1) gets no reply. Open gives up within the time budget with
    // one exchange counted, and that one is an error.
    sim().injectFault({Fault::NoReply, 1, 1, 0});
    const auto t0 = Clock::now();
    EXPECT_EQ(GS08Open(&ctx, PORT), -1);
    EXPECT_LT(msSince(t0), 400 + 1000 + 800);
    EXPECT_STREQ(GS08GetAPIMessage(), "Калибратор не обнаружен. Интерфейс закрыт.");
    EXPECT_EQ(+ctx.handle, -1);
    EXPECT_EQ(+ctx.exchangeCount, 1u);
    EXPECT_EQ(+ctx.errorCount, 1u);

    // This time the read succeeds and the write-back fails. The counters restart, giving two
    // exchanges and one error.
    sim().injectFault({Fault::BadChecksum, 2, 1, 0});  // the write-back fails this time
    EXPECT_EQ(GS08Open(&ctx, PORT), -1);
    EXPECT_STREQ(GS08GetAPIMessage(), "Калибратор не обнаружен. Интерфейс закрыт.");
    EXPECT_EQ(+ctx.exchangeCount, 2u);
    EXPECT_EQ(+ctx.errorCount, 1u);
    // This succeeds only if both failed opens released the device.
    open();  // and the port was released
}

TEST_F(Link, TestReplyAndData) {
    open();
    std::uint8_t test[128];
    ASSERT_EQ(GS08Test(&ctx, test), 0);
    EXPECT_STREQ(GS08GetAPIMessage(), "Запрос обработан");
    const auto expected = sim().testReply();
    EXPECT_EQ(std::memcmp(test, expected.data(), 128), 0);

    std::uint8_t copy[16];
    ASSERT_EQ(GS08GetData(&ctx, copy), 0);
    // uCounter goes from 1 to 2 across the two data requests, and the 16 bytes copied out match
    // the start of ctx.data.
    EXPECT_EQ(+ctx.data.uCounter, 1u);
    EXPECT_EQ(std::memcmp(copy, &ctx.data, 16), 0);
    ASSERT_EQ(GS08GetData(&ctx, nullptr), 0);  // no copy, record still updated
    EXPECT_EQ(+ctx.data.uCounter, 2u);
    EXPECT_EQ(+ctx.status, 0);
}

TEST_F(Link, SetConfigurationSendsImageAndMaskUnchanged) {
    open();
    ASSERT_EQ(GS08SetSDACConfiguration(&ctx, 2, 125.0, 1), 0);
    ASSERT_EQ(GS08SetUADCConfiguration(&ctx, 0, 3, 3900), 0);
    ASSERT_EQ(GS08SetConfiguration(&ctx, CFG_MASK_SOURCE), 0);
    // The mask reaches the instrument unchanged, since CFG_MASK_SOURCE is 0x1000.
    EXPECT_EQ(sim().lastConfigMask(), 0x1000);
    const auto image = sim().configImage();
    EXPECT_EQ(std::memcmp(image.data(), &ctx.config, 39), 0);
    EXPECT_NEAR(sim().sdacOutputVolts(), 0.125, 0.002);  // the source now drives the terminals

    GS08Config before = ctx.config;
    ctx.config.sdacRange = 0;  // a stale local change is overwritten by the read
    // The read replaces the whole local configuration, so the stale range change disappears.
    ASSERT_EQ(GS08GetConfiguration(&ctx), 0);
    EXPECT_EQ(std::memcmp(&before, &ctx.config, 39), 0);
}

TEST_F(Link, EachFaultFailsWithinItsTimeoutAndCounts) {
    open();
    struct Case {
        const char* name;
        Fault fault;
        int code;    // command that gets the fault
        long maxMs;  // reply time-out of that command plus slack
    };
    // The reply time-outs are 200 ms for data and test and 1000 ms for the configuration read.
    const Case cases[] = {
        {"no reply (data)", Fault::NoReply, 5, 200},
        {"short reply (data)", Fault::ShortReply, 5, 200},
        {"wrong checksum (config)", Fault::BadChecksum, 1, 1000},
        {"garbage before reply (test)", Fault::GarbageBefore, 0, 200},
        {"no reply (config read)", Fault::NoReply, 1, 1000},
    };
    std::uint8_t buf[128];
    for (const Case& c : cases) {
        const std::uint32_t exchanges = ctx.exchangeCount, errors = ctx.errorCount;
        const std::uint16_t status = ctx.status;
        GS08Data data = ctx.data;
        sim().injectFault({c.fault, c.code, 1, 0});
        const auto t0 = Clock::now();
        int r = 0;
        switch (c.code) {
        case 0: r = GS08Test(&ctx, buf); break;
        case 1: r = GS08GetConfiguration(&ctx); break;
        default: r = GS08GetData(&ctx, nullptr); break;
        }
        const long ms = msSince(t0);
        EXPECT_EQ(r, -1) << c.name;
        EXPECT_STREQ(GS08GetAPIMessage(), EXCHANGE_FAILED) << c.name;
        EXPECT_EQ(+ctx.exchangeCount, exchanges + 1) << c.name;
        EXPECT_EQ(+ctx.errorCount, errors + 1) << c.name;
        // A failed exchange counts once in each counter but leaves status and data as they were.
        EXPECT_EQ(+ctx.status, status) << c.name;
        EXPECT_EQ(std::memcmp(&data, &ctx.data, sizeof data), 0) << c.name;
        // 700 ms of slack allows for a busy machine.
        EXPECT_LT(ms, c.maxMs + 700) << c.name;
        // The next exchange is clean: nothing of the spoiled one leaks into it.
        EXPECT_EQ(GS08GetData(&ctx, nullptr), 0) << c.name;
    }
}

TEST_F(Link, StatusBitsCountAndFormatTheMessage) {
    open();
    // 0x0014 reports U and E. Status-bit replies are not exchange errors, so the call returns 0
    // and errorCount stays 0.
    sim().injectFault({Fault::StatusBits, 5, 1, 0x0014});
    ASSERT_EQ(GS08GetData(&ctx, nullptr), 0);
    EXPECT_STREQ(GS08GetAPIMessage(), "Ошибка обмена с модулем: U  E");
    EXPECT_EQ(+ctx.statusUCount, 1u);
    EXPECT_EQ(+ctx.statusICount, 0u);
    EXPECT_EQ(+ctx.statusECount, 1u);
    EXPECT_EQ(+ctx.status, 0x0014);
    EXPECT_EQ(+ctx.errorCount, 0u);

    sim().injectFault({Fault::StatusBits, 5, 1, 0x0108});  // high byte only stored
    ASSERT_EQ(GS08GetData(&ctx, nullptr), 0);
    EXPECT_STREQ(GS08GetAPIMessage(), "Ошибка обмена с модулем:  I ");
    EXPECT_EQ(+ctx.status, 0x0108);
    EXPECT_EQ(+ctx.statusICount, 1u);

    sim().injectFault({Fault::StatusBits, 5, 1, 0x0003});  // other bits: stored, not reported
    ASSERT_EQ(GS08GetData(&ctx, nullptr), 0);
    // Bits that name no letter leave the ordinary "request processed" message.
    EXPECT_STREQ(GS08GetAPIMessage(), "Запрос обработан");
    EXPECT_EQ(+ctx.status, 0x0003);
}

TEST_F(Link, HangUpFailsAtOnce) {
    open();
    sim().injectFault({Fault::HangUp, 2, 1, 0});
    // Judged against the reply time-out each would otherwise wait out, which no exchange that
    // waited can beat, however busy the machine.
    const auto t0 = Clock::now();
    // Command 2 is the configuration write, so the hang-up hits this call.
    EXPECT_EQ(GS08SetConfiguration(&ctx, 0), -1);
    EXPECT_LT(msSince(t0), 1500) << "not the 1500 ms reply time-out";
    EXPECT_STREQ(GS08GetAPIMessage(), EXCHANGE_FAILED);
    EXPECT_EQ(+ctx.errorCount, 1u);
    const auto t1 = Clock::now();
    EXPECT_EQ(GS08GetConfiguration(&ctx), -1);  // the line stays dead, and fails fast
    EXPECT_LT(msSince(t1), 1000) << "not the 1000 ms reply time-out";
    EXPECT_EQ(+ctx.errorCount, 2u);
}

TEST_F(Link, SlowInstrumentFailsEveryCommandAfterItsTimeout) {
    open();
    // The 400 ms delay outlasts the 200 ms time-out. The call must fail after at least 195 ms,
    // just under 200 to allow for timer granularity.
    sim().setReplyDelayMs(400);  // longer than the 200 ms of the data command
    const auto t0 = Clock::now();
    EXPECT_EQ(GS08GetData(&ctx, nullptr), -1);
    const long ms = msSince(t0);
    EXPECT_GE(ms, 195);
    EXPECT_LT(ms, 900);
    sim().setReplyDelayMs(0);
    ::usleep(500 * 1000);  // let the late reply arrive; the next exchange purges it
    // The late reply is purged, so this exchange reads its own reply.
    EXPECT_EQ(GS08GetData(&ctx, nullptr), 0);
}

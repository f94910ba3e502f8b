// qmbapi against a live qmbd: listing, raw module words, fault switches, lost server.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "live_server.h"
#include "qmb229_protocol.h"
#include "qmbapi.h"
#include "qmbd_process.h"

using qmbtest::LiveServer;
using Clock = std::chrono::steady_clock;

namespace {

// Milliseconds elapsed on the steady clock since t0, used to bound how long a call took.
long msSince(Clock::time_point t0) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
}

// Three crates with a QMB229 of each type in slot 3.
qmbd::BenchSpec slot3Bench() {
    // Crate T0 holds an M3, T1 an M1 and T2 an M2. T2 alone sets type 10 and firmware, and adds a
    // QMB46 in slot 4.
    qmbd::BenchSpec b;
    std::string error;
    EXPECT_TRUE(
        qmbd::parseBench("crate T0\n slot 3 QMB229 serial T0-3 type M3\n"
                         "crate T1\n slot 3 QMB229 serial T1-3 type M1\n"
                         "crate T2 type 10 firmware 1.2.3.4\n slot 3 QMB229 serial T2-3 type M2\n"
                         " slot 4 QMB46\n",
                         &b, &error))
        << error;
    return b;
}

TEST(CrateApi, ListingThroughControlAndCrateConnections) {
    LiveServer live;
    QMBHANDLE ctl = live.handle(QMB_CONTROL_SERIAL);
    ASSERT_EQ(QMB_Open(&ctl), 0);
    // QMB_IsOpened answers 0 for an open handle and non-zero once it is closed, as the checks
    // after QMB_Close show.
    EXPECT_EQ(QMB_IsOpened(&ctl), 0);
    char crates[QMB_MAX_CRATES][QMB_SERIAL_SIZE];
    ASSERT_EQ(QMB_GetCrates(&ctl, crates), 0);
    EXPECT_STREQ(crates[0], "R3-0001");
    EXPECT_STREQ(crates[1], "W7-0001");
    // The crate list ends at the first entry whose serial is empty.
    EXPECT_EQ(crates[2][0], 0);
    uint32_t version = 0;
    ASSERT_EQ(QMB_GetServerVersion(&ctl, &version), 0);
    // The top byte of the server version is the generation, which is 2 on the default bench.
    EXPECT_EQ(version >> 24, 2u);
    ASSERT_EQ(QMB_Close(&ctl), 0);
    EXPECT_NE(QMB_IsOpened(&ctl), 0);

    struct Expect {
        const char* serial;
        int type;
        const char* name;
        const char* firmware;
    } expected[] = {{"R3-0001", 10, "QMB-R3/16", "2.3.1.0"}, {"W7-0001", 41, "QMB-W7", "1.0.4.0"}};
    for (const auto& e : expected) {
        QMBHANDLE crate = live.handle(e.serial, 0);
        ASSERT_EQ(QMB_Open(&crate), 0) << e.serial;
        QMBCRATEINFO info;
        ASSERT_EQ(QMB_GetCrateInfo(&crate, &info), 0);
        EXPECT_EQ(info.crateType, e.type);
        uint8_t descr[QMB_DESCR_SIZE];
        ASSERT_EQ(QMB_GetCrateDescr(&crate, 1, e.serial, descr, sizeof descr), 0);
        // The description is read as byte strings: the crate type name starts at offset 4 and the
        // firmware at offset 52.
        EXPECT_STREQ(reinterpret_cast<char*>(descr + 4), e.name);
        EXPECT_STREQ(reinterpret_cast<char*>(descr + 52), e.firmware);
        uint16_t ids[QMB_SLOTS];
        ASSERT_EQ(QMB_GetCrateModules(&crate, ids), 0);
        // ids[0] is slot 1. Both default crates hold the 0xE5E5 module there.
        EXPECT_EQ(ids[0], 0xE5E5);
        QMB_Close(&crate);
    }
    QMBHANDLE r3 = live.handle("R3-0001", 0);
    ASSERT_EQ(QMB_Open(&r3), 0);
    uint16_t ids[QMB_SLOTS];
    ASSERT_EQ(QMB_GetCrateModules(&r3, ids), 0);
    // Slot n is ids[n - 1]: slot 3 holds 0xE5E5, the empty slot 2 reads 0, and slot 10 holds
    // 0xBBBB.
    EXPECT_EQ(ids[2], 0xE5E5);
    EXPECT_EQ(ids[1], 0);
    EXPECT_EQ(ids[9], 0xBBBB);
    QMB_Close(&r3);

    QMBHANDLE nowhere = live.handle("NO-SUCH", 0);
    EXPECT_EQ(QMB_Open(&nowhere), QMB_E_NO_CRATE);
    QMBHANDLE emptySlot = live.handle("R3-0001", 2);
    // An open fails on a crate serial the server does not know, and on a slot with no module in
    // it.
    EXPECT_EQ(QMB_Open(&emptySlot), QMB_E_NO_MODULE);
}

TEST(CrateApi, EmptySerialAnswersTheFirstCrateTooControlSerialOnlyTheServer) {
    LiveServer live(slot3Bench());
    // An empty serial opens the first crate (T0) and also answers server requests. The control
    // serial answers only server requests and refuses crate requests with QMB_E_NOT_CRATE.
    QMBHANDLE first = live.handle(""), control = live.handle(QMB_CONTROL_SERIAL);
    ASSERT_EQ(QMB_Open(&first), 0);
    ASSERT_EQ(QMB_Open(&control), 0);
    for (QMBHANDLE* h : {&first, &control}) {
        char crates[QMB_MAX_CRATES][QMB_SERIAL_SIZE];
        EXPECT_EQ(QMB_GetCrates(h, crates), 0);
        uint32_t version;
        EXPECT_EQ(QMB_GetServerVersion(h, &version), 0);
        uint8_t descr[QMB_DESCR_SIZE];
        EXPECT_EQ(QMB_GetCrateDescr(h, 1, "T2", descr, sizeof descr), 0);  // a crate by name
    }
    uint16_t ids[QMB_SLOTS] = {};
    ASSERT_EQ(QMB_GetCrateModules(&first, ids), 0);
    EXPECT_EQ(ids[2], 0xE5E5);  // crate T0, slot 3
    QMBCRATEINFO info;
    EXPECT_EQ(QMB_GetCrateInfo(&first, &info), 0);
    EXPECT_EQ(QMB_GetCrateModules(&control, ids), QMB_E_NOT_CRATE);
    EXPECT_EQ(QMB_GetCrateInfo(&control, &info), QMB_E_NOT_CRATE);
    QMB_Close(&first);
    QMB_Close(&control);
}

TEST(CrateApi, OneErrorTableForTheCrateApiAndTheModuleLibraries) {
    static const QMBERRORTEXT rows[] = {{-90001, "test library: first"},
                                        {-90002, "test library: second"}};
    // A library's texts may be registered again unchanged. A different text for a known code, a
    // text for a built-in code, and a null text are refused with QMB_E_PARAM, and the earlier
    // texts stay as they were.
    ASSERT_EQ(QMB_RegisterErrorTexts(rows, 2), 0);
    EXPECT_EQ(QMB_RegisterErrorTexts(rows, 2), 0);  // a library loaded twice
    EXPECT_STREQ(QMB_GetErrorString(-90002), "test library: second");
    EXPECT_STREQ(QMB_GetErrorString(QMB_E_IN_USE), "module in use");

    struct Refused {
        QMBERRORTEXT row;
    };
    for (const Refused& r : {Refused{{-90001, "another text"}}, Refused{{QMB_E_IN_USE, "mine"}},
                             Refused{{-90003, nullptr}}}) {
        EXPECT_EQ(QMB_RegisterErrorTexts(&r.row, 1), QMB_E_PARAM) << r.row.code;
    }
    EXPECT_STREQ(QMB_GetErrorString(-90001), "test library: first");
    EXPECT_STREQ(QMB_GetErrorString(QMB_E_IN_USE), "module in use");
    // A code that no one registered reads as "unknown error".
    EXPECT_STREQ(QMB_GetErrorString(-90003), "unknown error");
}

TEST(CrateApi, EnvironmentOverridesTheServerAddress) {
    // The address variable takes a numeric host:port, stored as 0x7F000001 in host order for
    // 127.0.0.1. A host name is refused with QMB_E_ADDRESS. The variable is removed at the end so
    // later tests in the process get the default port.
    setenv(QMB_ADDRESS_ENV, "127.0.0.1:4321", 1);
    QMBHANDLE h;
    std::memset(&h, 0, sizeof h);
    EXPECT_EQ(QMB_Init(&h), 0);
    EXPECT_EQ(h.serverPort, 4321);
    EXPECT_EQ(h.serverAddress, 0x7F000001u);
    setenv(QMB_ADDRESS_ENV, "localhost", 1);
    EXPECT_EQ(QMB_Init(&h), QMB_E_ADDRESS);
    unsetenv(QMB_ADDRESS_ENV);
    EXPECT_EQ(QMB_Init(&h), 0);
    EXPECT_EQ(h.serverPort, QMB_DEFAULT_PORT);
}

TEST(CrateApi, RawCommandWordsForSlot3) {
    LiveServer live(slot3Bench());
    const char* crates[] = {"T0", "T1", "T2"};
    for (int type = 0; type < 3; ++type) {
        QMBHANDLE h = live.handle(crates[type], 3);
        ASSERT_EQ(QMB_Open(&h), 0);
        uint32_t word = 0x82FA, reply = 0;
        // The test asserts that 0x82FA is the read-type command for slot 3 with data 0.
        ASSERT_EQ(qmb229_command(QMB229_CMD_READ_TYPE, 3, 0), word);
        ASSERT_EQ(QMB_Send(&h, &word, 1, 2000), 1);
        ASSERT_EQ(QMB_Recv(&h, &reply, nullptr, 1, 2000), 1);
        EXPECT_EQ(qmb229_check_parity(reply), 0);
        // Only the low 16 bits, less the 0x20 bit, are compared with the expected reply. The byte
        // above them carries the module type: 0 from T0, 1 from T1 and 2 from T2.
        EXPECT_EQ(reply & 0xFFDFu, 0x82DAu);
        EXPECT_EQ((reply >> 16) & 0xFF, static_cast<uint32_t>(type));

        // A word with a wrong parity bit, and one for another slot, answer the error reply.
        uint32_t bad[] = {word ^ QMB229_PARITY_BIT, qmb229_command(QMB229_CMD_READ_TYPE, 4, 0)};
        uint32_t replies[2];
        ASSERT_EQ(QMB_Send(&h, bad, 2, 2000), 2);
        ASSERT_EQ(QMB_Recv(&h, replies, nullptr, 2, 2000), 2);
        // Both error replies share one low-word pattern, and their data tells a parity error from
        // a wrong slot.
        for (uint32_t r : replies) EXPECT_EQ(r & 0xFFDFu, 0x82DBu);
        EXPECT_EQ(qmb229_word_data(replies[0]), QMB229_ERR_PARITY);
        EXPECT_EQ(qmb229_word_data(replies[1]), QMB229_ERR_SLOT);
        QMB_Close(&h);
    }
}

TEST(CrateApi, SecondOpenOfAModuleIsInUse) {
    LiveServer live(slot3Bench());
    QMBHANDLE a = live.handle("T1", 3), b = live.handle("T1", 3);
    ASSERT_EQ(QMB_Open(&a), 0);
    // The second open of the same module is refused while the first holds it. Once a is closed, b
    // opens on the same record.
    EXPECT_EQ(QMB_Open(&b), QMB_E_IN_USE);
    EXPECT_NE(QMB_IsOpened(&b), 0);
    EXPECT_STREQ(QMB_GetErrorString(QMB_E_IN_USE), "module in use");
    QMB_Close(&b);
    QMB_Close(&a);
    // Released on close, also when the connection just goes away.
    ASSERT_EQ(QMB_Open(&b), 0);
    QMB_Close(&b);
}

TEST(CrateApi, ReceiveWithoutDataReturnsShortWithinItsTimeout) {
    LiveServer live(slot3Bench());
    QMBHANDLE h = live.handle("T1", 3);
    ASSERT_EQ(QMB_Open(&h), 0);
    uint32_t words[4];
    auto t0 = Clock::now();
    // A receive returns the number of words it got, 0 here. A 300 ms timeout must take at least
    // 250 ms and well under 1.5 s, and a timeout of 0 returns at once.
    EXPECT_EQ(QMB_Recv(&h, words, nullptr, 4, 300), 0);
    EXPECT_GE(msSince(t0), 250);
    EXPECT_LT(msSince(t0), 1500);
    EXPECT_EQ(QMB_Recv(&h, words, nullptr, 4, 0), 0);
    QMB_Close(&h);
}

TEST(CrateApi, NoServerGivesAnErrorNotAHang) {
    uint16_t port;
    {
        LiveServer live;
        // Destroying the server frees its port, so the open below finds nothing listening.
        port = live.port();
    }  // the port is free again
    QMBHANDLE h;
    std::memset(&h, 0, sizeof h);
    ASSERT_EQ(QMB_Init(&h), 0);
    h.serverPort = port;
    auto t0 = Clock::now();
    int rc = QMB_Open(&h);
    EXPECT_EQ(rc, QMB_E_CONNECT);
    // The failed open must return within the control timeout plus some slack, and afterwards the
    // handle counts as not open.
    EXPECT_LT(msSince(t0), QMB_CONTROL_TIMEOUT_MS + 500);
    EXPECT_STRNE(QMB_GetErrorString(rc), "");
    char crates[QMB_MAX_CRATES][QMB_SERIAL_SIZE];
    EXPECT_EQ(QMB_GetCrates(&h, crates), QMB_E_NOT_OPEN);
}

// ---- fault switches ----

class Faults : public ::testing::Test {
protected:
    // Every fault test gets a fresh server, so a switch left armed cannot reach the next test.
    Faults() : live(slot3Bench()) {}
    LiveServer live;
};

TEST_F(Faults, RefuseOpen) {
    // refuse-open 2 refuses the next two opens. The crate open is refused yet usable, while the
    // module open is refused and the module cannot send.
    ASSERT_EQ(live.admin("refuse-open 2"), 0);
    QMBHANDLE crate = live.handle("T1", 0), module = live.handle("T1", 3);
    EXPECT_EQ(QMB_Open(&crate), QMB_E_IN_USE);
    // A crate in use is opened all the same, shared: it lists its modules.
    uint16_t ids[QMB_SLOTS] = {};
    EXPECT_EQ(QMB_IsOpened(&crate), 0);
    EXPECT_EQ(QMB_GetCrateModules(&crate, ids), 0);
    EXPECT_EQ(ids[2], 0xE5E5);
    EXPECT_EQ(QMB_Open(&module), QMB_E_IN_USE);
    uint32_t word = 0;
    EXPECT_EQ(QMB_Send(&module, &word, 1, 100), QMB_E_IN_USE);  // a module in use is not
    QMB_Close(&crate);
    EXPECT_EQ(QMB_Open(&module), 0);  // only two were refused; a refused record opens again
    QMB_Close(&module);
}

TEST_F(Faults, CrateAndModuleListsFailOnRequest) {
    // Each switch with count 1 fails only the next matching request: the crate list with
    // QMB_E_SERVER, and the module list with QMB_E_IN_USE.
    ASSERT_EQ(live.admin("fail-crate-list 1"), 0);
    ASSERT_EQ(live.admin("refuse-module-list 1"), 0);
    QMBHANDLE first = live.handle("");
    ASSERT_EQ(QMB_Open(&first), 0);
    char crates[QMB_MAX_CRATES][QMB_SERIAL_SIZE];
    uint16_t ids[QMB_SLOTS];
    EXPECT_EQ(QMB_GetCrates(&first, crates), QMB_E_SERVER);
    EXPECT_EQ(QMB_GetCrateModules(&first, ids), QMB_E_IN_USE);
    EXPECT_EQ(QMB_GetCrates(&first, crates), 0);  // one each
    EXPECT_EQ(QMB_GetCrateModules(&first, ids), 0);
    EXPECT_NE(crates[0][0], 0);

    // A server whose crates are all off answers with an empty table.
    ASSERT_EQ(live.admin("empty-crate-list 1"), 0);
    // The table is filled with 'x' first, so the check proves the empty answer cleared every
    // serial instead of leaving old bytes.
    std::memset(crates, 'x', sizeof crates);
    EXPECT_EQ(QMB_GetCrates(&first, crates), 0);
    for (const auto& serial : crates) EXPECT_EQ(serial[0], 0);
    EXPECT_EQ(QMB_GetCrates(&first, crates), 0);
    EXPECT_NE(crates[0][0], 0);
    QMB_Close(&first);
}

TEST_F(Faults, FailReceivesShortOrWithError) {
    QMBHANDLE h = live.handle("T1", 3);
    ASSERT_EQ(QMB_Open(&h), 0);
    // fail-recv 1 error makes the next receive fail with QMB_E_SERVER long before its 30 s
    // timeout.
    ASSERT_EQ(live.admin("fail-recv 1 error"), 0);
    uint32_t words[8];
    auto t0 = Clock::now();
    constexpr int RECEIVE_MS = 30000;
    EXPECT_EQ(QMB_Recv(&h, words, nullptr, 8, RECEIVE_MS), QMB_E_SERVER);
    EXPECT_LT(msSince(t0), RECEIVE_MS) << "failed by the mark, not by its time-out";
    // fail-recv 2 short aimed at T1 slot 3 makes two receives return no words, while the queued
    // answer is kept for the third.
    ASSERT_EQ(live.admin("fail-recv 2 short T1 3"), 0);
    uint32_t type = qmb229_command(QMB229_CMD_READ_TYPE, 3, 0);
    ASSERT_EQ(QMB_Send(&h, &type, 1, 1000), 1);
    EXPECT_EQ(QMB_Recv(&h, words, nullptr, 8, 2000), 0);  // mark first: short with nothing
    EXPECT_EQ(QMB_Recv(&h, words, nullptr, 8, 2000), 0);
    EXPECT_EQ(QMB_Recv(&h, words, nullptr, 1, 2000), 1);  // the answer is still there afterwards
    EXPECT_EQ(words[0] & 0xFFDFu, 0x82DAu);
    QMB_Close(&h);
}

TEST_F(Faults, CorruptParityOfAReply) {
    QMBHANDLE h = live.handle("T2", 3);
    ASSERT_EQ(QMB_Open(&h), 0);
    // corrupt-parity 1 spoils the parity of just the next reply: the check reads 1 the first time
    // and 0 the second.
    ASSERT_EQ(live.admin("corrupt-parity 1"), 0);
    uint32_t type = qmb229_command(QMB229_CMD_READ_TYPE, 3, 0), reply;
    for (int k = 0; k < 2; ++k) {
        ASSERT_EQ(QMB_Send(&h, &type, 1, 1000), 1);
        ASSERT_EQ(QMB_Recv(&h, &reply, nullptr, 1, 1000), 1);
        EXPECT_EQ(qmb229_check_parity(reply), k == 0 ? 1 : 0);
    }
    QMB_Close(&h);
}

TEST_F(Faults, DroppedAnswerLeavesTheReceiveShort) {
    QMBHANDLE h = live.handle("T0", 3);
    ASSERT_EQ(QMB_Open(&h), 0);
    // drop-answers 1 drops a single answer, so that receive times out short within its own 300 ms
    // timeout.
    ASSERT_EQ(live.admin("drop-answers 1"), 0);
    uint32_t type = qmb229_command(QMB229_CMD_READ_TYPE, 3, 0), reply = 0;
    ASSERT_EQ(QMB_Send(&h, &type, 1, 1000), 1);
    auto t0 = Clock::now();
    EXPECT_EQ(QMB_Recv(&h, &reply, nullptr, 1, 300), 0);
    EXPECT_LT(msSince(t0), 1000);
    ASSERT_EQ(QMB_Send(&h, &type, 1, 1000), 1);
    ASSERT_EQ(QMB_Recv(&h, &reply, nullptr, 1, 1000), 1);  // only one was lost
    EXPECT_EQ(reply & 0xFFDFu, 0x82DAu);
    QMB_Close(&h);
}

TEST_F(Faults, DelayedAnswerComesLateWithWhatFollowsBehindIt) {
    QMBHANDLE h = live.handle("T0", 3);
    ASSERT_EQ(QMB_Open(&h), 0);
    // delay-answers 1 400 holds the next answer for 400 ms. The serial answer is ready sooner but
    // is queued behind it, and the nine words come back in command order.
    ASSERT_EQ(live.admin("delay-answers 1 400"), 0);
    const uint32_t type = qmb229_command(QMB229_CMD_READ_TYPE, 3, 0);
    const uint32_t serial = qmb229_command(QMB229_CMD_READ_SERIAL, 3, 0);
    const auto t0 = Clock::now();
    ASSERT_EQ(QMB_Send(&h, &type, 1, 1000), 1);
    ASSERT_EQ(QMB_Send(&h, &serial, 1, 1000), 1);  // answered in time, but behind the late one
    uint32_t replies[9] = {};
    ASSERT_EQ(QMB_Recv(&h, replies, nullptr, 9, 10000), 9);
    // Nothing can have come before the late answer, however late the receive began.
    EXPECT_GE(msSince(t0), 400);
    EXPECT_EQ(replies[0] & 0xFFDFu, 0x82DAu);
    EXPECT_EQ(replies[1] & 0xFFDFu, 0x82CAu);
    QMB_Close(&h);
}

TEST_F(Faults, StopAnsweringTimesOut) {
    QMBHANDLE ctl = live.handle(QMB_CONTROL_SERIAL);
    ASSERT_EQ(QMB_Open(&ctl), 0);
    QMBHANDLE module = live.handle("T1", 3);
    ASSERT_EQ(QMB_Open(&module), 0);
    // With mute on, the control request must time out close to QMB_CONTROL_TIMEOUT_MS, neither
    // early nor far late.
    ASSERT_EQ(live.admin("mute on"), 0);
    char crates[QMB_MAX_CRATES][QMB_SERIAL_SIZE];
    auto t0 = Clock::now();
    EXPECT_EQ(QMB_GetCrates(&ctl, crates), QMB_E_TIMEOUT);
    EXPECT_GE(msSince(t0), QMB_CONTROL_TIMEOUT_MS - 50);
    EXPECT_LT(msSince(t0), QMB_CONTROL_TIMEOUT_MS + 1000);
    t0 = Clock::now();
    EXPECT_EQ(QMB_Close(&module), 0);  // the server never confirms the release: close is bounded
    EXPECT_LT(msSince(t0), QMB_CLOSE_TIMEOUT_MS + 500);
    ASSERT_EQ(live.admin("mute off"), 0);
    // Turning mute off leaves the same control connection usable.
    EXPECT_EQ(QMB_GetCrates(&ctl, crates), 0);  // the connection survived the time-out
    QMB_Close(&ctl);
}

TEST_F(Faults, CloseTheConnection) {
    QMBHANDLE ctl = live.handle(QMB_CONTROL_SERIAL), module = live.handle("T1", 3);
    ASSERT_EQ(QMB_Open(&ctl), 0);
    ASSERT_EQ(QMB_Open(&module), 0);
    // The drop comes 200 ms into a blocked 30 s receive, which must wake with QMB_E_DISCONNECTED.
    std::thread dropper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(live.admin("drop-connections"), 0);
    });
    uint32_t words[4];
    auto t0 = Clock::now();
    constexpr int RECEIVE_MS = 30000;
    EXPECT_EQ(QMB_Recv(&module, words, nullptr, 4, RECEIVE_MS), QMB_E_DISCONNECTED);
    EXPECT_LT(msSince(t0), RECEIVE_MS) << "woken by the drop, not by its time-out";
    dropper.join();
    uint32_t version;
    EXPECT_EQ(QMB_GetServerVersion(&ctl, &version), QMB_E_DISCONNECTED);
    char text[16] = "stale";
    // After the drop, control calls report QMB_E_DISCONNECTED, and the admin reply buffer comes
    // back empty.
    EXPECT_EQ(QMB_AdminCommand(&ctl, "status", text, sizeof text), QMB_E_DISCONNECTED);
    EXPECT_STREQ(text, "");  // no reply text, never the buffer's old content
    EXPECT_NE(QMB_IsOpened(&ctl), 0);
    EXPECT_EQ(QMB_Open(&ctl), 0);  // a lost connection does not block the record's next open
    // Once reopened, the record counts as open, so a further open gets QMB_E_ALREADY_OPEN.
    EXPECT_EQ(QMB_Open(&ctl), QMB_E_ALREADY_OPEN);
    QMB_Close(&ctl);
    QMB_Close(&module);
    ASSERT_EQ(QMB_Open(&module), 0);  // the server released the module
    QMB_Close(&module);
}

TEST_F(Faults, GenerationAndFirmware) {
    QMBHANDLE ctl = live.handle(QMB_CONTROL_SERIAL);
    ASSERT_EQ(QMB_Open(&ctl), 0);
    // The version's top byte follows each generation set. The last value, 2, puts back the default
    // of the bench.
    for (int gen : {1, 0, 2}) {
        ASSERT_EQ(live.admin("generation " + std::to_string(gen)), 0);
        uint32_t version;
        ASSERT_EQ(QMB_GetServerVersion(&ctl, &version), 0);
        EXPECT_EQ(version >> 24, static_cast<uint32_t>(gen));
    }
    ASSERT_EQ(live.admin("firmware T2 1.0.3.9"), 0);
    uint8_t descr[QMB_DESCR_SIZE];
    ASSERT_EQ(QMB_GetCrateDescr(&ctl, 1, "T2", descr, sizeof descr), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(descr + 52), "1.0.3.9");
    EXPECT_EQ(live.admin("firmware NOPE 1.0"), QMB_E_PARAM);
    std::string text;
    // An unknown switch is refused with QMB_E_PARAM, and its reply text lists the commands.
    EXPECT_EQ(live.admin("no-such-switch", &text), QMB_E_PARAM);
    EXPECT_NE(text.find("commands:"), std::string::npos);
    QMB_Close(&ctl);
}

// ---- the server as a separate process ----

TEST(CrateApiProcess, KillingTheServerMidReceiveGivesAnError) {
    base::testing::ScratchDir dir;
    // Port 0 leaves the port choice to the system. The text after the address prefix is read as
    // the port, and the last 100 lines of stderr are shown if no address line appears.
    qmbtest::QmbdProcess server(
        {"--port", "0", "--state-dir", dir.path(), "--speed", "10", "--no-gs08"});
    const std::string address = server.waitForLine("QMBD_ADDRESS=127.0.0.1:");
    ASSERT_FALSE(address.empty()) << server.stderrText(100);
    QMBHANDLE h;
    std::memset(&h, 0, sizeof h);
    ASSERT_EQ(QMB_Init(&h), 0);
    h.serverPort = static_cast<uint16_t>(std::stoi(address));
    std::strcpy(h.crateSerial, "R3-0001");
    h.channel = 1;
    ASSERT_EQ(QMB_Open(&h), 0);
    std::thread killer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // SIGKILL gives the server no chance to close connections in order. The client must still
        // see the end of the connection during its receive and on the next send.
        server.stop(SIGKILL);
    });
    uint32_t words[64];
    auto t0 = Clock::now();
    constexpr int RECEIVE_MS = 30000;
    int rc = QMB_Recv(&h, words, nullptr, 64, RECEIVE_MS);
    killer.join();
    EXPECT_EQ(rc, QMB_E_DISCONNECTED);
    EXPECT_LT(msSince(t0), RECEIVE_MS) << "woken by the end of the server, not by its time-out";
    uint32_t w = 0;
    EXPECT_EQ(QMB_Send(&h, &w, 1, 1000), QMB_E_DISCONNECTED);
    QMB_Close(&h);
}

}  // namespace

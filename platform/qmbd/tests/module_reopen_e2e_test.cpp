// Every module library against an in-process qmbd: a record whose connection was lost (the
// server dropped its clients, or went away and came back) opens again at the first try, as the
// programs' "Сброс" expects after a lost connection.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "QMB136API.h"
#include "QMB187API.h"
#include "QMB229API.h"
#include "QMB46API.h"
#include "QMB63API.h"
#include "QMB72API.h"
#include "base/deadline.h"
#include "live_server.h"
#include "qmb58api.h"

using qmbtest::LiveServer;

namespace {

constexpr uint32_t LOOPBACK = 0x7F000001u;
constexpr const char* CRATE = "R3-0001";
constexpr int LOSS_NOTICED_MS = 5000;

// One module record of some library, driven through its open and close.
class Module {
public:
    virtual ~Module() = default;
    virtual int open(uint16_t port, int slot) = 0;
    virtual void close() = 0;
    virtual QMBHANDLE* crate() = 0;
};

template <class Handle>
class ModuleOf : public Module {
public:
    using Open = std::function<int(Handle*, uint32_t, uint16_t, const char*, int)>;
    ModuleOf(int (*init)(Handle*), Open open, int (*close)(Handle*))
        : open_(std::move(open)), close_(close) {
        std::memset(&h_, 0, sizeof h_);
        EXPECT_EQ(init(&h_), 0);
    }
    ~ModuleOf() override { close_(&h_); }
    int open(uint16_t port, int slot) override { return open_(&h_, LOOPBACK, port, CRATE, slot); }
    void close() override { close_(&h_); }
    QMBHANDLE* crate() override { return &h_.crate; }

private:
    Handle h_;
    Open open_;
    int (*close_)(Handle*);
};

struct Case {
    const char* name;
    int slot;  // in the default bench
    std::function<std::unique_ptr<Module>()> make;
};

template <class Handle>
std::function<std::unique_ptr<Module>()> module(int (*init)(Handle*),
                                                typename ModuleOf<Handle>::Open open,
                                                int (*close)(Handle*)) {
    return [=] { return std::make_unique<ModuleOf<Handle>>(init, open, close); };
}

const Case CASES[] = {
    {"QMB229", 1,
     module<QMB229HANDLE>(
         QMB229_Init,
         [](QMB229HANDLE* m, uint32_t a, uint16_t p, const char* s, int slot) {
             return QMB229_Open(m, a, p, s, slot, "");
         },
         QMB229_Close)},
    {"QMB46", 5, module<QMB46HANDLE>(QMB46_Init, QMB46_Open, QMB46_Close)},
    {"QMB58", 6, module<QMB58HANDLE>(QMB58_Init, QMB58_Open, QMB58_Close)},
    {"QMB63", 7, module<QMB63HANDLE>(QMB63_Init, QMB63_Open, QMB63_Close)},
    {"QMB72", 8,
     module<QMB72HANDLE>(
         QMB72_Init,
         [](QMB72HANDLE* m, uint32_t a, uint16_t p, const char* s, int slot) {
             return QMB72_Open(m, a, p, s, slot, "");
         },
         QMB72_Close)},
    {"QMB136", 9, module<QMB136HANDLE>(QMB136_Init, QMB136_Open, QMB136_Close)},
    {"QMB187", 10, module<QMB187HANDLE>(QMB187_Init, QMB187_Open, QMB187_Close)},
};

// How the connection goes away under an open record.
enum class Loss { Dropped, ServerRestarted };

// Waits (bounded) until the crate API has seen the connection go.
bool lossNoticed(QMBHANDLE* crate) {
    const base::Deadline deadline = base::Deadline::afterMs(LOSS_NOTICED_MS);
    while (QMB_IsOpened(crate) == 0) {
        if (deadline.expired()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TEST(ModuleReopen, ARecordWhoseConnectionWasLostOpensAgainAtTheFirstTry) {
    for (Loss loss : {Loss::Dropped, Loss::ServerRestarted}) {
        for (const Case& c : CASES) {
            SCOPED_TRACE(std::string(c.name) +
                         (loss == Loss::Dropped ? ", connections dropped" : ", server restarted"));
            LiveServer live;
            std::unique_ptr<Module> m = c.make();
            ASSERT_EQ(m->open(live.port(), c.slot), 0);
            ASSERT_EQ(QMB_IsOpened(m->crate()), 0);

            if (loss == Loss::Dropped) {
                ASSERT_EQ(live.admin("drop-connections"), 0);
            } else {
                live.restart();
            }
            ASSERT_TRUE(lossNoticed(m->crate()));

            // No close in between: the program's module selection closes only a module that
            // reports itself open.
            EXPECT_EQ(m->open(live.port(), c.slot), 0);
            EXPECT_EQ(QMB_IsOpened(m->crate()), 0) << "the channel is live again";

            // And the reopened record closes and opens like a fresh one.
            m->close();
            EXPECT_NE(QMB_IsOpened(m->crate()), 0);
            EXPECT_EQ(m->open(live.port(), c.slot), 0);
        }
    }
}

}  // namespace

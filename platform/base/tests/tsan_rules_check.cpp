// Built only with ThreadSanitizer: a deliberate race between a QThread and main on a plain int.
// Its test passes only when the race is reported, so the suppressions (cmake/tsan.supp), which
// must cover Qt's own internals and nothing of ours, cannot grow to hide races in our code again
// merely because Qt's frames are on a stack or started the thread.
#include <QThread>

#include <chrono>
#include <cstdio>
#include <thread>

#include "base/deadline.h"

namespace {

volatile int counter = 0;  // volatile: the loops below must really read and write it

class Incrementer : public QThread {
protected:
    void run() override {
        const base::Deadline deadline = base::Deadline::afterMs(10000);
        while (!deadline.expired() && counter < 1000) {
            counter = counter + 1;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
};

}  // namespace

int main() {
    Incrementer thread;
    thread.start();
    // Reads until it sees the thread's writes, so the two accesses certainly meet.
    const base::Deadline deadline = base::Deadline::afterMs(10000);
    int seen = 0;
    while (!deadline.expired() && (seen = counter) < 10)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    thread.wait();
    std::printf("main saw %d\n", seen);
    return 0;
}

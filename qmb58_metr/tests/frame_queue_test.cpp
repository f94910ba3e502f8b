// The hand-over of frames between the acquisition and the processing thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "qmb58core/framequeue.h"

namespace {

Qmb58Frame frame(uint64_t run, int sequence) {
    Qmb58Frame f;
    f.runId = run;
    f.data.sequence = sequence;
    return f;
}

TEST(Qmb58FrameQueue, AtMostTwoWaitAndTheNewestWaitingOneIsReplaced) {
    Qmb58FrameQueue q;
    q.beginRun(7);
    bool replaced = true;
    EXPECT_TRUE(q.push(frame(7, 1), &replaced));
    EXPECT_FALSE(replaced);
    EXPECT_TRUE(q.push(frame(7, 2), &replaced));
    EXPECT_FALSE(replaced);
    EXPECT_TRUE(q.push(frame(7, 3), &replaced));
    EXPECT_TRUE(replaced);
    EXPECT_EQ(q.waiting(), 2);
    EXPECT_EQ(q.take()->data.sequence, 1);
    EXPECT_EQ(q.take()->data.sequence, 3);
    EXPECT_FALSE(q.take().has_value());
}

TEST(Qmb58FrameQueue, FramesOfAnotherRunNeverReachProcessing) {
    Qmb58FrameQueue q;
    EXPECT_FALSE(q.push(frame(1, 1))) << "no run yet";
    q.beginRun(1);
    EXPECT_TRUE(q.push(frame(1, 1)));
    EXPECT_FALSE(q.push(frame(2, 1))) << "a frame of a later run";
    q.endRun();
    EXPECT_EQ(q.waiting(), 0) << "a stop drops what still waits";
    EXPECT_FALSE(q.take().has_value());
    EXPECT_FALSE(q.push(frame(1, 2))) << "the run is over";
    q.beginRun(2);
    EXPECT_FALSE(q.push(frame(1, 3))) << "a frame of the older run";
    EXPECT_TRUE(q.push(frame(2, 1)));
    EXPECT_EQ(q.take()->runId, 2u);
}

TEST(Qmb58FrameQueue, AFailureLastsUntilTheNextRun) {
    Qmb58FrameQueue q;
    q.beginRun(1);
    q.setFailure(QStringLiteral("no memory"));
    EXPECT_TRUE(q.failed());
    EXPECT_EQ(q.failureText(), QStringLiteral("no memory"));
    q.endRun();
    EXPECT_TRUE(q.failed());
    q.beginRun(2);
    EXPECT_FALSE(q.failed());
}

// A producer far faster than its consumer never makes more than two frames wait, and the
// consumer sees the sequence grow.
TEST(Qmb58FrameQueue, AFastProducerAndASlowConsumerStayBounded) {
    Qmb58FrameQueue q;
    q.beginRun(3);
    std::atomic<bool> done{false};
    int maxWaiting = 0, last = -1, taken = 0;
    bool ordered = true;
    // A standard thread: its join hands the consumer's counts over visibly to the race checker,
    // which QThread::wait does inside Qt.
    std::thread consumer([&] {
        while (!done.load() || q.waiting() > 0) {
            if (auto f = q.take()) {
                ordered = ordered && f->data.sequence > last;
                last = f->data.sequence;
                ++taken;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
    });
    for (int i = 0; i < 2000; ++i) {
        q.push(frame(3, i));
        maxWaiting = std::max(maxWaiting, q.waiting());
    }
    done.store(true);
    consumer.join();
    EXPECT_LE(maxWaiting, Qmb58FrameQueue::kMaxWaiting);
    EXPECT_TRUE(ordered);
    EXPECT_EQ(last, 1999) << "the newest frame is always processed";
    EXPECT_GT(taken, 0);
}

}  // namespace

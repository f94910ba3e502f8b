// The pieces every module model uses: stream pacing, the stall switch, the stored state image,
// the registry.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

#include "base/testing/scratch_dir.h"
#include "qmbd/frame_stall.h"
#include "qmbd/model_registry.h"
#include "qmbd/state_image.h"
#include "qmbd/stream_pacer.h"

using namespace qmbd;
using base::testing::readFileText;
using base::testing::ScratchDir;
using base::testing::writeFileText;
using std::chrono::milliseconds;

namespace {

// Rate 100 gives a 10 ms period, and the first set is due at t0. At 1000 ms, 101 sets have fallen
// due; 1 was produced, so 100 are due, or 16 under a batch limit of 16. With 200 produced, nothing
// is due yet. An UNPACED pacer always hands out a full batch, whatever was produced.
TEST(StreamPacer, HandsOutTheSetsDueAtEachMoment) {
    const auto t0 = StreamPacer::Clock::now();
    struct Case {
        double rate;
        size_t batch;
        uint64_t producedBefore;
        int atMs;
        size_t due;
    } cases[] = {
        {100, 4096, 0, 0, 1},  // the first set at once
        {100, 4096, 1, 0, 0},  // then nothing until its period has passed
        {100, 4096, 1, 9, 0},
        {100, 4096, 1, 10, 1},
        {100, 4096, 1, 1000, 100},  // a late consumer gets all it missed
        {100, 16, 1, 1000, 16},     // in batches of at most the limit
        {100, 4096, 200, 1000, 0},  // ahead of time: nothing
        {StreamPacer::UNPACED, 64, 0, 0, 64},
        {StreamPacer::UNPACED, 64, 1000000, 0, 64},
    };
    for (const auto& c : cases) {
        StreamPacer pacer(c.rate, c.batch, t0);
        // Records sets already handed out; due() counts only what is owed beyond them.
        pacer.produced(c.producedBefore);
        EXPECT_EQ(pacer.due(t0 + milliseconds(c.atMs)), c.due)
            << "rate " << c.rate << " produced " << c.producedBefore << " at " << c.atMs << " ms";
    }
}

TEST(StreamPacer, NextDueIsWhenTheNextSetFallsDue) {
    const auto t0 = StreamPacer::Clock::now();
    // Rate 50 gives a 20 ms period, so the single set due at t0 is followed by the next at t0 + 20
    // ms.
    StreamPacer pacer(50, 100, t0);
    pacer.produced(pacer.due(t0));
    EXPECT_EQ(pacer.nextDue(), t0 + milliseconds(20));
    EXPECT_EQ(pacer.due(pacer.nextDue()), 1u);
}

// Judged against the time it ran, however long a busy machine lets it: never ahead of its rate.
TEST(PacedStream, ProducesAtTheRateUntilStopped) {
    PacedStream stream;
    // Atomic because the test reads the count while the stream's callback adds to it.
    std::atomic<size_t> sets{0};
    const auto begun = StreamPacer::Clock::now();
    ASSERT_TRUE(stream.start(1000, 4096, [&](size_t n) { sets += n; }));
    EXPECT_FALSE(stream.start(1000, 4096, [](size_t) {}));  // one stream at a time
    // The 30 s bound turns a stream that never produces into a failure instead of a hang.
    const auto bound = begun + std::chrono::seconds(30);
    while (sets.load() < 50 && StreamPacer::Clock::now() < bound)
        std::this_thread::sleep_for(milliseconds(5));
    stream.stop();
    const double ran = std::chrono::duration<double>(StreamPacer::Clock::now() - begun).count();
    const size_t after = sets.load();
    EXPECT_GE(after, 50u);
    // At 1000 sets a second the bound is floor(ran * 1000) + 1; for example, 0.0523 s allows at
    // most 53 sets, the extra one being the set due at once.
    EXPECT_LE(static_cast<double>(after), std::floor(ran * 1000) + 1) << "the first at once";
    std::this_thread::sleep_for(milliseconds(20));
    EXPECT_EQ(sets.load(), after);  // nothing after stop()
    EXPECT_FALSE(stream.running());
    // After stop() a new stream can start.
    EXPECT_TRUE(stream.start(1000, 4096, [](size_t) {}));
}

// How many of `frames` frames the stream sends.
int Sent(FrameStall& stall, int frames) {
    int sent = 0;
    for (int f = 0; f < frames; ++f) sent += stall.sendsFrame() ? 1 : 0;
    return sent;
}

TEST(FrameStall, SendsTheFramesLeftThenNoneUntilOff) {
    FrameStall stall;
    const ModelCommand command = stall.adminCommand();
    EXPECT_EQ(Sent(stall, 10), 10);  // off from the start
    // "3" lets three more frames through and then stops every frame.
    ASSERT_TRUE(command.run({"3"}).ok);
    EXPECT_EQ(Sent(stall, 10), 3);
    EXPECT_EQ(Sent(stall, 10), 0);
    // "0" stops frames at once.
    ASSERT_TRUE(command.run({"0"}).ok);
    EXPECT_EQ(Sent(stall, 10), 0);
    ASSERT_TRUE(command.run({"off"}).ok);
    EXPECT_EQ(Sent(stall, 10), 10);
    // Refused inputs: no word, a negative count, a word that is not a number, two words, and a
    // count too large.
    for (const AdminWords& bad : {AdminWords{}, AdminWords{"-1"}, AdminWords{"x"},
                                  AdminWords{"1", "2"}, AdminWords{"1000000001"}}) {
        const AdminReply reply = command.run(bad);
        EXPECT_FALSE(reply.ok) << ::testing::PrintToString(bad);
        EXPECT_EQ(reply.text, "usage: stall CRATE SLOT FRAMES|off");
    }
    EXPECT_EQ(Sent(stall, 10), 10);  // a refused command changes nothing
}

TEST(StoredImage, FileNamesAreModelAndSerial) {
    // The name is the directory, the model in lower case, a dash, the serial as given, and the
    // extension.
    EXPECT_EQ(stateFilePath("/s", "QMB229", "229M1-0001", "eeprom"), "/s/qmb229-229M1-0001.eeprom");
}

TEST(StoredImage, KeepsThePresetUntilAChangeIsStoredAndLoadsItBack) {
    ScratchDir dir;
    const std::string path = dir.file("m.eeprom");
    // The preset stays the image until load() finds a stored file.
    StoredImage image(path, std::vector<uint8_t>(8, 0xFF));
    std::string error;
    ASSERT_TRUE(image.load("a module", &error)) << error;  // nothing stored: the preset stays
    EXPECT_EQ(image.bytes(), std::vector<uint8_t>(8, 0xFF));
    // Loading without a stored file creates no file; only a change stores one.
    EXPECT_FALSE(std::filesystem::exists(path));

    const uint8_t two[2] = {1, 2};
    ASSERT_TRUE(image.write(3, two, 2, &error)) << error;
    // Two bytes written at offset 3 land at indices 3 and 4, and the whole 8-byte image is stored.
    EXPECT_EQ(readFileText(path), std::string("\xFF\xFF\xFF\x01\x02\xFF\xFF\xFF", 8));
    // Offset 7 plus 2 bytes reaches index 9, past the 8-byte image.
    EXPECT_FALSE(image.write(7, two, 2, &error));  // leaves the image: refused, nothing changes
    EXPECT_FALSE(image.replace(std::vector<uint8_t>(9, 0), &error));
    EXPECT_EQ(readFileText(path), std::string("\xFF\xFF\xFF\x01\x02\xFF\xFF\xFF", 8));

    // A different preset shows that the stored bytes, not the preset, are what load() returns.
    StoredImage again(path, std::vector<uint8_t>(8, 0));
    ASSERT_TRUE(again.load("a module", &error)) << error;
    EXPECT_EQ(again.bytes(), image.bytes());
}

TEST(StoredImage, RefusesAStoredFileThatDoesNotFitAndLeavesIt) {
    ScratchDir dir;
    const std::string path = dir.file("m.eeprom");
    ASSERT_TRUE(writeFileText(path, std::string(5, 'x')));
    StoredImage image(path, std::vector<uint8_t>(8, 0xFF));
    std::string error;
    EXPECT_FALSE(image.load("a type M3 module", &error));
    // The error gives the stored file's size, the image size and the description passed to load().
    EXPECT_NE(error.find("holds 5 bytes, a type M3 module has 8"), std::string::npos) << error;
    EXPECT_EQ(image.bytes(), std::vector<uint8_t>(8, 0xFF));
    // A stored file that does not fit is left on disk unchanged.
    EXPECT_EQ(readFileText(path), std::string(5, 'x'));
}

TEST(StoredImage, AFailedStoreKeepsTheImage) {
    // The directory does not exist, so every store fails.
    StoredImage image("/nonexistent-dir/m.eeprom", std::vector<uint8_t>(4, 7));
    std::string error;
    const uint8_t one = 1;
    EXPECT_FALSE(image.write(0, &one, 1, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(image.bytes(), std::vector<uint8_t>(4, 7));
}

TEST(ModelRegistry, RowsAreUniqueAndModelsWithoutASimulationAreSilent) {
    std::set<std::string> names;
    std::set<uint16_t> ids;
    for (const auto& row : modelRegistry()) {
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        EXPECT_TRUE(ids.insert(row.moduleId).second) << row.name;
        // A row has both make and checkSetting, or neither.
        EXPECT_EQ(row.make == nullptr, row.checkSetting == nullptr) << row.name;
        EXPECT_EQ(moduleIdOfModel(row.name), row.moduleId);
    }
    EXPECT_EQ(findModel("QMB999"), nullptr);

    // Modules are built with a state directory that does not exist.
    auto context = std::make_shared<SimContext>("/nonexistent-dir");
    for (const auto& row : modelRegistry()) {
        BenchModule desc;
        desc.slot = 1;
        desc.model = row.name;
        desc.moduleId = row.moduleId;
        desc.serial = "S-1";
        auto module = makeModule(desc, context);
        ASSERT_TRUE(module) << row.name;
        EXPECT_EQ(module->model(), row.name);
        // Models without a simulation offer no admin commands and no probe target.
        if (!row.make) {
            EXPECT_TRUE(module->adminCommands().empty());
            EXPECT_EQ(module->probeTarget(), nullptr);
        }
    }
    // A model name the registry does not list still yields a module that reports that name.
    BenchModule bare;
    bare.model = "ID";
    bare.moduleId = 0x1234;
    EXPECT_EQ(makeModule(bare, context)->model(), "ID");
}

}  // namespace

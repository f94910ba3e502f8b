// Bench file parsing and the built-in default bench.
#include <gtest/gtest.h>

#include <set>

#include "qmbd/bench.h"

using namespace qmbd;

TEST(Bench, DefaultBenchHoldsEveryModel) {
    BenchSpec b = defaultBench();
    // The default bench has two crates and runs as generation 2. The second crate is of type
    // QMB-W7 and carries its own firmware string.
    ASSERT_EQ(b.crates.size(), 2u);
    EXPECT_EQ(b.generation, 2);
    EXPECT_EQ(crateTypeName(b.crates[0].typeCode), "QMB-R3/16");
    EXPECT_EQ(crateTypeName(b.crates[1].typeCode), "QMB-W7");
    EXPECT_EQ(b.crates[1].firmware, "1.0.4.0");
    std::set<uint16_t> ids;
    std::set<std::string> qmb229Types;
    for (const auto& c : b.crates)
        for (const auto& m : c.modules) {
            ids.insert(m.moduleId);
            if (m.model == "QMB229") qmb229Types.insert(m.setting("type"));
        }
    // These seven identifiers are what the test takes to mean every model is present in the
    // default bench. The QMB229s cover all three types, M1, M2 and M3.
    EXPECT_EQ(ids, (std::set<uint16_t>{0x2E2E, 0x3A3A, 0x3F3F, 0x4848, 0x8888, 0xBBBB, 0xE5E5}));
    EXPECT_EQ(qmb229Types, (std::set<std::string>{"M1", "M2", "M3"}));
}

// The text mixes full-line and trailing comments, a crate with a type and firmware, a crate
// without them, and a slot given by a bare identifier instead of a model.
TEST(Bench, ParsesAFile) {
    const char* text =
        "# two crates\n"
        "generation 1\n"
        "source -12.5\n"
        "crate A1 type 31 firmware 3.2.1.0\n"
        "  slot 1 QMB229 serial S-1 type M2 preset calibrated noise 0.5\n"
        "  slot 2 ID 0x1234   # a bare identifier\n"
        "crate B2\n"
        "  slot 16 QMB187\n";
    BenchSpec b;
    std::string error;
    ASSERT_TRUE(parseBench(text, &b, &error)) << error;
    EXPECT_EQ(b.generation, 1);
    EXPECT_DOUBLE_EQ(b.sourceMv, -12.5);
    ASSERT_EQ(b.crates.size(), 2u);
    const BenchModule& m = b.crates[0].modules[0];
    EXPECT_EQ(m.serial, "S-1");
    // Settings keep the order they were written in, without the serial key.
    EXPECT_EQ(m.settings, (std::vector<std::pair<std::string, std::string>>{
                              {"type", "M2"}, {"preset", "calibrated"}, {"noise", "0.5"}}));
    EXPECT_EQ(b.crates[0].modules[1].moduleId, 0x1234);
    // Crate B2 gave no type and gets type code 10. Its slot 16 module gave no serial and is named
    // after the crate and slot, as B2-16.
    EXPECT_EQ(b.crates[1].typeCode, 10);
    EXPECT_EQ(b.crates[1].modules[0].serial, "B2-16");
}

// Each bad text must be refused with a message containing the needle. Structural mistakes cite the
// line, and the others name the value or rule broken.
TEST(Bench, RejectsBadFilesWithTheLine) {
    struct Case {
        const char* text;
        const char* needle;
    } cases[] = {
        {"slot 1 QMB229\n", "line 1"},
        {"crate A\n slot 17 QMB229\n", "line 2"},
        {"crate A type 31\n slot 3 QMB46\n", "no slot 3"},
        {"crate A\n slot 1 QMB46\n slot 1 QMB58\n", "used twice"},
        {"crate A\n slot 1 QMB999\n", "unknown model"},
        {"crate A\n slot 1 QMB229 type M7\n", "M1, M2 or M3"},
        {"crate A\n slot 1 QMB229 serial ../x\n", "without /"},
        {"crate ../up\n", "without /"},
        {"crate LONG-CRATE-NAME\n slot 12 QMB229\n", "longer than 16"},
        {"crate A\n slot 1 QMB229 serial X\n slot 2 QMB229 serial X\n", "duplicate QMB229 serial"},
        {"crate A\n slot 1 QMB229 noise -1\n", "noise must be >= 0"},
        {"crate A\n slot 1 QMB229 noise inf\n", "noise must be >= 0"},
        {"crate A\n slot 1 QMB229 colour red\n", "unknown slot key colour"},
        {"crate A\n slot 1 QMB46 type M1\n", "QMB46 has no setting type"},
        {"crate A\n slot 1 QMB72 type M1\n", "QMB72 has no setting type"},
        {"crate A\n slot 1 QMB72 pos9 FC2\n", "QMB72 has no setting pos9"},
        {"crate A\n slot 1 ID 0x1234 preset blank\n", "unknown slot key preset"},
        {"crate A\ncrate A\n", "duplicate crate"},
        {"frobnicate\n", "unknown keyword"},
        {"# nothing\n", "no crate"},
    };
    for (const auto& c : cases) {
        BenchSpec b;
        std::string error;
        EXPECT_FALSE(parseBench(c.text, &b, &error)) << c.text;
        EXPECT_NE(error.find(c.needle), std::string::npos) << c.text << " -> " << error;
    }
}

TEST(Bench, FirmwarePacking) {
    EXPECT_EQ(packFirmware("1.0.4.0"), 0x01000400u);
    EXPECT_EQ(packFirmware("255.1.2.3"), 0xFF010203u);
    EXPECT_EQ(packFirmware("1.0"), 0u);
    EXPECT_EQ(packFirmware("1.0.4.0.1"), 0u);
    EXPECT_EQ(packFirmware("1.0.x.0"), 0u);
    EXPECT_EQ(packFirmware("256.0.0.0"), 0u);
}

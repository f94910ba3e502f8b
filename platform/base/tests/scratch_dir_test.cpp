/*
 * Tests ScratchDir: a fresh, empty, owner-only directory named after the test or a given tag,
 * distinct for each object, and removed with its whole tree on destruction.
 */
#include "base/testing/scratch_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

TEST(ScratchDir, IsFreshPrivateNamedAfterTheTestAndRemovedWithItsContent) {
    std::string kept;
    {
        base::testing::ScratchDir dir;
        // Two objects in one test share the tag; the mkdtemp suffix keeps their paths apart.
        base::testing::ScratchDir other;
        kept = dir.path();
        ASSERT_TRUE(fs::is_directory(kept));
        EXPECT_NE(dir.path(), other.path());
        EXPECT_TRUE(fs::is_empty(kept));
        EXPECT_NE(kept.find("ScratchDir.IsFreshPrivate"), std::string::npos) << kept;
        // mkdtemp creates the directory with mode 0700.
        EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all, fs::perms::owner_all);
        fs::create_directories(dir.file("a/b"));
        base::testing::writeFileBytes(dir.file("a/b/c.bin"), {1, 2, 0, 255});
        EXPECT_EQ(base::testing::readFileBytes(dir.file("a/b/c.bin")),
                  (std::vector<std::uint8_t>{1, 2, 0, 255}));
    }
    // Removal takes the nested a/b subtree too, not only the top level.
    EXPECT_FALSE(fs::exists(kept));
}

// A fuzzer or a benchmark names its directory itself, and it goes with the object too.
TEST(ScratchDir, OutsideATestIsNamedAfterItsTag) {
    std::string kept;
    {
        base::testing::ScratchDir dir("qmbd_bench");
        kept = dir.path();
        ASSERT_TRUE(fs::is_directory(kept));
        EXPECT_EQ(fs::path(kept).filename().string().rfind("qmbd_bench-", 0), 0u) << kept;
        EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all, fs::perms::owner_all);
        base::testing::writeFileText(dir.file("x"), "x");
    }
    EXPECT_FALSE(fs::exists(kept));
}

}  // namespace

/*
 * Tests keepFileAside, which copies a file to "<path>.refused", or to the first free
 * "<path>.refused.N", and leaves the original in place.
 */
#include "base/kept_file.h"

#include "base/atomic_file.h"
#include "base/testing/scratch_dir.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using base::testing::readFileText;
using base::testing::ScratchDir;

TEST(KeptFile, EachKeepTakesTheFirstFreeNameAndLosesNothing) {
    ScratchDir dir;
    const std::string path = dir.file("settings.ini");
    // Three keeps in a row: the first takes .refused, later ones count up from .1, and none
    // overwrites an earlier copy.
    const std::vector<std::string> expected = {path + ".refused", path + ".refused.1",
                                               path + ".refused.2"};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::string content = "version " + std::to_string(i);
        std::string error;
        // Written as the programs write: a new file renamed over the name.
        ASSERT_TRUE(base::writeFileAtomically(path, content.data(), content.size(), &error));
        std::string kept;
        ASSERT_TRUE(base::keepFileAside(path, &kept, &error)) << error;
        EXPECT_EQ(kept, expected[i]);
        EXPECT_EQ(readFileText(kept), content);
        EXPECT_EQ(readFileText(path), content);  // still under its own name too
    }
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(readFileText(expected[i]), "version " + std::to_string(i));
}

TEST(KeptFile, AMissingFileIsNotKeptAndSaysWhy) {
    ScratchDir dir;
    std::string kept = "untouched", error;
    EXPECT_FALSE(base::keepFileAside(dir.file("missing.ini"), &kept, &error));
    // On failure the out parameter keeps its old value.
    EXPECT_EQ(kept, "untouched");
    // The error names the copy it could not make rather than the source, with the system's text
    // for the missing file.
    EXPECT_EQ(error, dir.file("missing.ini.refused") + ": No such file or directory");
}

}  // namespace

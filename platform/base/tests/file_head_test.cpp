/*
 * Tests readFileHead, which reads at most a given number of bytes from the start of a file and
 * reports whether more followed. It tells a missing file (head.missing) apart from other refusals,
 * which are told only through the error text.
 */
#include "base/file_head.h"

#include "base/testing/scratch_dir.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

using base::testing::ScratchDir;

struct HeadCase {
    const char* what;
    std::string content;
    std::size_t size;
    std::string bytes;
    // Expected true only when the file holds more bytes than size, as the cases below show.
    bool longer;
};

TEST(FileHead, GivesTheFirstBytesAndWhetherMoreFollow) {
    const HeadCase cases[] = {
        {"shorter than asked", "abc", 5, "abc", false},
        {"exactly as long", "abcde", 5, "abcde", false},
        {"one byte more", "abcdef", 5, "abcde", true},
        {"empty", "", 5, "", false},
    };
    ScratchDir dir;
    for (const HeadCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case rewrites the same file; writeFileText truncates, so no earlier content
        // lingers.
        const std::string path = dir.file("record.ini");
        ASSERT_TRUE(base::testing::writeFileText(path, c.content));
        base::FileHead head;
        std::string error;
        ASSERT_TRUE(base::readFileHead(path, c.size, &head, &error)) << error;
        EXPECT_EQ(std::string(head.bytes.begin(), head.bytes.end()), c.bytes);
        EXPECT_EQ(head.longer, c.longer);
        EXPECT_FALSE(head.missing);
    }
}

TEST(FileHead, AMissingFileIsToldApartFromARefusedOne) {
    ScratchDir dir;
    base::FileHead head;
    std::string error;
    EXPECT_FALSE(base::readFileHead(dir.file("none.ini"), 8, &head, &error));
    EXPECT_TRUE(head.missing);
    // Errors take the form "<path>: <reason>", where the reason is the system text for the
    // failure.
    EXPECT_EQ(error, dir.file("none.ini") + ": No such file or directory");
}

// A FIFO without a writer would hold a blocking open for ever: it is refused at once.
TEST(FileHead, WhatIsNotARegularFileIsRefusedWithoutWaiting) {
    ScratchDir dir;
    const std::string fifo = dir.file("fifo.ini");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, dir.path()}) {
        base::FileHead head;
        std::string error;
        EXPECT_FALSE(base::readFileHead(path, 8, &head, &error));
        // A FIFO or a directory exists, so missing stays false and only the error says why.
        EXPECT_FALSE(head.missing);
        EXPECT_EQ(error, path + ": not a regular file");
    }
}

}  // namespace

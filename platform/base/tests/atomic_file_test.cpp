/*
 * Tests the atomic write helpers. A destination is replaced whole through a temporary in its own
 * directory, and a failure leaves the old content and no temporary. An AtomicFile that is never
 * committed leaves the destination alone. Stale temporaries of dead processes are swept by the
 * next write, and a link at the destination is replaced rather than followed. entriesOf lists a
 * directory so each test can check that nothing beyond the expected names is left behind.
 */
#include "base/atomic_file.h"

#include "base/testing/scratch_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace {

namespace fs = std::filesystem;
using base::testing::readFileText;
using base::testing::ScratchDir;
using base::testing::writeFileText;

std::set<std::string> entriesOf(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// A process id that certainly ran and is certainly gone: a child that exited and was reaped.
pid_t pidOfAFinishedProcess() {
    // The child exits at once, and reaping it with waitpid makes its pid belong to a process that
    // no longer exists: the dead writer of the stale-temporary test.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

TEST(AtomicFile, WritesAndReplacesWholeLeavingNothingElse) {
    ScratchDir dir;
    const std::string path = dir.file("settings.ini");
    std::string error;
    ASSERT_TRUE(base::writeFileAtomically(path, "first", 5, &error)) << error;
    ASSERT_TRUE(base::writeFileAtomically(path, "second!", 7, &error)) << error;
    EXPECT_EQ(readFileText(path), "second!");
    EXPECT_EQ(entriesOf(dir.path()), std::set<std::string>{"settings.ini"});
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(
        st.st_mode & 0777, 0666 & ~[] {
            // The umask can only be read by setting it, so it is set to 0 and restored at once.
            // The new file must carry 0666 minus the process umask, as a plain open would give.
            mode_t m = ::umask(0);
            ::umask(m);
            return m;
        }());
}

TEST(AtomicFile, FailuresKeepTheOldContentAndRemoveTheTemporary) {
    ScratchDir dir;
    struct Case {
        const char* what;
        std::string path;
        const char* errorMentions;
    };
    fs::create_directory(dir.file("taken"));
    writeFileText(dir.file("taken/inside"), "x");  // a non-empty directory cannot be renamed over
    const Case cases[] = {
        {"missing directory", dir.file("no/such/dir/file.bin"), "no/such/dir"},
        {"destination is a directory", dir.file("taken"), "taken"},
        {"no file name", dir.path() + "/", "no file name"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(base::writeFileAtomically(c.path, "data", 4, &error)) << c.what;
        EXPECT_NE(error.find(c.errorMentions), std::string::npos) << c.what << ": " << error;
    }
    // Only the pre-made directory remains: none of the failed writes left a temporary or a partial
    // file.
    EXPECT_EQ(entriesOf(dir.path()), std::set<std::string>{"taken"});
    EXPECT_EQ(readFileText(dir.file("taken/inside")), "x");
}

TEST(AtomicFile, UncommittedWriteLeavesTheDestinationAlone) {
    ScratchDir dir;
    const std::string path = dir.file("coeffs.bin");
    writeFileText(path, "old");
    {
        base::AtomicFile file(path);
        std::string error;
        ASSERT_TRUE(file.create(&error)) << error;
        ASSERT_TRUE(file.write("new content", 11, &error)) << error;
        // While uncommitted, the data live only in the temporary. Leaving the block destroys the
        // AtomicFile without a commit, which must delete the temporary and keep "old".
        EXPECT_TRUE(fs::exists(file.temporaryPath()));
        EXPECT_EQ(readFileText(path), "old");
    }
    EXPECT_EQ(readFileText(path), "old");
    EXPECT_EQ(entriesOf(dir.path()), std::set<std::string>{"coeffs.bin"});
}

TEST(AtomicFile, AWriterThatOpensTheTemporaryByNameIsCommittedToo) {
    ScratchDir dir;
    const std::string path = dir.file("book.xlsx");
    base::AtomicFile file(path);
    std::string error;
    ASSERT_TRUE(file.create(&error)) << error;
    // The temporary sits beside the destination, so a writer that opens it by path and the final
    // rename both stay in the same directory.
    EXPECT_EQ(fs::path(file.temporaryPath()).parent_path(), fs::path(dir.path()));
    { std::ofstream(file.temporaryPath(), std::ios::binary | std::ios::trunc) << "by name"; }
    ASSERT_TRUE(file.commit(&error)) << error;
    EXPECT_EQ(readFileText(path), "by name");
    EXPECT_FALSE(file.commit(&error));  // the temporary is gone: nothing more to store
}

TEST(AtomicFile, StaleTemporariesOfDeadWritersAreRemovedOthersKept) {
    ScratchDir dir;
    const std::string path = dir.file("QMB229DT.ini");
    const std::string dead = std::to_string(pidOfAFinishedProcess());
    const std::string alive = std::to_string(::getpid());
    const std::string staleName = ".QMB229DT.ini." + dead + "-0badc0de.tmp";
    const std::set<std::string> kept = {
        ".QMB229DT.ini." + alive + "-12345678.tmp",  // a writer that still runs
        ".QMB229DT.ini.notapid-12345678.tmp",        // not a name we make
        ".QMB229DT.ini." + dead + "-1234.tmp",       // not a name we make
        ".other.ini." + dead + "-0badc0de.tmp",      // another destination's
    };
    writeFileText(dir.file(staleName), "half a file");
    for (const std::string& name : kept) writeFileText(dir.file(name), "keep");

    std::string error;
    ASSERT_TRUE(base::writeFileAtomically(path, "whole", 5, &error)) << error;
    std::set<std::string> expected = kept;
    expected.insert("QMB229DT.ini");
    EXPECT_EQ(entriesOf(dir.path()), expected);
    // After the write's own sweep nothing stale remains, so a second sweep removes 0.
    EXPECT_EQ(base::removeStaleTemporaries(path), 0);
}

TEST(AtomicFile, APlantedLinkAtTheDestinationIsReplacedNotFollowed) {
    ScratchDir dir;
    const std::string target = dir.file("elsewhere");
    writeFileText(target, "precious");
    fs::create_symlink(target, dir.file("link.ini"));
    std::string error;
    ASSERT_TRUE(base::writeFileAtomically(dir.file("link.ini"), "new", 3, &error)) << error;
    EXPECT_EQ(readFileText(target), "precious");
    // The destination entry itself is replaced by a regular file, so the link's target keeps
    // "precious".
    EXPECT_FALSE(fs::is_symlink(dir.file("link.ini")));
    EXPECT_EQ(readFileText(dir.file("link.ini")), "new");
}

// A link replaced in one step over another link; a directory that is not there is an error that
// names the path, and no temporary is left either way.
TEST(ReplaceSymlink, ReplacesALinkAndFailsCleanly) {
    ScratchDir dir;
    const std::string link = dir.file("gs08");
    // The link targets need not exist; only the link entries are checked.
    fs::create_symlink("/dev/pts/old", link);
    std::string error;
    ASSERT_TRUE(base::replaceSymlink(link, "/dev/pts/new", &error)) << error;
    EXPECT_EQ(fs::read_symlink(link), "/dev/pts/new");
    EXPECT_EQ(entriesOf(dir.path()), std::set<std::string>{"gs08"});

    const std::string missing = dir.file("no-such-dir/gs08");
    EXPECT_FALSE(base::replaceSymlink(missing, "/dev/pts/new", &error));
    EXPECT_NE(error.find(missing), std::string::npos) << error;
    // The error carries the system's ENOENT text as well as the path.
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    EXPECT_EQ(entriesOf(dir.path()), std::set<std::string>{"gs08"});
}

}  // namespace

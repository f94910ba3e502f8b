// What keeps benches, users and other people's files apart: the state directory's lock, its
// default place and the checks on one given, state files never read through a link, the GS-08
// link that is only ever replaced when stale and removed when it is qmbd's own, and the
// leftovers of a killed writer.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/testing/scratch_dir.h"
#include "qmbd_process.h"

using base::testing::ScratchDir;
using qmbtest::QmbdProcess;

namespace {

bool started(QmbdProcess& qmbd) { return !qmbd.waitForLine("QMBD_ADDRESS=").empty(); }

TEST(ProcessGuard, ASecondQmbdOnTheSameStateDirectoryRefusesToStart) {
    ScratchDir dir;
    QmbdProcess first({"--port", "0", "--state-dir", dir.path(), "--no-gs08"});
    ASSERT_TRUE(started(first)) << first.stderrText(100);
    QmbdProcess second({"--port", "0", "--state-dir", dir.path(), "--no-gs08"});
    EXPECT_EQ(second.waitExit(), 1);
    EXPECT_NE(
        second.stderrText().find("another qmbd is running on the state directory " + dir.path()),
        std::string::npos)
        << second.stderrText();
    EXPECT_EQ(first.stop(SIGTERM), 0);
    // Once the first is gone the directory is free again.
    QmbdProcess third({"--port", "0", "--state-dir", dir.path(), "--no-gs08"});
    EXPECT_TRUE(started(third)) << third.stderrText(100);
}

// Without --state-dir: under $XDG_RUNTIME_DIR, else a private directory in $TMPDIR that is
// refused when it is a link or someone else's.
TEST(ProcessGuard, TheDefaultStateDirectoryIsPrivateToItsUser) {
    ScratchDir dir;
    const std::string own = dir.file("qmbd-" + std::to_string(::getuid()));
    struct Case {
        const char* what;
        const char* runtimeDir;  // "": unset
        void (*prepare)(const std::string& own, const std::string& dir);
        const char* refusal;  // null: starts
        bool rootOnly;        // only root can give a directory away
    } cases[] = {
        {"under XDG_RUNTIME_DIR", "xdg", [](const std::string&, const std::string&) {}, nullptr,
         false},
        {"created in TMPDIR", "", [](const std::string&, const std::string&) {}, nullptr, false},
        {"an open directory of the user", "",
         [](const std::string& o, const std::string&) { ::mkdir(o.c_str(), 0777); }, nullptr,
         false},
        {"a symbolic link", "",
         [](const std::string& o, const std::string& d) {
             ::mkdir((d + "/elsewhere").c_str(), 0700);
             ::symlink((d + "/elsewhere").c_str(), o.c_str());
         },
         "is a symbolic link", false},
        {"another user's", "",
         [](const std::string& o, const std::string&) {
             ::mkdir(o.c_str(), 0700);
             EXPECT_EQ(::chown(o.c_str(), 65534, 65534), 0);
         },
         "belongs to another user", true},
    };
    for (const auto& c : cases) {
        if (c.rootOnly && ::getuid() != 0) continue;
        std::error_code ec;
        std::filesystem::remove_all(own, ec);
        c.prepare(own, dir.path());
        const std::string runtime = c.runtimeDir[0] ? dir.file(c.runtimeDir) : "";
        if (!runtime.empty()) ::mkdir(runtime.c_str(), 0700);
        ::setenv("TMPDIR", dir.path().c_str(), 1);
        if (runtime.empty())
            ::unsetenv("XDG_RUNTIME_DIR");
        else
            ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        QmbdProcess qmbd({"--port", "0", "--no-gs08"});
        ::unsetenv("XDG_RUNTIME_DIR");
        ::unsetenv("TMPDIR");
        if (c.refusal) {
            EXPECT_EQ(qmbd.waitExit(), 1) << c.what;
            EXPECT_NE(qmbd.stderrText().find(own + " " + c.refusal), std::string::npos)
                << c.what << ": " << qmbd.stderrText();
            continue;
        }
        ASSERT_TRUE(started(qmbd)) << c.what << ": " << qmbd.stderrText(100);
        const std::string state = runtime.empty() ? own : runtime + "/qmbd";
        struct stat st {};
        ASSERT_EQ(::lstat(state.c_str(), &st), 0) << c.what;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.what;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << c.what;
        EXPECT_TRUE(std::filesystem::exists(state + "/qmbd.lock")) << c.what;
        EXPECT_EQ(qmbd.stop(SIGTERM), 0) << c.what;
    }
}

TEST(ProcessGuard, TheGs08LinkReplacesOnlyAStaleLinkAndRemovesOnlyItsOwn) {
    struct Case {
        const char* what;
        void (*prepare)(const std::string& link);
        bool starts;
    } cases[] = {
        {"nothing there", [](const std::string&) {}, true},
        {"a stale link of a killed qmbd",
         [](const std::string& l) { ::symlink("/dev/pts/no-such-terminal", l.c_str()); }, true},
        {"a file of the user",
         [](const std::string& l) { base::testing::writeFileText(l, "keep me"); }, false},
        {"a live link", [](const std::string& l) { ::symlink("/dev/null", l.c_str()); }, false},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        const std::string link = dir.file("gs08");
        c.prepare(link);
        struct stat before {};
        ::lstat(link.c_str(), &before);
        QmbdProcess qmbd({"--port", "0", "--state-dir", dir.file("state"), "--gs08-link", link});
        if (!c.starts) {
            EXPECT_EQ(qmbd.waitExit(), 1) << c.what;
            EXPECT_NE(qmbd.stderrText().find(link + " already exists"), std::string::npos)
                << c.what << ": " << qmbd.stderrText();
            struct stat after {};
            ASSERT_EQ(::lstat(link.c_str(), &after), 0) << c.what << " was removed";
            EXPECT_EQ(after.st_ino, before.st_ino) << c.what << " was replaced";
            continue;
        }
        const std::string pty = qmbd.waitForLine("GS-08 on ");
        ASSERT_FALSE(qmbd.waitForLine("GS-08 link ").empty())
            << c.what << ": " << qmbd.stderrText(100);
        std::error_code ec;
        EXPECT_EQ(std::filesystem::read_symlink(link, ec).string(), pty) << c.what;
        EXPECT_EQ(qmbd.stop(SIGTERM), 0);
        EXPECT_FALSE(std::filesystem::is_symlink(link, ec)) << c.what;
    }

    // A link that someone else put in its place meanwhile stays when this qmbd stops.
    ScratchDir dir;
    const std::string link = dir.file("gs08");
    QmbdProcess qmbd({"--port", "0", "--state-dir", dir.file("state"), "--gs08-link", link});
    ASSERT_FALSE(qmbd.waitForLine("GS-08 link ").empty()) << qmbd.stderrText(100);
    ASSERT_EQ(::unlink(link.c_str()), 0);
    ASSERT_EQ(::symlink("/dev/null", link.c_str()), 0);
    EXPECT_EQ(qmbd.stop(SIGTERM), 0);
    std::error_code ec;
    EXPECT_EQ(std::filesystem::read_symlink(link, ec).string(), "/dev/null");
}

// A state directory given on the command line is made private as the default is, must be the
// user's own and not writable by others, and a state file in it that is a symbolic link is
// refused, not read through.
TEST(ProcessGuard, AGivenStateDirectoryIsPrivateAndItsFilesAreNotFollowed) {
    ScratchDir dir;
    const std::string state = dir.file("made/state");
    const std::string target = dir.file("someone-elses.eeprom");
    base::testing::writeFileText(target, std::string(4096, 'x'));
    struct Case {
        const char* what;
        void (*prepare)(const std::string& state, const std::string& target);
        const char* refusal;  // null: starts
        bool rootOnly;        // only root can give a directory away
        unsigned mode = 0;    // of the directory it starts on
    } cases[] = {
        {"created", [](const std::string&, const std::string&) {}, nullptr, false, 0700},
        {"writable by the user's own group",
         [](const std::string& st, const std::string&) {
             ::mkdir(st.c_str(), 0700);
             ::chmod(st.c_str(), 0770);
         },
         nullptr, false, 0770},
        {"an EEPROM that is a link",
         [](const std::string& st, const std::string& t) {
             ::mkdir(st.c_str(), 0700);
             EXPECT_EQ(::symlink(t.c_str(), (st + "/qmb229-229M1-0001.eeprom").c_str()), 0);
         },
         "qmb229-229M1-0001.eeprom is a symbolic link", false},
        {"a serial file that is a link",
         [](const std::string& st, const std::string& t) {
             ::mkdir(st.c_str(), 0700);
             EXPECT_EQ(::symlink(t.c_str(), (st + "/qmb229-229M1-0001.serial").c_str()), 0);
         },
         "qmb229-229M1-0001.serial is a symbolic link", false},
        {"another user's",
         [](const std::string& st, const std::string&) {
             ::mkdir(st.c_str(), 0755);
             EXPECT_EQ(::chown(st.c_str(), 65534, 65534), 0);
         },
         "belongs to another user", true},
        // The mode bits decide, not who may write, so the refusal holds for root as well.
        {"writable by every user",
         [](const std::string& st, const std::string&) {
             ::mkdir(st.c_str(), 0700);
             ::chmod(st.c_str(), 0777);
         },
         "may be written by other users (mode 0777)", false},
        {"writable by another group",
         [](const std::string& st, const std::string&) {
             ::mkdir(st.c_str(), 0700);
             EXPECT_EQ(::chown(st.c_str(), static_cast<uid_t>(-1), 65534), 0);
             ::chmod(st.c_str(), 0770);
         },
         "may be written by other users (mode 0770)", true},
    };
    for (const auto& c : cases) {
        if (c.rootOnly && ::getuid() != 0) continue;
        std::error_code ec;
        std::filesystem::remove_all(dir.file("made"), ec);
        ::mkdir(dir.file("made").c_str(), 0755);
        c.prepare(state, target);
        QmbdProcess qmbd({"--port", "0", "--no-gs08", "--state-dir", state});
        if (c.refusal) {
            EXPECT_EQ(qmbd.waitExit(), 1) << c.what;
            EXPECT_NE(qmbd.stderrText().find(c.refusal), std::string::npos)
                << c.what << ": " << qmbd.stderrText();
            continue;
        }
        ASSERT_TRUE(started(qmbd)) << c.what << ": " << qmbd.stderrText(100);
        struct stat st {};
        ASSERT_EQ(::lstat(state.c_str(), &st), 0) << c.what;
        EXPECT_EQ(st.st_mode & 0777, c.mode) << c.what;
        EXPECT_EQ(qmbd.stop(SIGTERM), 0) << c.what;
    }
    EXPECT_EQ(base::testing::readFileText(target), std::string(4096, 'x'));
}

TEST(ProcessGuard, LeftoversOfAKilledWriterGoAtTheNextStart) {
    ScratchDir dir;
    // The temporaries a writer whose process is gone left beside an EEPROM and a serial file;
    // a file of the same look whose writer still runs (this test) stays.
    const std::string eeprom = dir.file(".qmb229-229M1-0001.eeprom.99999999-abcdef01.tmp");
    const std::string serial = dir.file(".qmb229-229M1-0001.serial.99999999-0badf00d.tmp");
    const std::string live =
        dir.file(".qmb229-229M1-0001.eeprom." + std::to_string(::getpid()) + "-00000001.tmp");
    for (const auto& path : {eeprom, serial, live}) base::testing::writeFileText(path, "half");
    QmbdProcess qmbd({"--port", "0", "--state-dir", dir.path(), "--no-gs08"});
    ASSERT_TRUE(started(qmbd)) << qmbd.stderrText(100);
    EXPECT_FALSE(std::filesystem::exists(eeprom));
    EXPECT_FALSE(std::filesystem::exists(serial));
    EXPECT_TRUE(std::filesystem::exists(live));
    EXPECT_EQ(qmbd.stop(SIGTERM), 0);
}

}  // namespace

// Settings record files: the stamp rule, whole-size images, atomic replacement, the dialogs.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

#include "base/testing/scratch_dir.h"
#include "monitor/defs_file.h"
#include "uirt/uirt.h"
#include "uirt/uirt_test.h"

namespace {

using base::testing::readFileBytes;
using base::testing::writeFileBytes;

#pragma pack(push, 1)
// A packed 128-byte record: sixteen bytes of digits and 100 reserved put the stamp double at 116
// (bytes 116-123), and lastPage fills 124-127. The tests cut, lengthen and alter files at exactly
// these offsets.
struct TestDefs {
    int32_t digits[4];
    uint8_t reserved[100];
    double stamp;  // at 116
    int32_t lastPage;
};
#pragma pack(pop)
// Guards the offsets the tests hard-code: without the packing, padding before the double could
// move the stamp off 116 and every cut below would miss it.
static_assert(sizeof(TestDefs) == 128, "test record is 128 bytes");

// The eight bytes a write is expected to put at the stamp's offset, compared with memcmp so the
// check does not depend on floating-point equality.
const uint8_t STAMP_BYTES[8] = {0xF6, 0xD4, 0xEA, 0xAB, 0xAB, 0x72, 0x1C, 0x40};

// Fills byte i with seed + 7*i cut to eight bits, so seed 3 gives 3, 10, 17, ... Two seeds differ
// by the same nonzero amount at every byte. A record a load left alone can therefore be told from
// one it wrote over, byte for byte.
TestDefs Patterned(uint8_t seed) {
    TestDefs d;
    auto* bytes = reinterpret_cast<uint8_t*>(&d);
    for (size_t i = 0; i < sizeof d; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return d;
}

// The raw image of a record, reserved and stamp bytes included, so records and file contents are
// compared as whole byte sequences.
std::vector<uint8_t> Bytes(const TestDefs& d) {
    auto* p = reinterpret_cast<const uint8_t*>(&d);
    return std::vector<uint8_t>(p, p + sizeof d);
}

// Starts the UI runtime once for the whole binary, before any test runs, since the dialog test
// needs its file-select popups; argv is static so it outlives SetUp.
class UirtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static char name[] = "monitor_defs_test";
        static char* argv[] = {name, nullptr};
        ASSERT_EQ(InitUIRuntime(1, argv), 0);
    }
    void TearDown() override { CloseUIRuntime(); }
};
const auto* const Environment = ::testing::AddGlobalTestEnvironment(new UirtEnvironment);

TEST(DefsFile, WriteStampsTheRecordAndALoadGivesItBackByteForByte) {
    base::testing::ScratchDir dir;
    TestDefs written = Patterned(3);
    ASSERT_EQ(WriteDefs(dir.file("A.ini").c_str(), written), 0);
    // WriteDefs stamps the caller's record in place, so `written` itself carries the stamp
    // afterwards and the file must equal it exactly.
    EXPECT_EQ(std::memcmp(reinterpret_cast<uint8_t*>(&written) + 116, STAMP_BYTES, 8), 0);
    EXPECT_EQ(readFileBytes(dir.file("A.ini")), Bytes(written));

    // Loading into a record with a different pattern shows that every one of the 128 bytes came
    // from the file.
    TestDefs loaded = Patterned(99);
    ASSERT_EQ(LoadDefs(dir.file("A.ini").c_str(), loaded), 0);
    EXPECT_EQ(Bytes(loaded), Bytes(written));
}

TEST(DefsFile, AShorterFileWithTheStampLoadsWithZerosForWhatItLacks) {
    base::testing::ScratchDir dir;
    TestDefs good = Patterned(5);
    ASSERT_EQ(WriteDefs(dir.file("good.ini").c_str(), good), 0);
    std::vector<uint8_t> image = readFileBytes(dir.file("good.ini"));
    image.resize(124);  // the stamp (116-123) inside, lastPage (124-127) cut off
    writeFileBytes(dir.file("short.ini"), image);
    TestDefs record = Patterned(42);
    ASSERT_EQ(LoadDefs(dir.file("short.ini").c_str(), record), 0);
    // The expected record is the file's 124 bytes followed by four zeros: the missing tail is
    // zero-filled, not left at the seed-42 pattern.
    std::vector<uint8_t> expected = image;
    expected.resize(sizeof record, 0);
    EXPECT_EQ(Bytes(record), expected);
}

TEST(DefsFile, AForeignFileLeavesTheRecordAsItWas) {
    base::testing::ScratchDir dir;
    TestDefs good = Patterned(5);
    ASSERT_EQ(WriteDefs(dir.file("good.ini").c_str(), good), 0);
    const std::vector<uint8_t> image = readFileBytes(dir.file("good.ini"));

    // Flipping the lowest bit of byte 116 changes only the stamp's first byte. stampCut ends at
    // 120, holding four of its eight bytes, and the longer copy shows extra length does not make a
    // wrong stamp acceptable.
    std::vector<uint8_t> otherStamp = image;
    otherStamp[116] ^= 0x01;  // 7.111983 off in its last bit
    std::vector<uint8_t> stampCut(image.begin(), image.begin() + 120);  // half a stamp
    std::vector<uint8_t> longerOtherStamp = otherStamp;
    longerOtherStamp.push_back(0);
    struct Case {
        const char* name;
        const std::vector<uint8_t>* bytes;  // nullptr: no file at all
        bool fifo;                          // a FIFO without a writer at the name, not waited on
    };
    const std::vector<uint8_t> empty;
    // Every case must return -1, give a reason, and leave all bytes of the seed-42 record as they
    // were, so a refused file never half-fills the record.
    for (const Case& c :
         {Case{"other stamp", &otherStamp, false}, Case{"stamp cut", &stampCut, false},
          Case{"long, other stamp", &longerOtherStamp, false}, Case{"empty", &empty, false},
          Case{"missing", nullptr, false}, Case{"fifo", nullptr, true}}) {
        SCOPED_TRACE(c.name);
        std::string path = dir.file(std::string(c.name) + ".ini");
        if (c.bytes) writeFileBytes(path, *c.bytes);
        if (c.fifo) {
            // The test finishing at all shows the load refused the FIFO instead of waiting for a
            // writer.
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        }
        TestDefs record = Patterned(42);
        std::string why;
        EXPECT_EQ(LoadDefs(path.c_str(), record, &why), -1);
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(Bytes(record), Bytes(Patterned(42)));
    }
}

TEST(DefsFile, ALongerFileWithTheStampLoadsItsFirstRecordsWorth) {
    base::testing::ScratchDir dir;
    TestDefs good = Patterned(5);
    ASSERT_EQ(WriteDefs(dir.file("good.ini").c_str(), good), 0);
    std::vector<uint8_t> longer = readFileBytes(dir.file("good.ini"));
    // Copied before the 300 bytes are appended: only the first 128 bytes, the whole record, are
    // expected to land in `loaded`.
    const std::vector<uint8_t> record = longer;
    longer.insert(longer.end(), 300, 0x5A);  // one stray byte or many
    writeFileBytes(dir.file("long.ini"), longer);
    TestDefs loaded = Patterned(42);
    ASSERT_EQ(LoadDefs(dir.file("long.ini").c_str(), loaded), 0);
    EXPECT_EQ(Bytes(loaded), record);
}

// A record of the program's own as written, and two files made from it: one with another stamp
// and one a byte longer.
struct StoredFiles {
    explicit StoredFiles(const base::testing::ScratchDir& dir) {
        TestDefs d = Patterned(5);
        WriteDefs(dir.file("template.ini").c_str(), d);
        good = readFileBytes(dir.file("template.ini"));
        otherStamp = good;
        // Byte 123 is the stamp's last byte; the stamp table gives it as nonzero, so zeroing it
        // makes a file with another stamp.
        otherStamp[123] = 0;
        longer = good;
        longer.push_back(7);
    }
    std::vector<uint8_t> good, otherStamp, longer;
};

// Every notice given, as "title: text".
std::vector<std::string> Notices;
// Installed with SetDefsNotice so the file code's notices collect here; each step clears Notices
// first, then checks how many came and what they say.
void RecordNotice(const char* title, const char* text) {
    Notices.push_back(std::string(title) + ": " + text);
}

TEST(DefsFile, ARefusedFileIsKeptAsideBeforeARecordIsWrittenOverIt) {
    base::testing::ScratchDir dir;
    const StoredFiles files(dir);
    const std::vector<uint8_t>& good = files.good;
    const std::vector<uint8_t>& otherStamp = files.otherStamp;
    const std::vector<uint8_t>& longer = files.longer;
    // 124 bytes with the whole stamp, which a load accepts, so this file is expected to be written
    // over without a copy.
    std::vector<uint8_t> shorter(good.begin(), good.begin() + 124);
    struct Case {
        const char* name;
        std::vector<uint8_t> before;
        bool unreadable;
        bool kept;
    };
    // kept is true for the files a load refuses or only partly takes: another stamp, one byte too
    // many, unreadable. A short stamped file and the program's own record are overwritten
    // silently.
    const Case cases[] = {
        {"other stamp", otherStamp, false, true},
        {"long", longer, false, true},
        {"unreadable", good, true, true},
        {"short with the stamp", shorter, false, false},
        {"a record of its own", good, false, false},
    };
    SetDefsNotice(RecordNotice);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Permissions do not keep the superuser from reading.
        if (c.unreadable && ::geteuid() == 0) continue;
        const std::string path = dir.file(std::string(c.name) + ".ini");
        writeFileBytes(path, c.before);
        if (c.unreadable) {
            // Mode 0 makes the old file unreadable to a non-root process; the kept copy keeps that
            // state, so it is made readable before it is compared.
            ASSERT_EQ(::chmod(path.c_str(), 0), 0);
        }
        Notices.clear();
        TestDefs record = Patterned(9);
        ASSERT_EQ(WriteDefs(path.c_str(), record), 0);
        EXPECT_EQ(readFileBytes(path), Bytes(record));
        if (c.kept) {
            if (c.unreadable) {
                ASSERT_EQ(::chmod((path + ".refused").c_str(), 0600), 0);
            }
            EXPECT_EQ(readFileBytes(path + ".refused"), c.before);
            ASSERT_EQ(Notices.size(), 1u);
            // The one notice must name the copy's path, so the operator can find it.
            EXPECT_NE(Notices[0].find(path + ".refused"), std::string::npos) << Notices[0];
        } else {
            EXPECT_FALSE(std::filesystem::exists(path + ".refused"));
            EXPECT_TRUE(Notices.empty());
        }
        // The next write finds the program's own record: nothing more is kept or told.
        Notices.clear();
        ASSERT_EQ(WriteDefs(path.c_str(), record), 0);
        EXPECT_TRUE(Notices.empty());
    }

    // A second refused file under the same name never replaces the copy kept first.
    const std::string path = dir.file("other stamp.ini");
    writeFileBytes(path, longer);
    TestDefs record = Patterned(11);
    // The loop already left "other stamp.ini.refused" holding the other-stamp bytes. This longer
    // file must go to ".refused.1" while the first copy stays unchanged.
    ASSERT_EQ(WriteDefs(path.c_str(), record), 0);
    EXPECT_EQ(readFileBytes(path + ".refused"), otherStamp);
    EXPECT_EQ(readFileBytes(path + ".refused.1"), longer);
    // Unhooks RecordNotice so later tests no longer feed the shared Notices list.
    SetDefsNotice(nullptr);
}

TEST(DefsFile, TheStartSaysARefusedFileOnceAndTheWriteOverItKeepsItSilently) {
    base::testing::ScratchDir dir;
    const StoredFiles files(dir);
    struct Case {
        const char* name;
        const std::vector<uint8_t>* before;  // nullptr: no file
        bool taken;
        const char* toldAtStart;  // notice titles
        const char* toldAtWrite;
        bool fifo = false;  // a FIFO at the name: refused, nothing to keep, nothing promised
    };
    // The other stamp is refused at start with one notice and copied silently at the write. The
    // longer file is taken at start, but the write keeps it and says so. The FIFO is refused with
    // nothing to copy.
    const Case cases[] = {
        {"other stamp", &files.otherStamp, false, "Settings file not used", nullptr},
        {"longer", &files.longer, true, nullptr, "Settings file kept"},
        {"a record of its own", &files.good, true, nullptr, nullptr},
        {"missing", nullptr, false, nullptr, nullptr},
        {"fifo", nullptr, false, "Settings file not used", nullptr, true},
    };
    SetDefsNotice(RecordNotice);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::string(c.name) + ".ini");
        if (c.before) writeFileBytes(path, *c.before);
        if (c.fifo) {
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        }
        Notices.clear();
        TestDefs record = Patterned(9);
        // The start load takes a raw pointer, the size (128) and the stamp offset (116 by
        // offsetof) instead of the typed record; it returns 0 when taken and -1 when not.
        EXPECT_EQ(
            LoadDefsImageAtStart(path.c_str(), &record, sizeof record, offsetof(TestDefs, stamp)),
            c.taken ? 0 : -1);
        EXPECT_EQ(Notices.size(), c.toldAtStart ? 1u : 0u);
        if (c.toldAtStart && !Notices.empty()) {
            // rfind with position 0 returns 0 only when the notice starts with the expected title.
            EXPECT_EQ(Notices[0].rfind(c.toldAtStart, 0), 0u) << Notices[0];
            // A copy is promised only where one will be made.
            EXPECT_EQ(Notices[0].find(".refused") != std::string::npos, !c.fifo) << Notices[0];
        }
        Notices.clear();
        ASSERT_EQ(WriteDefs(path.c_str(), record), 0);
        EXPECT_EQ(Notices.size(), c.toldAtWrite ? 1u : 0u);
        if (c.toldAtWrite && !Notices.empty()) {
            EXPECT_EQ(Notices[0].rfind(c.toldAtWrite, 0), 0u) << Notices[0];
        }
        // A copy is expected exactly when a file existed before and was not the program's own
        // image; the FIFO case has no bytes, so none is made.
        if (c.before && *c.before != files.good) {
            EXPECT_EQ(readFileBytes(path + ".refused"), *c.before);
        } else {
            EXPECT_FALSE(std::filesystem::exists(path + ".refused"));
        }
    }
    SetDefsNotice(nullptr);
}

TEST(DefsFile, AFailedWriteKeepsTheOldFileAndSaysWhy) {
    base::testing::ScratchDir dir;
    TestDefs old = Patterned(1);
    ASSERT_EQ(WriteDefs(dir.file("A.ini").c_str(), old), 0);
    TestDefs record = Patterned(2);
    std::string why;
    // The directory does not exist, so the write returns -1 and its reason must name the path part
    // that failed.
    EXPECT_EQ(WriteDefs(dir.file("missing-dir/A.ini").c_str(), record, &why), -1);
    EXPECT_NE(why.find("missing-dir"), std::string::npos) << why;
    EXPECT_EQ(readFileBytes(dir.file("A.ini")), Bytes(old));
}

TEST(DefsFile, DialogsSaveAndLoadTheEditCopy) {
    base::testing::ScratchDir dir;
    UirtTestScriptPopups(true);
    UirtTestClearPopups();
    TestDefs edit = Patterned(7);
    // Registers the edit copy with its size and stamp offset; the save and load dialogs read and
    // write through this pointer.
    MonitorSetEditDefs(&edit, sizeof edit, offsetof(TestDefs, stamp));

    UirtTestAnswerNextFileSelect(dir.file("saved.ini"), VAL_NEW_FILE_SELECTED);
    ASSERT_EQ(SaveDefsDialog(), 0);
    // Taken after the save, so the comparison uses whatever the save left in the edit copy.
    const TestDefs saved = edit;
    EXPECT_EQ(readFileBytes(dir.file("saved.ini")), Bytes(saved));

    // A cancelled load and a foreign file leave the edit copy; a good file replaces it.
    edit = Patterned(8);
    UirtTestAnswerNextFileSelect("", VAL_NO_FILE_SELECTED);
    EXPECT_EQ(LoadDefsDialog(), -1);
    // 128 zero bytes carry no stamp, so the load refuses them and shows a popup.
    writeFileBytes(dir.file("foreign.ini"), std::vector<uint8_t>(sizeof edit, 0));
    UirtTestAnswerNextFileSelect(dir.file("foreign.ini"), VAL_EXISTING_FILE_SELECTED);
    EXPECT_EQ(LoadDefsDialog(), -1);
    EXPECT_EQ(Bytes(edit), Bytes(Patterned(8)));
    UirtTestAnswerNextFileSelect(dir.file("saved.ini"), VAL_EXISTING_FILE_SELECTED);
    ASSERT_EQ(LoadDefsDialog(), 0);
    EXPECT_EQ(Bytes(edit), Bytes(saved));

    std::vector<std::string> titles;
    for (const auto& p : UirtTestPopups()) titles.push_back(p.title);
    // Five popups, in order: the save's file select, the cancelled load's select, the foreign
    // load's select, then its "Load Defines" popup, then the last load's select.
    EXPECT_EQ(titles, (std::vector<std::string>{"Name of File to Save", "Name of File to Load",
                                                "Name of File to Load", "Load Defines",
                                                "Name of File to Load"}));
}

}  // namespace

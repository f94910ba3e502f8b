/*
 * Tests the settings record file, a fixed-size byte image of DefsRecord written by WriteDEFSToFile
 * and read back by LoadDefsFromFile, along with the start-up loader LoadDEFS and WriteDEFS, which
 * pick a file by mode. The fixture points the settings directory at a fresh scratch directory for
 * each test, so every bare file name resolves inside it. Byte-level checks decode little-endian
 * fields straight from the file bytes, without going through the struct. Damaged files are made by
 * patching copies of a good file. A load that falls back to defaults returns 1, leaves
 * IsSettingFileInUse at 0 and reports a reason; a good load returns 0 and sets it to 1.
 */
#include "base/testing/scratch_dir.h"
#include "qmb229settings/PREF_229_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;

namespace {

class DefsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = scratch.path();
        SetSettingsDirectory(dir.string());
    }
    // Resets the directory to "" so the setting does not outlive this fixture's scratch directory.
    void TearDown() override { SetSettingsDirectory(""); }
    std::string Path(const char *name) { return (dir / name).string(); }
    static std::vector<unsigned char> Bytes(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        // Reads the whole file as raw bytes; a missing or unreadable file gives an empty vector,
        // because the stream iterator starts at end.
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
    }
    static void WriteBytes(const std::string &path, const std::vector<unsigned char> &bytes) {
        // The ofstream truncates any existing file, so the file holds exactly the given bytes
        // afterwards.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    // The memset zeroes padding so memcmp compares only field values. Each value encodes its range
    // and index: points[7][99] = 7099.25 lands at 7*800+99*8 = 6392, so a field at the wrong
    // offset shows up as a different number.
    static DefsRecord Distinct() {
        DefsRecord d;
        std::memset(&d, 0, sizeof d);
        for (int r = 0; r < RANGES; ++r) {
            for (int i = 0; i < MAX_POINTS; ++i) d.points[r][i] = r * 1000 + i + 0.25;
            d.pointCount[r] = 10 + r;
            d.classValue[r] = 0.1 * (r + 1);
            d.moduleDigits[r] = r % 8;
            d.maxValue[r] = 1 + r;
            d.minValue[r] = -1 - r;
            d.zeroValue[r] = 0.5 + r;
            d.maxOffset[r] = 100 + r;
            d.minOffset[r] = -100 - r;
            d.maxScale[r] = 1.1 + r;
            d.minScale[r] = 0.9 - r;
        }
        for (int m = 0; m < METER_RANGES; ++m) d.meterDigits[m] = m + 1;
        d.autoConnect = 1;
        d.saveSettings = 1;
        d.writeLog = 1;
        d.adjustMode = 1;
        d.showBridge = 1;
        d.useCalibrator = 1;
        d.showFactoryCoeffs = 1;
        d.userMode = 0;
        d.errorDigits = 4;
        d.comPortIndex = 3;
        d.meterRangeIndex = 2;
        d.sourceRangeIndex = 4;
        d.sourceVoltage = -123.5;
        d.indicatorInterval = 250;
        d.refIndex = 1;
        d.userChannelMode = 1;
        d.errorType = 1;
        return d;
    }
    // Defaults are all zero except userMode 1, autoConnect 1 and userChannelMode 2; the memset
    // makes padding compare equal too.
    static void ExpectDefaults(const DefsRecord &d) {
        DefsRecord expected;
        std::memset(&expected, 0, sizeof expected);
        expected.userMode = 1;
        expected.autoConnect = 1;
        expected.userChannelMode = 2;
        EXPECT_EQ(std::memcmp(&d, &expected, sizeof d), 0);
        EXPECT_EQ(IsSettingFileInUse, 0);
    }

    base::testing::ScratchDir scratch;

    fs::path dir;
};

double ReadDouble(const std::vector<unsigned char> &b, std::size_t off) {
    // Little-endian by construction, independent of the record's struct.
    uint64_t bits = 0;
    // Shifts from byte off+7 down to off, so byte off ends up lowest; the memcpy then reinterprets
    // the 64 bits as a double.
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | b[off + static_cast<std::size_t>(i)];
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

int32_t ReadInt(const std::vector<unsigned char> &b, std::size_t off) {
    uint32_t v = 0;
    // Same byte order for 4-byte fields; the final cast keeps stored negatives such as -5
    // negative.
    for (int i = 3; i >= 0; --i) v = (v << 8) | b[off + static_cast<std::size_t>(i)];
    return static_cast<int32_t>(v);
}

TEST_F(DefsFileTest, FileIsTheRecordImageAtTheDocumentedOffsets) {
    DefsRecord d = Distinct();
    ASSERT_EQ(WriteDEFSToFile(Path("x.ini"), d), 0);
    std::vector<unsigned char> b = Bytes(Path("x.ini"));
    ASSERT_EQ(b.size(), 7080u);

    struct DoubleField {
        std::size_t offset;
        double value;
    };
    // Points fill 8 ranges of 100 doubles (800 bytes each) up to 6400; 6432 is classValue[0] and
    // 7056 holds the stamp 11.09 that the writer stores.
    const DoubleField doubles[] = {
        {0, 0.25},   {8 * 99, 99.25}, {800, 1000.25}, {6392, 7099.25}, {6432, 0.1},    {6488, 0.8},
        {6584, 1.0}, {6648, -1.0},    {6712, 0.5},    {6776, 100.0},   {6840, -100.0}, {6904, 1.1},
        {6968, 0.9}, {7024, 0.9 - 7}, {7048, -123.5}, {7056, 11.09},
    };
    for (const DoubleField &f : doubles)
        EXPECT_DOUBLE_EQ(ReadDouble(b, f.offset), f.value) << "offset " << f.offset;

    struct IntField {
        std::size_t offset;
        int32_t value;
    };
    // pointCount[0..7] sit at 6400–6428 and hold 10..17, 6580 is errorDigits, 7032 is comPortIndex
    // and 7064 is indicatorInterval.
    const IntField ints[] = {
        {6400, 10}, {6428, 17}, {6496, 1}, {6500, 1},   {6504, 1}, {6508, 1}, {6512, 1}, {6516, 1},
        {6520, 1},  {6524, 0},  {6528, 1}, {6544, 5},   {6548, 0}, {6576, 7}, {6580, 4}, {7032, 3},
        {7036, 0},  {7040, 2},  {7044, 4}, {7064, 250}, {7068, 1}, {7072, 1}, {7076, 1},
    };
    for (const IntField &f : ints)
        EXPECT_EQ(ReadInt(b, f.offset), f.value) << "offset " << f.offset;

    DefsRecord back;
    ASSERT_EQ(LoadDefsFromFile(Path("x.ini"), back), 0);
    EXPECT_EQ(IsSettingFileInUse, 1);
    // The whole record matches after the round trip, padding included.
    EXPECT_EQ(std::memcmp(&back, &d, sizeof d), 0);
}

TEST_F(DefsFileTest, ForeignFilesGiveTheDefaults) {
    DefsRecord d = Distinct();
    ASSERT_EQ(WriteDEFSToFile(Path("good.ini"), d), 0);
    std::vector<unsigned char> good = Bytes(Path("good.ini"));

    std::vector<unsigned char> wrongStamp = good;
    // The stamp differs only in the sixth decimal and is still refused, so the stamp check is an
    // exact compare.
    double stamp = 11.090001;
    std::memcpy(&wrongStamp[7056], &stamp, 8);
    // One byte short of a full record.
    std::vector<unsigned char> shortFile(good.begin(), good.end() - 1);

    struct Case {
        const char *name;
        std::vector<unsigned char> bytes;
        const char *reason;
    };
    const Case cases[] = {
        {"stamp.ini", wrongStamp, "stamp"},
        {"short.ini", shortFile, "shorter"},
        {"empty.ini", {}, "shorter"},
    };
    for (const Case &c : cases) {
        WriteBytes(Path(c.name), c.bytes);
        DefsRecord rec = Distinct();
        std::string why;
        // rec starts as Distinct, so ExpectDefaults proves that every field was reset, not just
        // left alone.
        EXPECT_EQ(LoadDefsFromFile(Path(c.name), rec, &why), 1) << c.name;
        ExpectDefaults(rec);
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
    DefsRecord rec = Distinct();
    std::string why;
    EXPECT_EQ(LoadDefsFromFile(Path("missing.ini"), rec, &why), 1);
    ExpectDefaults(rec);
    // For a missing file the reason names the file.
    EXPECT_NE(why.find("missing.ini"), std::string::npos);
}

TEST_F(DefsFileTest, ALongerFileWithAValidStampGivesItsFirstRecordAndIsKeptBeforeAWrite) {
    DefsRecord d = Distinct();
    ASSERT_EQ(WriteDEFSToFile(Path("good.ini"), d), 0);
    std::vector<unsigned char> longer = Bytes(Path("good.ini"));
    // Appends 100 bytes after a valid record.
    longer.insert(longer.end(), 100, 0xA5);
    WriteBytes(Path("long.ini"), longer);
    DefsRecord rec{};
    // Cleared first so that the check below proves this load set the flag.
    IsSettingFileInUse = 0;
    std::string note;
    // No reason is requested; the fourth argument receives a note about the extra bytes instead.
    ASSERT_EQ(LoadDefsFromFile(Path("long.ini"), rec, nullptr, &note), 0);
    EXPECT_EQ(IsSettingFileInUse, 1);
    EXPECT_EQ(std::memcmp(&rec, &d, sizeof d), 0);
    EXPECT_NE(note.find("long.ini: longer than a settings record"), std::string::npos) << note;

    // The first write keeps the whole file beside it; the next one has nothing to keep.
    std::string kept;
    ASSERT_EQ(WriteDEFSToFile(Path("long.ini"), rec, nullptr, &kept), 0);
    EXPECT_EQ(kept, Path("long.ini") + ".refused");
    EXPECT_EQ(Bytes(kept), longer);
    // The file is cut back to exactly one record.
    EXPECT_EQ(Bytes(Path("long.ini")).size(), DEFS_SIZE);
    kept.clear();
    ASSERT_EQ(WriteDEFSToFile(Path("long.ini"), rec, nullptr, &kept), 0);
    // The file now holds one exact record, so nothing is kept and kept stays as cleared.
    EXPECT_EQ(kept, "");
}

TEST_F(DefsFileTest, AWriteKeepsOnlyWhatItWouldLose) {
    DefsRecord d = Distinct();
    ASSERT_EQ(WriteDEFSToFile(Path("good.ini"), d), 0);
    const std::vector<unsigned char> good = Bytes(Path("good.ini"));
    std::vector<unsigned char> wrongStamp = good;
    const double stamp = 12.0;
    std::memcpy(&wrongStamp[7056], &stamp, 8);
    // kept is true exactly when the existing file is not a record of this program.
    struct Case {
        const char *what;
        bool exists;
        std::vector<unsigned char> bytes;
        bool kept;
    } cases[] = {
        {"a record of this program", true, good, false},
        {"another stamp", true, wrongStamp, true},
        {"shorter than a record", true, {1, 2, 3}, true},
        {"no file", false, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Both files are removed before each case so that a .refused left by the previous case
        // cannot pass for this one.
        fs::remove_all(dir / "w.ini.refused");
        fs::remove_all(dir / "w.ini");
        if (c.exists) WriteBytes(Path("w.ini"), c.bytes);
        // The "?" sentinel shows that when nothing is kept, the writer leaves the out-parameter
        // untouched.
        std::string kept = "?";
        ASSERT_EQ(WriteDEFSToFile(Path("w.ini"), d, nullptr, &kept), 0);
        EXPECT_EQ(kept, c.kept ? Path("w.ini") + ".refused" : "?");
        if (c.kept) {
            EXPECT_EQ(Bytes(kept), c.bytes);
        }
        // Whatever was there before, w.ini ends as the good image.
        EXPECT_EQ(Bytes(Path("w.ini")), good);
    }
}

TEST_F(DefsFileTest, WhatIsNotARegularFileIsRefusedWithoutWaiting) {
    ASSERT_EQ(::mkfifo(Path("fifo.ini").c_str(), 0600), 0);  // no writer: a read would wait
    fs::create_directories(dir / "dir.ini");
    // With no writer on the FIFO, opening it for reading would block, so the loader must check the
    // file type first; the reason is exactly "<path>: not a regular file".
    for (const char *name : {"fifo.ini", "dir.ini"}) {
        SCOPED_TRACE(name);
        DefsRecord rec = Distinct();
        std::string why;
        EXPECT_EQ(LoadDefsFromFile(Path(name), rec, &why), 1);
        ExpectDefaults(rec);
        EXPECT_EQ(why, Path(name) + ": not a regular file");
    }
}

TEST_F(DefsFileTest, StartUpPrefersTheMetrologistFileThenTheUserFile) {
    // Neither file: defaults, user mode.
    std::string why;
    // With neither file present it returns 1, and the reason names the user file.
    EXPECT_EQ(LoadDEFS(&why), 1);
    ExpectDefaults(DEFS);
    EXPECT_NE(why.find("QMB229DTUM.ini"), std::string::npos);

    // Only the user file.
    DefsRecord user = Distinct();
    user.userMode = 1;
    // Stored as 0, but loading forces 2.
    user.userChannelMode = 0;
    ASSERT_EQ(WriteDEFSToFile(Path("QMB229DTUM.ini"), user), 0);
    EXPECT_EQ(LoadDEFS(), 0);
    EXPECT_EQ(DEFS.userMode, 1);
    EXPECT_EQ(DEFS.userChannelMode, 2);  // user mode always receives in 8-channel mode
    EXPECT_EQ(DEFS.comPortIndex, 3);
    // DefsFileName picks the file name from the record's mode.
    EXPECT_STREQ(DefsFileName(DEFS), "QMB229DTUM.ini");

    // A damaged metrologist file falls back to the user file.
    WriteBytes(Path("QMB229DT.ini"), {1, 2, 3});
    EXPECT_EQ(LoadDEFS(), 0);
    EXPECT_EQ(DEFS.userMode, 1);

    // A good metrologist file wins.
    DefsRecord metrologist = Distinct();
    ASSERT_EQ(WriteDEFSToFile(Path("QMB229DT.ini"), metrologist), 0);
    EXPECT_EQ(LoadDEFS(), 0);
    // Distinct's userMode 0 and userChannelMode 1 survive the load; only user mode forces the
    // channel mode.
    EXPECT_EQ(DEFS.userMode, 0);
    EXPECT_EQ(DEFS.userChannelMode, 1);
    EXPECT_STREQ(DefsFileName(DEFS), "QMB229DT.ini");

    // WriteDEFS goes to the file of the mode in force.
    DEFS.indicatorInterval = 777;
    // The result is checked by loading the metrologist file directly.
    ASSERT_EQ(WriteDEFS(), 0);
    DefsRecord back;
    ASSERT_EQ(LoadDefsFromFile(Path("QMB229DT.ini"), back), 0);
    EXPECT_EQ(back.indicatorInterval, 777);
}

TEST_F(DefsFileTest, LoadedValuesAreClampedToWhatTheProgramIndexes) {
    struct Case {
        const char *field;
        std::size_t offset;
        int32_t stored;
        int32_t loaded;
    };
    // Observed limits: pointCount [0,100], meterDigits [-1,8], comPortIndex [0,5],
    // indicatorInterval [0,60000], refIndex [0,1], userChannelMode up to 2, errorType up to 1; an
    // in-range value is unchanged.
    const Case cases[] = {
        {"pointCount[0]", 6400, 101, 100},
        {"pointCount[7]", 6428, -5, 0},
        {"meterDigits[0]", 6528, 9, 8},
        {"meterDigits[4]", 6544, -2, -1},
        {"moduleDigits[3]", 6560, 1000, 8},
        {"errorDigits", 6580, -100, -1},
        {"comPortIndex", 7032, 6, 5},
        {"comPortIndex", 7032, -1, 0},
        {"meterRangeIndex", 7040, 5, 4},
        {"sourceRangeIndex", 7044, -3, 0},
        {"indicatorInterval", 7064, -10, 0},
        {"indicatorInterval", 7064, 2000000000, 60000},
        {"refIndex", 7068, 2, 1},
        {"refIndex", 7068, -1, 0},
        {"userChannelMode", 7072, 7, 2},
        {"errorType", 7076, 2, 1},
        {"pointCount[2] in range", 6408, 55, 55},
    };
    DefsRecord base = Distinct();
    ASSERT_EQ(WriteDEFSToFile(Path("base.ini"), base), 0);
    const std::vector<unsigned char> good = Bytes(Path("base.ini"));
    for (const Case &c : cases) {
        std::vector<unsigned char> b = good;
        std::memcpy(&b[c.offset], &c.stored, 4);
        WriteBytes(Path("c.ini"), b);
        DefsRecord rec;
        ASSERT_EQ(LoadDefsFromFile(Path("c.ini"), rec), 0) << c.field;
        int32_t loaded;
        // Reads the same offset out of the loaded struct, which relies on the in-memory layout
        // matching the file image, as the first test checks.
        std::memcpy(&loaded, reinterpret_cast<const char *>(&rec) + c.offset, 4);
        EXPECT_EQ(loaded, c.loaded) << c.field << " stored " << c.stored;
    }
    std::vector<unsigned char> b = good;
    double nan = std::nan("");
    // A NaN source voltage loads as 0.0.
    std::memcpy(&b[7048], &nan, 8);
    WriteBytes(Path("nan.ini"), b);
    DefsRecord rec;
    ASSERT_EQ(LoadDefsFromFile(Path("nan.ini"), rec), 0);
    EXPECT_EQ(rec.sourceVoltage, 0.0);
}

TEST_F(DefsFileTest, FailedWriteIsReportedAndLeavesNoTemporaryFile) {
    DefsRecord d = Distinct();
    std::string error;
    // The parent directory does not exist, so the write returns -1 and the error names the file.
    EXPECT_EQ(WriteDEFSToFile((dir / "no" / "such" / "dir.ini").string(), d, &error), -1);
    EXPECT_NE(error.find("dir.ini"), std::string::npos);

    // A directory in the way of the rename: the write fails and nothing is left behind.
    fs::create_directories(dir / "QMB229DT.ini");
    error.clear();
    EXPECT_EQ(WriteDEFSToFile(Path("QMB229DT.ini"), d, &error), -1);
    EXPECT_FALSE(error.empty());
    int entries = 0;
    for (auto &e : fs::directory_iterator(dir)) {
        (void)e;
        ++entries;
    }
    // The only entry left is the blocking directory itself, so no temporary file remains.
    EXPECT_EQ(entries, 1);
}

TEST_F(DefsFileTest, WriteReplacesTheOldFileWhole) {
    DefsRecord d = Distinct();
    ASSERT_EQ(WriteDEFSToFile(Path("r.ini"), d), 0);
    d.refIndex = 0;
    d.version = 0;  // the writer stamps it
    ASSERT_EQ(WriteDEFSToFile(Path("r.ini"), d), 0);
    // The writer takes the record by reference and stamps 11.09 into the caller's copy.
    EXPECT_EQ(d.version, 11.09);
    DefsRecord back;
    ASSERT_EQ(LoadDefsFromFile(Path("r.ini"), back), 0);
    // The second write replaced the first one entirely.
    EXPECT_EQ(back.refIndex, 0);
}

}  // namespace

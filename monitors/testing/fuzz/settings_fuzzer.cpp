// libFuzzer target: arbitrary bytes as the settings file of each monitor program ("QMB46SET.ini",
// "QMB136SET.ini", "C63DEFS.ini" with its type table). Loading never crashes; a record that
// loads is brought into its tables as the program does at its start and then used as the
// program uses it (readings formatted with its digits; boards matched, sets built and pins named
// from its type table), within the tables' bounds; written and loaded again it is the same.
//
// The first byte picks the program and how the rest becomes the file: as it is (mostly refused:
// wrong stamp, or shorter or longer than a record), or laid into a record with the stamp, at
// the offset the next two bytes give, so the fields far into a record are reached too.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/testing/scratch_dir.h"
#include "logfmt/float_to_str.h"
#include "monitor/defs_file.h"
#include "qmb136core/acquisition.h"
#include "qmb136core/defs.h"
#include "qmb46core/display_rule.h"
#include "qmb46core/qmb46_defs.h"
#include "qmb63core/boards.h"
#include "qmb63core/sett.h"

namespace {

const std::string& ScratchDirectory() {
    static const base::testing::ScratchDir dir("monitor_settings_fuzzer");
    if (dir.path().empty()) std::abort();
    return dir.path();
}

void Check(bool holds) {
    if (!holds) std::abort();
}

// The file for a record of `size` bytes with its stamp at `stampOffset`, from the input.
std::vector<uint8_t> FileOf(const uint8_t* data, std::size_t size, bool laid,
                            std::size_t recordSize, std::size_t stampOffset) {
    if (!laid) return std::vector<uint8_t>(data, data + size);
    std::vector<uint8_t> image(recordSize, 0);
    if (size >= 2) {
        const std::size_t at = (std::size_t{data[0]} << 8 | data[1]) * 16 % recordSize;
        const std::size_t n = std::min(size - 2, recordSize - at);
        std::memcpy(image.data() + at, data + 2, n);
    }
    std::memcpy(image.data() + stampOffset, &DEFS_STAMP, sizeof DEFS_STAMP);
    return image;
}

// Written and loaded again, the first `size` bytes of the record are the same.
void ExpectRoundTrip(void* record, std::size_t size, std::size_t stampOffset,
                     std::size_t recordSize) {
    const std::string saved = ScratchDirectory() + "/saved.ini";
    std::remove(saved.c_str());
    std::string why;
    Check(WriteDefsImage(saved.c_str(), record, size, stampOffset, &why) == 0);
    std::vector<uint8_t> again(recordSize, 0);
    Check(LoadDefsImage(saved.c_str(), again.data(), size, stampOffset, &why) == 0);
    Check(std::memcmp(again.data(), record, size) == 0);
}

void UseQmb46(const std::string& path) {
    auto defs = std::make_unique<Qmb46Defs>();
    std::memset(defs.get(), 0, sizeof *defs);
    if (LoadDefs(path.c_str(), *defs) != 0) return;
    for (int mode : {MODE_DC, MODE_AC, MODE_AC_DC})
        for (int range = -1; range <= QMB46_DEFS_RANGES; ++range)
            for (double second : {12.5, 1500.0})
                DisplayChannel(mode, range, {-3.25, second}, *defs);
    ExpectRoundTrip(defs.get(), sizeof *defs, offsetof(Qmb46Defs, stamp), sizeof *defs);
}

void UseQmb136(const std::string& path) {
    constexpr int PAGES = 1;
    auto defs = std::make_unique<Qmb136Defs>();
    std::memset(defs.get(), 0, sizeof *defs);
    InitDefs(defs.get());
    if (LoadDefs(path.c_str(), *defs) != 0) return;
    AdjustDefsAtStart(defs.get(), PAGES);
    Check(defs->freqCount >= 0 && defs->freqCount <= QMB136_FREQ_CAPACITY);
    Check(defs->correctionMode >= 0 && defs->correctionMode <= QMB136_CORRECTION_MAX);
    Check(defs->lastPage >= 0 && defs->lastPage < PAGES);
    const double hz = ChosenFrequency(*defs);
    FrameFrequency(DividerOfFrequency(hz));
    for (const Qmb136ChannelSettings& row : defs->channels) {
        Check(row.range >= 0 && row.range < QMB136_RANGE_ITEMS);
        Check(row.mode == QMB136_MODE_ITEM_DC || row.mode == QMB136_MODE_ITEM_R);
        ReadingOf(row.mode, row.range, 0.125, *defs);
    }
    ExpectRoundTrip(defs.get(), sizeof *defs, offsetof(Qmb136Defs, stamp), sizeof *defs);
}

void UseQmb63(const std::string& path) {
    auto sett = std::make_unique<Qmb63Sett>();
    std::memset(static_cast<void*>(sett.get()), 0, sizeof *sett);
    if (LoadDefsImage(path.c_str(), sett.get(), QMB63_SETT_STORED, offsetof(Qmb63Sett, stamp)) != 0)
        return;
    ClampSett(sett.get());
    Check(sett->typeCount >= 0 && sett->typeCount <= QMB63_TYPE_CAPACITY);
    int typeIndex[QMB63_MZN] = {};
    const char* boards[QMB63_MZN] = {"U10-1", "U10-2", "M100", "", "I20", "R1K", "R100K", "X"};
    for (int p = 0; p < QMB63_MZN; ++p) {
        typeIndex[p] = MatchBoardType(boards[p], *sett);
        Check(typeIndex[p] >= 0 && typeIndex[p] < std::max(sett->typeCount, 1));
    }
    for (const SelectionSet& set : GenerateSelectionSets(typeIndex, *sett))
        SelectionItemText(set, *sett);
    for (int t = 0; t < sett->typeCount; ++t) {
        const MezType& type = sett->types[t];
        Check(type.kind >= 0 && type.kind <= 6);
        Check(std::memchr(type.name, 0, sizeof type.name) != nullptr);
        UnitLabel(type.kind);
        PinCells(t % QMB63_MZN, type.kind, type.name);
        std::string text;
        FloatToStrCut(text, -7.5, type.valueDigits);
    }
    ExpectRoundTrip(sett.get(), QMB63_SETT_STORED, offsetof(Qmb63Sett, stamp), sizeof *sett);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int program = data[0] % 3;
    const bool laid = (data[0] & 0x80) != 0;
    const std::string path = ScratchDirectory() + "/input.ini";
    std::vector<uint8_t> file;
    switch (program) {
    case 0:
        file = FileOf(data + 1, size - 1, laid, sizeof(Qmb46Defs), offsetof(Qmb46Defs, stamp));
        break;
    case 1:
        file = FileOf(data + 1, size - 1, laid, sizeof(Qmb136Defs), offsetof(Qmb136Defs, stamp));
        break;
    default:
        file = FileOf(data + 1, size - 1, laid, QMB63_SETT_STORED, offsetof(Qmb63Sett, stamp));
        break;
    }
    Check(base::testing::writeFileBytes(path, file));
    if (program == 0)
        UseQmb46(path);
    else if (program == 1)
        UseQmb136(path);
    else
        UseQmb63(path);
    return 0;
}

/*
 * Checks an OLE2 compound file held whole in memory by walking its header, its sector table and
 * the sector chain of its directory, and refuses any directory entry whose name length is odd or
 * above 64 bytes. CompoundFile reads little-endian fields by offset from the caller's string,
 * which it only refers to, so that string must outlive it. readHeader must run before
 * readFatSectors, and both before sectorOffset or next, because they fill the sector size, sector
 * count and FAT sector list those use. Offsets given to u16 and u32 are not checked, so callers
 * keep them inside the header or inside a sector that sectorOffset accepted.
 */
#include "compound_file_check.h"

#include <cstdint>
#include <vector>

#include "base/little_endian.h"

namespace workbook {

namespace {

constexpr std::size_t kHeaderSize = 512;
constexpr std::size_t kHeaderDifatEntries = 109;
constexpr std::size_t kDirectoryEntrySize = 128;
constexpr std::size_t kMaxNameBytes = 64;  // 31 UTF-16 characters and the terminator
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;

class CompoundFile {
public:
    explicit CompoundFile(const std::string &bytes) : bytes_(bytes) {}

    std::uint32_t u32(std::size_t at) const { return base::unpackLe32(byteAt(at)); }
    std::uint16_t u16(std::size_t at) const { return base::unpackLe16(byteAt(at)); }

    bool readHeader() {
        if (bytes_.size() < kHeaderSize) return false;
        const std::uint16_t shift = u16(30);
        if (shift != 9 && shift != 12) return false;
        // Only shifts 9 and 12 pass, giving 512- or 4096-byte sectors.
        sectorSize_ = std::size_t{1} << shift;
        // The header takes the first sector whatever its size.
        if (bytes_.size() < sectorSize_) return false;
        // Sectors are numbered from the one after the header, and a trailing partial sector is not
        // counted: 2100 bytes with 512-byte sectors hold 4 whole sectors, of which 3 are numbered,
        // 0 to 2.
        sectorCount_ = bytes_.size() / sectorSize_ - 1;
        return true;
    }

    // Offset of a sector that lies wholly inside the file, or 0.
    std::size_t sectorOffset(std::uint32_t sector) const {
        // Offset 0 can mean failure because sector 0 starts one sector in, after the header; with
        // 512-byte sectors, sector 2 starts at 1536.
        if (sector >= sectorCount_) return 0;
        return (static_cast<std::size_t>(sector) + 1) * sectorSize_;
    }

    bool readFatSectors() {
        const std::uint32_t fatCount = u32(44);
        // The header itself holds up to 109 FAT sector numbers from offset 76, and fatCount at
        // offset 44 says how many are in use.
        for (std::size_t i = 0; i < kHeaderDifatEntries && fatSectors_.size() < fatCount; ++i) {
            fatSectors_.push_back(u32(76 + 4 * i));
        }
        // Further FAT sector numbers sit in a chain of DIFAT sectors.
        std::uint32_t difat = u32(68);
        // Each DIFAT sector holds this many FAT sector numbers, and its last four bytes hold the
        // next DIFAT sector: 127 numbers plus the link for 512-byte sectors.
        const std::size_t perSector = sectorSize_ / 4 - 1;
        for (std::size_t hops = 0; fatSectors_.size() < fatCount; ++hops) {
            const std::size_t at = sectorOffset(difat);
            // A chain with more hops than there are sectors must loop, so the hop count ends it,
            // as does a link outside the file.
            if (at == 0 || hops > sectorCount_) return false;
            for (std::size_t i = 0; i < perSector && fatSectors_.size() < fatCount; ++i) {
                fatSectors_.push_back(u32(at + 4 * i));
            }
            difat = u32(at + 4 * perSector);
        }
        return true;
    }

    // The sector after sector in its chain; kFreeSector when unknown.
    std::uint32_t next(std::uint32_t sector) const {
        const std::size_t perSector = sectorSize_ / 4;
        // Each FAT sector maps perSector sectors: with 512-byte sectors, sector 300 is entry 44 of
        // the third FAT sector.
        const std::size_t index = sector / perSector;
        if (index >= fatSectors_.size()) return kFreeSector;
        const std::size_t at = sectorOffset(fatSectors_[index]);
        if (at == 0) return kFreeSector;
        return u32(at + 4 * (sector % perSector));
    }

    std::size_t sectorSize() const { return sectorSize_; }
    std::size_t sectorCount() const { return sectorCount_; }

private:
    const std::uint8_t *byteAt(std::size_t at) const {
        return reinterpret_cast<const std::uint8_t *>(bytes_.data()) + at;
    }
    const std::string &bytes_;
    std::size_t sectorSize_ = 0;
    std::size_t sectorCount_ = 0;
    std::vector<std::uint32_t> fatSectors_;
};

Result damaged(const char *what) {
    return {Status::Damaged, std::string("compound file: ") + what};
}

}  // namespace

Result checkCompoundFileDirectory(const std::string &bytes) {
    CompoundFile file(bytes);
    if (!file.readHeader()) return damaged("bad header");
    if (!file.readFatSectors()) return damaged("bad sector table");
    // The directory's first sector is at header offset 48; a chain that starts at end-of-chain has
    // no entries and passes.
    std::uint32_t sector = file.u32(48);
    for (std::size_t hops = 0; sector != kEndOfChain; ++hops) {
        const std::size_t at = file.sectorOffset(sector);
        if (at == 0 || hops > file.sectorCount()) return damaged("bad directory chain");
        for (std::size_t entry = at; entry < at + file.sectorSize(); entry += kDirectoryEntrySize) {
            // Each 128-byte entry keeps its name length in bytes, terminator included, at offset
            // 64; a 512-byte sector holds 4 entries and a 4096-byte one 32.
            const std::uint16_t nameBytes = file.u16(entry + 64);
            if (nameBytes > kMaxNameBytes || nameBytes % 2 != 0)
                return damaged("bad directory entry name");
        }
        // An unknown next sector comes back as kFreeSector, which sectorOffset then refuses on the
        // next pass.
        sector = file.next(sector);
    }
    return {};
}

}  // namespace workbook

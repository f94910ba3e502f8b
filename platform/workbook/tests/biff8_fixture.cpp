/*
 * Builds legacy .xls test inputs: a BIFF8 workbook stream, and a minimal compound file that holds
 * it. Biff8Workbook's cell methods append encoded cell records to cellRecords_ and widen the
 * exclusive row and column ends that the sheet's DIMENSIONS record reports; text also stores the
 * string for the shared-string table. stream() then writes the globals substream, patches the
 * sheet's offset once the globals' length is known, and adds the sheet substream. compoundFile
 * stores such a stream under a name, using one FAT sector, the stream's sectors and one directory
 * sector.
 */
#include "biff8_fixture.h"
#include "base/little_endian.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace workbook::test {

namespace {

// The values written into each record's 16-bit type field.
enum RecordType : std::uint16_t {
    kEof = 0x000A,
    kDateMode = 0x0022,
    kCodePage = 0x0042,
    kBoundSheet = 0x0085,
    kMulRk = 0x00BD,
    kXf = 0x00E0,
    kSst = 0x00FC,
    kLabelSst = 0x00FD,
    kDimensions = 0x0200,
    kNumber = 0x0203,
    kRk = 0x027E,
    kBof = 0x0809,
};

constexpr std::uint16_t kCellXf = 15;  // the first cell XF after the 15 style XFs
// Both stream() and compoundFile keep streams at or above this size, since no mini stream is
// built.
constexpr std::size_t kMiniStreamCutoff = 4096;
constexpr std::size_t kSectorSize = 512;
// Sector markers that compoundFile writes into the header, the FAT and the directory.
constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFatSector = 0xFFFFFFFD;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;

void put16(std::string &out, std::uint16_t value) { base::appendLe16(out, value); }

void put32(std::string &out, std::uint32_t value) { base::appendLe32(out, value); }

// Overwrites four bytes in place, so at + 4 must lie within out.
void set32(std::string &out, std::size_t at, std::uint32_t value) {
    base::packLe32(reinterpret_cast<std::uint8_t *>(&out[at]), value);
}

// A 4-byte header, the type then the body length, both little-endian, followed by the body. The
// body must fit the 16-bit length.
std::string record(std::uint16_t type, const std::string &body) {
    std::string out;
    put16(out, type);
    put16(out, static_cast<std::uint16_t>(body.size()));
    return out + body;
}

// stream() passes 0x0005 for the globals and 0x0010 for the sheet; the rest of the 16-byte body is
// the same for both.
std::string bof(std::uint16_t substreamType) {
    std::string body;
    put16(body, 0x0600);  // BIFF8
    put16(body, substreamType);
    put16(body, 0x0DBB);  // build
    put16(body, 0x07CC);  // year
    put32(body, 0);
    put32(body, 0x00000006);
    return record(kBof, body);
}

// A 20-byte body. stream() writes 15 style XFs, then one cell XF at index 15, which cellHeader
// names.
std::string xf(bool style) {
    std::string body;
    put16(body, 0);                        // font
    put16(body, 0);                        // number format: General
    put16(body, style ? 0xFFF5 : 0x0001);  // locked; style XFs have no parent
    body.append(14, '\0');                 // alignment, borders, colours
    return record(kXf, body);
}

// The integer is shifted left two bits and bit 1 is set, so 5 becomes 22. Only values that fit in
// 30 signed bits survive the shift.
std::uint32_t rkInt(std::int32_t value) { return (static_cast<std::uint32_t>(value) << 2) | 0x2U; }

// Row, column and XF index: the six leading bytes shared by RK, NUMBER and LABELSST.
std::string cellHeader(std::uint16_t row, std::uint16_t col) {
    std::string body;
    put16(body, row);
    put16(body, col);
    put16(body, kCellXf);
    return body;
}

}  // namespace

// Ends are one past the last used index: a cell at row 4, column 2 raises them to at least 5 and
// 3.
void Biff8Workbook::extendDimensions(std::uint16_t row, std::uint16_t lastCol) {
    rowEnd_ = std::max<std::uint16_t>(rowEnd_, static_cast<std::uint16_t>(row + 1));
    colEnd_ = std::max<std::uint16_t>(colEnd_, static_cast<std::uint16_t>(lastCol + 1));
}

void Biff8Workbook::rkInteger(std::uint16_t row, std::uint16_t col, std::int32_t value) {
    std::string body = cellHeader(row, col);
    put32(body, rkInt(value));
    cellRecords_ += record(kRk, body);
    extendDimensions(row, col);
}

// Also sets bit 0, so 150 hundredths encodes as 603 and stands for 1.5.
void Biff8Workbook::rkHundredths(std::uint16_t row, std::uint16_t col, std::int32_t hundredths) {
    std::string body = cellHeader(row, col);
    put32(body, rkInt(hundredths) | 0x1U);
    cellRecords_ += record(kRk, body);
    extendDimensions(row, col);
}

// One record: row, first column, then an XF and an RK per value, then the last column. With first
// column 2 and three values the last is 4. values must not be empty, or lastCol falls below
// firstCol.
void Biff8Workbook::mulrkIntegers(std::uint16_t row, std::uint16_t firstCol,
                                  const std::vector<std::int32_t> &values) {
    std::string body;
    put16(body, row);
    put16(body, firstCol);
    for (std::int32_t value : values) {
        put16(body, kCellXf);
        put32(body, rkInt(value));
    }
    const auto lastCol = static_cast<std::uint16_t>(firstCol + values.size() - 1);
    put16(body, lastCol);
    cellRecords_ += record(kMulRk, body);
    extendDimensions(row, lastCol);
}

void Biff8Workbook::number(std::uint16_t row, std::uint16_t col, double value) {
    std::string body = cellHeader(row, col);
    char bytes[8];
    std::memcpy(bytes, &value, sizeof bytes);  // little-endian host, as the format
    body.append(bytes, sizeof bytes);
    cellRecords_ += record(kNumber, body);
    extendDimensions(row, col);
}

// Each call appends a new table entry with the next index (0, 1, …), even for repeated text, so
// the table has no duplicates removed.
void Biff8Workbook::text(std::uint16_t row, std::uint16_t col, const std::string &latin1) {
    std::string body = cellHeader(row, col);
    put32(body, static_cast<std::uint32_t>(strings_.size()));
    strings_.push_back(latin1);
    cellRecords_ += record(kLabelSst, body);
    extendDimensions(row, col);
}

std::string Biff8Workbook::stream() const {
    std::string globals = bof(0x0005);
    std::string body;
    put16(body, 0x04B0);  // UTF-16 code page, as BIFF8 writers declare
    globals += record(kCodePage, body);
    body.clear();
    put16(body, 0);  // 1900 date system
    globals += record(kDateMode, body);
    for (int i = 0; i < 15; ++i) globals += xf(true);
    globals += xf(false);

    // Noted so the BOUNDSHEET's offset can be patched once the globals' full length is known.
    const std::size_t boundSheetAt = globals.size();
    body.clear();
    put32(body, 0);  // offset of the sheet's BOF, patched below
    body += '\0';    // visible
    body += '\0';    // worksheet
    const std::string name = "Sheet1";
    body += static_cast<char>(name.size());
    body += '\0';  // 8-bit characters
    body += name;
    globals += record(kBoundSheet, body);

    // The table is written only when some text exists. Both counts are the entry count, because
    // entries are never shared.
    if (!strings_.empty()) {
        body.clear();
        put32(body, static_cast<std::uint32_t>(strings_.size()));
        put32(body, static_cast<std::uint32_t>(strings_.size()));
        for (const std::string &text : strings_) {
            put16(body, static_cast<std::uint16_t>(text.size()));
            // A flag byte of 0 means 8-bit characters, so each byte of latin1 is one character and
            // the 16-bit count is its byte length.
            body += '\0';
            body += text;
        }
        globals += record(kSst, body);
    }
    globals += record(kEof, {});

    // DIMENSIONS body: first row 0 and row end as 32-bit values, first column 0 and column end as
    // 16-bit values, then a reserved 16 bits.
    std::string sheet = bof(0x0010);
    body.clear();
    put32(body, 0);
    put32(body, rowEnd_);
    put16(body, 0);
    put16(body, colEnd_);
    put16(body, 0);
    sheet += record(kDimensions, body);
    sheet += cellRecords_;
    sheet += record(kEof, {});

    // +4 skips the record header to the offset field. globals.size() is where the sheet's BOF
    // begins in out.
    set32(globals, boundSheetAt + 4, static_cast<std::uint32_t>(globals.size()));
    std::string out = globals + sheet;
    // Streams below the cutoff would live in the mini stream; keep to plain sectors.
    if (out.size() < kMiniStreamCutoff) out.append(kMiniStreamCutoff - out.size(), '\0');
    return out;
}

// Layout after the 512-byte header: sector 0 holds the FAT, sectors 1 to N the stream, and sector
// N+1 the directory.
std::string compoundFile(const std::string &streamName, const std::string &stream) {
    if (stream.size() < kMiniStreamCutoff)
        throw std::invalid_argument("stream would need a mini stream");
    // Rounds up to whole sectors: 4096 bytes give 8, 4097 give 9.
    const std::size_t streamSectors = (stream.size() + kSectorSize - 1) / kSectorSize;
    const std::size_t directorySector = 1 + streamSectors;
    // A single FAT sector has 128 entries for the FAT, the stream and the directory, so at most
    // 126 stream sectors (64512 bytes) fit.
    if (directorySector + 1 > kSectorSize / 4)
        throw std::invalid_argument("stream too long for one FAT sector");

    // The fixed fields take 76 bytes. The next entry names sector 0 as the only FAT sector, and
    // the rest of the 512 bytes is filled with free markers.
    std::string header;
    header += std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    header.append(16, '\0');  // class id
    put16(header, 0x003E);
    put16(header, 0x0003);
    put16(header, 0xFFFE);  // little-endian
    put16(header, 9);       // 512-byte sectors
    put16(header, 6);       // 64-byte mini sectors
    header.append(6, '\0');
    put32(header, 0);  // directory sectors (always 0 in version 3)
    put32(header, 1);  // FAT sectors
    put32(header, static_cast<std::uint32_t>(directorySector));
    put32(header, 0);
    put32(header, static_cast<std::uint32_t>(kMiniStreamCutoff));
    put32(header, kEndOfChain);  // no mini FAT
    put32(header, 0);
    put32(header, kEndOfChain);  // no DIFAT sectors
    put32(header, 0);
    put32(header, 0);  // the FAT is sector 0
    while (header.size() < kSectorSize) put32(header, kFreeSector);

    // Sector 0 is marked as the FAT, each stream sector points to the next with the last ending
    // the chain, and the directory's sector ends its own chain.
    std::string fat;
    put32(fat, kFatSector);
    for (std::size_t sector = 1; sector <= streamSectors; ++sector) {
        put32(fat, sector == streamSectors ? kEndOfChain : static_cast<std::uint32_t>(sector + 1));
    }
    put32(fat, kEndOfChain);  // the directory's single sector
    while (fat.size() < kSectorSize) put32(fat, kFreeSector);

    // Builds one 128-byte directory entry. Name bytes are widened one by one to 16-bit units, and
    // the length counts bytes including a terminator: "Root Entry" has 10 characters, giving 22.
    auto entry = [](const std::string &name, std::uint8_t type, std::uint32_t child,
                    std::uint32_t start, std::uint32_t size) {
        std::string out;
        for (char c : name) put16(out, static_cast<std::uint8_t>(c));
        out.resize(64, '\0');
        put16(out, name.empty() ? 0 : static_cast<std::uint16_t>((name.size() + 1) * 2));
        out += static_cast<char>(type);
        out += static_cast<char>(1);  // black
        put32(out, kNoStream);        // left sibling
        put32(out, kNoStream);        // right sibling
        put32(out, child);
        out.append(16 + 4 + 8 + 8, '\0');  // class id, state, times
        put32(out, start);
        put32(out, size);
        put32(out, 0);
        return out;
    };
    // The root's child is entry 1, the stream. Its start is end-of-chain and its size 0, as there
    // is no mini stream.
    std::string directory = entry("Root Entry", 5, 1, kEndOfChain, 0);
    directory += entry(streamName, 2, kNoStream, 1, static_cast<std::uint32_t>(stream.size()));
    // Two empty entries fill the directory sector: 4 × 128 = 512 bytes.
    directory += entry("", 0, kNoStream, 0, 0);
    directory += entry("", 0, kNoStream, 0, 0);

    // Padded to whole sectors, so the directory starts exactly at sector N+1.
    std::string body = stream;
    body.resize(streamSectors * kSectorSize, '\0');
    return header + fat + body + directory;
}

}  // namespace workbook::test

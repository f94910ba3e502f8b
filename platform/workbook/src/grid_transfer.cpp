/*
 * Turns a read's Result and Grid into bytes and back, for passing between processes of the same
 * program. The layout is a status, the detail text, the row and column counts, then for each cell
 * in row-major order its kind, the raw eight bytes of its number and its text. Every integer takes
 * four bytes in native order, and every text is a four-byte length followed by its bytes.
 * decodeReadResult reads through Reader, each of whose reads fails rather than run past the end.
 */
#include "grid_transfer.h"

#include <cstdint>
#include <cstring>

namespace workbook {

namespace {

void putU32(std::string &out, std::uint32_t value) {
    out.append(reinterpret_cast<const char *>(&value), sizeof value);
}

void putText(std::string &out, const std::string &text) {
    // An empty text takes only its four-byte zero length.
    putU32(out, static_cast<std::uint32_t>(text.size()));
    out += text;
}

// Reads in the sender's byte order: both ends are the same program on the same machine.
class Reader {
public:
    explicit Reader(const std::string &bytes) : bytes_(bytes) {}

    bool u32(std::uint32_t &value) { return raw(&value, sizeof value); }
    bool number(double &value) { return raw(&value, sizeof value); }
    bool text(std::string &value) {
        std::uint32_t size = 0;
        // at_ never passes the end, so the subtraction cannot wrap, and a length longer than the
        // bytes left fails before anything is copied.
        if (!u32(size) || size > bytes_.size() - at_) return false;
        value.assign(bytes_, at_, size);
        at_ += size;
        return true;
    }
    bool atEnd() const { return at_ == bytes_.size(); }

private:
    bool raw(void *value, std::size_t size) {
        if (size > bytes_.size() - at_) return false;
        std::memcpy(value, bytes_.data() + at_, size);
        at_ += size;
        return true;
    }
    const std::string &bytes_;
    std::size_t at_ = 0;
};

}  // namespace

std::string encodeReadResult(const Result &result, const Grid &grid) {
    std::string out;
    // A 1 by 1 grid with an empty detail and an empty cell encodes to 32 bytes: 16 before the
    // cells and 16 for the cell.
    putU32(out, static_cast<std::uint32_t>(result.status));
    putText(out, result.detail);
    putU32(out, static_cast<std::uint32_t>(grid.rows()));
    putU32(out, static_cast<std::uint32_t>(grid.cols()));
    for (int row = 0; row < grid.rows(); ++row) {
        for (int col = 0; col < grid.cols(); ++col) {
            const Cell &cell = grid.at(row, col);
            putU32(out, static_cast<std::uint32_t>(cell.kind));
            out.append(reinterpret_cast<const char *>(&cell.number), sizeof cell.number);
            putText(out, cell.text);
        }
    }
    return out;
}

bool decodeReadResult(const std::string &bytes, Result &result, Grid &grid) {
    Reader in(bytes);
    std::uint32_t status = 0, rows = 0, cols = 0;
    // Status values above CannotWrite's are refused before the cast.
    if (!in.u32(status) || status > static_cast<std::uint32_t>(Status::CannotWrite)) return false;
    result.status = static_cast<Status>(status);
    if (!in.text(result.detail) || !in.u32(rows) || !in.u32(cols)) return false;
    // The grid must already have the size the encoder used; a mismatch fails instead of resizing
    // it.
    if (rows != static_cast<std::uint32_t>(grid.rows()) ||
        cols != static_cast<std::uint32_t>(grid.cols())) {
        return false;
    }
    for (int row = 0; row < grid.rows(); ++row) {
        for (int col = 0; col < grid.cols(); ++col) {
            Cell &cell = grid.at(row, col);
            std::uint32_t kind = 0;
            if (!in.u32(kind) || kind > static_cast<std::uint32_t>(CellKind::Other)) return false;
            cell.kind = static_cast<CellKind>(kind);
            if (!in.number(cell.number) || !in.text(cell.text)) return false;
        }
    }
    // Trailing bytes make the decode fail, and on any failure result and grid may already be
    // partly overwritten.
    return in.atEnd();
}

}  // namespace workbook

/*
 * Opens a file, reads up to its first eight bytes and finds its length, then classifies it by
 * signature as a zip-based or an OLE2 workbook.
 */
#include "workbook_kind.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace workbook {

namespace {

constexpr unsigned char kZipSignature[] = {0x50, 0x4B, 0x03, 0x04};
constexpr unsigned char kOle2Signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};

Result cannotOpen(const std::string &path) {
    return {Status::CannotOpen, path + ": " + std::strerror(errno)};
}

}  // namespace

Result detectWorkbookKind(const std::string &path, WorkbookKind &kind, std::uint64_t &size) {
    // FileCloser closes the file on every return.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return cannotOpen(path);
    unsigned char head[sizeof kOle2Signature] = {};
    errno = 0;
    const std::size_t got = std::fread(head, 1, sizeof head, file.get());
    if (std::ferror(file.get())) return cannotOpen(path);  // a directory lands here
    if (std::fseek(file.get(), 0, SEEK_END) != 0) return cannotOpen(path);
    const long length = std::ftell(file.get());
    if (length < 0) return cannotOpen(path);
    // size is set even when the content is then refused as NotAWorkbook; kind is set only on
    // success.
    size = static_cast<std::uint64_t>(length);

    // The zip test needs only the first four bytes and the OLE2 test all eight, so a five-byte
    // file can still match as zip.
    if (got >= sizeof kZipSignature &&
        std::memcmp(head, kZipSignature, sizeof kZipSignature) == 0) {
        kind = WorkbookKind::Xlsx;
        return {};
    }
    if (got == sizeof kOle2Signature &&
        std::memcmp(head, kOle2Signature, sizeof kOle2Signature) == 0) {
        kind = WorkbookKind::Xls;
        return {};
    }
    return {Status::NotAWorkbook, "the file is neither an .xlsx nor an .xls workbook"};
}

}  // namespace workbook

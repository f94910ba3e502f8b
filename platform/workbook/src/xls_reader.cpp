#include "xls_reader.h"

#include <chrono>

#include "grid_transfer.h"
#include "isolated_run.h"
#include "xls_freexl.h"

namespace workbook {

namespace {

// A whole workbook of the largest size allowed reads in well under a second.
constexpr std::chrono::seconds kXlsReadLimit{15};

}  // namespace

// freexl trusts the record lengths of the file, and a damaged workbook can make it read far
// beyond its buffers; it runs in a child process, so such a file costs only that process.
Result readXls(const std::string &path, std::uint64_t fileSize, Grid &grid) {
    if (fileSize > kMaxPartBytes) {
        return {Status::TooLarge, "the file has " + std::to_string(fileSize) + " bytes"};
    }
    const IsolatedOutcome outcome = runIsolated(
        [&path, fileSize, rows = grid.rows(), cols = grid.cols()] {
            Grid read(rows, cols);
            const Result result = readXlsWithFreexl(path, fileSize, read);
            return encodeReadResult(result, read);
        },
        kXlsReadLimit);
    switch (outcome.end) {
    case IsolatedEnd::Finished: break;
    case IsolatedEnd::Crashed: return {Status::Damaged, "the .xls reader stopped on it"};
    case IsolatedEnd::TimedOut:
        return {Status::Damaged, "the .xls reader did not finish within " +
                                     std::to_string(kXlsReadLimit.count()) + " s"};
    case IsolatedEnd::CannotStart:
        return {Status::CannotOpen, "no process could be started to read it"};
    }
    Result result;
    if (!decodeReadResult(outcome.bytes, result, grid)) {
        return {Status::Damaged, "the .xls reader gave an unreadable answer"};
    }
    return result;
}

}  // namespace workbook

// libFuzzer target: arbitrary bytes as a workbook file (.xlsx or .xls by its signature) through
// the reader. Reading never crashes, and what it returns fits the table asked for.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/testing/scratch_dir.h"
#include "workbook/workbook.h"

namespace {

const std::string &inputPath() {
    static const std::string path = [] {
        static base::testing::ScratchDir dir("workbook_reader_fuzzer");
        if (dir.path().empty()) std::abort();
        return dir.file("input");
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::FILE *f = std::fopen(inputPath().c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) std::abort();
    constexpr int ROWS = 17, COLS = 10;
    workbook::Grid grid;
    const workbook::Result read = workbook::readWorkbook(inputPath(), ROWS, COLS, grid);
    if (read.ok() && (grid.rows() != ROWS || grid.cols() != COLS)) std::abort();
    if (!read.ok() && read.message().empty()) std::abort();
    return 0;
}

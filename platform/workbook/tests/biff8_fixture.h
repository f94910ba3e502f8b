// A small generator of legacy .xls files (a BIFF8 workbook stream inside an
// OLE2 compound file), enough for reader tests: one sheet with integer RK and
// MULRK cells, RK cells in hundredths, NUMBER cells and shared-string text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace workbook::test {

class Biff8Workbook {
public:
    void rkInteger(std::uint16_t row, std::uint16_t col, std::int32_t value);
    void rkHundredths(std::uint16_t row, std::uint16_t col, std::int32_t hundredths);
    void mulrkIntegers(std::uint16_t row, std::uint16_t firstCol,
                       const std::vector<std::int32_t> &values);
    void number(std::uint16_t row, std::uint16_t col, double value);
    void text(std::uint16_t row, std::uint16_t col, const std::string &latin1);

    // The "Workbook" stream: globals, then the sheet.
    std::string stream() const;

private:
    void extendDimensions(std::uint16_t row, std::uint16_t lastCol);

    std::string cellRecords_;
    std::vector<std::string> strings_;
    std::uint16_t rowEnd_ = 0;  // one past the last row used
    std::uint16_t colEnd_ = 0;
};

// An OLE2 compound file (version 3, 512-byte sectors) holding one stream.
std::string compoundFile(const std::string &streamName, const std::string &stream);

}  // namespace workbook::test

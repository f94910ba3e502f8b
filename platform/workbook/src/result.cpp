/*
 * Turns a Status into fixed English text and joins it with a result's detail.
 */
#include "workbook/workbook.h"

namespace workbook {

const char *statusText(Status status) {
    switch (status) {
    case Status::Ok: return "ok";
    case Status::CannotOpen: return "cannot open the file";
    case Status::NotAWorkbook: return "not a workbook";
    case Status::Damaged: return "the workbook is damaged";
    case Status::TooLarge: return "the workbook is too large";
    case Status::Unsupported: return "unsupported workbook";
    case Status::CannotWrite: return "cannot write the workbook";
    }
    // Reached only for a value outside the listed enumerators.
    return "unknown error";
}

std::string Result::message() const {
    std::string text = statusText(status);
    if (!detail.empty()) {
        // A Damaged result with detail "compound file: bad header" reads "the workbook is damaged:
        // compound file: bad header".
        text += ": ";
        text += detail;
    }
    return text;
}

}  // namespace workbook

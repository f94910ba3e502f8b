/*
 * Factory functions for common NQMeasError values with translated texts, plus the meta-type
 * registration needed for queued signals.
 */
#include "nqmeaserror.h"

#include <QCoreApplication>

NQMeasError NQMeasError::success() {
    // Success is code 0, marked as the program's own error rather than a library error.
    return NQMeasError(0, QCoreApplication::translate("NQMeasError", "Ок"), OwnError);
}

NQMeasError NQMeasError::invalidAcquisitionConfig() {
    return NQMeasError(
        -5, QCoreApplication::translate("NQMeasError", "Неверная конфигурация сбора данных"));
}

NQMeasError NQMeasError::shortFrame(int code) {
    return NQMeasError(
        code, QCoreApplication::translate(
                  "NQMeasError", "Принято меньше данных от устройства, чем запрашивалось"));
}

void registerNQMeasErrorMetaType() { qRegisterMetaType<NQMeasError>("NQMeasError"); }

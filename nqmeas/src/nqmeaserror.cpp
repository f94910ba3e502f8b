#include "nqmeaserror.h"

#include <QCoreApplication>

NQMeasError NQMeasError::success() {
    return NQMeasError(0, QCoreApplication::translate("NQMeasError", "Ок"), OwnError);
}

void registerNQMeasErrorMetaType() { qRegisterMetaType<NQMeasError>("NQMeasError"); }

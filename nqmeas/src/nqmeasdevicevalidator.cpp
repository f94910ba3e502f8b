/*
 * Accepts devices by type name and filters a resolver's device list through such a validator.
 */
#include "nqmeasdevicevalidator.h"

#include "nqdevresolver.h"
#include "nqmeasdevice.h"

bool NQMeasDeviceNameValidator::accept(QSharedPointer<NQMeasDevice> device) const {
    if (!device) return false;
    // An empty name list accepts every non-null device; names are compared case-sensitively.
    return m_typeNames.isEmpty() || m_typeNames.contains(device->devTypeName(), Qt::CaseSensitive);
}

QList<QSharedPointer<NQMeasDevice>> NQDevResolver::getDevList(const QStringList &typeNames) {
    const NQMeasDeviceNameValidator validator(typeNames);
    return getDevList(&validator);
}

QList<QSharedPointer<NQMeasDevice>> NQDevResolver::getDevList(
    const NQMeasDeviceValidator *validator) {
    QList<QSharedPointer<NQMeasDevice>> accepted;
    for (const auto &device : devList()) {
        // A null validator keeps every device in the list.
        if (!validator || validator->accept(device)) accepted << device;
    }
    return accepted;
}

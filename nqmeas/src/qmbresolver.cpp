#include "qmbresolver.h"

#include "cratetypes.h"
#include "nqmeasdevicevalidator.h"
#include "nqmeaspolicy.h"
#include "qmbapi.h"
#include "qmbcrate.h"
#include "qmbmodule.h"

#include <QCoreApplication>
#include <QDebug>

#include <cstring>

namespace {

// Record for a serial and channel 0, as the crate API wants it before QMB_Open.
void prepareRecord(QMBHANDLE &record, const char *serial) {
    // QMB_Init closes a record that looks open; stack garbage must not look like one.
    std::memset(&record, 0, sizeof record);
    QMB_Init(&record);
    std::memset(record.crateSerial, 0, sizeof record.crateSerial);
    std::memcpy(record.crateSerial, serial, strnlen(serial, sizeof record.crateSerial));
    record.channel = 0;
}

}  // namespace

QmbResolver *QmbResolver::instance() {
    static QmbResolver resolver;
    static const bool releasedOnQuit = [] {
        // When the event loop ends the main window and its log are still
        // there: open crates close and report then, not during static
        // destruction after the crate API and the log are gone.
        if (QCoreApplication *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { resolver.release(); });
        return true;
    }();
    Q_UNUSED(releasedOnQuit);
    return &resolver;
}

QmbResolver::~QmbResolver() { release(); }

void QmbResolver::release() {
    const QList<QSharedPointer<QmbCrate>> crates = m_crates;
    m_crates.clear();
    for (const auto &crate : crates) crate->releaseModules();
    // The crates go with the last reference: here, unless a module that is still in use holds one.
}

QSharedPointer<QmbCrate> QmbResolver::findCrate(const QString &serial) const {
    for (const auto &crate : m_crates) {
        if (crate->serial() == serial) return crate;
    }
    return nullptr;
}

QList<QSharedPointer<QmbCrate>> QmbResolver::enumCrates() {
    QList<QSharedPointer<QmbCrate>> result;
    QMBHANDLE control;
    prepareRecord(control, QMB_CONTROL_SERIAL);
    if (QMB_Open(&control) != 0) return result;

    char serials[QMB_MAX_CRATES][QMB_SERIAL_SIZE];
    std::memset(serials, 0, sizeof serials);
    if (QMB_GetCrates(&control, serials) == 0) {
        for (const auto &entry : serials) {
            if (entry[0] == 0) continue;
            QMBHANDLE record;
            std::memset(&record, 0, sizeof record);
            QMB_Init(&record);
            std::memcpy(record.crateSerial, entry, QMB_SERIAL_SIZE);  // all 16 bytes, as reported
            record.channel = 0;
            if (QMB_Open(&record) != 0) {
                QMB_Close(&record);  // also a crate answered "in use": shared, but left out here
                continue;
            }
            const QString serial = fixedFieldText(entry, QMB_SERIAL_SIZE);
            QString typeName;
            int slotCount = 0;
            QMBCRATEINFO info;
            std::memset(&info, 0, sizeof info);
            if (QMB_GetCrateInfo(&record, &info) == 0) {
                const CrateType type = crateTypeOf(info.crateType);
                if (type.known || NQMeasPolicy::current().unknownCratesListed) {
                    if (!type.known) qDebug() << "Unknown crate type!";
                    typeName = type.name;
                    slotCount = type.slotCount;
                }
            }
            QMB_Close(&record);
            if (typeName.isEmpty()) continue;
            QSharedPointer<QmbCrate> crate = findCrate(serial);
            if (!crate) {
                crate = QSharedPointer<QmbCrate>::create(record, typeName, serial, slotCount);
                m_crates << crate;
            }
            result << crate;
        }
    }
    QMB_Close(&control);
    return result;
}

QList<QSharedPointer<NQMeasDevice>> QmbResolver::devList() {
    QList<QSharedPointer<NQMeasDevice>> devices;
    for (const auto &crate : enumCrates()) devices << crate;
    return devices;
}

QList<QSharedPointer<QmbModule>> QmbResolver::getDevList(
    QSharedPointer<NQMeasDeviceValidator> validator) {
    QList<QSharedPointer<QmbModule>> modules;
    for (const auto &crate : enumCrates()) modules << crate->getModules(validator.data());
    return modules;
}

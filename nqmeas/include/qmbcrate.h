// One crate of the crate server: its connection record, type and module slots.
//
// A crate keeps one module object per occupied slot across listings, so the
// module that is open keeps its identity; a changed module id replaces the
// object, an emptied slot drops it. GUI thread only.
#pragma once

#include "nqdevresolver.h"
#include "nqmeasdevice.h"
#include "qmbapi.h"

#include <QEnableSharedFromThis>
#include <QList>
#include <QSharedPointer>
#include <QVector>

#include <cstdint>

class NQMeasDeviceValidator;
class QmbModule;

class QmbCrate : public NQMeasDevice, public NQDevResolver, public QEnableSharedFromThis<QmbCrate> {
    Q_OBJECT

public:
    QmbCrate(const QMBHANDLE &record, const QString &typeName, const QString &serial,
             int slotCount);
    ~QmbCrate() override;  // closes an open connection

    QString devTypeName() const override { return m_typeName; }
    QString serial() const override { return m_serial; }
    bool isOpened() const override;
    NQDevResolver *devResolver() override { return this; }

    int slotCount() const { return m_slotCount; }
    uint32_t serverAddress() const { return m_record.serverAddress; }
    uint16_t serverPort() const { return m_record.serverPort; }

    // Modules of the occupied slots, in slot order, that the validator (may be null) accepts.
    QList<QSharedPointer<QmbModule>> getModules(const NQMeasDeviceValidator *validator);
    QList<QSharedPointer<NQMeasDevice>> devList() override;

    // Module object for a slot, from the factory of the program's module classes.
    static QSharedPointer<QmbModule> createModule(QSharedPointer<QmbCrate> crate, int slot,
                                                  uint16_t moduleId);

    // Drops the module objects so that crate and modules, which point at
    // each other, can be released; part of releasing the crate list.
    void releaseModules();

    NQMeasError makeError(int code) const;

protected:
    NQMeasError protOpen() override;
    NQMeasError protClose() override;
    NQMeasError protLoadConfig(QSettings &settings) override;
    NQMeasError protSaveConfig(QSettings &settings) override;
    NQMeasError protConfigure() override;

private:
    // Open and close for a listing: reported or silent by program policy.
    bool openForListing();
    void closeAfterListing();

    QString m_typeName;
    QString m_serial;
    int m_slotCount;
    QVector<QSharedPointer<QmbModule>> m_slots;
    mutable QMBHANDLE m_record;  // the crate API takes non-const records, also for queries
};

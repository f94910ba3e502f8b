// Crate discovery: one QmbCrate object per crate serial for the whole run.
//
// The one resolver is made on first use. Crates and the modules they hold
// point at each other, so they are released (every connection closed while
// its report can still be shown, the objects freed) when the application's
// event loop ends, before the main window and its log engine go away. A
// program that leaves by another way calls release() itself.
#pragma once

#include "nqdevresolver.h"

#include <QList>
#include <QSharedPointer>

class NQMeasDeviceValidator;
class QmbCrate;
class QmbModule;

class QmbResolver : public NQDevResolver {
public:
    static QmbResolver *instance();

    QSharedPointer<QmbCrate> findCrate(const QString &serial) const;
    // Asks the crate server afresh; crates it no longer reports stay known but are not returned.
    QList<QSharedPointer<QmbCrate>> enumCrates();
    QList<QSharedPointer<NQMeasDevice>> devList() override;
    using NQDevResolver::getDevList;
    // Every module of every reported crate that the validator (may be null) accepts.
    QList<QSharedPointer<QmbModule>> getDevList(QSharedPointer<NQMeasDeviceValidator> validator);

    // Releases every crate and the modules they hold.
    void release();

private:
    QmbResolver() = default;
    ~QmbResolver() override;

    QList<QSharedPointer<QmbCrate>> m_crates;
};

// Interface of an object that lists devices.
#pragma once

#include <QList>
#include <QSharedPointer>
#include <QStringList>

class NQMeasDevice;
class NQMeasDeviceValidator;

class NQDevResolver {
public:
    // Virtual, so a resolver deleted through a base pointer runs its subclass's destructor.
    virtual ~NQDevResolver() = default;
    virtual QList<QSharedPointer<NQMeasDevice>> getDevList(const QStringList &typeNames);
    virtual QList<QSharedPointer<NQMeasDevice>> getDevList(const NQMeasDeviceValidator *validator);
    // Only this is pure, so every subclass must supply it; both getDevList overloads have an
    // implementation of their own and may be overridden.
    virtual QList<QSharedPointer<NQMeasDevice>> devList() = 0;
};

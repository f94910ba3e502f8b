// Filters for device lists.
#pragma once

#include <QSharedPointer>
#include <QStringList>

class NQMeasDevice;

class NQMeasDeviceValidator {
public:
    virtual ~NQMeasDeviceValidator() = default;
    virtual bool accept(QSharedPointer<NQMeasDevice> device) const = 0;
};

// Accepts devices whose type name is in the list (exact, case-sensitive),
// or every device when the list is empty; never a null device.
class NQMeasDeviceNameValidator : public NQMeasDeviceValidator {
public:
    explicit NQMeasDeviceNameValidator(const QStringList &typeNames) : m_typeNames(typeNames) {}
    bool accept(QSharedPointer<NQMeasDevice> device) const override;

private:
    QStringList m_typeNames;
};

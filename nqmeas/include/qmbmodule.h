// Device base of every module class: its crate, slot and module-type id.
#pragma once

#include "nqmeasdevice.h"
#include "qmbapi.h"

#include <QSharedPointer>

#include <cstdint>

class QmbCrate;

class QmbModule : public NQMeasDevice {
    Q_OBJECT

public:
    QmbModule(QSharedPointer<QmbCrate> crate, int slot, int moduleId, QObject *parent = nullptr);
    ~QmbModule() override;

    QSharedPointer<QmbCrate> crate() const { return m_crate; }
    int slot() const { return m_slot; }
    int moduleId() const { return m_moduleId; }

    // Text of a crate API code; module classes answer with their module API's text.
    virtual QString errorString(int code) const;
    // The module's crate connection record (the module API handle embeds one).
    virtual QMBHANDLE *channel() = 0;
    virtual NQMeasError recv(uint32_t *words, unsigned count, unsigned timeoutMs,
                             unsigned *received);
    virtual NQMeasError send(const uint32_t *words, unsigned count, unsigned timeoutMs,
                             unsigned *sent);

protected:
    // 0 gives success(); otherwise {code, errorString(code), library error}.
    NQMeasError makeError(int code) const;

private:
    friend class QmbCrate;  // drops the crate link when the crate lists are released
    QSharedPointer<QmbCrate> m_crate;
    int m_slot;
    int m_moduleId;
};

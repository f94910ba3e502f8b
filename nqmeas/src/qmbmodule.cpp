#include "qmbmodule.h"

#include "qmbcrate.h"

QmbModule::QmbModule(QSharedPointer<QmbCrate> crate, int slot, int moduleId, QObject *parent)
    : NQMeasDevice(parent), m_crate(std::move(crate)), m_slot(slot), m_moduleId(moduleId) {}

QmbModule::~QmbModule() = default;

QString QmbModule::errorString(int code) const {
    return QString::fromLocal8Bit(QMB_GetErrorString(code));
}

NQMeasError QmbModule::recv(uint32_t *words, unsigned count, unsigned timeoutMs,
                            unsigned *received) {
    const int r =
        QMB_Recv(channel(), words, nullptr, static_cast<int>(count), static_cast<int>(timeoutMs));
    if (r < 0) return makeError(r);
    if (received) *received = static_cast<unsigned>(r);
    return NQMeasError::success();
}

NQMeasError QmbModule::send(const uint32_t *words, unsigned count, unsigned timeoutMs,
                            unsigned *sent) {
    const int r = QMB_Send(channel(), words, static_cast<int>(count), static_cast<int>(timeoutMs));
    if (r < 0) return makeError(r);
    if (sent) *sent = static_cast<unsigned>(r);
    return NQMeasError::success();
}

NQMeasError QmbModule::makeError(int code) const {
    if (code == 0) return NQMeasError::success();
    return NQMeasError(code, errorString(code), NQMeasError::LibraryError);
}

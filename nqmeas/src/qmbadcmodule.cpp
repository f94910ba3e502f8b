#include "qmbadcmodule.h"

#include <cstring>
#include <new>

QmbAdcModule::QmbAdcModule(QSharedPointer<QmbCrate> crate, int slot, int moduleId, QObject *parent)
    : QmbModule(std::move(crate), slot, moduleId, parent), NQMeasAdc(0) {}

QString QmbAdcModule::fieldText(const char *field, size_t size) {
    return QString::fromLocal8Bit(field, static_cast<int>(strnlen(field, size)));
}

NQMeasError QmbAdcModule::noMemoryError() {
    return NQMeasError(QMB_E_NO_MEMORY, QString::fromLocal8Bit(QMB_GetErrorString(QMB_E_NO_MEMORY)),
                       NQMeasError::LibraryError);
}

NQMeasError QmbAdcModule::receiveSets(unsigned wanted, unsigned timeoutMs, const uint32_t **words,
                                      unsigned *wholeWords) {
    NQMeasError err;
    try {
        err = m_receiver.receive([this](uint32_t *buf, unsigned count, unsigned tout,
                                        unsigned *got) { return recv(buf, count, tout, got); },
                                 wanted, timeoutMs, words, wholeWords);
    } catch (const std::bad_alloc &) {
        err = noMemoryError();
    }
    if (!err.isSuccess()) {
        reportOpResult(OP_RECEIVE, err, QxtLogger::DebugLevel);
        return err;
    }
    if (*wholeWords > 0) {
        for (int ch = 0; ch < adcChannelCnt(); ++ch)
            if (adcChEnabled(ch)) setChannelStatus(ch, CH_NEW_DATA);
    }
    return err;
}

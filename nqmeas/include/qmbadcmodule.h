// Base of a module class that is both the device and its ADC and receives the module's words in
// whole sets (a sample set, a frame) through recv(): what such classes share around the handle
// record of their module API.
#pragma once

#include "nqframereceiver.h"
#include "nqmeasadc.h"
#include "qmbmodule.h"

#include <cstddef>
#include <cstdint>

class QmbAdcModule : public QmbModule, public NQMeasAdc {
    Q_OBJECT

public:
    QmbAdcModule(QSharedPointer<QmbCrate> crate, int slot, int moduleId, QObject *parent = nullptr);

protected:
    // Text of a fixed-size character field of a handle record, up to its first NUL.
    static QString fieldText(const char *field, size_t size);
    // The crate API's code and text for a buffer that could not be had.
    static NQMeasError noMemoryError();

    // A new acquisition, in sets of `setWords` words.
    void restartReceiver(unsigned setWords) { m_receiver.restart(setWords); }
    // Receives whole sets through recv(); a failure is reported as the receive operation's, and
    // any whole set marks every enabled channel as having new data.
    NQMeasError receiveSets(unsigned wanted, unsigned timeoutMs, const uint32_t **words,
                            unsigned *wholeWords);

private:
    NQFrameReceiver m_receiver;
};

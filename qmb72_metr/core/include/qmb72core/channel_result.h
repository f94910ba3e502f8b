// One channel of a measured frame and the record the measurement thread hands to the window.
#pragma once

#include <QMetaType>
#include <QVector>

#include <utility>

#include "base/tsan_handoff.h"

namespace qmb72 {

// Channel statuses as a result record carries them.
enum ChannelStatus {
    CH_NEW = 0,          // a new value from this frame
    CH_NOTHING_NEW = 1,  // no new value in this frame; the value is the previous one
    CH_DISABLED = 2,
    CH_FAILED = 6,  // processing of the value failed
};

}  // namespace qmb72

struct Qmb72ChannelResult {
    int status = qmb72::CH_DISABLED;
    double value = 0.0;  // frequency, Hz
};

struct Qmb72MultimeterData {
    int sequence = 0;  // the configuration number the record belongs to
    QVector<Qmb72ChannelResult> channels;

    Qmb72MultimeterData() = default;
    Qmb72MultimeterData(int sequence_, QVector<Qmb72ChannelResult> channels_)
        : sequence(sequence_), channels(std::move(channels_)) {}
    // Carried to the window by a queued signal (see base::handedOver).
    Qmb72MultimeterData(const Qmb72MultimeterData &o)
        : sequence(base::handedOver(o).sequence), channels(o.channels) {
        base::handoffRelease(this);
    }
    Qmb72MultimeterData &operator=(const Qmb72MultimeterData &) = default;
};

Q_DECLARE_METATYPE(Qmb72MultimeterData)

// One channel of a measured frame and the record the measurement thread hands to the window.
#pragma once

#include <QMetaType>
#include <QVector>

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
};

Q_DECLARE_METATYPE(Qmb72MultimeterData)

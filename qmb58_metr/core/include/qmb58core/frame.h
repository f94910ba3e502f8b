// A received frame as the processing thread gets it, and the record it turns into.
#pragma once

#include "qmb58core/channelresult.h"

#include "base/tsan_handoff.h"

#include <QMetaType>
#include <QVector>

#include <cstdint>

// The per-channel results of one frame; `sequence` is the configuration number the frame was
// acquired with.
struct Qmb58MultimeterData {
    int sequence = 0;
    QVector<Qmb58ChannelResult> channels;  // index = channel number

    Qmb58MultimeterData() = default;
    // Carried to the window by a queued signal (see base::handedOver).
    Qmb58MultimeterData(const Qmb58MultimeterData &o)
        : sequence(base::handedOver(o).sequence), channels(o.channels) {
        base::handoffRelease(this);
    }
    Qmb58MultimeterData &operator=(const Qmb58MultimeterData &) = default;
};
Q_DECLARE_METATYPE(Qmb58MultimeterData)

// Everything processing needs, taken when the frame was complete: the module itself is never
// reached from the processing thread, so a reconfiguration or a closed module cannot change what
// a frame means.
struct Qmb58Frame {
    uint64_t runId = 0;
    double rate = 0.0;             // samples per second per channel
    QVector<int> enabledChannels;  // channel number of each interleaved position
    QVector<double> samples;       // sample k of position p at k * positions + p
    Qmb58MultimeterData data;      // statuses from acquisition, values filled by processing
};

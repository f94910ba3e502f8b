// From one frame of values to one value per channel. A frame holds L values of each of the J
// enabled channels, interleaved: value k of enabled channel p sits at k * J + p.
#pragma once

#include "qmb72core/channel_result.h"

#include <QVector>

// Values per channel in one frame: the module's frames per second times the measuring time,
// rounded, and at least 1 (a gate longer than the measuring time still gives one frame); 0 when
// there is no usable count (a rate or time that is not positive, not a number, absurdly large).
int qmb72SamplesPerChannel(double framesPerSecond, int measTimeMs);

// Takes one frame into `results` (indexed by channel). `enabled` lists the enabled channels in
// frame order, `statuses` their statuses as the module reported them for this frame. Only a
// channel with new data gets a value: its one value, or the mean of its L values; a mean that
// cannot be had gives status qmb72::CH_FAILED. Returns the number of such failures.
int qmb72ApplyFrame(const double *frame, int samplesPerChannel, const QVector<int> &enabled,
                    const QVector<int> &statuses, QVector<Qmb72ChannelResult> &results);

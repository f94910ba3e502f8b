/*
 * Applies the form's channel rules against the limit the protocol gives for the chosen format and
 * frequency code.
 */
#include "qmb58core/channelrules.h"

#include "qmb58_protocol.h"

Qmb58ChannelCheck qmb58CheckChannels(const std::array<bool, 4> &enabled, int format, int freqCode) {
    Qmb58ChannelCheck r;
    r.enabled = enabled;
    r.limit = qmb58_channel_limit(format, freqCode);
    int count = 0;
    for (bool e : enabled) count += e ? 1 : 0;
    if (count == 0) {
        r.noneWasEnabled = true;
        r.enabled[0] = true;
        return r;
    }
    // Over the limit, the earliest enabled channels survive: with limit 2 and channels 1, 3 and 4
    // on, channel 4 is turned off.
    if (count > r.limit) {
        r.overLimit = true;
        int kept = 0;
        for (bool &e : r.enabled) {
            if (!e) continue;
            if (kept < r.limit)
                ++kept;
            else
                e = false;
        }
    }
    return r;
}

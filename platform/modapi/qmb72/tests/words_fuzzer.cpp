// libFuzzer target: arbitrary words as QMB72 frames for QMB72_ProcessData. The first byte sets
// the number of logical channels (0-16), the second which physical channels they are (distinct,
// in a rotated order) and their band and range; the rest are the words. A call either refuses
// the words and leaves count and values as they were, or takes whole frames only, each exactly
// as the module builds it from the counts it carries, and gives one finite, non-negative
// frequency per channel and frame, 0 Hz exactly for a channel without a whole period.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "QMB72API.h"
#include "qmb72_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static QMB72HANDLE m;
    std::memset(&m, 0, sizeof m);
    m.size = QMB72_RECORD_SIZE;
    m.configured = 1;
    const int channels = data[0] % (QMB72_CHANNELS + 1);
    m.appliedCount = channels;
    for (int i = 0; i < channels; ++i)
        m.applied[i] = qmb72_lchannel((i + data[1]) % QMB72_CHANNELS + 1, 0.1, -0.1,
                                      data[1] >> 4 & 1, 1, data[1] >> 5 & 1);
    const size_t wordCount = (size - 2) / 4;
    std::vector<uint32_t> words(wordCount + 1);  // never empty: no word is still a buffer
    if (wordCount > 0) std::memcpy(words.data(), data + 2, wordCount * 4);
    const double untouched = -1.0;
    std::vector<double> values(wordCount * QMB72_CHANNELS + 1, untouched);
    int count = static_cast<int>(wordCount);
    const int rc = QMB72_ProcessData(&m, words.data(), nullptr, values.data(), &count);
    if (rc != 0) {
        if (rc != QMB72_E_FRAME && rc != QMB72_E_FRAME_SIZE) std::abort();
        if (count != static_cast<int>(wordCount) || values[0] != untouched) std::abort();
        return 0;
    }
    const int frameWords = static_cast<int>(qmb72_frame_factor(channels)) * QMB72_FRAME_UNIT_WORDS;
    const int frames = static_cast<int>(wordCount) / frameWords;
    if (static_cast<int>(wordCount) % frameWords != 0 || count != frames * channels) std::abort();
    std::vector<qmb72_counts> counts(QMB72_CHANNELS);
    std::vector<uint32_t> rebuilt(static_cast<size_t>(frameWords));
    for (int f = 0; f < frames; ++f) {
        const uint32_t* frame = words.data() + f * frameWords;
        if (qmb72_check_frame(frame, frameWords, m.applied, channels, counts.data()) != 0)
            std::abort();
        qmb72_build_frame(qmb72_header_counter(frame[0]), m.applied, counts.data(), channels,
                          rebuilt.data());
        if (std::memcmp(rebuilt.data(), frame, rebuilt.size() * sizeof(uint32_t)) != 0)
            std::abort();
        for (int i = 0; i < channels; ++i) {
            const double hz = values[static_cast<size_t>(f * channels + i)];
            if (!std::isfinite(hz) || hz < 0.0) std::abort();
            if ((hz == 0.0) != (counts[static_cast<size_t>(i)].periods == 0)) std::abort();
        }
    }
    return 0;
}

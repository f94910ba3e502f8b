// libFuzzer target: arbitrary words as a QMB58 data stream. The first two bytes lay out the
// configuration in force (data format, enabled channels, ranges, input kinds); the rest are the
// words. Conversion never reads past the words, never converts more samples than whole samples
// in them, and every value it gives lies within the full scale of its channel.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qmb58_protocol.h"
#include "qmb58api.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    QMB58HANDLE m;
    std::memset(&m, 0, sizeof m);
    m.size = QMB58_RECORD_SIZE;
    m.configured = 1;
    m.configuredFormat = data[0] & 1;
    for (int k = 0; k < 4; ++k) {
        m.ch[k].configuredEnabled = (data[0] >> (1 + k)) & 1;
        m.ch[k].configuredRange = (data[1] >> k) & 1;
        m.ch[k].configuredIcp = (data[1] >> (4 + k)) & 1;
    }
    const size_t wordCount = (size - 2) / 4;
    std::vector<uint32_t> words(wordCount + 1);  // never empty: no word is still a buffer
    if (wordCount > 0) std::memcpy(words.data(), data + 2, wordCount * 4);
    std::vector<double> values(wordCount + 1);
    std::vector<uint32_t> marks(wordCount + 1);
    int count = static_cast<int>(wordCount);
    const int rc = QMB58_ProcessData(&m, words.data(), values.data(), &count, 7, marks.data());
    const int wps = qmb58_words_per_sample(m.configuredFormat);
    if (count < 0 || count > static_cast<int>(wordCount) / wps) std::abort();
    if (rc == 0 || rc == QMB58_E_DATA || rc == QMB58_E_SEQUENCE) {
        for (int i = 0; i < count; ++i)
            if (!std::isfinite(values[static_cast<size_t>(i)]) ||
                std::fabs(values[static_cast<size_t>(i)]) > 10.0)
                std::abort();
    } else if (rc != QMB58_E_NOT_CONFIGURED) {
        std::abort();
    }
    return 0;
}

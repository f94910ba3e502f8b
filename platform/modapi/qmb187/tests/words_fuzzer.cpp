// libFuzzer target: arbitrary words as a QMB187 frame. The first byte sets the ranges in force
// (channel 1 in bits 0-3, channel 2 in bits 4-7, also ranges the module never takes), the rest
// are the words. Conversion stops at the first word that is no sample, never counts more values
// than words, and every value lies within its channel's full scale (no zero offset applied).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "QMB187API.h"
#include "qmb187_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    QMB187HANDLE m;
    std::memset(&m, 0, sizeof m);
    m.size = QMB187_RECORD_SIZE;
    m.appliedRanges = data[0];
    const size_t wordCount = (size - 1) / 4;
    std::vector<uint32_t> words(wordCount + 1);  // never empty: no word is still a buffer
    if (wordCount > 0) std::memcpy(words.data(), data + 1, wordCount * 4);
    std::vector<double> values(wordCount + 1);
    int count = static_cast<int>(wordCount);
    TQMB187_FRAME_STATUS status;
    const int rc = QMB187_ProcessData(&m, words.data(), values.data(), &count,
                                      QMB187_PROC_VOLTS | QMB187_PROC_CHECK, &status, 0);
    if (count < 0 || count > static_cast<int>(wordCount)) std::abort();
    if (rc != 0 && rc != QMB187_E_DATA) std::abort();
    if (rc == QMB187_E_DATA && qmb187_is_sample(words[static_cast<size_t>(count)])) std::abort();
    for (int i = 0; i < count; ++i) {
        const int ch = qmb187_sample_channel(words[static_cast<size_t>(i)]);
        const double fs = qmb187_range_volts(static_cast<int>(m.appliedRanges >> (4 * ch) & 0xF));
        if (!std::isfinite(values[static_cast<size_t>(i)]) ||
            std::fabs(values[static_cast<size_t>(i)]) > fs)
            std::abort();
    }
    return 0;
}

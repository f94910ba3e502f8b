// libFuzzer target: arbitrary words as a received block for QMB63_ProcessData, cut into two
// receives at a chosen point, with board descriptions from the first bytes. It never crashes,
// gives 16 values per whole frame, and every value is a number.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "QMB63API.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    static QMB63HANDLE m;
    std::memset(&m, 0, sizeof m);
    QMB63_Init(&m);
    for (int b = 0; b < QMB63_POSITIONS; ++b) {
        if (!(data[0] & (1 << b))) continue;
        m.descriptions[b][QMB63_DESCR_ACTIVE] = 1;
        const double fullScale = 1 + b * 10.0;
        std::memcpy(m.descriptions[b] + QMB63_DESCR_FULL_SCALE, &fullScale, sizeof fullScale);
        m.config[b].calib[0] = m.config[b].calib[2] = 1.0 + b / 100.0;
    }
    const int total = static_cast<int>((size - 2) / 4);
    std::vector<std::uint32_t> words(static_cast<std::size_t>(total) + 1);  // never empty
    if (total > 0) std::memcpy(words.data(), data + 2, static_cast<std::size_t>(total) * 4);
    const int cut = total == 0 ? 0 : data[1] % (total + 1);
    std::vector<double> values(static_cast<std::size_t>(2 * total + QMB63_CHANNELS));
    int produced = 0;
    for (const auto& [from, to] : {std::pair<int, int>{0, cut}, {cut, total}}) {
        int count = to - from;
        if (QMB63_ProcessData(&m, words.data() + from, values.data(), &count, data[1] & 1,
                              data[1] & 2) != 0)
            std::abort();
        if (count % QMB63_CHANNELS != 0) std::abort();
        for (int i = 0; i < count; ++i)
            if (!std::isfinite(values[static_cast<std::size_t>(i)])) std::abort();
        produced += count;
    }
    if (produced != total / QMB63_FRAME_WORDS * QMB63_CHANNELS) std::abort();
    return 0;
}

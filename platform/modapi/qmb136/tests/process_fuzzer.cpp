// libFuzzer target: arbitrary words as a received block for QMB136_ProcessData, cut into two
// receives at a chosen point. The first bytes choose the configured logical channels. It never
// crashes, never writes more values than whole frames give, and every value is a number.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "QMB136API.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    static QMB136HANDLE m;
    std::memset(&m, 0, sizeof m);
    QMB136_Init(&m);
    const int entries = 1 + data[0] % 8;
    for (int k = 0; k < entries; ++k) {
        const std::uint8_t choice = data[1 + k % 2] >> (k % 4);
        const int modes[] = {QMB136_MODE_DC, QMB136_MODE_RES_FORWARD, QMB136_MODE_RES_REVERSE};
        int32_t e = QMB136_CreateLChannel(modes[choice % 3], (choice >> 2) % 8, (choice >> 5) % 3);
        std::memcpy(m.configuredTable[k], &e, 3);
    }
    m.configuredCount = entries;
    const int total = static_cast<int>((size - 3) / 4);
    std::vector<std::uint32_t> words(static_cast<std::size_t>(total) + 1);  // never empty
    if (total > 0) std::memcpy(words.data(), data + 3, static_cast<std::size_t>(total) * 4);
    const int cut = total == 0 ? 0 : data[2] % (total + 1);
    const int frameWords = entries + 1;
    std::vector<double> values(static_cast<std::size_t>(total + frameWords));
    int produced = 0;
    for (const auto& [from, to] : {std::pair<int, int>{0, cut}, {cut, total}}) {
        int count = to - from;
        const int rc = QMB136_ProcessData(&m, words.data() + from, values.data(), &count,
                                          1 + data[0] % 2, data[1] % 4);
        if (count < 0 || count > (to - from + frameWords) / frameWords * entries) std::abort();
        for (int i = 0; i < count; ++i)
            if (!std::isfinite(values[static_cast<std::size_t>(i)])) std::abort();
        produced += count;
        if (rc != 0) break;
    }
    if (produced > (total / frameWords + 1) * entries) std::abort();
    return 0;
}

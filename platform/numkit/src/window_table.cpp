#include "window_table.h"

#include "numkit.h"

#include <cmath>
#include <deque>
#include <map>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace numkit {
namespace {

// A few sizes are in use at a time; more than this and the oldest goes. The tables of frames of
// millions of samples are large, so the cache is also held within a byte budget: the oldest go
// until the rest fit, the newest always stays.
constexpr std::size_t kMaxCachedWindows = 16;
constexpr std::size_t kMaxCachedBytes = std::size_t{192} << 20;

struct CosineTerms {
    double a[4];
};

CosineTerms termsOf(int window) {
    switch (window) {
    case NUMKIT_WINDOW_HANN: return {{0.5, 0.5, 0.0, 0.0}};
    case NUMKIT_WINDOW_BLACKMAN_HARRIS_4: return {{0.35875, 0.48829, 0.14128, 0.01168}};
    default: return {{1.0, 0.0, 0.0, 0.0}};
    }
}

std::shared_ptr<const WindowTable> buildTable(int window, int n) {
    auto table = std::make_shared<WindowTable>();
    table->window = window;
    table->n = n;
    table->lobeHalfBins = lobeHalfBins(window);
    const int half = n / 2;
    table->scaled.resize(static_cast<std::size_t>(half) + 1);

    // Periodic (DFT-even) form: a bin-centred sine leaks into no other line.
    const CosineTerms t = termsOf(window);
    const double step = 2.0 * M_PI / n;
    double sum = 0.0, sumSq = 0.0;
    for (int i = 0; i <= half; ++i) {
        const double p = step * i;
        const double w =
            t.a[0] - t.a[1] * std::cos(p) + t.a[2] * std::cos(2 * p) - t.a[3] * std::cos(3 * p);
        table->scaled[static_cast<std::size_t>(i)] = w;
        // Sample 0 (and n / 2 for even n) has no mirror; every other stands for two.
        const double copies = (i == 0 || 2 * i == n) ? 1.0 : 2.0;
        sum += copies * w;
        sumSq += copies * w * w;
    }
    table->coherentGain = sum / n;
    table->enbwBins = n * sumSq / (sum * sum);
    const double scale = 1.0 / table->coherentGain;
    for (double &w : table->scaled) w *= scale;
    return table;
}

struct Cache {
    std::mutex lock;
    std::map<std::pair<int, int>, std::shared_ptr<const WindowTable>> tables;
    std::deque<std::pair<int, int>> order;
    std::size_t bytes = 0;
};

std::size_t bytesOf(const WindowTable &table) { return table.scaled.size() * sizeof(double); }

Cache &cache() {
    static Cache c;
    return c;
}

}  // namespace

bool isKnownWindow(int window) {
    return window == NUMKIT_WINDOW_RECTANGULAR || window == NUMKIT_WINDOW_HANN ||
           window == NUMKIT_WINDOW_BLACKMAN_HARRIS_4;
}

int lobeHalfBins(int window) {
    switch (window) {
    case NUMKIT_WINDOW_HANN: return 2;
    case NUMKIT_WINDOW_BLACKMAN_HARRIS_4: return 4;
    default: return 1;
    }
}

std::size_t cachedWindowBytes() {
    Cache &c = cache();
    std::lock_guard<std::mutex> guard(c.lock);
    return c.bytes;
}

std::shared_ptr<const WindowTable> windowTable(int window, int n) {
    const auto key = std::make_pair(window, n);
    Cache &c = cache();
    {
        std::lock_guard<std::mutex> guard(c.lock);
        auto it = c.tables.find(key);
        if (it != c.tables.end()) return it->second;
    }
    // Built outside the lock: two threads may build the same table once each,
    // which is cheaper than making every other size wait.
    std::shared_ptr<const WindowTable> table;
    try {
        table = buildTable(window, n);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    std::vector<std::shared_ptr<const WindowTable>>
        evicted;  // released after the lock, by their last users
    std::lock_guard<std::mutex> guard(c.lock);
    auto inserted = c.tables.emplace(key, table);
    if (!inserted.second) return inserted.first->second;
    c.order.push_back(key);
    c.bytes += bytesOf(*table);
    while (c.order.size() > 1 &&
           (c.order.size() > kMaxCachedWindows || c.bytes > kMaxCachedBytes)) {
        auto old = c.tables.find(c.order.front());
        c.bytes -= bytesOf(*old->second);
        evicted.push_back(std::move(old->second));
        c.tables.erase(old);
        c.order.pop_front();
    }
    return table;
}

}  // namespace numkit

extern "C" size_t numkit_window_cache_bytes(void) { return numkit::cachedWindowBytes(); }

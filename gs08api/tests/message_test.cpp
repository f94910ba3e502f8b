#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "internal.h"

using namespace gs08;

// Formatted texts are published whole: a reader on another thread sees one complete text or
// another.
TEST(Message, FormattedTextsArePublishedWhole) {
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    // The reader starts on a text of this test, not on whatever an earlier test left.
    formatMessage(text::EXCHANGE_STATUS, "U", "", "E");
    std::thread reader([&] {
        while (!stop) {
            const char* m = message();
            if (!m) continue;
            const std::string s(m);
            if (s != "Ошибка обмена с модулем: U  E" && s != "Ошибка обмена с модулем:  I ") ++torn;
        }
    });
    for (int i = 0; i < 20000; ++i) {
        formatMessage(text::EXCHANGE_STATUS, "U", "", "E");
        formatMessage(text::EXCHANGE_STATUS, "", "I", "");
    }
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}

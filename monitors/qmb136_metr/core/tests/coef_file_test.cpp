// The coefficient file of a self-calibration: its name and its bytes.
#include <gtest/gtest.h>

#include <cstring>

#include "qmb136core/coef_file.h"

namespace {

// %7.2f rounds 2666.666… to 2666.67 and pads 10.00 to seven characters with two leading spaces.
// Both kinds of slash in the serial become '_'.
TEST(CoefFile, NameCarriesTheFrameFrequencyAndTheSerial) {
    struct Case {
        int32_t divider;
        const char* serial;
        const char* name;
    } cases[] = {
        {2, "136-0009", "Coef F=4000.00 SN=136-0009.ini"},
        {3, "136-0009", "Coef F=2666.67 SN=136-0009.ini"},
        {800, "A", "Coef F=  10.00 SN=A.ini"},
        {2, "../etc/x\\y", "Coef F=4000.00 SN=.._etc_x_y.ini"},  // stays in its directory
        {0, "136-0009", ""},                                     // no divider, no frequency
    };
    for (const Case& c : cases)
        EXPECT_EQ(CoefFileName(c.divider, c.serial, std::strlen(c.serial)), c.name) << c.divider;

    // A serial that fills its field is read within it.
    const char full[4] = {'S', 'N', '1', '2'};
    EXPECT_EQ(CoefFileName(2, full, sizeof full), "Coef F=4000.00 SN=SN12.ini");
}

// 0x5F5E1234 written low byte first puts 0x34 at byte 0 and 0x5F at byte 3. The expected size of
// 148 is 4 + 3 * 48, one 48-byte block per coefficient set. Comparing against the handle's bytes
// at 40, 140 and 240 pins where those blocks sit in the descriptor.
TEST(CoefFile, ImageIsTheStampAndTheThreeBlocksInOrder) {
    QMB136HANDLE m;
    std::memset(&m, 0, sizeof m);
    for (int k = 0; k < QMB136_COEFFS_PER_SET; ++k) {
        m.factory.value[k] = 1.0 + k;
        m.self.value[k] = 10.0 + k;
        m.current.value[k] = 100.0 + k;
    }
    const std::vector<uint8_t> image = CoefFileImage(0x5F5E1234, m);
    ASSERT_EQ(image.size(), QMB136_COEF_FILE_SIZE);
    ASSERT_EQ(image.size(), 148u);
    EXPECT_EQ(image[0], 0x34);
    EXPECT_EQ(image[3], 0x5F);
    const auto* base = reinterpret_cast<const uint8_t*>(&m);
    EXPECT_EQ(std::memcmp(&image[4], base + 40, 48), 0);
    EXPECT_EQ(std::memcmp(&image[52], base + 140, 48), 0);
    EXPECT_EQ(std::memcmp(&image[100], base + 240, 48), 0);
}

}  // namespace

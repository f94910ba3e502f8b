// Wire facts of the GS-08, checked against literal bytes.
#include "gs08protocol/gs08_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace gs08proto;
using Bytes = std::vector<std::uint8_t>;

// Each case is checked both ways: the built frame must equal the literal bytes, and parsing those
// bytes must give back the code and a payload of tx-3 bytes.
TEST(Gs08Protocol, RequestFramesAsSentOnTheLine) {
    struct Case {
        int code;
        Bytes payload;
        Bytes frame;
    };
    const std::string token = "GaRdEn_LaMp_RiVeRs";
    const Case cases[] = {
        {CMD_TEST, {}, {0xAA, 0xF0}},
        {CMD_GET_CONFIG, {}, {0xAA, 0xE1}},
        {CMD_READ_SPARE, {}, {0xAA, 0xC3}},
        {CMD_GET_DATA, {}, {0xAA, 0xA5}},
        {CMD_READ_BLOCK, {0x80, 0x00, 0x10}, {0xAA, 0x96, 0x80, 0x00, 0x10, 0x25}},
        {CMD_COPY,
         {0x01, 0x00, 0x00, 0x02, 0x00, 0x00, 0x03, 0x00},
         {0xAA, 0x78, 0x01, 0x00, 0x00, 0x02, 0x00, 0x00, 0x03, 0x00, 0x7D}},
        // A short payload is padded with zeros; the checksum covers the padding.
        {CMD_COPY, {0x01}, {0xAA, 0x78, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x78}},
        {CMD_WRITE_ENABLE,
         Bytes(token.begin(), token.end()),
         {0xAA, 0x0F, 'G', 'a', 'R', 'd', 'E', 'n', '_', 'L', 'a',
          'M',  'p',  '_', 'R', 'i', 'V', 'e', 'R', 's', 0x82}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(buildRequest(c.code, c.payload.data(), c.payload.size()), c.frame) << c.code;
        Request parsed;
        ASSERT_TRUE(parseRequest(c.frame.data(), c.frame.size(), &parsed)) << c.code;
        EXPECT_EQ(parsed.code, c.code);
        // A two-byte frame carries no payload. Longer frames drop the two header bytes and the
        // checksum, so the 6-byte READ_BLOCK frame leaves 3.
        const std::size_t payloadSize = c.frame.size() > 2 ? c.frame.size() - 3 : 0;
        EXPECT_EQ(parsed.payload.size(), payloadSize);
    }
}

TEST(Gs08Protocol, LongRequestsHaveTheirTableLengthAndEndInTheChecksum) {
    struct Case {
        int code;
        std::size_t length;
        std::uint8_t checksum;  // of the start byte, the command byte and a zero payload
    };
    // With a zero payload the sum is 0x55 + 0xAA + command byte, which is 0xFF + command byte.
    // Each checksum is therefore the command byte minus one: 0xD2 gives 0xD1 and 0x87 gives 0x86.
    const Case cases[] = {
        {CMD_SET_CONFIG, 44, 0xD1}, {CMD_WRITE_SPARE, 179, 0xB3}, {CMD_WRITE_BLOCK, 262, 0x86}};
    for (const Case& c : cases) {
        std::uint8_t frame[MAX_FRAME_BYTES];
        // The 262-byte block write fills the MAX_FRAME_BYTES array exactly.
        ASSERT_EQ(buildRequest(c.code, nullptr, 0, frame), c.length) << c.code;
        EXPECT_EQ(frame[c.length - 1], c.checksum) << c.code;
    }
}

TEST(Gs08Protocol, RequestsThatAreNotFrames) {
    struct Case {
        const char* what;
        Bytes frame;
    };
    // 0x69 decodes to code 9 but has an empty row. In 0xF1 the nibbles XOR to 0xE. The lone start
    // byte fails the two-byte minimum, and the short and long frames fail the exact length test.
    const Case cases[] = {
        {"empty command row", {0xAA, 0x69}},
        {"command byte without its complement", {0xAA, 0xF1}},
        {"wrong start byte", {0xAB, 0xF0}},
        {"checksum off by one", {0xAA, 0x96, 0x80, 0x00, 0x10, 0x26}},
        {"one byte short", {0xAA, 0x96, 0x80, 0x00, 0x10}},
        {"one byte long", {0xAA, 0xF0, 0x00}},
        {"start byte alone", {0xAA}},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(parseRequest(c.frame.data(), c.frame.size(), nullptr)) << c.what;
    // Code 9 has an empty row and 16 is outside the table, so both give length 0 and an empty
    // vector.
    EXPECT_TRUE(buildRequest(9, nullptr, 0).empty());
    EXPECT_TRUE(buildRequest(16, nullptr, 0).empty());
}

TEST(Gs08Protocol, ReplyFramesAsTheInstrumentSendsThem) {
    struct Case {
        std::uint16_t status;
        Bytes payload;
        Bytes frame;
    };
    // 0x55 + 0x14 + 0x00 = 0x69. For status 0xFFFF with payload 0xFF, the sum 0x55 + 3 * 0xFF
    // wraps to 0x52.
    const Case cases[] = {
        {0x0014, {}, {0x14, 0x00, 0x69}},
        {0x1234, {1, 2, 3}, {0x34, 0x12, 0x01, 0x02, 0x03, 0xA1}},
        {0xFFFF, {0xFF}, {0xFF, 0xFF, 0xFF, 0x52}},  // the sum wraps
    };
    for (const Case& c : cases) {
        EXPECT_EQ(buildReply(c.status, c.payload.data(), c.payload.size()), c.frame);
        EXPECT_TRUE(replyValid(c.frame.data(), c.frame.size()));
        EXPECT_EQ(replyStatus(c.frame.data()), c.status);
        Bytes broken = c.frame;
        // Flipping the checksum's low bit must break validation in every case.
        broken.back() ^= 0x01;
        EXPECT_FALSE(replyValid(broken.data(), broken.size()));
    }
    // The three-byte minimum rejects this before any checksum is taken.
    const Bytes tooShort = {0x55, 0x55};  // would "check" if two bytes were a frame
    EXPECT_FALSE(replyValid(tooShort.data(), tooShort.size()));
}

TEST(Gs08Protocol, CommandBytesDecodeOnlyWithTheirComplement) {
    for (int code = 0; code < COMMAND_COUNT; ++code) {
        int decoded = -1;
        EXPECT_TRUE(decodeCommandByte(commandByte(code), &decoded));
        EXPECT_EQ(decoded, code);
    }
    // 0x00 and 0xFF have equal nibbles, 0xF1 and 0x1F XOR to 0x0E, and the start byte 0xAA has
    // matching nibbles.
    const std::uint8_t notCommands[] = {0x00, 0xFF, 0xF1, 0x1F, 0xAA};
    for (std::uint8_t b : notCommands) EXPECT_FALSE(decodeCommandByte(b, nullptr)) << int(b);
}

// Module EEPROM images: bytes 0-30 hold 1..31, byte 32 0x10, bytes 34-254 (as far as the image
// goes) the value 2, the rest 0xFF; the checksums land in bytes 31 (both sizes), 33 and 511 (the A
// module only).
TEST(Gs08Protocol, ModuleImageChecksumsAtTheirPlaces) {
    struct Case {
        std::size_t words;
        std::uint8_t at31, at33, last;
    };
    // The small image has 128 bytes, so byte 33 keeps its 0xFF and the last byte, 127, keeps the
    // value 2.
    const Case cases[] = {
        {SMALL_MODULE_WORDS, 0x45, 0xFF, 0x02},  // its last byte is data
        {A_MODULE_WORDS, 0x45, 0x65, 0x0F},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> image(c.words * 2, 0xFF);
        // Byte 31 is 0x55 + 496 (1 + ... + 31) = 0x245, kept as 0x45. Byte 33 is 0x55 + 0x10 =
        // 0x65. Byte 511 is 0x55 + 221 * 2 = 0x20F, kept as 0x0F.
        for (int i = 0; i < 31; ++i) image[i] = static_cast<std::uint8_t>(i + 1);
        image[32] = 0x10;
        for (std::size_t i = 34; i < 255 && i < image.size(); ++i) image[i] = 2;
        sealModuleImage(image.data(), c.words);
        EXPECT_EQ(image[31], c.at31) << c.words;
        EXPECT_EQ(image[33], c.at33) << c.words;
        EXPECT_EQ(image.back(), c.last) << c.words;
    }
}

}  // namespace

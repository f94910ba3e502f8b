/*
 * These tests check the library's frame primitives in isolation. They cover the 8-bit checksum and
 * CRC-16 against fixed vectors, the request frames and command bytes buildRequest produces, the
 * reply check, and rows of COMMAND_TABLE. They also check that formatMessage publishes each text
 * whole to a reader on another thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "../src/internal.h"

using namespace gs08;

TEST(Checksums, Checksum8Vectors) {
    // An empty input gives 0x55, so the sum starts there. For example, 'a'+'b'+'c' = 294, and 0x55
    // + 294 = 379, which is 0x7B modulo 256.
    EXPECT_EQ(Checksum8(nullptr, 0), 0x55);
    const std::uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(Checksum8(abc, 3), 0x7B);
    std::vector<std::uint8_t> many(300, 1);  // wraps around several times
    EXPECT_EQ(Checksum8(many.data(), 300), static_cast<std::uint8_t>(0x55 + 300));
}

TEST(Checksums, Crc16XmodemVectors) {
    EXPECT_EQ(Crc16(nullptr, 0), 0);
    const char* digits = "123456789";
    // 0x31C3 is the standard XMODEM check value for "123456789", with a zero start.
    EXPECT_EQ(Crc16(reinterpret_cast<const std::uint8_t*>(digits), 9), 0x31C3);
    const std::uint8_t a = 'A';
    EXPECT_EQ(Crc16(&a, 1), 0x58E5);
    // Byte-wise update composes to the whole.
    std::uint16_t crc = 0;
    for (int i = 0; i < 9; ++i) crc = Crc16Update(crc, static_cast<std::uint8_t>(digits[i]));
    EXPECT_EQ(crc, 0x31C3);
}

TEST(Frames, RequestFramesPerCommand) {
    std::uint8_t frame[FRAME_BUFFER_SIZE];
    for (int code : {0, 1, 5}) {  // two bytes, no checksum
        // Codes 0, 1 and 5 give a two-byte frame that starts with the 0xAA header.
        ASSERT_EQ(buildRequest(code, nullptr, frame), 2u);
        EXPECT_EQ(frame[0], 0xAA);
    }
    const struct { int code; std::uint8_t byte; } bytes[] = {
        {0, 0xF0}, {1, 0xE1}, {2, 0xD2}, {5, 0xA5}, {6, 0x96}, {7, 0x87}, {8, 0x78}, {15, 0x0F}};
    for (const auto& b : bytes) EXPECT_EQ(commandByte(b.code), b.byte);

    const std::uint8_t address[3] = {0x80, 0x00, 0x10};
    // A read-block frame is the header, command byte 0x96 (commandByte of 6), three address bytes,
    // and a checksum over the five bytes before it.
    ASSERT_EQ(buildRequest(CMD_READ_BLOCK, address, frame), 6u);
    EXPECT_EQ(frame[1], 0x96);
    EXPECT_EQ(std::memcmp(frame + 2, address, 3), 0);
    EXPECT_EQ(frame[5], Checksum8(frame, 5));
    // This is 262 bytes, the tx length in COMMAND_TABLE[7].
    EXPECT_EQ(buildRequest(CMD_WRITE_BLOCK, nullptr, frame), 262u);
}

TEST(Frames, ReplyCheck) {
    std::uint8_t reply[3] = {0x14, 0x00, 0};
    reply[2] = Checksum8(reply, 2);
    EXPECT_TRUE(replyValid(reply, 3));
    reply[2] ^= 1;
    EXPECT_FALSE(replyValid(reply, 3));
    EXPECT_FALSE(replyValid(reply, 2));
}

TEST(Frames, CommandTableRows) {
    EXPECT_EQ(COMMAND_TABLE[7].tx, 262);
    EXPECT_EQ(COMMAND_TABLE[7].timeoutMs, 4000);
    EXPECT_EQ(COMMAND_TABLE[6].rx, 259);
    EXPECT_EQ(COMMAND_TABLE[15].tx, 21);
    for (int c = 9; c <= 14; ++c) EXPECT_EQ(COMMAND_TABLE[c].tx, 0);
}

// Formatted texts are published whole: a reader on another thread sees one complete text or another.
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
            // Only the two written texts may ever be seen. Anything else, such as a mix of the
            // two, counts as torn.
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

// QMB58_ProcessData on records configured by hand: conversion, channel order, overload marks,
// refusal of malformed words; no connection is involved.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "qmb58_protocol.h"
#include "qmb58api.h"

namespace {

struct ChannelSetup {
    bool enabled;
    int range, icp;
};

QMB58HANDLE configured(int format, const ChannelSetup (&chs)[4]) {
    QMB58HANDLE m;
    std::memset(&m, 0, sizeof m);
    m.size = QMB58_RECORD_SIZE;
    m.configured = 1;
    m.configuredFormat = static_cast<uint8_t>(format);
    for (int k = 0; k < 4; ++k) {
        m.ch[k].configuredEnabled = chs[k].enabled;
        m.ch[k].configuredRange = static_cast<uint8_t>(chs[k].range);
        m.ch[k].configuredIcp = chs[k].icp;
    }
    return m;
}

void append(std::vector<uint32_t>& words, int format, int32_t code, int channel, int overload,
            uint32_t counter) {
    if (format == QMB58_FORMAT_24BIT) {
        uint32_t w[2];
        qmb58_encode_24(code, channel, overload, counter, w);
        words.insert(words.end(), w, w + 2);
    } else {
        words.push_back(qmb58_encode_20(code, channel, overload));
    }
}

// Channels 1 and 3 are enabled and the others are off, so the samples must go channel 0, 2, 0, 2,
// and so on.
TEST(Qmb58ProcessData, ConvertsInterleavedChannelsWithTheirOwnScales) {
    // Channels 1 and 3: ±10 V differential and ±1 V ICP.
    const ChannelSetup chs[4] = {{true, 1, 0}, {false, 0, 0}, {true, 0, 1}, {false, 0, 0}};
    for (int format : {QMB58_FORMAT_20BIT, QMB58_FORMAT_24BIT}) {
        QMB58HANDLE m = configured(format, chs);
        // half = 2^(bits-2), half of the positive full scale 2^(bits-1). It reads 5 V on the ±10 V
        // channel, while -half reads -0.5 V and half / 2 reads 0.25 V on the ±1 V channel.
        const int32_t half = 1 << (qmb58_code_bits(format) - 2);
        std::vector<uint32_t> words;
        // Samples alternate over the enabled channels 0 and 2 in order, and the counter goes up by
        // one for the second round. Only the second sample carries the overload flag, which gives
        // marks {0, 1, 0, 0}.
        append(words, format, half, 0, 0, 0);
        append(words, format, -half, 2, 1, 0);
        append(words, format, 0, 0, 0, 1);
        append(words, format, half / 2, 2, 0, 1);
        // Values and marks start at numbers no conversion gives, so a slot left unwritten fails
        // the checks.
        std::vector<double> v(4, -99);
        std::vector<uint32_t> marks(4, 77);
        // count goes in as words and comes back as samples: 4 in both formats, from 4 words or
        // from 8.
        int count = static_cast<int>(words.size());
        // Flags 7 ask for volts, the channel-order check and overload marks; the later tests show
        // the last two by leaving them out.
        ASSERT_EQ(QMB58_ProcessData(&m, words.data(), v.data(), &count, 7, marks.data()), 0)
            << format;
        EXPECT_EQ(count, 4);
        EXPECT_DOUBLE_EQ(v[0], 5.0);
        EXPECT_DOUBLE_EQ(v[1], -0.5);
        EXPECT_DOUBLE_EQ(v[2], 0.0);
        EXPECT_DOUBLE_EQ(v[3], 0.25);
        EXPECT_EQ(marks, (std::vector<uint32_t>{0, 1, 0, 0}));
    }
}

// Three words in the 24-bit format hold one whole sample and one half, so count comes back as 1
// and no error is given.
TEST(Qmb58ProcessData, AnOddTrailingWordOfThe24BitFormatIsNotUsed) {
    const ChannelSetup chs[4] = {{true, 1, 0}, {false, 0, 0}, {false, 0, 0}, {false, 0, 0}};
    QMB58HANDLE m = configured(QMB58_FORMAT_24BIT, chs);
    std::vector<uint32_t> words;
    append(words, QMB58_FORMAT_24BIT, 100, 0, 0, 0);
    // The copy of the first word stands alone with no second word to pair with.
    words.push_back(words[0]);
    double v[2];
    uint32_t marks[2];
    int count = 3;
    ASSERT_EQ(QMB58_ProcessData(&m, words.data(), v, &count, 7, marks), 0);
    EXPECT_EQ(count, 1);
}

TEST(Qmb58ProcessData, BadWordsStopTheConversionWhereTheyStand) {
    // Channels 1 and 2 are enabled, so the words must go channel 0, 1, 0, 1.
    const ChannelSetup chs[4] = {{true, 1, 0}, {true, 1, 0}, {false, 0, 0}, {false, 0, 0}};
    QMB58HANDLE m = configured(QMB58_FORMAT_20BIT, chs);
    struct Case {
        const char* what;
        std::vector<uint32_t> words;
        unsigned flags;
        int rc, converted;
    };
    // a is a sample of channel 0 and b a sample of channel 1.
    const uint32_t a = qmb58_encode_20(1, 0, 0), b = qmb58_encode_20(2, 1, 0);
    // In a, b, b, a the third word breaks the order, so two samples are kept and an error is
    // returned. With QMB58_PD_VOLTS alone the order is not checked and all four convert, and a
    // command word stops conversion in the same place.
    const Case cases[] = {
        {"channels swapped", {a, b, b, a}, 7, QMB58_E_SEQUENCE, 2},
        {"swapped, order not checked", {a, b, b, a}, QMB58_PD_VOLTS, 0, 4},
        {"answer word among data", {a, b, qmb58_command(QMB58_CMD_STOP, 1, 0)}, 7, QMB58_E_DATA, 2},
    };
    for (const Case& c : cases) {
        std::vector<double> v(c.words.size());
        std::vector<uint32_t> marks(c.words.size());
        int count = static_cast<int>(c.words.size());
        EXPECT_EQ(QMB58_ProcessData(&m, c.words.data(), v.data(), &count, c.flags, marks.data()),
                  c.rc)
            << c.what;
        // count reports the samples converted before the bad word, even when an error is returned.
        EXPECT_EQ(count, c.converted) << c.what;
    }
}

TEST(Qmb58ProcessData, RefusesWhatItCannotConvert) {
    // {} leaves every channel disabled, so the record is refused as not configured despite its
    // configured flag, and count drops to 0.
    const ChannelSetup none[4] = {};
    QMB58HANDLE m = configured(QMB58_FORMAT_20BIT, none);
    uint32_t w = qmb58_encode_20(1, 0, 0), mark;
    double v;
    int count = 1;
    EXPECT_EQ(QMB58_ProcessData(&m, &w, &v, &count, 7, &mark), QMB58_E_NOT_CONFIGURED);
    EXPECT_EQ(count, 0);
    const ChannelSetup one[4] = {{true, 0, 0}, {}, {}, {}};
    m = configured(QMB58_FORMAT_20BIT, one);
    count = 1;
    // The flags ask for marks, so a null marks pointer is refused.
    EXPECT_EQ(QMB58_ProcessData(&m, &w, &v, &count, 7, nullptr), QMB58_E_PARAM)
        << "marks asked, none given";
    count = -1;
    EXPECT_EQ(QMB58_ProcessData(&m, &w, &v, &count, 7, &mark), QMB58_E_PARAM);
}

// A record just through QMB58_Init has its size set and QMB58_IsOpened gives nonzero for it. Every
// call that needs the module still gives QMB58_E_NOT_OPEN, while Close succeeds.
TEST(Qmb58Api, CallsOnARecordThatIsNotOpenFailWithTheirOwnCode) {
    QMB58HANDLE m;
    std::memset(&m, 0, sizeof m);
    ASSERT_EQ(QMB58_Init(&m), 0);
    EXPECT_EQ(m.size, QMB58_RECORD_SIZE);
    EXPECT_NE(QMB58_IsOpened(&m), 0);
    EXPECT_EQ(QMB58_SetADC(&m), QMB58_E_NOT_OPEN);
    EXPECT_EQ(QMB58_Start(&m), QMB58_E_NOT_OPEN);
    EXPECT_EQ(QMB58_GetConfig(&m), QMB58_E_NOT_OPEN);
    uint32_t w;
    EXPECT_EQ(QMB58_Recv(&m, &w, nullptr, 1, 0), QMB58_E_NOT_OPEN);
    EXPECT_EQ(QMB58_Close(&m), 0);
    // Slot 0 is refused as an invalid argument.
    EXPECT_EQ(QMB58_Open(&m, 0x7F000001, 1, "X", 0), QMB58_E_PARAM) << "slot 0";
}

TEST(Qmb58Api, ErrorTexts) {
    EXPECT_STREQ(QMB58_GetErrorString(0), "Ok");
    EXPECT_STREQ(QMB58_GetErrorString(QMB58_E_PARAM),
                 "QMB58: invalid argument, record or configuration size");
    // Codes outside the library's own rows, such as the crate API's, give the same text as
    // QMB_GetErrorString.
    EXPECT_STREQ(QMB58_GetErrorString(QMB_E_IN_USE), QMB_GetErrorString(QMB_E_IN_USE))
        << "crate codes keep their texts";
    EXPECT_STREQ(QMB58_GetErrorString(-18), QMB_GetErrorString(-18));
    EXPECT_STREQ(QMB58_GetErrorString(QMB58_E_CHANNEL_LIMIT),
                 "QMB58: too many channels for the 24-bit format at this rate");
    // A code found in no table gets the library's unknown-error text.
    EXPECT_STREQ(QMB58_GetErrorString(-9999), "QMB58: unknown error");
}

}  // namespace

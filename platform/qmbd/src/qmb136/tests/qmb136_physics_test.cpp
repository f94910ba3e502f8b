// Physics of the simulated QMB136, read back through the module API's own conversion: the known
// answers the monitor is checked against.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "QMB136API.h"
#include "qmb136_physics.h"
#include "qmb136_protocol.h"
#include "qmb136_settings.h"

namespace {

using qmbd::qmb136::GainOffset;
using qmbd::qmb136::ModulePhysics;

// A record configured for `entries`, with the coefficients a module of `physics` reports: the
// factory set, the self-calibration made at `calibratedAt` (identity for 0) and the currents.
struct Module {
    QMB136HANDLE m;
    // Each coefficient goes through the module's code and back, as 1 + code / unit for a gain and
    // code / unit for an offset, so the record holds what a real module would report, quantised to
    // its code step.
    Module(const ModulePhysics& physics, int calibratedAt, const std::vector<int32_t>& entries) {
        std::memset(&m, 0, sizeof m);
        QMB136_Init(&m);
        for (int g = 0; g < 3; ++g) {
            GainOffset f = physics.factory(g);
            m.factory.value[2 * g] = 1.0 + qmbd::qmb136::gainCode(f.gain) / QMB136_GAIN_CODE_UNIT;
            m.factory.value[2 * g + 1] =
                qmbd::qmb136::offsetCode(f.offset) / QMB136_OFFSET_CODE_UNIT;
            if (calibratedAt > 0) {
                GainOffset s = physics.error(g, calibratedAt);
                m.self.value[2 * g] = 1.0 + qmbd::qmb136::gainCode(s.gain) / QMB136_GAIN_CODE_UNIT;
                m.self.value[2 * g + 1] =
                    qmbd::qmb136::offsetCode(s.offset) / QMB136_OFFSET_CODE_UNIT;
            }
            // For each range g, the forward current fills the even slot and the reverse current
            // the odd one.
            m.current.value[2 * g] =
                qmbd::qmb136::currentCode(physics.currentForward(g)) / QMB136_CURRENT_CODE_UNIT;
            m.current.value[2 * g + 1] =
                qmbd::qmb136::currentCode(physics.currentReverse(g)) / QMB136_CURRENT_CODE_UNIT;
        }
        // The configured table is filled directly, bypassing SetADC, so ProcessData treats these
        // entries as the running configuration.
        m.configuredCount = static_cast<int32_t>(entries.size());
        for (size_t k = 0; k < entries.size(); ++k)
            std::memcpy(m.configuredTable[k], &entries[k], 3);
    }
    ~Module() { QMB136_Close(&m); }

    // One frame of `in` at `divider`, processed with `correction`; values as the program asks them.
    std::vector<double> read(const ModulePhysics& physics, const qmbd::qmb136::Inputs& in,
                             int divider, int correction) {
        // A frame is its mark, counting the configured entries, followed by one data word per
        // entry, tagged with the entry's index k.
        std::vector<uint32_t> words{qmb136_frame_mark(0, m.configuredCount)};
        for (int k = 0; k < m.configuredCount; ++k) {
            const uint8_t* e = m.configuredTable[k];
            // The physics code is made from the entry's first and third bytes and the measure its
            // second byte maps to, at the divider the case runs at.
            int measure = qmb136_measure_code(e[1]);
            words.push_back(
                qmb136_data_word(physics.code(in, e[0], measure, e[2], divider, 0.0), k));
        }
        std::vector<double> values(words.size());
        int n = static_cast<int>(words.size());
        // n enters as the word count, mark included, and leaves as the number of values.
        EXPECT_EQ(QMB136_ProcessData(&m, words.data(), values.data(), &n, correction, 3), 0);
        values.resize(static_cast<size_t>(n));
        return values;
    }
};

TEST(Qmb136Physics, ReadingsDependOnTheCorrectionAndItsCalibration) {
    const ModulePhysics physics("136-0001");
    const auto in = qmbd::qmb136::defaultInputs();  // input 1 carries 1.25 V
    const std::vector<int32_t> entries{QMB136_CreateLChannel(0, 0, 1)};
    // The cases span from a self-calibration at the running divider, which must be within 2 µV, to
    // the factory set alone, whose drift must leave at least 0.5 mV of error.
    struct Case {
        const char* what;
        int calibratedAt, divider, correction;
        double lowError, highError;  // |reading - 1.25 V| must lie in [low, high]
    } cases[] = {
        {"self-calibrated at the running divider reads exactly", 2, 2, 2, 0.0, 2e-6},
        {"self-calibrated at another divider reads off", 16, 2, 2, 1e-5, 0.01},
        {"never self-calibrated reads the raw error", 0, 2, 2, 1e-4, 0.1},
        {"the factory coefficients leave the drift", 0, 2, 1, 5e-4, 0.01},
    };
    for (const Case& c : cases) {
        // A new record for each case, so no case's self-calibration carries into the next.
        Module mod(physics, c.calibratedAt, entries);
        auto v = mod.read(physics, in, c.divider, c.correction);
        ASSERT_EQ(v.size(), 1u) << c.what;
        // Input 1 carries 1.25 V by default, so this is the whole reading error.
        const double err = std::fabs(v[0] - 1.25);
        EXPECT_GE(err, c.lowError) << c.what;
        EXPECT_LE(err, c.highError) << c.what;
    }
}

TEST(Qmb136Physics, ResistancePairsGiveTheResistorWhateverTheThermalEmf) {
    const ModulePhysics physics("136-0001");
    auto in = qmbd::qmb136::defaultInputs();
    struct Case {
        int input, range;
        double ohms, emf;
    } cases[] = {
        {0, 0, 100.0, 0.0}, {1, 0, 250.0, 0.002}, {4, 1, 1000.0, -0.004}, {7, 2, 3300.0, 0.01}};
    // The same inputs are reused across cases, but each case reads only the input it just set.
    for (const Case& c : cases) {
        in.ohms[c.input] = c.ohms;
        in.emfVolts[c.input] = c.emf;
        // Entries 32 and 40 on one input form a pair that ProcessData merges into a single
        // resistance, which is why one value is expected.
        Module mod(physics, 2,
                   {QMB136_CreateLChannel(32, c.input, c.range),
                    QMB136_CreateLChannel(40, c.input, c.range)});
        auto v = mod.read(physics, in, 2, 2);
        ASSERT_EQ(v.size(), 1u);
        // The tolerance scales with the resistor; for 1000 Ω it is 0.02 + 0.01 = 0.03 Ω.
        EXPECT_NEAR(v[0], c.ohms, c.ohms * 2e-5 + 0.01) << c.input;
    }
}

TEST(Qmb136Physics, EachSerialHasItsOwnErrorsAndTheyStayPut) {
    const ModulePhysics a("136-0001"), b("136-0002"), again("136-0001");
    // Errors are drawn from the serial, so two serials differ, while building from the same serial
    // again gives identical values.
    EXPECT_NE(a.factory(0).gain, b.factory(0).gain);
    EXPECT_EQ(a.factory(2).offset, again.factory(2).offset);
    EXPECT_NE(a.error(1, 2).gain, a.error(1, 4).gain);  // the divider moves the error
}

TEST(Qmb136Settings, BenchKeysAreCheckedAndRead) {
    struct Case {
        const char *key, *value;
        bool ok;
    } cases[] = {{"in1", "1.5", true}, {"in16", "-3", true},  {"in17", "1", false},
                 {"in0", "1", false},  {"in3", "nan", false}, {"r8", "470", true},
                 {"r9", "470", false}, {"r1", "-1", false},   {"noise", "5", true},
                 {"gain", "1", false}};
    // Every refused key must also fill the error text.
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(qmbd::checkQmb136Setting(c.key, c.value, &error), c.ok)
            << c.key << " " << c.value;
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
        }
    }
    qmbd::BenchModule desc;
    // Keys count inputs from 1 and arrays from 0, so "in2" lands in volts[1] and "r3" in ohms[2];
    // unset inputs keep their defaults.
    desc.settings = {{"in2", "0.125"}, {"r3", "47"}};
    auto in = qmbd::qmb136Inputs(desc);
    EXPECT_EQ(in.volts[1], 0.125);
    EXPECT_EQ(in.ohms[2], 47.0);
    EXPECT_EQ(in.volts[0], qmbd::qmb136::defaultInputs().volts[0]);
}

}  // namespace

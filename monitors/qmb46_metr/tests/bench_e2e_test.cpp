// QMB46_metr end to end: live readings against the simulated inputs, and every failure the
// simulator's switches can cause, each with the message the operator sees.
#include <gmock/gmock.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using Bench = Qmb46BenchTest;

// Counts digits after the first dot: "1500.46" gives 2 and "1500" gives 0.
int Decimals(const std::string& text) {
    const auto dot = text.find('.');
    return dot == std::string::npos ? 0 : static_cast<int>(text.size() - dot - 1);
}

// The displayed number, or NaN when the text is none.
double Number(const std::string& text) {
    // An empty value or "- - - -" makes std::stod throw, and that becomes NaN.
    try {
        return std::stod(text);
    } catch (...) {
        return NAN;
    }
}

// Writes the live DEFS directly: AC digits 3, 3, 4, 5 and DC digits 2, 3, 4, 5 by range, and
// frequency digits 2 up to 1000 Hz and 1 above.
void SetDigits() {
    const int ac[4] = {3, 3, 4, 5}, dc[4] = {2, 3, 4, 5};
    std::memcpy(DEFS.acDigits, ac, sizeof ac);
    std::memcpy(DEFS.dcDigits, dc, sizeof dc);
    DEFS.freqDigits[0] = 2;
    DEFS.freqDigits[1] = 1;
}

TEST_F(Bench, ShownDcAcAndFrequencyMatchTheSimulatedInputs) {
    SetDigits();
    // Inputs 1-4 get DC and peak in volts and frequency in Hz: 0.2 V DC on input 1 is the 200 mV
    // that row 0 expects.
    ASSERT_TRUE(Admin(std::string("signal ") + BENCH_CRATE + " 2 1 0.2 0.1 123 0"));
    ASSERT_TRUE(Admin(std::string("signal ") + BENCH_CRATE + " 2 2 -0.5 1.0 1500 0"));
    ASSERT_TRUE(Admin(std::string("signal ") + BENCH_CRATE + " 2 3 0.3 0.2 700 0"));
    ASSERT_TRUE(Admin(std::string("signal ") + BENCH_CRATE + " 2 4 0.0 0.5 900 0"));
    EnableRows({{0, MODE_DC}, {1, MODE_AC}, {2, MODE_AC_DC}, {3, MODE_AC}});
    ASSERT_TRUE(RunsAfterFullReset());
    ASSERT_TRUE(WaitForBlocks({0, 1, 2, 3}));

    struct Row {
        int row;
        double value;
        int valueDecimals;
        std::string secondLabel;
        double second;  // NaN: "- - - -"
        int secondDecimals;
        double tolerance;
    };
    // Expected decimals follow SetDigits: DC 2, AC 3, frequency 2 at 900 Hz and 1 at 1500 Hz. The
    // AC+DC second value uses the DC count of 2.
    const Row rows[] = {
        {0, 200.0, 2, "", NAN, 0, 0.01},                        // DC
        {1, 1000.0 / std::sqrt(2.0), 3, "Hz", 1500.0, 1, 0.5},  // AC above 1000 Hz
        {2, 200.0 / std::sqrt(2.0), 3, "mV", 300.0, 2, 0.05},   // AC+DC
        {3, 500.0 / std::sqrt(2.0), 3, "Hz", 900.0, 2, 0.5},    // AC up to 1000 Hz
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.row);
        const std::string value = ValueText(r.row), second = SecondText(r.row);
        // The tolerance is a percentage plus 0.01: for row 1, 0.5% of 707.1 is about 3.54.
        EXPECT_NEAR(Number(value), r.value, r.tolerance * r.value / 100 + 0.01) << value;
        EXPECT_EQ(Decimals(value), r.valueDecimals) << value;
        EXPECT_EQ(Page(DUIR.value[r.row]).label, "mV");
        EXPECT_EQ(Page(DUIR.freq[r.row]).label, r.secondLabel);
        if (std::isnan(r.second)) {
            EXPECT_EQ(second, "- - - -");
        } else {
            EXPECT_NEAR(Number(second), r.second, r.tolerance) << second;
            EXPECT_EQ(Decimals(second), r.secondDecimals) << second;
        }
    }
    EXPECT_EQ(Main(PANEL_QMB46_SN).value, "46-E2E-2");
    EXPECT_EQ(Main(PANEL_QMB46_LED).value, "1");
    EXPECT_THAT(PopupTitles(), IsEmpty());

    // Pictures of the monitor with these readings and of its preferences, when asked for.
    if (const char* dir = std::getenv("QMB46_SCREENS_DIR")) {
        EXPECT_EQ(SavePanelImage(panelHandle, (std::string(dir) + "/qmb46_main.png").c_str()), 0);
        ASSERT_EQ(UirtTestOperatorClick(panelHandle, PANEL_OPTIONS_BT), 0);
        for (int page : {GENE_NOM, PREC_NOM}) {
            SetActiveTabPage(PanelPref, PREF_PANEL_TAB, page);
            UirtTestFlush();
            const std::string png =
                std::string(dir) + "/qmb46_options_" + std::to_string(page) + ".png";
            EXPECT_EQ(SavePanelImage(PanelPref, png.c_str()), 0);
        }
    }
}

TEST_F(Bench, ThirtyTwoInputsAt400kHzReadTheirOwnInputs) {
    ASSERT_TRUE(Admin("speed 1"));
    SetDigits();
    // Index 1 of the 16/32 ring. MAIN_CH_MODE is set as well, because ReadPage takes the row count
    // from it, not from the ring.
    SetCtrlIndex(MULT_TAB, TABPANEL_MODE_CH_34, 1);
    MAIN_CH_MODE = 32;
    SetCtrlIndex(MULT_TAB, TABPANEL_MULT_FREQ, 0);  // "400"
    EnableRows({{0, MODE_DC}, {16, MODE_DC}, {31, MODE_AC}});
    ASSERT_TRUE(RunsAfterFullReset());
    ASSERT_TRUE(WaitForBlocks({0, 16, 31}, 1));
    // Fresh inputs: DC 50 mV per input number, a sine of 25 Hz per input number.
    EXPECT_NEAR(Number(ValueText(0)), 50.0, 0.01);
    // Row 16 is input 17: 17 × 50 mV = 850. Row 31 is input 32: 32 × 25 Hz = 800 Hz.
    EXPECT_NEAR(Number(ValueText(16)), 850.0, 0.01);
    EXPECT_NEAR(Number(SecondText(31)), 800.0, 0.5);
    EXPECT_THAT(PopupTitles(), IsEmpty());
}

TEST_F(Bench, AShortReceiveIsCompletedByTheNextAndReadingsStayRight) {
    SetDigits();
    EnableRows({{0, MODE_DC}, {1, MODE_DC}, {2, MODE_DC}});
    ASSERT_TRUE(RunsAfterFullReset());
    ASSERT_TRUE(WaitForBlocks({0, 1, 2}, 1));
    // Short receives are injected after the first block, and the readings must come back over the
    // next blocks.
    ASSERT_TRUE(Admin(std::string("fail-recv 2 short ") + BENCH_CRATE + " 2"));
    ASSERT_TRUE(WaitForBlocks({0, 1, 2}, 3));
    // Fresh DC inputs give 50 mV per input number, so rows 0-2 must still read 50, 100 and 150.
    for (int row : {0, 1, 2}) EXPECT_NEAR(Number(ValueText(row)), 50.0 * (row + 1), 0.01) << row;
    EXPECT_THAT(PopupTitles(), IsEmpty());
    // The module stays online: a short receive completed by the next one raises no failure.
    EXPECT_EQ(QmbOnline, 1);
}

TEST_F(Bench, WithNoChannelEnabledTheModuleWaitsForTheFirstRow) {
    SetDigits();
    EnableRows({});
    // With no row enabled, the worker re-reads the page every 0.2 s without starting the module,
    // so QmbBusy stays 1 and values stay empty.
    ASSERT_TRUE(RunsAfterFullReset());
    Delay(0.5);
    EXPECT_EQ(QmbBusy, 1);
    EXPECT_EQ(ValueText(0), "");
    // Enabling row 0 is picked up on the next re-read, with no restart needed.
    SetCtrlVal(MULT_TAB, DUIR.chOn[0], 1);
    SetCtrlIndex(MULT_TAB, DUIR.mode[0], MODE_DC);
    ASSERT_TRUE(WaitForBlocks({0}, 1));
    EXPECT_NEAR(Number(ValueText(0)), 50.0, 0.01);
}

}  // namespace

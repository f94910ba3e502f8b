// QMB63_metr end to end against the qmbd program: each board's values in its unit, the pin
// table, the selection sets, the slot ring, and every failure the switches cause.
#include <gmock/gmock.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>

#include "ui_fixture.h"

const monitortesting::BenchKind BENCH_KIND = monitortesting::BenchKind::Process;

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using Carrier = Qmb63UiTest;

constexpr const char* OFF = "- - - -";

double Number(const std::string& text) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    return !text.empty() && end && *end == '\0' ? v : NAN;
}

int Decimals(const std::string& text) {
    const auto dot = text.find('.');
    return dot == std::string::npos ? 0 : static_cast<int>(text.size() - dot - 1);
}

std::string Cell(int column, int row) {
    return UirtTestCellState(MultTab, TABPANEL_4_TABLE, MakePoint(column, row)).text;
}

// Positions 1-7 hold boards of a known type; position 8 one of none.
constexpr int TYPED_POSITIONS = 7;

// Whether every value field of a recognised board is dimmed (`dimmed`) or none is.
bool EveryValue(bool dimmed) {
    for (int p = 0; p < TYPED_POSITIONS; ++p)
        for (int field : {POSITION_IDS[p].ch1V, POSITION_IDS[p].ch2V})
            if (UirtTestState(MultTab, field).dimmed != dimmed) return false;
    return true;
}

void Switch(const std::string& command) {
    int status = -1;
    const std::string reply = BenchAdmin(command, &status);
    ASSERT_EQ(status, 0) << command << ": " << reply;
}

TEST_F(Carrier, EveryRecognisedBoardShowsItsTwoValuesInItsUnit) {
    OperatorReset();
    ASSERT_EQ(QMB63ONLINE, 1);
    ASSERT_TRUE(WaitForValues({0, 1, 2, 3, 4, 5, 6}, 2));
    struct Position {
        const char* type;
        const char* serial;
        const char* unit;
        double value[2];
        int decimals;
    } positions[] = {
        {"U ±10 V", "M63U-0101", "V ", {2.5, -1.25}, 3},
        {"U ±10 V", "M63U-0102", "V ", {5.0, 0.75}, 3},
        {"U ±100 mV", "M63M-0201", "mV ", {42.0, -17.5}, 2},
        {"I ±20 mA", "M63I-0301", "mA", {12.0, 4.0}, 3},
        {"I ±5 A", "63-E2E-4-5", "A ", {1.5, -0.5}, 3},
        {"R 1 kOhm", "M63R-0401", "Ohm", {470.0, 100.0}, 1},
        {"R 100 kOhm", "M63K-0501", "KOhm", {47.0, 10.0}, 2},
    };
    for (int p = 0; p < 7; ++p) {
        SCOPED_TRACE(p + 1);
        const Position& e = positions[p];
        EXPECT_EQ(Page(POSITION_IDS[p].mMess).value, e.type);
        EXPECT_EQ(Page(POSITION_IDS[p].serial).value, e.serial);
        for (int ch = 1; ch <= 2; ++ch) {
            const std::string text = ValueText(p, ch);
            EXPECT_NEAR(Number(text), e.value[ch - 1], 1.5 * std::pow(10.0, -e.decimals)) << text;
            EXPECT_EQ(Decimals(text), e.decimals) << text;
            const int field = ch == 1 ? POSITION_IDS[p].ch1V : POSITION_IDS[p].ch2V;
            EXPECT_EQ(Page(field).label, e.unit);
            EXPECT_FALSE(Page(field).dimmed);
        }
        EXPECT_EQ(Page(POSITION_IDS[p].enSlot).value, "1");
    }
    // A board of no known type: recognised as none, whatever arrives on its channels.
    EXPECT_EQ(ValueText(7, 1), OFF);
    EXPECT_EQ(ValueText(7, 2), OFF);
    EXPECT_EQ(Page(POSITION_IDS[7].serial).value, "M63X-0901");
    EXPECT_TRUE(Page(POSITION_IDS[7].enSlot).dimmed);
    EXPECT_EQ(Main(PANEL_QMB_63_SN).value, "63-E2E-4");
    EXPECT_EQ(Main(PANEL_QMB_LED).value, "1");
    EXPECT_EQ(Main(PANEL_QMB63_LED).value, "1");
    EXPECT_THAT(Main(PANEL_QMB63_SLOT).items, ElementsAre("Slot № 4", "Slot № 12"));
    EXPECT_THAT(PopupTitles(), IsEmpty());

    Screenshot(panelHandle, "qmb63_main");
    ASSERT_EQ(UirtTestOperatorClick(panelHandle, PANEL_OPTIONS_BT), 0);
    SetActiveTabPage(PrefPanel, PANELPREF_TABP, GENERAL_PAGE);
    Screenshot(PrefPanel, "qmb63_options_general");
    SetActiveTabPage(PrefPanel, PANELPREF_TABP, FORMAT_PAGE);
    UirtTestOperatorSetIndex(FormatTab, FORMAT_RING, 3);
    Screenshot(PrefPanel, "qmb63_options_format");
    ASSERT_EQ(UirtTestOperatorClick(PrefPanel, PANELPREF_CANCEL_BUTTON), 0);
}

TEST_F(Carrier, PinTableNamesTheConnectorPinsOfEachBoard) {
    OperatorReset();
    struct Row {
        int column, row;  // first column of the row's block
        const char* cells[5];
    } rows[] = {
        {1, 2, {"37", "+U1", "", "-U1", "19"}},  // position 1, volts
        {1, 3, {"36", "+U2", "U ±10 V", "-U2", "18"}},
        {1, 8, {"31", "+I7", "", "-I7", "13"}},  // position 4, milliamperes
        {1, 9, {"30", "+I8", "I ±20 mA", "-I8", "12"}},
        {7, 2, {"29", "+I9", "", "-I9", "11"}},   // position 5, amperes
        {7, 4, {"27", "-I11", "", "+I11", "9"}},  // position 6, ohms: one number
        {7, 5, {"26", "+U11", "R 1 kOhm", "-U11", "8"}},
        {7, 8, {"23", " ", "", " ", "5"}},  // position 8, no known board
        {7, 9, {"22", " ", "- - - -", " ", "4"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.column) + "," + std::to_string(r.row));
        for (int k = 0; k < 5; ++k) EXPECT_EQ(Cell(r.column + k, r.row), r.cells[k]) << k;
    }
    EXPECT_EQ(Cell(1, 1), "Pin");
    EXPECT_TRUE(Page(TABPANEL_4_TABLE).visible);
}

TEST_F(Carrier, SelectionSetsEnableTheirPositionsAndACheckboxGoesBackToTheOwnItem) {
    OperatorReset();
    EXPECT_THAT(Page(TABPANEL_4_SELECTOR).items,
                ElementsAre("Positions by hand", "12...... U ±10 V", "..3..... U ±100 mV",
                            "....5... I ±5 A", "...4.... I ±20 mA", ".....6.. R 1 kOhm",
                            "......7. R 100 kOhm"));
    ASSERT_EQ(UirtTestOperatorSetIndex(MultTab, TABPANEL_4_SELECTOR, 1), 0);
    ASSERT_TRUE(WaitForValues({0, 1}, 2));
    for (int p = 0; p < 8; ++p) {
        SCOPED_TRACE(p + 1);
        const bool member = p < 2;
        EXPECT_EQ(Page(POSITION_IDS[p].enSlot).value, member ? "1" : "0");
        EXPECT_EQ(Page(POSITION_IDS[p].ch1V).dimmed, !member);
        if (!member) {
            EXPECT_EQ(ValueText(p, 1), OFF);
        }
    }

    // Ticking position 3 by hand adds it and returns the selector to its own item.
    ASSERT_EQ(UirtTestOperatorClick(MultTab, POSITION_IDS[2].enSlot), 0);
    UirtTestFlush();
    EXPECT_EQ(Page(TABPANEL_4_SELECTOR).index, 0);
    ASSERT_TRUE(WaitForValues({0, 1, 2}));
    EXPECT_NEAR(Number(ValueText(2, 1)), 42.0, 0.02);
    EXPECT_EQ(ValueText(3, 1), OFF);

    // Another set replaces the positions; the selector's own item then keeps what the
    // checkboxes show.
    ASSERT_EQ(UirtTestOperatorSetIndex(MultTab, TABPANEL_4_SELECTOR, 4), 0);
    ASSERT_EQ(UirtTestOperatorSetIndex(MultTab, TABPANEL_4_SELECTOR, 0), 0);
    UirtTestFlush();
    for (int p = 0; p < 8; ++p)
        EXPECT_EQ(Page(POSITION_IDS[p].enSlot).value, p == 3 ? "1" : "0") << p;
    ASSERT_TRUE(WaitForValues({3}));
    EXPECT_EQ(ValueText(0, 1), OFF);
}

TEST_F(Carrier, TheSlotRingOpensTheOtherCarrier) {
    OperatorReset();
    ASSERT_TRUE(WaitForValues({0}));
    ASSERT_NEAR(Number(ValueText(0, 1)), 2.5, 0.002);
    ASSERT_EQ(UirtTestOperatorSetIndex(panelHandle, PANEL_QMB63_SLOT, 1), 0);
    ASSERT_TRUE(WaitFor([] { return RESET_NOW == 0; }));
    UirtTestFlush();
    // The new carrier's serial is up: position 1 shows nothing until its first whole block, and
    // never the 2.5 V of the carrier before.
    ASSERT_EQ(Main(PANEL_QMB_63_SN).value, "63-E2E-12");
    const std::string first = ValueText(0, 1);
    EXPECT_TRUE(first.empty() || std::fabs(Number(first) + 30.0) < 0.02) << first;
    ASSERT_TRUE(WaitForValues({0}, 2));
    EXPECT_EQ(Main(PANEL_QMB_63_SN).value, "63-E2E-12");
    EXPECT_EQ(Page(POSITION_IDS[0].mMess).value, "U ±100 mV");
    EXPECT_NEAR(Number(ValueText(0, 1)), -30.0, 0.02);
    EXPECT_NEAR(Number(ValueText(0, 2)), 30.0, 0.02);
    EXPECT_EQ(ValueText(1, 1), OFF);  // an empty position
    EXPECT_THAT(PopupTitles(), IsEmpty());
}

TEST_F(Carrier, CrateAndCarrierFailuresOfTheResetLeaveTheLedsOffAndThePositionsBlank) {
    struct Case {
        const char* name;
        const char* command;
        const char* crateLed;
    } cases[] = {
        // The library's look at the crate takes the first refusal, the carrier's open the second.
        {"carrier open refused", "refuse-open 2", "1"},
        {"module list in use", "refuse-module-list 1", "1"},
    };
    // A carrier opened before: its selection sets must not outlive it.
    OperatorReset();
    ASSERT_GT(Page(TABPANEL_4_SELECTOR).items.size(), 1u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Switch(c.command);
        OperatorReset();
        EXPECT_EQ(QMB63ONLINE, 0);
        EXPECT_THAT(Page(TABPANEL_4_SELECTOR).items, ElementsAre("Positions by hand"));
        EXPECT_EQ(Main(PANEL_QMB_LED).value, c.crateLed);
        EXPECT_EQ(Main(PANEL_QMB63_LED).value, "0");
        EXPECT_TRUE(Main(PANEL_QMB63_SLOT).dimmed);
        EXPECT_EQ(Main(PANEL_QMB_63_SN).value, "");
        for (int p = 0; p < 8; ++p) {
            EXPECT_EQ(ValueText(p, 1), OFF) << p;
            EXPECT_EQ(Page(POSITION_IDS[p].serial).value, "") << p;
        }
        EXPECT_THAT(PopupTitles(), IsEmpty());
    }
}

TEST_F(Carrier, AnUnreadConfigurationIsShownAndTheCarrierUsedAnyway) {
    Switch("fail-command R3-63 4 read-config 1");
    OperatorReset();
    ASSERT_THAT(PopupTitles(), ElementsAre("ERROR"));
    EXPECT_EQ(UirtTestPopups()[0].message, "QMB63 GET CONFIG ERROR");
    EXPECT_EQ(QMB63ONLINE, 1);
    EXPECT_TRUE(WaitForValues({0}));
}

TEST_F(Carrier, AFailedStartOrReceiveTurnsTheLedsOffAndResetRecovers) {
    struct Case {
        const char* name;
        const char* command;
        bool restart;  // the switch acts at the next start of the acquisition
    } cases[] = {
        {"configuration", "fail-command R3-63 4 set-rate 1", true},
        {"start", "fail-command R3-63 4 start 1", true},
        {"receive", "fail-recv 1 error R3-63 4", false},
        // The carrier stops sending, its connection staying up: no block comes whole in time.
        {"carrier silent", "stall R3-63 4 0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OperatorReset();
        // Both positions drawn, the one whose value is kept too: a block's values are shown one
        // position after another.
        ASSERT_TRUE(WaitForValues({0, 1}));
        ASSERT_NE(Main(PANEL_QMB_63_SN).value, "");
        ASSERT_EQ(Page(POSITION_IDS[0].serial).value, "M63U-0101");
        const std::string last = ValueText(1, 1);
        ASSERT_NE(last, "");
        Switch(c.command);
        if (c.restart) {
            STOP_RECIVE63();
            TryToStartRecive();
        }
        ASSERT_TRUE(WaitForReceiveEnd());
        EXPECT_EQ(Main(PANEL_QMB_LED).value, "0");
        EXPECT_EQ(Main(PANEL_QMB63_LED).value, "0");
        EXPECT_EQ(Main(PANEL_QMB_63_SN).value, "");  // no serial of a carrier off line
        for (int p = 0; p < 8; ++p)                  // nor of the boards it described
            EXPECT_EQ(Page(POSITION_IDS[p].serial).value, "") << p;
        if (!c.restart) {
            EXPECT_EQ(ValueText(1, 1), last);  // the last values stay, dimmed
        }
        EXPECT_TRUE(EveryValue(true));
        EXPECT_THAT(PopupTitles(), IsEmpty());
        // RESET closes what is still open and reads again.
        Switch("stall R3-63 4 off");
        OperatorReset();
        EXPECT_EQ(Main(PANEL_QMB63_LED).value, "1");
        EXPECT_EQ(Page(POSITION_IDS[0].serial).value, "M63U-0101");
        EXPECT_TRUE(WaitForValues({0, 1}));
    }
}

TEST_F(Carrier, ACarrierThatStopsSendingHasItsValuesDimmedWithinTwoBlocksAndLiveAgainAfter) {
    OperatorReset();
    ASSERT_TRUE(WaitForValues({0}));
    ASSERT_TRUE(EveryValue(false));
    Switch("stall R3-63 4 0");
    // Before the receive's own time-out of 10 s, however busy the machine: the carrier is still
    // on line.
    ASSERT_TRUE(WaitFor([] { return EveryValue(true); }, 8.0));
    EXPECT_EQ(RECIVE63ON, 1);
    EXPECT_EQ(Main(PANEL_QMB63_LED).value, "1");
    Screenshot(panelHandle, "qmb63_silent");
    // Sending again: the next whole block brings the values back to life.
    Switch("stall R3-63 4 off");
    ASSERT_TRUE(WaitFor([] { return EveryValue(false); }));
    EXPECT_TRUE(WaitForValues({0}));
    EXPECT_EQ(RECIVE63ON, 1);
}

TEST_F(Carrier, ABlockAcrossAPauseOfTheCarrierIsNoReading) {
    // The bench's own input again afterwards, whatever ends the test: the other tests read it.
    struct BenchInputBack {
        ~BenchInputBack() { Switch("board R3-63 4 1 1 2.5"); }
    } inputBack;
    Switch("board R3-63 4 1 1 8.0");
    OperatorReset();
    ASSERT_TRUE(WaitFor([this] { return std::fabs(Number(ValueText(0, 1)) - 8.0) < 0.01; }));
    // Every live value is one input or the other, never a mix of both.
    std::set<std::string> mixed;
    const auto watch = [&] {
        const std::string text = ValueText(0, 1);
        const double v = Number(text);
        if (!Page(POSITION_IDS[0].ch1V).dimmed && std::fabs(v - 8.0) >= 0.01 &&
            std::fabs(v - 2.0) >= 0.01)
            mixed.insert(text);
    };
    // The carrier pauses some frames into a block (one holds 1000), until its values are
    // dimmed (two block lengths), and the input changes meanwhile.
    Switch("stall R3-63 4 300");
    ASSERT_TRUE(WaitFor([&] {
        watch();
        return EveryValue(true);
    }));
    Switch("board R3-63 4 1 1 2.0");
    Switch("stall R3-63 4 off");
    ASSERT_TRUE(WaitFor([&] {
        watch();
        return EveryValue(false) && std::fabs(Number(ValueText(0, 1)) - 2.0) < 0.01;
    }));
    EXPECT_THAT(mixed, IsEmpty());
    EXPECT_EQ(RECIVE63ON, 1);
}

TEST_F(Carrier, ABlockCutShortByACarrierThatStopsSendingIsNeverShown) {
    // The carrier sends a few frames of the first block (one block holds hundreds), then none.
    for (int p = 0; p < 8; ++p) SetCtrlVal(MultTab, POSITION_IDS[p].ch1V, "");
    Switch("stall R3-63 4 5");
    OperatorReset();
    ASSERT_EQ(QMB63ONLINE, 1);
    ASSERT_TRUE(WaitForReceiveEnd());
    EXPECT_EQ(Main(PANEL_QMB63_LED).value, "0");
    for (int p = 0; p < 8; ++p)
        EXPECT_TRUE(std::isnan(Number(ValueText(p, 1)))) << p << ": " << ValueText(p, 1);
    EXPECT_THAT(PopupTitles(), IsEmpty());
    Switch("stall R3-63 4 off");
}

TEST_F(Carrier, ADeadCrateServerIsSilentAndTheNextServerIsFound) {
    OperatorReset();
    ASSERT_TRUE(WaitForValues({0}));
    ASSERT_NE(Main(PANEL_QMB_63_SN).value, "");
    monitortesting::StopBench();
    ASSERT_TRUE(WaitForReceiveEnd());
    EXPECT_EQ(Main(PANEL_QMB_LED).value, "0");
    EXPECT_EQ(Main(PANEL_QMB63_LED).value, "0");
    EXPECT_EQ(Main(PANEL_QMB_63_SN).value, "");
    EXPECT_TRUE(EveryValue(true));
    Screenshot(panelHandle, "qmb63_server_gone");
    OperatorReset();
    EXPECT_EQ(Main(PANEL_QMB_LED).value, "0");
    EXPECT_EQ(Main(PANEL_QMB_63_SN).value, "");
    for (int p = 0; p < 8; ++p) EXPECT_EQ(ValueText(p, 1), OFF) << p;
    EXPECT_THAT(PopupTitles(), IsEmpty());

    // The server back where it was: RESET finds it.
    monitortesting::RestartBench();
    OperatorReset();
    EXPECT_TRUE(WaitForValues({0}));
    EXPECT_EQ(Main(PANEL_QMB63_LED).value, "1");
}

TEST_F(Carrier, ResetOrSlotChosenDuringTheCloseIsRefusedAndTheCloseEnds) {
    struct Case {
        const char* name;
        void (*click)();
    };
    const Case cases[] = {
        {"RESET", [] { UirtTestOperatorClick(panelHandle, PANEL_RESET_SW); }},
        {"slot", [] { UirtTestOperatorSetIndex(panelHandle, PANEL_QMB63_SLOT, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Closing = 0;
        OperatorReset();
        ASSERT_TRUE(WaitForValues({0}, 1));
        int resetAccepted = -1;
        ASSERT_TRUE(monitortesting::RunWhileClosing(
            [] { FORMCALLBACK(panelHandle, EVENT_CLOSE, nullptr, 0, 0); },
            [&] {
                c.click();
                resetAccepted = RESET_NOW;
            }));
        EXPECT_EQ(resetAccepted, 0);
        UirtTestFlush();
        EXPECT_EQ(RESET_NOW, 0);
        EXPECT_EQ(RECIVE63ON, 0);
        EXPECT_EQ(QMB63ONLINE, 0);
        EXPECT_EQ(QMBONLINE, 0);
        EXPECT_EQ(Main(PANEL_RESET_SW).value, "0");
        EXPECT_THAT(PopupTitles(), IsEmpty());
    }
    Closing = 0;
}

}  // namespace

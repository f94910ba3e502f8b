// Live acquisition on the multimeter page against a real qmbd: readings against the GS-08
// source and the module's simulated errors, page changes, closing, a dying server, and the
// reference measurement through the GS-08 voltmeter.
#include "bench_e2e.h"

#include "QMB_229_FUN.h"
#include "base/crc16.h"
#include "gs08_control.h"
#include "qmb229metr_callbacks.h"
#include "qmb229metr_measure.h"
#include "qmb229metrology/eeprom_layout.h"
#include "refpanel.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

constexpr double SOURCE_MV = 5.0;
constexpr int RANGE_80MV = 3;
constexpr double SOURCE_STEP_MV = 500.0 / 65536.0;

// What the GS-08 source really puts out for the code the program sent: the instrument's
// store holds its true code corrections (identity on an ideal instrument).
double SourceOutputMv() {
    const int r = GS08H.config.sdacRange;
    if (r > 2) return 0.0;
    static const double fullScale[3] = {10000.0, 4096.0, 250.0};
    const double ideal =
        (GS08H.config.sdacCode - GS08H.coeffs.sdacOffset[r]) / GS08H.coeffs.sdacGain[r];
    return (2.0 * ideal / 65535.0 - 1.0) * fullScale[r];
}

class AcquisitionTest : public BenchTest {
protected:
    // A metrologist's station on page 0 with every channel ticked on the ±10 mV range and
    // the source at SOURCE_MV.
    void StartLive() {
        StartBench({"--speed", "4"});
        DefsRecord defs = BenchDefs();
        defs.sourceVoltage = SOURCE_MV;
        Connect(defs);
        ASSERT_EQ(QMB_229_ONLINE, 1);
        ASSERT_EQ(GS08ONLINE, 1);
        ASSERT_EQ(UirtTestOperatorSelectTab(panelHandle, PANEL_TAB, MULT_PAGE), 0);
        ASSERT_TRUE(WaitFor([] { return QMB_229_GENERATE == 1 && GS_RECEIVE == 1; }));
        SetCtrlIndex(MULT_TAB, UIR.rangeAll, RANGE_80MV);
        ASSERT_EQ(UirtTestOperatorSetIndex(MULT_TAB, UIR.rangeAll, RANGE_80MV), 0);
        ASSERT_EQ(UirtTestOperatorSetVal(MULT_TAB, UIR.chOnAll, 1), 0);
    }

    static bool Shown(int channel, double *mV) {
        UirtTestFlush();
        const std::string text = UirtTestState(MULT_TAB, UIR.value[channel]).value;
        char *end = nullptr;
        double v = std::strtod(text.c_str(), &end);
        if (text.empty() || end == text.c_str() || *end != '\0') return false;
        *mV = v;
        return true;
    }

    static bool AllShown() {
        double v;
        for (int c = 0; c < CHANNELS; ++c)
            if (!Shown(c, &v)) return false;
        return true;
    }

    // What the simulated module reads for an input: its gain and offset error.
    static double Expected(int channel, double inputMv) {
        std::string reply;
        EXPECT_TRUE(Admin("errors R3-0001 1 " + std::to_string(channel) + " " +
                              std::to_string(RANGE_80MV) + " " + std::to_string(DEFS.refIndex),
                          &reply));
        std::istringstream in(reply);
        std::string gainWord, offsetWord;
        double gain = 1.0, offset = 0.0;
        in >> gainWord >> gain >> offsetWord >> offset;
        return gain * inputMv + offset;
    }
};

TEST_F(AcquisitionTest, LiveValuesFollowTheSourceWithinTheModuleError) {
    StartLive();
    ASSERT_TRUE(WaitFor(AllShown, 20.0));
    // The voltmeter shows the calibrator's reading once it has one.
    ASSERT_TRUE(WaitFor([] { return UirtTestState(MULT_TAB, MULT_TAB_UADC).value != ""; }));
    // The source was set before that reading, but the module's acquisition may have started
    // first: the values shown may still average samples from before. Two updates later, each
    // value averages only samples taken after the reading.
    for (int update = 0; update < 2; ++update) {
        for (int c = 0; c < CHANNELS; ++c) SetCtrlVal(MULT_TAB, UIR.value[c], "");
        ASSERT_TRUE(WaitFor(AllShown, 20.0));
    }
    ASSERT_EQ(GS08H.config.sdacRange, 2);  // "Auto" for 5 mV
    const double source = SourceOutputMv();
    for (int c = 0; c < CHANNELS; ++c) {
        double shown = 0.0;
        ASSERT_TRUE(Shown(c, &shown));
        // One source step (500 mV / 65536) and the last digit shown.
        EXPECT_NEAR(shown, Expected(c, source), 0.01 + SOURCE_STEP_MV) << "channel " << c + 1;
    }
    // The bench's GS-08 has errors and its store holds the corrections, offsets included. Applied
    // to codes, they make the source put out what was asked and the meter read what is there:
    // the module, the meter and the station agree on SOURCE_MV.
    const double storeOffset = GS08H.coeffs.sdacOffset[2], storeGain = GS08H.coeffs.sdacGain[2];
    ASSERT_NE(storeOffset, 0.0);
    ASSERT_NE(storeGain, 1.0);
    EXPECT_NEAR(source, SOURCE_MV, SOURCE_STEP_MV);
    for (int c = 0; c < CHANNELS; ++c) {
        double shown = 0.0;
        ASSERT_TRUE(Shown(c, &shown));
        EXPECT_NEAR(shown, Expected(c, SOURCE_MV), 0.01 + SOURCE_STEP_MV) << "channel " << c + 1;
    }
    double meter = 0.0;
    const std::string meterText = UirtTestState(MULT_TAB, MULT_TAB_UADC).value;
    ASSERT_EQ(std::sscanf(meterText.c_str(), "%lf", &meter), 1) << meterText;
    EXPECT_NEAR(meter, SOURCE_MV, 0.002 + SOURCE_STEP_MV) << meterText;
    if (const char *dir = std::getenv("QMB229_SCREENSHOT_DIR"))
        SavePanelImage(panelHandle, (std::string(dir) + "/multimeter_page.png").c_str());

    // Channel mode 1 acquires channels 1-4 only.
    ASSERT_EQ(UirtTestOperatorSetIndex(MULT_TAB, MULT_TAB_MODEEE, 1), 0);
    EXPECT_TRUE(WaitFor(
        [] {
            double v;
            for (int c = 4; c < CHANNELS; ++c)
                if (UirtTestState(MULT_TAB, UIR.value[c]).value != "- - - -") return false;
            for (int c = 0; c < 4; ++c)
                if (!Shown(c, &v)) return false;
            return true;
        },
        20.0));
}

TEST_F(AcquisitionTest, TheModuleWorkerTakesBridgeModesAndCoefficientsByTheRules) {
    StartLive();
    struct Case {
        const char *name;
        int showFactory, factoryTick, refIndex, bridgeItem, unbalance;
        int slotItem;         // 0: the M1 in slot 1, 1: the M3 in slot 3
        int bridge, factory;  // what channels 1-4 are configured with, and the record
    } cases[] = {
        {"no bridge: the unbalance tick means nothing", 1, 1, 1, 0, 1, 0, 0, 1},
        {"a bridge connection", 1, 1, 1, 2, 0, 0, 2, 1},
        {"a bridge connection with the test unbalance", 1, 0, 1, 1, 1, 0, 4, 0},
        {"tick hidden: the stored coefficients are used", 0, 0, 1, 2, 0, 0, 2, 1},
        {"an M1 at 2.5 V has coefficients of its own", 1, 1, 0, 0, 0, 0, 0, 1},
        {"an M3 has none at 2.5 V: it reads without", 1, 1, 0, 0, 0, 1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(UirtTestOperatorSelectTab(panelHandle, PANEL_TAB, AUTO_PAGE), 0);
        if (UirtTestState(panelHandle, PANEL_QMB229_SLOT).index != c.slotItem) {
            ASSERT_EQ(UirtTestOperatorSetIndex(panelHandle, PANEL_QMB229_SLOT, c.slotItem), 0);
            WaitResetEnd();
            ASSERT_EQ(QMB_229_ONLINE, 1);
            // Another module starts with no channel ticked.
            ASSERT_EQ(UirtTestOperatorSetIndex(MULT_TAB, UIR.rangeAll, RANGE_80MV), 0);
            ASSERT_EQ(UirtTestOperatorSetVal(MULT_TAB, UIR.chOnAll, 1), 0);
        }
        DEFS.showFactoryCoeffs = c.showFactory;
        DEFS.refIndex = c.refIndex;
        SetCtrlVal(MULT_TAB, MULT_TAB_USE_CALIBR_COEFFS, c.factoryTick);
        for (int ch = 0; ch < BRIDGE_CHANNELS; ++ch) {
            SetCtrlIndex(MULT_TAB, UIR.bridge[ch], c.bridgeItem);
            SetCtrlVal(MULT_TAB, UIR.unbalance[ch], c.unbalance);
        }
        ASSERT_EQ(UirtTestOperatorSelectTab(panelHandle, PANEL_TAB, MULT_PAGE), 0);
        ASSERT_TRUE(WaitFor(AllShown, 20.0));
        // Off the page the worker has ended, and the record keeps what it configured.
        ASSERT_EQ(UirtTestOperatorSelectTab(panelHandle, PANEL_TAB, AUTO_PAGE), 0);
        ASSERT_EQ(QMB_229_GENERATE, 0);
        EXPECT_EQ(QMB229.useFactoryCoeffs, c.factory);
        EXPECT_EQ(QMB229.reference, c.refIndex);
        ASSERT_EQ(QMB229.channelCount, CHANNELS);
        for (int ch = 0; ch < CHANNELS; ++ch)
            EXPECT_EQ(
                QMB229.channelTable[ch],
                QMB229_CreateLChannel2(ch + 1, RANGE_80MV, ch < BRIDGE_CHANNELS ? c.bridge : 0))
                << "channel " << ch + 1;
    }
}

TEST_F(AcquisitionTest, PageChangesStopAndRestartTheWorkers) {
    StartLive();
    ASSERT_TRUE(WaitFor(AllShown, 20.0));
    ASSERT_EQ(UirtTestOperatorSelectTab(panelHandle, PANEL_TAB, MANU_PAGE), 0);
    // Leaving the page waits for both workers.
    EXPECT_EQ(QMB_229_GENERATE, 0);
    EXPECT_EQ(GS_RECEIVE, 0);
    EXPECT_EQ(QMB229_RECV_THREAD_HANDLE, 0);
    EXPECT_EQ(GS_RECV_THREAD_HANDLE, 0);
    // The module is idle again: a one-shot command exchange works.
    uint8_t type = 0xFF;
    EXPECT_EQ(ReadModuleType(&QMB229, &type), 0);

    ASSERT_EQ(UirtTestOperatorSelectTab(panelHandle, PANEL_TAB, MULT_PAGE), 0);
    EXPECT_TRUE(WaitFor([] { return QMB_229_GENERATE == 1 && GS_RECEIVE == 1; }));
    // The stop left the restart request, so readings come back without a touch.
    EXPECT_TRUE(WaitFor(AllShown, 20.0));
}

TEST_F(AcquisitionTest, OneShotMeasurementsOfTheRunsAgreeWithTheLivePage) {
    StartBench();
    Connect(BenchDefs());
    ASSERT_EQ(GS08ONLINE, 1);
    ASSERT_EQ(SET_SDAC(SOURCE_MV), 0);
    GS08H.config.uadcRange = 3;
    double meter = NAN;
    ASSERT_EQ(GET_UDAC(&meter), 0);
    EXPECT_TRUE(std::isfinite(meter));
    EXPECT_DOUBLE_EQ(RECIVED_GS_U.load(), meter);
    const double source = SourceOutputMv();
    AutoJob job{};
    job.count = CHANNELS;
    job.range = RANGE_80MV;
    for (int c = 0; c < CHANNELS; ++c) job.channels[c] = c;
    ASSERT_EQ(GET_CHANNEL_VAL(job, 0, DEFS.refIndex), 0);
    for (int c = 0; c < CHANNELS; ++c)
        EXPECT_NEAR(RECIVED_229_U[c], Expected(c, source), 0.01 + SOURCE_STEP_MV)
            << "channel " << c + 1;
    // The module was stopped: the next command word exchange is clean.
    uint8_t type = 0xFF;
    EXPECT_EQ(ReadModuleType(&QMB229, &type), 0);
}

TEST_F(AcquisitionTest, ClosingDuringAcquisitionWaitsForTheWorkers) {
    StartLive();
    ASSERT_TRUE(WaitFor(AllShown, 20.0));
    ASSERT_EQ(UirtTestOperatorCloseBox(panelHandle), 0);
    EXPECT_EQ(QMB_229_GENERATE, 0);
    EXPECT_EQ(GS_RECEIVE, 0);
    EXPECT_EQ(QMB_229_ONLINE, 0);
    EXPECT_EQ(GS08ONLINE, 0);
    EXPECT_NE(QMB229_IsOpened(&QMB229), 0);
}

TEST_F(AcquisitionTest, KillingTheServerMidAcquisitionReportsAndNothingHangs) {
    StartLive();
    ASSERT_TRUE(WaitFor(AllShown, 20.0));
    UirtTestClearPopups();
    qmbd.Kill();  // the crates and the GS-08 go together
    EXPECT_TRUE(WaitFor([] { return PopupSeen("Ошибка QMB229_Recv!"); }, 20.0));
    EXPECT_TRUE(
        WaitFor([] { return PopupSeen("Ошибка GS08UMeasurement!") && GS_RECEIVE == 0; }, 30.0));
    EXPECT_EQ(GS08ONLINE, 0);
    for (const UirtPopupRecord &p : UirtTestPopups()) {
        if (p.title == "Ошибка GS08UMeasurement!") {
            EXPECT_NE(p.message.find("Связь с калибратором GS-08 потеряна"), std::string::npos)
                << p.message;
        }
    }
    // The module worker's channels were unticked, and the lost connection was reported once
    // (not again by the stop that follows it).
    EXPECT_TRUE(WaitFor([] { return UirtTestState(MULT_TAB, UIR.chOn[0]).value == "0"; }));
    int recvMessages = 0;
    for (const UirtPopupRecord &p : UirtTestPopups())
        recvMessages += p.title == "Ошибка QMB229_Recv!";
    EXPECT_EQ(recvMessages, 1);
    EXPECT_FALSE(PopupSeen("Ошибка QMB229_Stop!"));
    EXPECT_EQ(UirtTestState(MULT_TAB, UIR.value[0]).value, "- - - -");
    // The station shows itself offline, as after a connect sequence that found no crate.
    EXPECT_TRUE(WaitFor([] {
        UirtTestFlush();
        return UirtTestState(panelHandle, PANEL_QMB_LED).value == "0" &&
               UirtTestState(panelHandle, PANEL_QMB229_LED).value == "0";
    }));
    EXPECT_TRUE(UirtTestState(MULT_TAB, UIR.chOn[0]).dimmed);
    EXPECT_TRUE(UirtTestState(MANU_TAB, MANU_TAB_WRITE).dimmed);
    EXPECT_TRUE(LogHas(0, "CONNECTION TO THE CRATE SERVER LOST"));
    EXPECT_TRUE(WaitFor([] { return QMB_229_GENERATE == 0; }));
    const double start = Timer();
    ASSERT_EQ(UirtTestOperatorCloseBox(panelHandle), 0);
    EXPECT_LT(Timer() - start, 15.0);
    EXPECT_EQ(QMB_229_GENERATE, 0);
}

TEST_F(AcquisitionTest, CalibratorHangingUpEndsOnlyItsWorker) {
    StartLive();
    ASSERT_TRUE(WaitFor(AllShown, 20.0));
    UirtTestClearPopups();
    ASSERT_TRUE(Admin("gs08 hangup"));
    EXPECT_TRUE(
        WaitFor([] { return PopupSeen("Ошибка GS08UMeasurement!") && GS_RECEIVE == 0; }, 30.0));
    EXPECT_EQ(GS08ONLINE, 0);
    // At the first failure, naming the link, and the GS-08 LED goes off.
    const std::vector<UirtPopupRecord> popups = UirtTestPopups();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].message.rfind("Связь с калибратором GS-08 потеряна", 0), 0u)
        << popups[0].message;
    EXPECT_TRUE(WaitFor([] { return LogHas(0, "CONNECTION TO THE GS-08 CALIBRATOR LOST"); }));
    UirtTestFlush();
    EXPECT_EQ(UirtTestState(panelHandle, PANEL_GS08_LED).value, "0");
    EXPECT_TRUE(UirtTestState(MULT_TAB, MULT_TAB_UDAC).dimmed);
    // The module goes on being read.
    EXPECT_EQ(QMB_229_GENERATE, 1);
    SetCtrlVal(MULT_TAB, UIR.value[0], "");
    EXPECT_TRUE(WaitFor(AllShown, 20.0));
}

TEST_F(AcquisitionTest, ReferenceIsMeasuredThroughTheCalibratorAndStored) {
    StartBench();
    ASSERT_TRUE(Admin("probe R3-0001 1"));
    Connect(BenchDefs());
    ASSERT_EQ(GS08ONLINE, 1);
    // "Get REF" (its button is the page's to enable).
    GO_AND_READ_REF(AUTO_TAB, AUTO_TAB_GET_REF, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_TRUE(UirtTestPanelVisible(RefHandle));
    ASSERT_TRUE(
        WaitFor([] { return GS_RECEIVE == 1 && std::fabs(U_REF_NEW - 5000.0) < 300.0; }, 20.0));
    UirtTestFlush();
    EXPECT_NE(UirtTestState(RefHandle, REFPANEL_UADC).value, "- - - -");
    if (const char *dir = std::getenv("QMB229_SCREENSHOT_DIR"))
        SavePanelImage(RefHandle, (std::string(dir) + "/ref_panel.png").c_str());

    ASSERT_EQ(UirtTestOperatorClick(RefHandle, REFPANEL_OK), 0);
    EXPECT_EQ(GS_RECEIVE, 0);
    EXPECT_FALSE(UirtTestPanelVisible(RefHandle));
    const double measured = U_REF_NEW;
    double shown = 0.0;
    GetCtrlVal(AUTO_TAB, AUTO_TAB_CURRENT_REF, &shown);
    EXPECT_NEAR(shown, measured, 1e-3);

    WRITE_REFERENCE(AUTO_TAB, AUTO_TAB_WRITE_REF, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_NEAR(READ_REF(), measured, 1e-3);
    EXPECT_NEAR(Kref.load(), 1.0, 1e-6);
    uint16_t crc = 0;
    ASSERT_EQ(EvaluateFlashCRC(&QMB229, &crc), 0);
    uint8_t word[2];
    ASSERT_EQ(QMB229_ReadEeprom(&QMB229, EepromLayoutFor(QMB229.moduleType).crcAddress, word, 2),
              0);
    EXPECT_EQ(crc, word[0] | word[1] << 8);
}

TEST_F(AcquisitionTest, ClosingTheReferencePanelAlwaysStopsItsWorker) {
    StartBench();
    Connect(BenchDefs());
    GO_AND_READ_REF(AUTO_TAB, AUTO_TAB_GET_REF, EVENT_COMMIT, nullptr, 0, 0);
    ASSERT_TRUE(WaitFor([] { return GS_RECEIVE == 1; }));
    MODE = 1;  // as while a connect sequence runs
    ASSERT_EQ(UirtTestOperatorCloseBox(RefHandle), 0);
    MODE = 0;
    EXPECT_EQ(GS_RECEIVE, 0);
    EXPECT_EQ(DO_GS_REC, 0);
    EXPECT_FALSE(UirtTestPanelVisible(RefHandle));
}

}  // namespace

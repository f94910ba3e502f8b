// The whole program against the simulated QMB58 of an in-process crate server: the readings shown
// match the signals wired to the inputs, a first-modification module keeps its inputs
// differential, and a module that fails ends the run with one "Ошибка сбора" box.
#include <gtest/gtest.h>

#include "bench_fixture.h"
#include "event_wait.h"
#include "qmbd_bench.h"
#include "qmbmoduleselection.h"
#include "qmbresolver.h"
#include "ui_mainwindow.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSettings>

#include <functional>
#include <memory>

namespace {

// Notes what still ran when the window wrote its settings.
class SavingWindow : public BenchWindow {
public:
    bool saved = false;
    bool measuringAtSave = false;
    bool moduleOpenAtSave = false;

protected:
    void saveProgramSettings(QSettings &settings) override {
        saved = true;
        measuringAtSave = thread()->isRunning();
        const auto module = moduleSelection()->currentModule();
        moduleOpenAtSave = module && module->isOpened();
        BenchWindow::saveProgramSettings(settings);
    }
};

class Qmb58OnTheBench : public Qmb58BenchTest {};

TEST_F(Qmb58OnTheBench, TheReadingsMatchTheSignalsOnTheInputs) {
    BenchServer server("crate M1 type 41\n  slot 1 QMB58 serial 58-BENCH firmware 5\n");
    ASSERT_TRUE(server.admin("signal M1 1 1 0.5 1.0 100"));
    ASSERT_TRUE(server.admin("signal M1 1 3 -0.25 0.5 300"));
    SavingWindow w;
    Ui::MainWindow *ui = w.form();
    ui->ch2_enable->setChecked(false);
    ui->ch4_enable->setChecked(false);
    w.reset();
    EXPECT_EQ(ui->qmb58_serial->text(), QStringLiteral("58-BENCH"));
    EXPECT_EQ(ui->qmb58_pld_ver->text(), QStringLiteral("5"));
    EXPECT_EQ(ui->qmb58_modification->text(), QStringLiteral("QMB58-2"));
    ASSERT_TRUE(processUntil([&] { return !ui->ch3_freq->text().isEmpty(); }));
    EXPECT_NEAR(fieldNumber(ui->ch1_dc), 0.5, 1e-3);
    // 24.4 periods in a frame: the RMS of a frame is the sine's within a few parts in 10^4.
    EXPECT_NEAR(fieldNumber(ui->ch1_ac), 1.0 / std::sqrt(2.0), 1e-3);
    EXPECT_NEAR(fieldNumber(ui->ch1_freq), 100.0, 0.01);
    EXPECT_NEAR(fieldNumber(ui->ch3_dc), -0.25, 1e-3);
    EXPECT_NEAR(fieldNumber(ui->ch3_ac), 0.5 / std::sqrt(2.0), 1e-3);
    EXPECT_NEAR(fieldNumber(ui->ch3_freq), 300.0, 0.01);
    EXPECT_EQ(ui->ch2_dc->text(), QString()) << "a disabled channel shows nothing";
    EXPECT_TRUE(w.criticals.isEmpty());

    // Closing while measuring: the thread is stopped and the module closed first, then the
    // settings are written.
    w.close();
    EXPECT_FALSE(w.thread()->isRunning());
    EXPECT_TRUE(w.saved);
    EXPECT_FALSE(w.measuringAtSave) << "the settings were written while the thread measured";
    EXPECT_FALSE(w.moduleOpenAtSave) << "the settings were written with the module open";
    EXPECT_EQ(QSettings().value(QStringLiteral("lastModule/crateSerial")).toString(),
              QStringLiteral("M1"));
    EXPECT_FALSE(QSettings().value(QStringLiteral("Multimeter/channels/2/en")).toBool());
}

// A 3 V peak on the ±2 V range in the 24-bit format: the module clips the samples and marks
// them, and the window shows the channel's readings marked as overloaded (the values stay, far
// from the input's); once the input is back in range the next reading takes the mark away. The
// bench applies a new signal from the next start of acquisition: a reset starts it again.
TEST_F(Qmb58OnTheBench, AnOverloadedRangeIsMarkedUntilTheInputIsBackInRange) {
    BenchServer server("crate M8 type 41\n  slot 1 QMB58 serial 58-OVER\n");
    ASSERT_TRUE(server.admin("signal M8 1 1 0.5 3.0 100"));
    BenchWindow w;
    Ui::MainWindow *ui = w.form();
    ui->format->setCurrentIndex(1);
    ui->ch1_range->setCurrentIndex(1);
    ui->ch2_range->setCurrentIndex(1);
    const auto marked = [](const QLineEdit *field) {
        return field->toolTip().contains(QStringLiteral("Перегрузка"));
    };
    w.reset();
    ASSERT_TRUE(processUntil([&] { return marked(ui->ch1_dc); }));
    EXPECT_FALSE(ui->ch1_dc->text().isEmpty()) << "the reading stays on display";
    EXPECT_TRUE(marked(ui->ch1_ac));
    EXPECT_TRUE(marked(ui->ch1_freq));
    EXPECT_FALSE(ui->ch2_dc->text().isEmpty());
    EXPECT_FALSE(marked(ui->ch2_dc)) << "the bench's signal of input 2 fits ±2 V";

    ASSERT_TRUE(server.admin("signal M8 1 1 0.5 1.0 100"));
    w.reset();
    ASSERT_TRUE(processUntil([&] { return !marked(ui->ch1_dc) && !ui->ch1_dc->text().isEmpty(); }));
    EXPECT_FALSE(marked(ui->ch1_ac));
    EXPECT_NEAR(fieldNumber(ui->ch1_dc), 0.5, 1e-3);
    EXPECT_NEAR(fieldNumber(ui->ch1_ac), 1.0 / std::sqrt(2.0), 1e-3);
    EXPECT_TRUE(w.criticals.isEmpty()) << w.criticals.join("\n").toStdString();
}

TEST_F(Qmb58OnTheBench, AFirstModificationModuleKeepsItsInputsDifferential) {
    {
        QSettings s;
        s.setValue(QStringLiteral("Multimeter/channels/size"), 4);
        s.setValue(QStringLiteral("Multimeter/channels/2/mode"), 1);
    }
    BenchServer server("crate M2 type 41\n  slot 1 QMB58 serial 58-FIRST modification 1\n");
    BenchWindow w;
    Ui::MainWindow *ui = w.form();
    EXPECT_EQ(ui->ch2_mode->currentIndex(), 1);
    w.reset();
    ASSERT_TRUE(processUntil([&] { return !ui->ch2_dc->text().isEmpty(); }));
    EXPECT_EQ(ui->qmb58_modification->text(), QStringLiteral("QMB58-1"));
    EXPECT_EQ(ui->ch2_mode->currentIndex(), 0);
    EXPECT_FALSE(ui->ch2_mode->isEnabled());
    EXPECT_FALSE(ui->ch_all_mode->isEnabled());
    EXPECT_FALSE(ui->iSrcValue->isEnabled());
    EXPECT_EQ(ui->ch2_range->itemText(0), QStringLiteral("±10 В"))
        << "labelled for the input it measures";
    EXPECT_TRUE(w.criticals.isEmpty()) << w.criticals.join("\n").toStdString();
}

// A second-modification module has ICP inputs: the modes and the current source stay free, and
// a channel in ICP mode has its AC coupling dimmed and its ranges labelled for the sensor.
TEST_F(Qmb58OnTheBench, ASecondModificationModuleOffersICPInputs) {
    {
        QSettings s;
        s.setValue(QStringLiteral("Multimeter/channels/size"), 4);
        s.setValue(QStringLiteral("Multimeter/channels/3/mode"), 1);
    }
    BenchServer server("crate M5 type 41\n  slot 1 QMB58 serial 58-SECOND modification 2\n");
    BenchWindow w;
    Ui::MainWindow *ui = w.form();
    w.reset();
    ASSERT_TRUE(processUntil([&] { return !ui->ch3_dc->text().isEmpty(); }));
    EXPECT_EQ(ui->qmb58_modification->text(), QStringLiteral("QMB58-2"));
    EXPECT_EQ(ui->ch3_mode->currentIndex(), 1) << "the stored ICP mode is kept";
    EXPECT_TRUE(ui->ch_all_mode->isEnabled());
    EXPECT_TRUE(ui->iSrcValue->isEnabled());
    const QList<QComboBox *> ac{ui->ch1_ac_mode, ui->ch2_ac_mode, ui->ch3_ac_mode, ui->ch4_ac_mode};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(ac[k]->isEnabled(), k != 2) << "channel " << k + 1;
    EXPECT_EQ(ui->ch3_range->itemText(0), QStringLiteral("±5 В"));
    // Back to the differential input: the AC coupling is free again.
    ui->ch3_mode->setCurrentIndex(0);
    EXPECT_TRUE(ui->ch3_ac_mode->isEnabled());
    EXPECT_EQ(ui->ch3_range->itemText(0), QStringLiteral("±10 В"));
    EXPECT_TRUE(w.criticals.isEmpty()) << w.criticals.join("\n").toStdString();
}

// A window destroyed while it measures (no close event) stops both threads before they go and
// gives the module back: the next window opens it and measures.
TEST_F(Qmb58OnTheBench, AWindowDestroyedWhileMeasuringLeavesNothingRunning) {
    BenchServer server("crate M6 type 41\n  slot 1 QMB58 serial 58-GONE\n");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto w = std::make_unique<BenchWindow>();
        w->reset();
        ASSERT_TRUE(processUntil([&] { return !w->form()->ch1_dc->text().isEmpty(); }));
        EXPECT_TRUE(w->thread()->isRunning());
        EXPECT_TRUE(w->criticals.isEmpty()) << w->criticals.join("\n").toStdString();
        w.reset();
    }
}

TEST_F(Qmb58OnTheBench, AnOpenRefusedAsInUseLeavesTheModuleClosedAndTheNextOneSucceeds) {
    BenchServer server("crate M4 type 41\n  slot 1 QMB58 serial 58-OPEN\n");
    QmbResolver::instance()->enumCrates();
    const auto crate = QmbResolver::instance()->findCrate(QStringLiteral("M4"));
    ASSERT_TRUE(crate);
    const auto module =
        qSharedPointerObjectCast<QMB58>(QmbModuleFactory::create(crate, 1, QMB58::kModuleId));
    ASSERT_TRUE(module);
    ASSERT_TRUE(server.admin("refuse-open 1"));
    const NQMeasError refused = module->open();
    EXPECT_EQ(refused.code, QMB_E_IN_USE);
    EXPECT_EQ(refused.text(), QString::fromLocal8Bit(QMB_GetErrorString(QMB_E_IN_USE)));
    EXPECT_FALSE(module->isOpened());
    ASSERT_TRUE(module->open().isSuccess());
    EXPECT_EQ(module->serial(), QStringLiteral("58-OPEN"));
    EXPECT_TRUE(module->close().isSuccess());
    EXPECT_FALSE(module->isOpened());
}

// Receives that come back short, or with nothing, are no failure: the frame is completed by the
// next ones and the readings stay those of the inputs.
TEST_F(Qmb58OnTheBench, ShortReceivesCostNoReading) {
    BenchServer server("crate M7 type 41\n  slot 1 QMB58 serial 58-SHORT\n");
    ASSERT_TRUE(server.admin("signal M7 1 1 0.5 1.0 100"));
    BenchWindow w;
    Ui::MainWindow *ui = w.form();
    w.reset();
    ASSERT_TRUE(processUntil([&] { return !ui->ch1_freq->text().isEmpty(); }));
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(server.admin("fail-recv 3 short M7 1"));
        processUntil([] { return false; }, 40);
    }
    w.multClearMeas();
    ASSERT_TRUE(processUntil([&] { return !ui->ch1_freq->text().isEmpty(); }));
    EXPECT_NEAR(fieldNumber(ui->ch1_dc), 0.5, 1e-3);
    EXPECT_NEAR(fieldNumber(ui->ch1_freq), 100.0, 0.01);
    EXPECT_TRUE(w.thread()->isRunning());
    EXPECT_TRUE(w.criticals.isEmpty()) << w.criticals.join("\n").toStdString();
}

TEST_F(Qmb58OnTheBench, AFailingModuleEndsTheRunWithOneBox) {
    BenchServer server("crate M3 type 41\n  slot 1 QMB58 serial 58-FAULT\n");
    const struct {
        const char *what;
        const char *fault;
        const char *text;
        bool whileMeasuring;  // the fault comes once readings show
    } cases[] = {
        {"configuration refused", "fail-setadc M3 1 1",
         "QMB58: the module refused the configuration", false},
        {"the stream stalls inside a sample set", "stall M3 1 3",
         "Принято меньше данных от устройства, чем запрашивалось", false},
        {"the connection drops", "drop-connections", QMB_GetErrorString(QMB_E_DISCONNECTED), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        BenchWindow w;
        if (!c.whileMeasuring) {
            ASSERT_TRUE(server.admin(c.fault));
        }
        w.reset();
        if (c.whileMeasuring) {
            ASSERT_TRUE(processUntil([&] { return !w.form()->ch1_dc->text().isEmpty(); }));
            ASSERT_TRUE(server.admin(c.fault));
        }
        ASSERT_TRUE(processUntil([&] { return !w.criticals.isEmpty(); }, 12000));
        processUntil([] { return false; }, 300);
        ASSERT_EQ(w.criticals.size(), 1);
        EXPECT_EQ(
            w.criticals[0],
            QStringLiteral("Ошибка сбора|Возникла ошибка при измерении:%1\nВыбирите другой модуль "
                           "или проверте подключение и нажмите 'Сброс'")
                .arg(QString::fromUtf8(c.text)));
        const auto module = w.moduleSelection()->currentModule();
        EXPECT_TRUE(!module || !module->isOpened()) << "the module is closed";
        server.admin("stall M3 1 off");
    }
}

}  // namespace

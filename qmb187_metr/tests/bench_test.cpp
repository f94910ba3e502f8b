// The whole program against the simulated QMB187 of an in-process crate server: the readings
// shown match the signals on the inputs, the zero correction takes the module's own offsets
// away, a configuration change never lets a reading of the old one through, the remembered
// module is opened again, stops are honoured at once, and every way a run fails ends it with
// its code, its log line and one "Ошибка сбора" box.
#include <gtest/gtest.h>

#include "QMB187API.h"
#include "event_wait.h"
#include "log_capture.h"
#include "multimeterthread.h"
#include "program_fixture.h"
#include "program_setup.h"
#include "qmb187.h"
#include "qmb187_physics.h"
#include "qmb187_sim.h"
#include "qmb187core/acquisition_config.h"
#include "qmbd_bench.h"
#include "qmbmodulefactory.h"
#include "qmbmoduleselection.h"
#include "qmbresolver.h"
#include "ui_mainwindow.h"
#include "window_fixture.h"

#include <QElapsedTimer>
#include <QSettings>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

namespace {

// A bench of one crate with a QMB187 in slot 2: input 1 carries 0.75 V DC and a 1.5 V, 1 kHz sine,
// input 2 -0.2 V DC and a 0.5 V, 50 kHz sine.
std::string benchOf(const char *crate, const char *serial, const char *more = "") {
    return std::string("crate ") + crate + " type 10\n  slot 2 QMB187 serial " + serial +
           " dc1 0.75 amp1 1.5 freq1 1000 dc2 -0.2 amp2 0.5 freq2 50000\n" + more;
}

// Hands a record to the window as the run does, from a thread of its own: queued until the
// window's events run. Channel 1 reads `dc`.
void queueRecord(MultimeterThread *thread, int id, double dc) {
    MultimeterData data;
    data.id = id;
    data.channels[0] = {true, dc, 0.0, 0.0, 0.0};
    std::thread([&] { emit thread->dataReceived(data); }).join();
}

// Waits until the module in slot 2 has begun the first frame of its run: the run's start is
// through, and the frame's start event, when it has one, went out before what comes next.
bool untilTheFirstFrameBegins(BenchServer &server, const char *crate) {
    const auto sim = server.server().moduleAs<qmbd::Qmb187Sim>(crate, 2);
    return sim && waitUntil([&] { return sim->framesBegun() > 0; }, 30000);
}

class Qmb187OnTheBench : public ProgramBenchTest<setUpQmb187Program> {};

TEST_F(Qmb187OnTheBench, TheReadingsMatchTheSignalsAndZeroCorrectionTakesTheOffsetsAway) {
    BenchServer server(benchOf("B1", "187-READ"));
    TestWindow w;
    Ui::MainWindow *ui = w.form();
    w.reset();
    EXPECT_EQ(ui->qmb187_serial->text(), QStringLiteral("187-READ"));
    EXPECT_EQ(ui->qmb187_fpga_ver->text(), QStringLiteral("531")) << "loaded at the open";
    ASSERT_TRUE(waitUntil([&] { return !ui->ch2_freq->text().isEmpty(); }, 15000));
    // Without the zero correction each channel reads its ADC's own zero offset on top.
    const double zero1 = qmbd::qmb187::zeroOffsetVolts("187-READ", 0, 0);
    const double zero2 = qmbd::qmb187::zeroOffsetVolts("187-READ", 1, 0);
    ASSERT_GT(std::fabs(zero1), 1e-3) << "an offset the readings can tell";
    EXPECT_NEAR(fieldNumber(ui->ch1_dc), 0.75 + zero1, 1e-4);
    EXPECT_NEAR(fieldNumber(ui->ch2_dc), -0.2 + zero2, 1e-4);
    // 20 and 1000 whole periods in a 20 ms frame.
    EXPECT_NEAR(fieldNumber(ui->ch1_ac), 1.5 / std::sqrt(2.0), 1e-4);
    EXPECT_NEAR(fieldNumber(ui->ch2_ac), 0.5 / std::sqrt(2.0), 1e-4);
    EXPECT_NEAR(fieldNumber(ui->ch1_freq), 1000.0, 1.0);
    EXPECT_NEAR(fieldNumber(ui->ch2_freq), 50000.0, 1.0);

    // A record of a frame taken before the click, still queued at it, and one handed over right
    // after it: neither is shown.
    const double staleDc = 5.0;
    const int before = w.configNumber();
    LogCapture log;
    queueRecord(w.thread(), before, staleDc);
    w.multZeroCorrection();
    EXPECT_TRUE(ui->ch1_dc->text().isEmpty()) << "the old readings go at once";
    queueRecord(w.thread(), before, staleDc);
    QCoreApplication::processEvents();
    EXPECT_NE(fieldNumber(ui->ch1_dc), staleDc) << "handed over after the click";
    ASSERT_TRUE(waitUntil([&] {
        return log.texts().join("\n").contains("Измерение нуля завершено успешно") &&
               !ui->ch2_dc->text().isEmpty();
    }));
    EXPECT_NEAR(fieldNumber(ui->ch1_dc), 0.75, 1e-4);
    EXPECT_NEAR(fieldNumber(ui->ch2_dc), -0.2, 1e-4);
    EXPECT_TRUE(w.criticals.isEmpty()) << w.criticals.join("\n").toStdString();
    w.close();
    EXPECT_FALSE(w.thread()->isRunning());
}

// Channel 1 switched from ACDC to AC while frames flow: from then on every reading shown is of
// the new configuration (no DC), none of a frame taken before the switch. Each round watches every
// reading the field shows after the switch until three records of the new configuration have
// been handled, and hands over one record of the old one right after the switch, as the thread
// could have sent it just before.
TEST_F(Qmb187OnTheBench, AReadingOfTheOldConfigurationIsNeverShown) {
    BenchServer server(benchOf("B2", "187-STALE"));
    TestWindow w;
    Ui::MainWindow *ui = w.form();
    w.reset();
    ASSERT_TRUE(waitUntil([&] { return !ui->ch1_dc->text().isEmpty(); }, 15000));
    EXPECT_NEAR(fieldNumber(ui->ch1_dc), 0.75, 0.05);
    bool watching = false, ac = false;
    int round = 0;
    QStringList wrong;
    QObject watcher;
    QObject::connect(ui->ch1_dc, &QLineEdit::textChanged, &watcher, [&](const QString &text) {
        if (watching && !text.isEmpty() &&
            std::fabs(fieldNumber(ui->ch1_dc) - (ac ? 0.0 : 0.75)) > 0.05)
            wrong << QStringLiteral("round %1: %2").arg(round).arg(text);
    });
    // Connected after the window's own connection: runs after the window has handled the record,
    // taken by value as the window takes it: the copy marks the hand-over from the thread.
    int handled = 0;
    QObject::connect(
        w.thread(), &MultimeterThread::dataReceived, &watcher,
        [&](MultimeterData d) {
            if (d.id == w.configNumber()) ++handled;
        },
        Qt::QueuedConnection);
    for (round = 0; round < 3; ++round) {
        watching = false;
        ac = round % 2 == 0;
        handled = 0;
        const int before = w.configNumber();
        ui->ch1_mode->setCurrentIndex(ac ? QMB187_MODE_AC : QMB187_MODE_ACDC);
        EXPECT_TRUE(ui->ch1_dc->text().isEmpty());
        watching = true;
        queueRecord(w.thread(), before, ac ? 0.75 : 0.0);
        ASSERT_TRUE(waitUntil([&] { return handled >= 3; }, 30000)) << "round " << round;
        EXPECT_FALSE(ui->ch1_dc->text().isEmpty()) << "round " << round;
    }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join("\n").toStdString();
    EXPECT_TRUE(w.criticals.isEmpty()) << w.criticals.join("\n").toStdString();
}

// The crate and slot of the last run are opened again at the next start; a module picked in the
// slot box is measured and remembered.
TEST_F(Qmb187OnTheBench, TheRememberedModuleIsOpenedAgain) {
    BenchServer server(benchOf("B3", "187-TWO", "  slot 5 QMB187 serial 187-FIVE fpga loaded\n"));
    {
        QSettings s;
        s.setValue("lastModule/crateSerial", "B3");
        s.setValue("lastModule/slot", 5);
    }
    {
        TestWindow w;
        Ui::MainWindow *ui = w.form();
        w.reset();
        EXPECT_EQ(ui->qmb187_crate->currentText(), QStringLiteral("B3"));
        EXPECT_EQ(ui->qmb187_slot->currentText(), QStringLiteral("5"));
        EXPECT_EQ(ui->qmb187_serial->text(), QStringLiteral("187-FIVE"));
        ASSERT_TRUE(waitUntil([&] { return !ui->ch1_dc->text().isEmpty(); }, 15000));
        ui->qmb187_slot->setCurrentIndex(ui->qmb187_slot->findText("2"));
        EXPECT_EQ(ui->qmb187_serial->text(), QStringLiteral("187-TWO"));
        EXPECT_TRUE(ui->ch1_dc->text().isEmpty());
        ASSERT_TRUE(waitUntil([&] { return !ui->ch1_dc->text().isEmpty(); }, 15000));
        EXPECT_TRUE(w.criticals.isEmpty()) << w.criticals.join("\n").toStdString();
        w.close();
    }
    EXPECT_EQ(QSettings().value("lastModule/slot").toInt(), 2);
    TestWindow again;
    again.reset();
    EXPECT_EQ(again.form()->qmb187_serial->text(), QStringLiteral("187-TWO"));
}

// A stop asked for while a frame is being received ends the run within one receive piece, not
// after the frame's time-out; a stop asked for right after the start is never lost.
TEST_F(Qmb187OnTheBench, StopsAreHonouredAtOnce) {
    BenchServer server(benchOf("B4", "187-STOP"));
    TestWindow w;
    Ui::MainWindow *ui = w.form();
    // A stop asked as soon as a run is under way: every reset starts a new run (the window waits
    // until it has entered it), and the stop ends it within a frame's start wait.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        w.reset();
        ASSERT_TRUE(w.thread()->hasEnteredRun()) << "the reset started no new run";
        ASSERT_TRUE(w.thread()->isRunning()) << "the run ended by itself";
        w.thread()->stopRequest();
        // A lost stop would leave the run acquiring for good.
        EXPECT_TRUE(w.thread()->wait(QDeadlineTimer(30000)));
        EXPECT_TRUE(w.thread()->lastError().isSuccess()) << "a stop is no failure";
    }
    // The module stalls in the middle of the first frame of 300 ms: the receive waits for words
    // that never come, in 500 ms pieces, up to the frame time-out of 19 s.
    ui->measTime->setValue(300);
    ASSERT_TRUE(server.admin("fault B4 2 stall 1000"));
    // The frame's time-out cannot run out sooner than this long after the reset: a run that
    // ended before then ended on the stop, however busy the machine.
    const qint64 frameTimeoutMs = 19000;  // 10 MHz / 200000 x 300 ms + 4000 ms
    QElapsedTimer sinceStart;
    sinceStart.start();
    w.reset();
    ASSERT_TRUE(w.thread()->isRunning());
    ASSERT_TRUE(untilTheFirstFrameBegins(server, "B4"));
    w.closeCurModule();
    EXPECT_LT(sinceStart.elapsed(), frameTimeoutMs) << "not the frame's time-out";
    EXPECT_FALSE(w.thread()->isRunning());
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.criticals.isEmpty()) << "a stop is no failure";
    EXPECT_TRUE(ui->ch1_dc->text().isEmpty());
}

// Each way a run fails: its code in the box's text, its line in the log, one box, the module
// closed.
TEST_F(Qmb187OnTheBench, EveryFailureEndsTheRunWithItsCodeLogLineAndOneBox) {
    const struct {
        const char *crate;
        std::vector<std::string> before;  // admin commands before the start
        const char *during;               // admin command once the first frame has begun, or null
        int code;
        const char *logLine;
    } cases[] = {
        {"F1",
         {"fault F1 2 no-sof on"},
         nullptr,
         QMB187_E_NO_SOF,
         "Не удалось дождаться приема начала кадра"},
        {"F2",
         {"fault F2 2 stall 1000"},
         nullptr,
         -4,
         "Не удалось дождаться всего кадра за заданное время"},
        // The receive fails while waiting for a frame's start (with no samples either: the run
        // would drop samples piled up ahead of the failure as a stale frame, failure and all), or
        // in the middle of a frame.
        {"F3",
         {"fault F3 2 no-sof on", "fault F3 2 stall 0"},
         "fail-recv 1 error F3 2",
         QMB187_E_CRATE_BASE + QMB_E_SERVER,
         "Ошибка ожидания данных от модуля"},
        {"F4",
         {"fault F4 2 stall 1000"},
         "fail-recv 1 error F4 2",
         QMB187_E_CRATE_BASE + QMB_E_SERVER,
         "Ошибка приема данных"},
        {"F5",
         {"fault F5 2 fail-setadc 1"},
         nullptr,
         QMB187_E_CONFIG,
         "Ошибка установки настроек модуля"},
        {"F6",
         {"fault F6 2 fail-start 1"},
         nullptr,
         QMB187_E_MODULE,
         "Ошибка запуска сбора данных"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.crate);
        BenchServer server(benchOf(c.crate, "187-FAIL"));
        TestWindow w;
        for (const std::string &command : c.before) ASSERT_TRUE(server.admin(command));
        LogCapture log;
        w.reset();
        if (c.during) {
            ASSERT_TRUE(untilTheFirstFrameBegins(server, c.crate));
            ASSERT_TRUE(server.admin(c.during));
        }
        // The frame's time-out is 5 s; the wait allows for a busy machine.
        ASSERT_TRUE(waitUntil([&] { return !w.criticals.isEmpty(); }, 30000));
        waitUntil([] { return false; }, 300);  // a second box would come now
        ASSERT_EQ(w.criticals.size(), 1) << w.criticals.join("\n").toStdString();
        const QString text = c.code == -4 ? QStringLiteral("Принято меньше данных от устройства")
                                          : QString::fromLocal8Bit(QMB187_GetErrorString(c.code));
        EXPECT_TRUE(w.criticals[0].startsWith("Ошибка сбора | Возникла ошибка при измерении: "))
            << w.criticals[0].toStdString();
        EXPECT_TRUE(w.criticals[0].contains(text))
            << w.criticals[0].toStdString() << " lacks " << text.toStdString();
        EXPECT_EQ(w.thread()->lastError().code, c.code);
        const QStringList lines = log.texts();
        EXPECT_TRUE(lines.join("\n").contains(c.logLine)) << lines.join("\n").toStdString();
        EXPECT_FALSE(w.thread()->isRunning());
        EXPECT_FALSE(w.moduleSelection()->currentModule() &&
                     w.moduleSelection()->currentModule()->isOpened())
            << "the module is closed";
    }
}

// The thread on the module class: a frame whose processing fails is dropped with one log line,
// and the frames after it are shown.
class FailingOnce : public MultimeterThread {
protected:
    int processFrame(double adcHz, std::array<qmb187::ChannelValues, 2> &values) override {
        if (m_failed.exchange(true)) return MultimeterThread::processFrame(adcHz, values);
        return -7;
    }

private:
    std::atomic<bool> m_failed{false};
};

TEST_F(Qmb187OnTheBench, AProcessingFailureDropsOneFrameOnly) {
    BenchServer server(benchOf("B6", "187-NUMKIT"));
    QmbResolver::instance()->enumCrates();
    const auto crate = QmbResolver::instance()->findCrate(QStringLiteral("B6"));
    ASSERT_TRUE(crate);
    const auto module = QmbModuleFactory::create(crate, 2, QMB187::kModuleId);
    ASSERT_TRUE(module);
    ASSERT_TRUE(module->open().isSuccess());
    FailingOnce thread;
    thread.moveToThread(&thread);
    std::atomic<int> records{0};
    int id = 0;
    QObject::connect(
        &thread, &MultimeterThread::dataReceived, &thread, [&](MultimeterData) { ++records; },
        Qt::DirectConnection);
    thread.setModule(module);
    qmb187::FormState form;
    form.measTimeMs = 2;
    const qmb187::BuiltConfig built = qmb187::buildConfig(form);
    thread.setConfig(built.config, built.measTimeMs, &id);
    LogCapture log;
    thread.beginRun();
    EXPECT_TRUE(waitUntil([&] { return records >= 3; }));
    thread.stopRequest();
    ASSERT_TRUE(thread.wait(QDeadlineTimer(5000)));
    EXPECT_TRUE(thread.lastError().isSuccess());
    EXPECT_EQ(log.texts().filter("Ошибка при обработке данных от модуля!").size(), 1);
    module->close();
}

}  // namespace

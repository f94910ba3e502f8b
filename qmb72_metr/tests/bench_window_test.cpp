// The whole program against the simulated QMB72 of an in-process crate server: the boards it
// lists, the frequency and period of every enabled channel against the sources on the inputs,
// and the ends of a run when the module fails.
#include <gtest/gtest.h>

#include "bench_fixture.h"
#include "event_wait.h"
#include "log_capture.h"
#include "qledindicator.h"
#include "qmbd_bench.h"
#include "qmbmoduleselection.h"
#include "qxtlogger.h"
#include "ui_mainwindow.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QSettings>

#include <functional>
#include <string>

namespace {

// Boards only in positions 1 and 4 (indexes 0 and 3): inputs 1, 2, 7 and 8 are counted. Crate
// objects live for the process, so every test names its own crate.
std::string bench(const std::string &crate) {
    return "crate " + crate +
           " type 41\n"
           "  slot 1 QMB72 serial 72M-B1 pos1 FC2-LF,SN-01 pos2 empty pos3 empty "
           "pos4 FC2-HF,SN-04 pos5 empty pos6 empty pos7 empty pos8 empty in1 1234.5 in2 0 "
           "in7 50000 in8 70\n";
}

class Qmb72OnTheBench : public Qmb72BenchTest {};

TEST_F(Qmb72OnTheBench, BoardsAreListedWithNamesAndSerials) {
    BenchServer server(bench("B1"), 0, kSpeed);
    BenchWindow w;
    w.reset();
    Ui::MainWindow *ui = w.form();
    EXPECT_EQ(ui->qmb72_serial->text(), QStringLiteral("72M-B1"));
    EXPECT_EQ(ui->qmb72_modification->text(), QStringLiteral("QMB72М"));
    const struct {
        const char *name;
        const char *serial;  // null: no board
    } want[8] = {{"FC2-LF", "SN-01"},      {"Отсутствует", nullptr}, {"Отсутствует", nullptr},
                 {"FC2-HF", "SN-04"},      {"Отсутствует", nullptr}, {"Отсутствует", nullptr},
                 {"Отсутствует", nullptr}, {"Отсутствует", nullptr}};
    for (int p = 0; p < 8; ++p) {
        SCOPED_TRACE(p);
        const auto &m = w.mezzanineWidgets()[p];
        EXPECT_EQ(m.name->text(), QString::fromUtf8(want[p].name));
        EXPECT_EQ(m.serial->isEnabled(), want[p].serial != nullptr);
        if (want[p].serial) {
            EXPECT_EQ(m.serial->text(), QString::fromLatin1(want[p].serial));
        }
        for (int ch = 2 * p; ch < 2 * p + 2; ++ch)
            EXPECT_EQ(w.channelRows()[ch].led->isEnabled(), want[p].serial != nullptr) << ch;
    }
    EXPECT_TRUE(ui->allAmpRange->isEnabled());
    QMB72::AdcConfig cfg;
    w.multGetConfig(cfg);
    for (int ch = 0; ch < 16; ++ch)
        EXPECT_EQ(cfg.ch[ch].enabled, (ch == 0 || ch == 1 || ch == 6 || ch == 7) ? 1 : 0) << ch;
}

TEST_F(Qmb72OnTheBench, APlainQmb72ShowsBoardNamesWithTheSerialFieldsDimmed) {
    BenchServer server(
        "crate P72 type 41\n  slot 1 QMB72 serial 72-P1 modification 0 pos1 FC2-LF,SN-X "
        "pos2 empty pos3 empty pos4 empty pos5 empty pos6 FC2-HF pos7 empty pos8 empty\n",
        0, kSpeed);
    BenchWindow w;
    w.reset();
    EXPECT_EQ(w.form()->qmb72_modification->text(), QStringLiteral("QMB72"));
    EXPECT_EQ(w.mezzanineWidgets()[0].name->text(), QStringLiteral("FC2-LF"));
    EXPECT_EQ(w.mezzanineWidgets()[5].name->text(), QStringLiteral("FC2-HF"));
    for (const auto &m : w.mezzanineWidgets()) {
        EXPECT_FALSE(m.serial->isEnabled());
        EXPECT_EQ(m.serial->text(), QString());
    }
    EXPECT_TRUE(w.channelRows()[10].led->isEnabled());
    EXPECT_FALSE(w.channelRows()[2].led->isEnabled());
}

TEST_F(Qmb72OnTheBench, FrequencyAndPeriodOfEveryEnabledChannelMatchTheSources) {
    BenchServer server(bench("B2"), 0, kSpeed);
    BenchWindow w;
    w.reset();
    const auto &rows = w.channelRows();
    ASSERT_TRUE(processUntil([&] { return !rows[7].frequency->text().isEmpty(); }));
    const struct {
        int ch;
        double hz;
    } sources[] = {{0, 1234.5}, {6, 50000.0}, {7, 70.0}};
    for (const auto &s : sources) {
        SCOPED_TRACE(s.ch);
        EXPECT_NEAR(fieldNumber(rows[s.ch].frequency), s.hz, s.hz * 1e-4);
        EXPECT_NEAR(fieldNumber(rows[s.ch].period), 1.0 / s.hz, 1e-6 + 1e-4 / s.hz);
    }
    EXPECT_EQ(fieldNumber(rows[1].frequency), 0.0) << "no signal on input 2";
    EXPECT_EQ(rows[1].period->text(), QStringLiteral("---"));
    EXPECT_EQ(rows[2].frequency->text(), QString()) << "no board: nothing shown";

    // A new source is shown once the run sees it.
    ASSERT_TRUE(server.admin("input B2 1 1 250"));
    ASSERT_TRUE(
        processUntil([&] { return std::abs(fieldNumber(rows[0].frequency) - 250.0) < 0.1; }));
    EXPECT_EQ(rows[0].period->text(), QStringLiteral("0.004000"));
    EXPECT_TRUE(w.criticals.isEmpty());

    // Closing while measuring writes the settings first, then stops the thread.
    w.close();
    EXPECT_FALSE(w.thread()->isRunning());
    EXPECT_EQ(QSettings().value(QStringLiteral("lastModule/crateSerial")).toString(),
              QStringLiteral("B2"));
    EXPECT_EQ(QSettings().value(QStringLiteral("Multimeter/meas_time")).toInt(), 100);
}

TEST_F(Qmb72OnTheBench, AModuleWithoutBoardsMeasuresNothingAndWaits) {
    BenchServer server(bench("B3"), 0, kSpeed);
    ASSERT_TRUE(server.admin("fault B3 1 no-boards on"));
    BenchWindow w;
    w.reset();
    for (const auto &m : w.mezzanineWidgets())
        EXPECT_EQ(m.name->text(), QStringLiteral("Отсутствует"));
    EXPECT_FALSE(w.form()->allAmpRange->isEnabled());
    EXPECT_FALSE(w.form()->allFreqRange->isEnabled());
    processUntil([] { return false; }, 600);
    EXPECT_TRUE(w.thread()->isRunning()) << "waits for a configuration with something in it";
    for (const auto &r : w.channelRows()) EXPECT_EQ(r.frequency->text(), QString());
    w.close();
    EXPECT_FALSE(w.thread()->isRunning());
    EXPECT_TRUE(w.criticals.isEmpty());
}

// A reset closes the module before it looks for one again: when none opens (the crate server
// refuses), no board is shown as fitted any more and the whole panel is dimmed.
TEST_F(Qmb72OnTheBench, AResetThatOpensNoModuleLeavesThePanelDimmed) {
    BenchServer server(bench("B7"), 0, kSpeed);
    BenchWindow w;
    w.reset();
    const auto &rows = w.channelRows();
    ASSERT_TRUE(processUntil([&] { return !rows[0].frequency->text().isEmpty(); }));
    ASSERT_EQ(w.mezzanineWidgets()[0].name->text(), QStringLiteral("FC2-LF"));
    ASSERT_TRUE(rows[0].led->isEnabled());

    ASSERT_TRUE(server.admin("refuse-open 1000"));
    // The module selection tells the operator in a box of its own, closed as it comes.
    w.reset();
    ASSERT_TRUE(server.admin("refuse-open 0"));
    EXPECT_FALSE(boxes.texts.isEmpty()) << "the operator is told that no module opened";
    boxes.texts.clear();
    EXPECT_FALSE(w.moduleSelection()->currentModule());
    for (const auto &m : w.mezzanineWidgets()) {
        EXPECT_EQ(m.name->text(), QStringLiteral("Отсутствует"));
        EXPECT_FALSE(m.serial->isEnabled());
    }
    for (const auto &r : rows) {
        EXPECT_FALSE(r.led->isEnabled());
        EXPECT_FALSE(r.frequency->isEnabled());
        EXPECT_FALSE(r.ampRange->isEnabled());
    }
    EXPECT_FALSE(w.form()->allAmpRange->isEnabled());
    EXPECT_FALSE(w.form()->allFreqRange->isEnabled());
}

// Each failure of a running module ends the run: the module is closed, one "Ошибка сбора" box,
// and the log names what failed with the module API's text.
TEST_F(Qmb72OnTheBench, AFailingModuleEndsTheRunWithOneBox) {
    const struct {
        const char *what;
        const char *crate;
        const char *fault;
        bool whileRunning;  // else staged before the run starts
        const char *logged;
    } cases[] = {
        {"frames stop coming", "B4", "fault B4 1 stall 3", false,
         "Не удалось дождаться всего кадра за заданное время"},
        {"a frame is cut short", "B5", "fault B5 1 short-frame 3", false,
         "Ошибка обработки данных: "},
        {"the connection drops", "B6", "drop-connections", true, "Ошибка приема данных: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        BenchServer server(bench(c.crate), 0, kSpeed);
        BenchWindow w;
        LogCapture log;
        if (!c.whileRunning) {
            ASSERT_TRUE(server.admin(c.fault));
        }
        // Counted as they come: a run that fails soon after takes its readings off the screen.
        int records = 0;
        QObject::connect(w.thread(), &MultimeterThread::dataReceived, &w, [&] { ++records; });
        w.reset();
        ASSERT_TRUE(processUntil([&] { return records > 0; })) << "the first frames are whole";
        if (c.whileRunning) {
            ASSERT_TRUE(server.admin(c.fault));
        }
        ASSERT_TRUE(processUntil([&] { return !w.criticals.isEmpty(); }, 20000));
        EXPECT_EQ(w.criticals.size(), 1);
        EXPECT_TRUE(w.criticals.first().startsWith(
            QStringLiteral("Ошибка сбора|Возникла ошибка при измерении.\n")))
            << w.criticals.first().toStdString();
        EXPECT_FALSE(w.moduleSelection()->currentModule()) << "the module is closed";
        EXPECT_FALSE(w.thread()->isRunning());
        bool found = false;
        for (const QString &line : log.texts())
            found = found || line.contains(QString::fromUtf8(c.logged));
        EXPECT_TRUE(found) << log.texts().join("\n").toStdString();
    }
}

}  // namespace

// The program against the simulated QMB58 of an in-process crate server when its module goes:
// one "Сброс" brings the readings back after a lost connection, and nothing of a module that is
// no longer open, nor of an earlier configuration, stays on show.
#include <gtest/gtest.h>

#include "bench_fixture.h"
#include "event_wait.h"
#include "qmbd_bench.h"
#include "ui_mainwindow.h"

#include <QCoreApplication>
#include <QSettings>

#include <memory>
#include <string>
#include <thread>

namespace {

class Qmb58ModuleClose : public Qmb58BenchTest {};

std::string bench(const char *crate) {
    return std::string("crate ") + crate + " type 41\n  slot 1 QMB58 serial 58-GONE firmware 5\n";
}

// What the window shows of the module and of its readings ("name=text, ..."), empty fields left
// out.
std::string shown(BenchWindow &w) {
    Ui::MainWindow *ui = w.form();
    QStringList out;
    for (QLineEdit *field :
         {ui->qmb58_serial, ui->qmb58_pld_ver, ui->qmb58_modification, ui->ch1_dc, ui->ch1_ac,
          ui->ch1_freq, ui->ch2_dc, ui->ch2_ac, ui->ch2_freq, ui->ch3_dc, ui->ch3_ac, ui->ch3_freq,
          ui->ch4_dc, ui->ch4_ac, ui->ch4_freq})
        if (!field->text().isEmpty()) out << field->objectName() + "=" + field->text();
    return out.join(", ").toStdString();
}

bool measuring(BenchWindow &w) { return !w.form()->ch4_freq->text().isEmpty(); }

// The connection goes (the server drops its clients, or goes away and comes back on its port)
// while the program measures: the run ends with its box, and one "Сброс" opens the module again
// and brings the readings back.
TEST_F(Qmb58ModuleClose, OneResetBringsTheReadingsBackAfterALostConnection) {
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "server restarted" : "connections dropped");
        // A crate of its own per case: the program keeps a crate's server address for the run.
        const std::string text = bench(restart ? "L2" : "L1");
        auto server = std::make_unique<BenchServer>(text);
        BenchWindow w;
        w.reset();
        ASSERT_TRUE(processUntil([&] { return measuring(w); }));

        if (restart) {
            const uint16_t port = server->port();
            server.reset();
            server = std::make_unique<BenchServer>(text, port);
        } else {
            ASSERT_TRUE(server->admin("drop-connections"));
        }
        ASSERT_TRUE(processUntil([&] { return !w.criticals.isEmpty(); }));
        EXPECT_TRUE(w.criticals[0].startsWith("Ошибка сбора")) << w.criticals[0].toStdString();

        w.reset();
        EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("\n").toStdString();
        EXPECT_EQ(w.form()->qmb58_serial->text(), QStringLiteral("58-GONE"));
        EXPECT_TRUE(processUntil([&] { return measuring(w); }));
        EXPECT_EQ(w.criticals.size(), 1) << w.criticals.join("\n").toStdString();
        w.close();
    }
}

// A run that fails and a reset that finds no module take the readings and the module's facts off
// the screen, and a record of the closed module's run still on its way is not shown; a new
// configuration takes the readings of the old one off at once.
TEST_F(Qmb58ModuleClose, NothingOfAClosedModuleOrAnOldConfigurationStaysOnShow) {
    const std::string facts = "qmb58_serial=58-GONE, qmb58_pld_ver=5, qmb58_modification=QMB58-2";
    const struct {
        const char *crate;
        const char *fault;  // admin command while measuring, or null
        bool reset;         // then "Сброс"
        const char *box;    // start of the one box that says what happened, or null
    } cases[] = {
        {"C1", "drop-connections", false, "Ошибка сбора"},
        {"C2", "empty-crate-list 1", true, "Не найден модуль"},
        {"C3", nullptr, false, nullptr},  // the range of channel 2 changes
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.crate);
        BenchServer server(bench(c.crate));
        BenchWindow w;
        w.reset();
        ASSERT_TRUE(processUntil([&] { return measuring(w); }));
        ASSERT_EQ(QString::fromStdString(shown(w)).count('='), 15) << shown(w);
        const int before = static_cast<int>(w.configNumber());

        if (!c.fault) {
            w.form()->ch2_range->setCurrentIndex(1);
            EXPECT_EQ(shown(w), facts);
            EXPECT_TRUE(processUntil([&] { return measuring(w); }));
            EXPECT_TRUE(w.criticals.isEmpty()) << w.criticals.join("\n").toStdString();
            continue;
        }
        ASSERT_TRUE(server.admin(c.fault));
        if (c.reset)
            w.reset();
        else
            processUntil([&] { return !w.criticals.isEmpty(); });
        const QStringList said = w.criticals + boxes.texts;
        boxes.texts.clear();  // the one box a case expects is checked here
        ASSERT_EQ(said.size(), 1) << said.join("\n").toStdString();
        EXPECT_TRUE(said[0].startsWith(c.box)) << said[0].toStdString();
        EXPECT_EQ(shown(w), "");

        MultimeterThread::MultimeterData late;
        late.sequence = before;
        late.channels.resize(4);
        for (Qmb58ChannelResult &r : late.channels) r = {QMB58_CH_NEW, 0.5, 0.1, 100.0, 0.0, 0.0};
        std::thread([&] { emit w.thread()->dataReceived(late); }).join();
        QCoreApplication::processEvents();
        EXPECT_EQ(shown(w), "") << "a late record of the closed module";
    }
}

}  // namespace

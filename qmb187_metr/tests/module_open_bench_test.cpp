// The program opening and closing its module on a bench of an in-process crate server: the FPGA
// load behind the selection's progress dialog, one "Сброс" that brings the readings back after
// the connection was lost, and nothing of a module that is no longer open left on show.
#include <gtest/gtest.h>

#include "event_wait.h"
#include "log_capture.h"
#include "program_fixture.h"
#include "program_setup.h"
#include "qmbd_bench.h"
#include "ui_mainwindow.h"
#include "window_fixture.h"

#include <QEvent>
#include <QProgressDialog>

#include <memory>
#include <string>
#include <thread>

namespace {

class Qmb187ModuleOpen : public ProgramBenchTest<setUpQmb187Program> {};

// What the module selection's progress dialog went through: one line per show ("show
// value/maximum") and per hide ("hide title"; the title comes right after the show).
class DialogWatch : public QObject {
public:
    explicit DialogWatch(QProgressDialog *dialog) : m_dialog(dialog) {
        dialog->installEventFilter(this);
    }
    QStringList events;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Show)
            events << QStringLiteral("show %1/%2").arg(m_dialog->value()).arg(m_dialog->maximum());
        else if (event->type() == QEvent::Hide)
            events << QStringLiteral("hide ") + m_dialog->windowTitle();
        return false;
    }

private:
    QProgressDialog *m_dialog;
};

// A module whose FPGA is not loaded is loaded at the open behind the progress dialog, which
// shows from the start of the load (the built-in image: 64 blocks of 512 bytes) and closes at its
// end; a loaded one opens without it.
TEST_F(Qmb187ModuleOpen, TheFpgaLoadRunsBehindTheProgressDialog) {
    const struct {
        const char *crate;
        const char *fpga;  // bench line words
        QStringList events;
    } cases[] = {
        {"P1", "", {"show 0/32768", QStringLiteral("hide Загрузка прошивки ПЛИС")}},
        {"P2", " fpga loaded", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.crate);
        BenchServer server(std::string("crate ") + c.crate + " type 10\n  slot 2 QMB187 serial " +
                           "187-PROG" + c.fpga + "\n");
        TestWindow w;
        auto *dialog = w.findChild<QProgressDialog *>();
        ASSERT_TRUE(dialog);
        DialogWatch watch(dialog);
        w.reset();
        EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("\n").toStdString();
        EXPECT_EQ(w.form()->qmb187_fpga_ver->text(), QStringLiteral("531"));
        EXPECT_EQ(watch.events, c.events);
        EXPECT_FALSE(dialog->isVisible());
        ASSERT_TRUE(waitUntil([&] { return !w.form()->ch1_dc->text().isEmpty(); }, 15000));
        EXPECT_EQ(watch.events, c.events) << "nothing more once measuring";
    }
}

// The connection goes (the server drops its clients, or goes away and comes back on its port)
// while the program measures: the run ends with its box, and one "Сброс" opens the module again
// and brings the readings back.
TEST_F(Qmb187ModuleOpen, OneResetBringsTheReadingsBackAfterALostConnection) {
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "server restarted" : "connections dropped");
        // A crate of its own per case: the program keeps a crate's server address for the run.
        const std::string bench = std::string("crate ") + (restart ? "L2" : "L1") +
                                  " type 10\n  slot 2 QMB187 serial 187-LOST dc1 0.75\n";
        auto server = std::make_unique<BenchServer>(bench);
        TestWindow w;
        Ui::MainWindow *ui = w.form();
        w.reset();
        ASSERT_TRUE(waitUntil([&] { return !ui->ch1_dc->text().isEmpty(); }, 15000));

        if (restart) {
            const uint16_t port = server->port();
            server.reset();
            server = std::make_unique<BenchServer>(bench, port);
        } else {
            ASSERT_TRUE(server->admin("drop-connections"));
        }
        ASSERT_TRUE(waitUntil([&] { return !w.criticals.isEmpty(); }, 15000));
        EXPECT_TRUE(w.criticals[0].startsWith("Ошибка сбора")) << w.criticals[0].toStdString();

        LogCapture log;
        w.reset();
        EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("\n").toStdString();
        EXPECT_FALSE(log.texts().join("\n").contains("Ошибка открытия модуля"))
            << log.texts().join("\n").toStdString();
        EXPECT_EQ(ui->qmb187_serial->text(), QStringLiteral("187-LOST"));
        ASSERT_TRUE(waitUntil([&] { return !ui->ch1_dc->text().isEmpty(); }, 15000));
        EXPECT_NEAR(fieldNumber(ui->ch1_dc), 0.75, 0.05);
        EXPECT_EQ(w.criticals.size(), 1) << w.criticals.join("\n").toStdString();
        w.close();
    }
}

// What the window shows of the module and of its readings, empty fields left out.
QStringList shown(TestWindow &w) {
    Ui::MainWindow *ui = w.form();
    QStringList out;
    for (QLineEdit *field : {ui->qmb187_serial, ui->qmb187_pld_ver, ui->qmb187_fpga_ver, ui->ch1_dc,
                             ui->ch1_ac, ui->ch1_freq, ui->ch2_dc, ui->ch2_ac, ui->ch2_freq})
        if (!field->text().isEmpty()) out << field->objectName() + "=" + field->text();
    return out;
}

// A run that fails and a reset that finds no module take the readings and the module's facts off
// the screen; a record of the closed module's run that was still on
// its way is not shown.
TEST_F(Qmb187ModuleOpen, NothingOfAClosedModuleStaysOnShow) {
    const struct {
        const char *crate;
        QStringList faults;  // admin commands while measuring
        bool reset;          // then "Сброс"
        const char *box;     // start of the one box that says what happened
    } cases[] = {
        {"C1", {"drop-connections"}, false, "Ошибка сбора"},
        {"C2", {"empty-crate-list 1"}, true, "Не найден модуль"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.crate);
        BenchServer server(std::string("crate ") + c.crate +
                           " type 10\n  slot 2 QMB187 serial 187-GONE dc1 0.75 dc2 0.5\n");
        TestWindow w;
        Ui::MainWindow *ui = w.form();
        w.reset();
        ASSERT_TRUE(waitUntil([&] { return !ui->ch2_freq->text().isEmpty(); }, 15000));
        ASSERT_EQ(shown(w).size(), 9) << shown(w).join(", ").toStdString();
        const int measuring = w.configNumber();

        for (const QString &fault : c.faults) ASSERT_TRUE(server.admin(fault.toStdString()));
        if (c.reset) {
            w.reset();
        } else {
            waitUntil([&] { return !w.criticals.isEmpty(); }, 15000);
        }
        const QStringList said = w.criticals + boxes.texts;
        boxes.texts.clear();  // the one box a case expects is checked here
        ASSERT_EQ(said.size(), 1) << said.join("\n").toStdString();
        EXPECT_TRUE(said[0].startsWith(c.box)) << said[0].toStdString();
        EXPECT_EQ(shown(w), QStringList());

        MultimeterData late;
        late.id = measuring;
        late.channels[0] = {true, 0.75, 0.1, 1000.0, 0.0};
        std::thread([&] { emit w.thread()->dataReceived(late); }).join();
        QCoreApplication::processEvents();
        EXPECT_EQ(shown(w), QStringList()) << "a late record of the closed module";
    }
}

}  // namespace

// The program opening its module on a bench of an in-process crate server: the FPGA load behind
// the selection's progress dialog, and one "Сброс" that brings the readings back after the
// connection was lost.
#include <gtest/gtest.h>

#include "event_wait.h"
#include "log_capture.h"
#include "program_setup.h"
#include "qmbd_bench.h"
#include "qmbmodulefactory.h"
#include "ui_mainwindow.h"
#include "window_fixture.h"

#include <QApplication>
#include <QEvent>
#include <QLocale>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSettings>
#include <QTimer>

#include <memory>
#include <string>

namespace {

class Qmb187ModuleOpen : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings().clear();
        QLocale::setDefault(QLocale::c());
        setUpQmb187Program();
    }
    void TearDown() override {
        QSettings().clear();
        QmbModuleFactory::clear();
    }
};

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
        EXPECT_EQ(w.form()->qmb187_fpga_ver->text(), QStringLiteral("531"));
        EXPECT_EQ(watch.events, c.events);
        EXPECT_FALSE(dialog->isVisible());
        ASSERT_TRUE(waitUntil([&] { return !w.form()->ch1_dc->text().isEmpty(); }, 15000));
        EXPECT_EQ(watch.events, c.events) << "nothing more once measuring";
    }
}

// Message boxes of the module selection, which the window cannot record: each one is noted and
// closed, so a test that meets one fails instead of waiting in its modal loop.
class ModalBoxes : public QObject {
public:
    ModalBoxes() {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                texts << box->windowTitle() + " | " + box->text();
                box->done(QMessageBox::Ok);
            }
        });
        m_timer.start(20);
    }
    QStringList texts;

private:
    QTimer m_timer;
};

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
        ModalBoxes boxes;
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

}  // namespace

// The program opening its module on a bench of an in-process crate server: the FPGA load behind
// the selection's progress dialog.
#include <gtest/gtest.h>

#include "event_wait.h"
#include "program_setup.h"
#include "qmbd_bench.h"
#include "qmbmodulefactory.h"
#include "ui_mainwindow.h"
#include "window_fixture.h"

#include <QEvent>
#include <QLocale>
#include <QProgressDialog>
#include <QSettings>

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

}  // namespace

// The program against the simulated QMB58 of an in-process crate server when its module goes:
// one "Сброс" brings the readings back after a lost connection, and nothing of a module that is
// no longer open, nor of an earlier configuration, stays on show.
#include <gtest/gtest.h>

#include "bench_fixture.h"
#include "closed_module_run.h"
#include "event_wait.h"
#include "qmbd_bench.h"
#include "ui_mainwindow.h"

#include <QSettings>

#include <string>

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

// The program's parts of the shared bench runs.
ClosedModuleParts<BenchWindow, MultimeterThread::MultimeterData> moduleParts() {
    ClosedModuleParts<BenchWindow, MultimeterThread::MultimeterData> parts;
    parts.bench = bench;
    parts.shown = shown;
    parts.measuring = measuring;
    parts.checkMeasuring = [](BenchWindow &w) {
        ASSERT_EQ(QString::fromStdString(shown(w)).count('='), 15) << shown(w);
    };
    parts.facts = "qmb58_serial=58-GONE, qmb58_pld_ver=5, qmb58_modification=QMB58-2";
    parts.changeConfiguration = [](BenchWindow &w) { w.form()->ch2_range->setCurrentIndex(1); };
    parts.lateRecord = [](int sequence) {
        MultimeterThread::MultimeterData late;
        late.sequence = sequence;
        late.channels.resize(4);
        for (Qmb58ChannelResult &r : late.channels) r = {QMB58_CH_NEW, 0.5, 0.1, 100.0, 0.0, 0.0};
        return late;
    };
    parts.serial = [](BenchWindow &w) { return w.form()->qmb58_serial->text(); };
    parts.serialText = QStringLiteral("58-GONE");
    return parts;
}

// The connection goes while the program measures: one "Сброс" brings the readings back.
TEST_F(Qmb58ModuleClose, OneResetBringsTheReadingsBackAfterALostConnection) {
    checkOneResetBringsTheReadingsBack(moduleParts(), boxes);
}

// A run that fails and a reset that finds no module take the readings and the module's facts off
// the screen, and a record of the closed module's run still on its way is not shown; a new
// configuration takes the readings of the old one off at once.
TEST_F(Qmb58ModuleClose, NothingOfAClosedModuleOrAnOldConfigurationStaysOnShow) {
    checkNothingOfAClosedModuleStays<BenchWindow>(
        {
            {"C1", "drop-connections", false, "Ошибка сбора"},
            {"C2", "empty-crate-list 1", true, "Не найден модуль"},
            {"C3", nullptr, false, nullptr},  // the range of channel 2 changes
        },
        moduleParts(), boxes);
}

}  // namespace

// The program against the simulated QMB72 of an in-process crate server when its module goes or
// changes: one "Сброс" brings the readings back after a lost connection, and nothing of a module
// that is no longer open (readings, facts, board serials), nor of an earlier configuration,
// stays on show.
#include <gtest/gtest.h>

#include "bench_fixture.h"
#include "closed_module_run.h"
#include "event_wait.h"
#include "qmbd_bench.h"
#include "ui_mainwindow.h"

#include <QLabel>
#include <QSettings>

#include <string>

namespace {

class Qmb72ModuleClose : public Qmb72BenchTest {};

// A QMB72М with boards in positions 1 and 2; `more` adds bench lines.
std::string bench(const char *crate, const char *more = "") {
    return std::string("crate ") + crate +
           " type 10\n  slot 1 QMB72 serial 72M-GONE pos1 FC2-LF,SN-01 pos2 FC2-HF,SN-02 "
           "pos3 empty pos4 empty pos5 empty pos6 empty pos7 empty pos8 empty in1 1000 in3 2000\n" +
           more;
}

// What the window shows of the module, its boards and its readings ("name=text, ..."), empty
// fields and positions without a board left out.
std::string shown(BenchWindow &w) {
    QStringList out;
    for (QLineEdit *field : {w.form()->qmb72_serial, w.form()->qmb72_modification})
        if (!field->text().isEmpty()) out << field->objectName() + "=" + field->text();
    for (int p = 0; p < w.mezzanineWidgets().size(); ++p) {
        const auto &m = w.mezzanineWidgets()[p];
        if (m.name->text() != QStringLiteral("Отсутствует"))
            out << QStringLiteral("board%1=").arg(p + 1) + m.name->text();
        if (!m.serial->text().isEmpty())
            out << QStringLiteral("serial%1=").arg(p + 1) + m.serial->text();
    }
    for (int ch = 0; ch < w.channelRows().size(); ++ch) {
        const auto &r = w.channelRows()[ch];
        if (!r.frequency->text().isEmpty())
            out << QStringLiteral("f%1=").arg(ch + 1) + r.frequency->text();
        if (!r.period->text().isEmpty())
            out << QStringLiteral("T%1=").arg(ch + 1) + r.period->text();
    }
    return out.join(", ").toStdString();
}

bool measuring(BenchWindow &w) { return !w.channelRows()[3].period->text().isEmpty(); }

// The program's parts of the shared bench runs.
ClosedModuleParts<BenchWindow, MultimeterThread::MultimeterData> moduleParts() {
    ClosedModuleParts<BenchWindow, MultimeterThread::MultimeterData> parts;
    parts.bench = [](const char *crate) { return bench(crate); };
    parts.speed = kSpeed;
    parts.shown = shown;
    parts.measuring = measuring;
    parts.facts =
        "qmb72_serial=72M-GONE, qmb72_modification=QMB72М, board1=FC2-LF, serial1=SN-01, "
        "board2=FC2-HF, serial2=SN-02";
    parts.checkMeasuring = [facts = parts.facts](BenchWindow &w) {
        EXPECT_EQ(shown(w).substr(0, facts.size()), facts);
    };
    parts.changeConfiguration = [](BenchWindow &w) { w.form()->measTime->setValue(200); };
    parts.lateRecord = [](int sequence) {
        MultimeterThread::MultimeterData late;
        late.sequence = sequence;
        late.channels.resize(16);
        for (Qmb72ChannelResult &r : late.channels) r = {qmb72::CH_NEW, 1000.0};
        return late;
    };
    parts.serial = [](BenchWindow &w) { return w.form()->qmb72_serial->text(); };
    parts.serialText = QStringLiteral("72M-GONE");
    return parts;
}

// The connection goes while the program measures: one "Сброс" brings the readings back.
TEST_F(Qmb72ModuleClose, OneResetBringsTheReadingsBackAfterALostConnection) {
    checkOneResetBringsTheReadingsBack(moduleParts(), boxes);
}

// A run that fails, a reset that finds no module and one whose open fails take the readings, the
// module's facts and its boards off the screen, and a record of the closed module's run still on
// its way is not shown; a new configuration takes the readings of the old one off at once.
TEST_F(Qmb72ModuleClose, NothingOfAClosedModuleOrAnOldConfigurationStaysOnShow) {
    checkNothingOfAClosedModuleStays<BenchWindow>(
        {
            {"C1", "drop-connections", false, "Ошибка сбора"},
            {"C2", "empty-crate-list 1", true, "Не найден модуль"},
            {"C3", "fault C3 1 fail-open 1", true, "Ошибка открытия модуля"},
            {"C4", nullptr, false, nullptr},  // the measuring time changes
        },
        moduleParts(), boxes);
}

// Choosing a plain QMB72 after a QMB72М: its boards show without serials (a plain module reports
// none), and a position it leaves empty shows no serial of the other module's board.
TEST_F(Qmb72ModuleClose, BoardSerialsOfTheModuleBeforeAreNotKept) {
    BenchServer server(bench("S1",
                             "  slot 2 QMB72 serial 72-PLAIN modification 0 "
                             "pos1 FC2-HF,SN-X pos2 empty pos3 empty pos4 empty pos5 empty "
                             "pos6 empty pos7 empty pos8 empty\n"),
                       0, kSpeed);
    {
        QSettings s;
        s.setValue(QStringLiteral("lastModule/crateSerial"), QStringLiteral("S1"));
        s.setValue(QStringLiteral("lastModule/slot"), 1);
    }
    BenchWindow w;
    w.reset();
    ASSERT_EQ(w.mezzanineWidgets()[1].serial->text(), QStringLiteral("SN-02"));
    w.form()->qmb72_slot->setCurrentIndex(w.form()->qmb72_slot->findText("2"));
    EXPECT_EQ(shown(w), "qmb72_serial=72-PLAIN, qmb72_modification=QMB72, board1=FC2-HF");
    for (const auto &m : w.mezzanineWidgets()) EXPECT_FALSE(m.serial->isEnabled());
    EXPECT_TRUE((w.criticals + boxes.texts).isEmpty())
        << (w.criticals + boxes.texts).join("\n").toStdString();
}

}  // namespace

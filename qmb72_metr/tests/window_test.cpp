// The window without a module: the panel built at run time, the all-channel combos, what a
// result shows, the display settings dialog and the settings store.
#include <gtest/gtest.h>

#include "event_wait.h"
#include "mainwindow.h"
#include "nqprecisiondialog.h"
#include "qledindicator.h"
#include "recorded_messages.h"
#include "ui_mainwindow.h"
#include "widest_readings.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QLocale>
#include <QSettings>
#include <QSpinBox>

#include <algorithm>

namespace {

// Wraps the window so no dialog ever runs modally. execDialog hands the dialog to dialogAnswer,
// which rejects by default. Tests swap in a lambda that reads or edits the dialog's spin boxes
// before answering, and the window then acts on those values as if the user had typed them.
class TestWindow : public RecordedMessages<MainWindow> {
public:
    std::function<int(QDialog &)> dialogAnswer = [](QDialog &) { return int(QDialog::Rejected); };

protected:
    int execDialog(QDialog &dialog) override { return dialogAnswer(dialog); }
};

// findChildren searches recursively, so labels inside nested layouts are collected too. The order
// is not fixed, and the tests only check membership with contains().
QStringList labelTexts(const QWidget &w) {
    QStringList out;
    for (const QLabel *l : w.findChildren<QLabel *>()) out << l->text();
    return out;
}

// Pads the given channels to 16 default entries so that even a one-channel record covers every
// row. The sequence is what the window compares with its configNumber(), so tests pass the current
// number to have the record shown.
MultimeterThread::MultimeterData record(uint sequence, QVector<Qmb72ChannelResult> channels) {
    channels.resize(16);
    return {static_cast<int>(sequence), channels};
}

class Window : public ::testing::Test {
protected:
    // Settings are cleared both before and after each test so that values stored by one test, or
    // saved by a window, never decide the start state of the next.
    void SetUp() override { QSettings().clear(); }
    void TearDown() override { QSettings().clear(); }
};

TEST_F(Window, WithoutAModuleThePanelIsDimmedAndNothingIsEnabled) {
    TestWindow w;
    Ui::MainWindow *ui = w.form();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("QMB72_metr_test - "));
    // The panel has two channel rows per mezzanine position, 16 rows for 8 positions; the line
    // test relies on this by pairing rows 2p and 2p+1 with position p.
    ASSERT_EQ(w.channelRows().size(), 16);
    ASSERT_EQ(w.mezzanineWidgets().size(), 8);
    const QStringList labels = labelTexts(w);
    for (int ch = 1; ch <= 16; ++ch)
        EXPECT_TRUE(labels.contains(QStringLiteral("Канал %1").arg(ch)));
    for (int p = 1; p <= 8; ++p) EXPECT_TRUE(labels.contains(QStringLiteral("Слот %1:").arg(p)));
    for (const auto &m : w.mezzanineWidgets()) {
        EXPECT_EQ(m.name->text(), QStringLiteral("Отсутствует"));
        EXPECT_FALSE(m.serial->isEnabled());
    }
    for (const auto &r : w.channelRows()) {
        for (QWidget *widget :
             {static_cast<QWidget *>(r.ampRange), static_cast<QWidget *>(r.freqRange),
              static_cast<QWidget *>(r.frequency), static_cast<QWidget *>(r.period),
              static_cast<QWidget *>(r.led)})
            EXPECT_FALSE(widget->isEnabled());
        EXPECT_EQ(r.ampRange->itemText(0), QStringLiteral("10 В"));
        EXPECT_EQ(r.ampRange->itemText(1), QStringLiteral("1 В"));
        EXPECT_EQ(r.freqRange->itemText(1), QStringLiteral("ВЧ"));
    }
    EXPECT_FALSE(ui->allAmpRange->isEnabled());
    EXPECT_FALSE(ui->allFreqRange->isEnabled());
    QMB72::AdcConfig cfg;
    // multGetConfig reports what would be sent to the module. With none present, every channel is
    // disabled and the gate stays at its 1000 ms default.
    w.multGetConfig(cfg);
    for (int ch = 0; ch < 16; ++ch) EXPECT_EQ(cfg.ch[ch].enabled, 0) << ch;
    EXPECT_EQ(cfg.measTimeMs, 1000);
    EXPECT_FALSE(w.thread()->isRunning());
}

// Each mezzanine position is set off by a line across the panel, above its block and its two
// channel rows and below the rows of the position before.
TEST_F(Window, EachMezzaninePositionIsSetOffByALineAcrossThePanel) {
    TestWindow w;
    w.show();
    // Geometry is only meaningful after the shown window has been laid out, so pending events are
    // processed before the positions are compared.
    QCoreApplication::processEvents();
    QList<QFrame *> lines;
    // Only visible horizontal lines are counted. Any hidden HLine frame would otherwise change the
    // count of 8.
    for (QFrame *f : w.form()->centralwidget->findChildren<QFrame *>())
        if (f->frameShape() == QFrame::HLine && f->isVisible()) lines << f;
    // Sorting by top edge lets lines[p] be matched with position p, because positions are stacked
    // top to bottom.
    std::sort(lines.begin(), lines.end(),
              [](QFrame *a, QFrame *b) { return a->geometry().top() < b->geometry().top(); });
    ASSERT_EQ(lines.size(), 8);
    const auto &rows = w.channelRows();
    for (int p = 0; p < 8; ++p) {
        SCOPED_TRACE(p);
        const QRect line = lines[p]->geometry();
        const QRect name = w.mezzanineWidgets()[p].name->geometry();
        const QRect first = rows[2 * p].ampRange->geometry();
        const QRect led = rows[2 * p + 1].led->geometry();
        // The line must lie above both the position's name label and its first range combo,
        // whichever is higher.
        EXPECT_LT(line.bottom(), std::min(name.top(), first.top()));
        if (p > 0) {
            // From the second position on, the line must also lie below the last row of the
            // position before, which is row 2p-1.
            EXPECT_GT(line.top(), rows[2 * p - 1].ampRange->geometry().bottom());
        }
        EXPECT_LE(line.left(), name.left());
        EXPECT_GE(line.right(), led.right()) << "across the panel, to the LEDs";
    }
}

TEST_F(Window, TheMeasuringTimeKeepsItsRange) {
    TestWindow w;
    QSpinBox *t = w.form()->measTime;
    EXPECT_EQ(t->suffix(), QStringLiteral(" мс"));
    // The spin box clamps to 1..200000. Here 0 becomes 1 and 200001 becomes 200000, and the shown
    // text carries the suffix.
    t->setValue(0);
    EXPECT_EQ(t->value(), 1);
    t->setValue(200001);
    EXPECT_EQ(t->value(), 200000);
    EXPECT_EQ(t->text(), QStringLiteral("200000 мс"));
}

// Only a few array entries get keys. Entry 1 stores AmpRange 2, which is past the combo's last
// index 1, so that row keeps index 0 while the valid entries 0 and 15 are applied.
TEST_F(Window, StoredIndexesTheCombosCannotShowAreIgnored) {
    {
        QSettings s;
        s.beginGroup("Multimeter");
        s.beginWriteArray("channels", 16);
        s.setArrayIndex(0);
        s.setValue("AmpRange", 1);
        s.setArrayIndex(1);
        s.setValue("AmpRange", 2);
        s.setArrayIndex(15);
        s.setValue("FreqRange", 1);
        s.endArray();
        s.endGroup();
    }
    TestWindow w;
    EXPECT_EQ(w.channelRows()[0].ampRange->currentIndex(), 1);
    EXPECT_EQ(w.channelRows()[1].ampRange->currentIndex(), 0) << "2 is beyond the two items";
    EXPECT_EQ(w.channelRows()[15].freqRange->currentIndex(), 1);
    // Row 0 holds index 1 and the other rows hold 0, so the all-channel combo shows no choice
    // (-1).
    EXPECT_EQ(w.form()->allAmpRange->currentIndex(), -1) << "the rows differ";
    EXPECT_EQ(w.form()->allFreqRange->currentIndex(), -1);
}

TEST_F(Window, AnAllChannelChoiceSetsEveryRowAndSendsOneConfiguration) {
    // Each case pairs an accessor for an all-channel combo with a pointer-to-member for the
    // matching combo in every ChannelRow, so one body tests both the threshold range and the band.
    const struct {
        const char *what;
        QComboBox *(*all)(Ui::MainWindow *);
        QComboBox *MainWindow::ChannelRow::*rowBox;
    } cases[] = {
        {"threshold range", [](Ui::MainWindow *ui) { return ui->allAmpRange; },
         &MainWindow::ChannelRow::ampRange},
        {"band", [](Ui::MainWindow *ui) { return ui->allFreqRange; },
         &MainWindow::ChannelRow::freqRange},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh window per case means the configuration counter and the rows start from defaults
        // each time.
        TestWindow w;
        QComboBox *all = c.all(w.form());
        (w.channelRows()[5].*c.rowBox)->setCurrentIndex(1);
        EXPECT_EQ(all->currentIndex(), -1);
        const uint before = w.configNumber();
        all->setCurrentIndex(1);
        for (const auto &r : w.channelRows()) EXPECT_EQ((r.*c.rowBox)->currentIndex(), 1);
        EXPECT_EQ(w.configNumber(), before + 1) << "one new configuration, not one per row";
        EXPECT_EQ(all->currentIndex(), 1);
        QMB72::AdcConfig cfg;
        w.multGetConfig(cfg);
        // Channel 9 is a sample row. Its range index is checked for the threshold case and its
        // band index for the band case.
        EXPECT_EQ(c.rowBox == &MainWindow::ChannelRow::ampRange ? cfg.ch[9].rangeIndex
                                                                : cfg.ch[9].bandIndex,
                  1);

        (w.channelRows()[2].*c.rowBox)->setCurrentIndex(0);
        EXPECT_EQ(w.configNumber(), before + 2) << "a row's own change is one configuration";
        EXPECT_EQ(all->currentIndex(), -1);
        (w.channelRows()[2].*c.rowBox)->setCurrentIndex(1);
        EXPECT_EQ(all->currentIndex(), 1) << "the rows agree again";
        // Setting row 2 back to 1 bumps the count once for that row. The all-channel combo then
        // returns to 1 on its own without adding a configuration, which gives before + 3 and not
        // before + 4.
        EXPECT_EQ(w.configNumber(), before + 3) << "showing the common index sends nothing more";
    }
}

TEST_F(Window, AResultShowsFrequencyAndPeriodOfItsConfigurationOnly) {
    TestWindow w;
    const auto &rows = w.channelRows();
    const uint id = w.configNumber();
    // With six decimals by default, 50 Hz shows a period of 1/50 = 0.020000 and 400 Hz shows 1/400
    // = 0.002500. A frequency of 0 has no period and shows "---". A disabled channel leaves its
    // fields empty, and the 12 padded channels are not checked.
    w.multShowResult(record(id, {{qmb72::CH_NEW, 50.0},
                                 {qmb72::CH_NEW, 0.0},
                                 {qmb72::CH_NOTHING_NEW, 400.0},
                                 {qmb72::CH_DISABLED, 7.0}}));
    EXPECT_EQ(rows[0].frequency->text(), QStringLiteral("50.000000"));
    EXPECT_EQ(rows[0].period->text(), QStringLiteral("0.020000"));
    EXPECT_EQ(rows[1].frequency->text(), QStringLiteral("0.000000"));
    EXPECT_EQ(rows[1].period->text(), QStringLiteral("---"));
    EXPECT_EQ(rows[2].frequency->text(), QStringLiteral("400.000000")) << "shown as a new one";
    EXPECT_EQ(rows[2].period->text(), QStringLiteral("0.002500"));
    EXPECT_EQ(rows[3].frequency->text(), QString()) << "a disabled channel shows nothing new";
    for (int ch = 0; ch < 4; ++ch)
        EXPECT_EQ(rows[ch].led->isBlinking(), ch != 3) << "the LED of every channel shown blinks";

    // The operator selected the end of channel 1's frequency; a longer value keeps it selected.
    rows[0].frequency->setSelection(3, 7);
    w.multShowResult(record(id, {{qmb72::CH_NEW, 1000.0}, {qmb72::CH_DISABLED, 5.0}}));
    EXPECT_EQ(rows[0].frequency->text(), QStringLiteral("1000.000000"));
    EXPECT_EQ(rows[0].frequency->selectedText(), QStringLiteral("0.000000"));
    EXPECT_EQ(rows[1].period->text(), QStringLiteral("---")) << "status 2 keeps the fields";

    // The sequence id + 7 differs from the current configuration number, so this record does not
    // reach the fields.
    w.multShowResult(record(id + 7, {{qmb72::CH_NEW, 2.0}}));
    EXPECT_EQ(rows[0].frequency->text(), QStringLiteral("1000.000000"))
        << "a record of another configuration is dropped";

    w.multSetConfig();
    EXPECT_EQ(rows[0].frequency->text(), QString()) << "a new configuration clears the fields";
}

TEST_F(Window, TheSettingsDialogShowsAndTakesTheDecimals) {
    {
        QSettings s;
        // These stored decimals are read when the window is built, so 4 Hz shows with nine
        // decimals straight away.
        s.setValue("Multimeter/precision/freq", 9);
        s.setValue("Multimeter/precision/period", 2);
    }
    TestWindow w;
    w.multShowResult(record(w.configNumber(), {{qmb72::CH_NEW, 4.0}}));
    EXPECT_EQ(w.channelRows()[0].frequency->text(), QStringLiteral("4.000000000"));
    int shownFreq = -1, shownPeriod = -1;
    // The lambda records the values the dialog opened with, then edits both boxes. A Rejected
    // answer can then prove that the edits are discarded.
    auto look = [&](QDialog &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Настройки"));
        shownFreq = d.findChild<QSpinBox *>("prec_freq")->value();
        shownPeriod = d.findChild<QSpinBox *>("prec_period")->value();
        d.findChild<QSpinBox *>("prec_freq")->setValue(1);
        d.findChild<QSpinBox *>("prec_period")->setValue(3);
    };
    w.dialogAnswer = [&](QDialog &d) {
        look(d);
        return int(QDialog::Rejected);
    };
    w.multShowSettingDialog();
    EXPECT_EQ(shownFreq, 9);
    EXPECT_EQ(shownPeriod, 2);
    EXPECT_EQ(w.freqDecimals(), 9) << "Cancel changes nothing";
    EXPECT_EQ(w.periodDecimals(), 2);

    w.dialogAnswer = [&](QDialog &d) {
        look(d);
        return int(QDialog::Accepted);
    };
    QLedIndicator *led = w.channelRows()[0].led;
    // The test waits for the LED to stop blinking, giving processUntil a limit of 3000, so the
    // check after the dialog can show that re-displaying the stored result does not start a new
    // blink.
    ASSERT_TRUE(processUntil([&] { return !led->isBlinking(); }, 3000));
    w.multShowSettingDialog();
    EXPECT_FALSE(led->isBlinking()) << "showing the same result again is no new reading";
    EXPECT_EQ(w.freqDecimals(), 1);
    EXPECT_EQ(w.periodDecimals(), 3);
    // With the new decimals the last result is redrawn: 4 Hz with one decimal is "4.0", and its
    // period 1/4 with three decimals is "0.250".
    EXPECT_EQ(w.channelRows()[0].frequency->text(), QStringLiteral("4.0")) << "shown again";
    EXPECT_EQ(w.channelRows()[0].period->text(), QStringLiteral("0.250"));
}

// The widest readings show whole at start and after every choice of decimals: frequency,
// period.
TEST_F(Window, TheWidestReadingsShowWholeForEveryChoiceOfDecimals) {
    WidestReadings<TestWindow> check;
    // There are two sequences of (frequency, period) decimal pairs, covering both extremes, 0 and
    // 12, and mixed pairs such as 9 and 3.
    check.sequences = {{{0, 0}, {12, 12}, {6, 6}}, {{12, 12}, {0, 0}, {9, 3}, {3, 9}}};
    check.store = [](const DecimalChoice &c) {
        QSettings s;
        s.setValue("Multimeter/precision/freq", c.first);
        s.setValue("Multimeter/precision/period", c.second);
    };
    check.choose = [](TestWindow &w, const DecimalChoice &c) {
        w.dialogAnswer = [c](QDialog &d) {
            d.findChild<QSpinBox *>("prec_freq")->setValue(c.first);
            d.findChild<QSpinBox *>("prec_period")->setValue(c.second);
            return int(QDialog::Accepted);
        };
        w.multShowSettingDialog();
    };
    // The top of the high band, one period in the longest gate, and one between.
    check.showWidest = [](TestWindow &w) {
        // 0.005 Hz has a period of 200 s, which equals the longest measuring time of 200000 ms.
        // 99999999.987654321 Hz gives the widest frequency text, and its period is the smallest.
        w.multShowResult(record(w.configNumber(), {{qmb72::CH_NEW, 99999999.987654321},
                                                   {qmb72::CH_NEW, 0.005},
                                                   {qmb72::CH_NEW, 3333333.27}}));
    };
    // Frequency and period of channels 1 to 3, in that order.
    check.fields = [](TestWindow &w) {
        QList<QLineEdit *> out;
        for (int ch = 0; ch < 3; ++ch)
            out << w.channelRows()[ch].frequency << w.channelRows()[ch].period;
        return out;
    };
    expectWidestReadingsShowWhole(check);
}

// The first window's scope ends after saveSettings, so the second window reads only what was
// saved. SetUp has cleared everything else, leaving the remaining rows at 0.
TEST_F(Window, SettingsRoundTrip) {
    {
        TestWindow w;
        w.form()->measTime->setValue(19);
        w.channelRows()[3].ampRange->setCurrentIndex(1);
        w.channelRows()[14].freqRange->setCurrentIndex(1);
        w.dialogAnswer = [](QDialog &d) {
            d.findChild<QSpinBox *>("prec_freq")->setValue(0);
            d.findChild<QSpinBox *>("prec_period")->setValue(12);
            return int(QDialog::Accepted);
        };
        w.multShowSettingDialog();
        w.saveSettings();
    }
    TestWindow w;
    EXPECT_EQ(w.form()->measTime->value(), 19);
    for (int ch = 0; ch < 16; ++ch) {
        // Only row 3's range and row 14's band were changed. Every other row must come back at
        // index 0.
        EXPECT_EQ(w.channelRows()[ch].ampRange->currentIndex(), ch == 3 ? 1 : 0) << ch;
        EXPECT_EQ(w.channelRows()[ch].freqRange->currentIndex(), ch == 14 ? 1 : 0) << ch;
    }
    EXPECT_EQ(w.freqDecimals(), 0);
    EXPECT_EQ(w.periodDecimals(), 12);
}

}  // namespace

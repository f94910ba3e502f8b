// The window without a module: the form's defaults and rules, the labels per mode, what a result
// shows, the display settings dialog and the settings store.
#include <gtest/gtest.h>

#include "event_wait.h"
#include "mainwindow.h"
#include "qledindicator.h"
#include "recorded_messages.h"
#include "ui_mainwindow.h"
#include "widest_readings.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QSettings>
#include <QSpinBox>

#include <cmath>

namespace {

// Replaces the modal run of each dialog with dialogAnswer, so a test can set the dialog's spin
// boxes and answer Accepted or Rejected without any user input. The warnings these tests read are
// inherited from RecordedMessages.
class TestWindow : public RecordedMessages<MainWindow> {
public:
    // By default every dialog is answered as Rejected, as if the operator had pressed Cancel.
    std::function<int(QDialog &)> dialogAnswer = [](QDialog &) { return int(QDialog::Rejected); };

protected:
    int execDialog(QDialog &dialog) override { return dialogAnswer(dialog); }
};

// Gives every item text of the combo in index order, so a test can compare a combo's whole list in
// one check.
QStringList items(QComboBox *box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
}

// Clears the default QSettings store before and after each test, so each window starts from the
// form defaults and no test leaves stored values for the next one.
class Window : public ::testing::Test {
protected:
    void SetUp() override { QSettings().clear(); }
    void TearDown() override { QSettings().clear(); }
};

TEST_F(Window, FirstStartShowsTheFormDefaults) {
    TestWindow w;
    Ui::MainWindow *ui = w.form();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("QMB58_metr_test - "));
    EXPECT_EQ(w.pos(), QPoint(0, 0));
    EXPECT_GE(w.width(), 800);
    EXPECT_GE(w.height(), 600);
    EXPECT_EQ(ui->adcFreq->currentText(), QStringLiteral("117188"));
    EXPECT_EQ(ui->adcFreq->itemText(9), QStringLiteral("4882,81"));
    EXPECT_EQ(ui->format->currentText(), QStringLiteral("20 бит"));
    EXPECT_EQ(ui->measTime->value(), 1000);
    EXPECT_EQ(ui->iSrcValue->currentText(), QStringLiteral("10 мА"));
    EXPECT_FALSE(ui->testModes->isChecked());
    for (QCheckBox *e : {ui->ch1_enable, ui->ch2_enable, ui->ch3_enable, ui->ch4_enable})
        EXPECT_TRUE(e->isChecked());
    EXPECT_EQ(ui->ch1_range->currentText(), QStringLiteral("±10 В"));
    EXPECT_EQ(ui->ch4_ac_mode->currentText(), QStringLiteral("Выкл. (ACDC)"));
    EXPECT_EQ(ui->ch2_mode->currentText(), QStringLiteral("Диф. вход"));
    EXPECT_EQ(w.precision().diff, (std::array<int, 2>{{6, 6}}));
    EXPECT_EQ(w.precision().icp, (std::array<int, 2>{{6, 6}}));
    EXPECT_EQ(w.precision().freq, 3);
    EXPECT_TRUE(ui->ch_dc_show->isChecked() && ui->ch_ac_show->isChecked() &&
                ui->ch_freq_show->isChecked());
    EXPECT_TRUE(w.warnings.isEmpty());
    EXPECT_FALSE(w.thread()->isRunning()) << "nothing runs before a module is open";
}

// Each case picks a rate first and then clears the warnings that choice may raise. Only the switch
// to format index 1 is then checked. At rate index 0 only two channels may stay on and at index 1
// only three. Indexes 2 and 15 raise no warning.
TEST_F(Window, The24BitFormatLimitsTheChannelsByRate) {
    struct Case {
        int freqIndex;
        int limit;  // 0: no warning
    };
    const Case cases[] = {{0, 2}, {1, 3}, {2, 0}, {15, 0}};
    for (const Case &c : cases) {
        TestWindow w;
        Ui::MainWindow *ui = w.form();
        ui->adcFreq->setCurrentIndex(c.freqIndex);
        w.warnings.clear();
        ui->format->setCurrentIndex(1);
        const QList<QCheckBox *> boxes{ui->ch1_enable, ui->ch2_enable, ui->ch3_enable,
                                       ui->ch4_enable};
        if (c.limit == 0) {
            EXPECT_TRUE(w.warnings.isEmpty()) << c.freqIndex;
            continue;
        }
        ASSERT_EQ(w.warnings.size(), 1) << c.freqIndex;
        EXPECT_TRUE(w.warnings[0].startsWith(
            QStringLiteral("Ошибка настроек|На данной частоте для 24-битного формата")));
        EXPECT_TRUE(w.warnings[0].contains(QStringLiteral("не больше %1.\n").arg(c.limit)))
            << w.warnings[0].toStdString();
        // The first `limit` channels stay checked and the others are unchecked: with rate index 1
        // the limit is 3, so channels 1 to 3 stay on and channel 4 goes off.
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(boxes[k]->isChecked(), k < c.limit) << c.freqIndex << " channel " << k + 1;
    }
}

// Unchecking channels 1 to 3 raises no warning. Unchecking the last one warns and turns channel 1
// back on. The configuration number then rises by exactly one, so the state with no channel at all
// never becomes a configuration of its own.
TEST_F(Window, UncheckingTheLastChannelBringsChannelOneBack) {
    TestWindow w;
    Ui::MainWindow *ui = w.form();
    ui->ch1_enable->setChecked(false);
    ui->ch2_enable->setChecked(false);
    ui->ch3_enable->setChecked(false);
    EXPECT_TRUE(w.warnings.isEmpty());
    const uint before = w.configNumber();
    ui->ch4_enable->setChecked(false);
    ASSERT_EQ(w.warnings.size(), 1);
    EXPECT_EQ(
        w.warnings[0],
        QStringLiteral("Ошибка настроек|Не было разрешено ни одного канала!\nПервый канал будет "
                       "резрешен принудительно."));
    EXPECT_TRUE(ui->ch1_enable->isChecked());
    EXPECT_FALSE(ui->ch4_enable->isChecked());
    EXPECT_EQ(w.configNumber(), before + 1) << "one new configuration, with channel 1";
    QMB58::AdcConfig cfg;
    w.multGetConfig(cfg);
    EXPECT_EQ(cfg.ch[0].enabled, 1);
}

// With channels 3 and 4 in mode 1, the modes differ, so the all-channel mode combo shows no
// selection. All range indexes are still 0, so the all-channel range combo keeps index 0. Its
// labels join both modes' ranges, as in "±10 (5) В", while each channel's combo lists only the
// ranges of its own mode.
TEST_F(Window, LabelsFollowTheModes) {
    TestWindow w;
    Ui::MainWindow *ui = w.form();
    ui->ch3_mode->setCurrentIndex(1);
    ui->ch4_mode->setCurrentIndex(1);
    EXPECT_EQ(ui->ch_all_mode->currentIndex(), -1);
    EXPECT_EQ(ui->ch_all_range->currentIndex(), 0) << "the ranges still agree";
    EXPECT_EQ(items(ui->ch_all_range),
              (QStringList{QStringLiteral("±10 (5) В"), QStringLiteral("±2 (1) В")}));
    EXPECT_EQ(items(ui->ch3_range), (QStringList{QStringLiteral("±5 В"), QStringLiteral("±1 В")}));
    EXPECT_EQ(items(ui->ch1_range), (QStringList{QStringLiteral("±10 В"), QStringLiteral("±2 В")}));
    // Setting the all-channel mode sets every channel's mode, so its range labels become those of
    // mode 1 alone. Changing one channel's range on its own then makes the ranges differ, and the
    // all-channel range combo shows no selection.
    ui->ch_all_mode->setCurrentIndex(1);
    EXPECT_EQ(ui->ch1_mode->currentIndex(), 1);
    EXPECT_EQ(items(ui->ch_all_range),
              (QStringList{QStringLiteral("±5 В"), QStringLiteral("±1 В")}));
    ui->ch2_range->setCurrentIndex(1);
    EXPECT_EQ(ui->ch_all_range->currentIndex(), -1);

    // Test modes change only the labels of the mode combos. The configuration still reads item
    // positions, so channel 1 with the second item selected still gives icpMode 1.
    ui->testModes->setChecked(true);
    for (QComboBox *mode : {ui->ch1_mode, ui->ch4_mode, ui->ch_all_mode})
        EXPECT_EQ(items(mode),
                  (QStringList{QStringLiteral("Собств. ноль"), QStringLiteral("ICP-тест")}));
    QMB58::AdcConfig cfg;
    w.multGetConfig(cfg);
    EXPECT_EQ(cfg.testModes, 1);
    EXPECT_EQ(cfg.ch[0].icpMode, 1) << "the second item still means 1";
    // Setting the all-channel AC combo sets acCoupling to 1 in every channel of the configuration.
    ui->ch_all_ac->setCurrentIndex(1);
    w.multGetConfig(cfg);
    for (const auto &ch : cfg.ch) EXPECT_EQ(ch.acCoupling, 1);
    ui->testModes->setChecked(false);
    for (QComboBox *mode : {ui->ch2_mode, ui->ch_all_mode})
        EXPECT_EQ(items(mode),
                  (QStringList{QStringLiteral("Диф. вход"), QStringLiteral("ICP датчик")}));
}

// Builds a result with one channel per entry of `statuses`. dc is 1.23456789 × (k + 1), so channel
// 2 carries 2.46913578. Every channel has ac 0.5 and frequency 100.125. `sequence` is the
// configuration number: a record made with w.configNumber() is current, one made with an older
// number is dropped.
MultimeterThread::MultimeterData record(uint sequence, QVector<int> statuses) {
    MultimeterThread::MultimeterData d;
    d.sequence = static_cast<int>(sequence);
    for (int k = 0; k < statuses.size(); ++k) {
        Qmb58ChannelResult r;
        r.status = statuses[k];
        r.dc = 1.23456789 * (k + 1);
        r.ac = 0.5;
        r.frequency = 100.125;
        d.channels.append(r);
    }
    return d;
}

// Channel 1 ±10 V, 2 ±2 V differential; 3 ±5 V, 4 ±1 V ICP: a channel on each voltage range.
void setOneChannelPerVoltageRange(Ui::MainWindow *ui) {
    // Channel 1 keeps the defaults, differential at range index 0. Channel 3 keeps range index 0,
    // which in ICP mode is ±5 V.
    ui->ch2_range->setCurrentIndex(1);
    ui->ch3_mode->setCurrentIndex(1);
    ui->ch4_mode->setCurrentIndex(1);
    ui->ch4_range->setCurrentIndex(1);
}

// The settings dialog's decimals of those ranges, in the same order.
const char *const kVoltsBoxes[] = {"precDiff_10", "precDiff_2", "precICP_5", "precICP_1"};

// The four voltage boxes get 1 to 4 decimals in kVoltsBoxes order, and frequency gets 0. Traced
// through the record: channel 1 shows 1.23456789 as "1.2", channel 2 shows 2.469… as "2.47",
// channel 3 shows 3.703… as "3.704", channel 4 shows 4.938… as "4.9383", ch4 ac shows "0.5000" and
// a frequency of 100.125 shows "100". Channel 2 has status 5 and still shows its value.
TEST_F(Window, EachChannelShowsItsValuesWithTheDecimalsOfItsRangeAndMode) {
    TestWindow w;
    Ui::MainWindow *ui = w.form();
    setOneChannelPerVoltageRange(ui);
    w.dialogAnswer = [](QDialog &d) {
        const int values[] = {1, 2, 3, 4};
        for (int i = 0; i < 4; ++i)
            d.findChild<QSpinBox *>(QString::fromLatin1(kVoltsBoxes[i]))->setValue(values[i]);
        d.findChild<QSpinBox *>(QStringLiteral("precFreq"))->setValue(0);
        // The dialog is only shown and saved as settings.png when QMB58_SCREENS_DIR is set.
        // Otherwise no file is written.
        if (qEnvironmentVariableIsSet("QMB58_SCREENS_DIR")) {
            d.show();
            d.grab().save(QDir(qEnvironmentVariable("QMB58_SCREENS_DIR"))
                              .filePath(QStringLiteral("settings.png")));
        }
        return int(QDialog::Accepted);
    };
    w.multShowSettingDialog();
    w.multShowResult(record(w.configNumber(), {0, 5, 0, 0}));
    EXPECT_EQ(ui->ch1_dc->text(), QStringLiteral("1.2"));
    EXPECT_EQ(ui->ch2_dc->text(), QStringLiteral("2.47"));
    EXPECT_EQ(ui->ch3_dc->text(), QStringLiteral("3.704"));
    EXPECT_EQ(ui->ch4_dc->text(), QStringLiteral("4.9383"));
    EXPECT_EQ(ui->ch4_ac->text(), QStringLiteral("0.5000"));
    EXPECT_EQ(ui->ch1_freq->text(), QStringLiteral("100"));

    // Cancel keeps the decimals.
    w.dialogAnswer = [](QDialog &d) {
        d.findChild<QSpinBox *>(QStringLiteral("precDiff_10"))->setValue(9);
        return int(QDialog::Rejected);
    };
    w.multShowSettingDialog();
    // diff[1] holds the decimals of the ±10 V differential range, set to 1 above. The 9 entered
    // before Cancel is not taken, and the field is not shown again.
    EXPECT_EQ(w.precision().diff[1], 1);
    EXPECT_EQ(ui->ch1_dc->text(), QStringLiteral("1.2"));
}

// With the default of 6 decimals, channel 2 shows 2.46913578 as "2.469136".
TEST_F(Window, WhatAResultShowsByStatusAndSequence) {
    TestWindow w;
    Ui::MainWindow *ui = w.form();
    w.multShowResult(record(w.configNumber(), {0, 0, 0, 0}));
    EXPECT_EQ(ui->ch2_dc->text(), QStringLiteral("2.469136"));
    // Not measured (1), failed (6): blank, never a zero; disabled (2): the fields keep what they
    // had.
    w.multShowResult(record(w.configNumber(), {1, 6, 2, 0}), false);
    // Channel 1 is not measured (status 1) and channel 2 failed (status 6), so their fields are
    // blank rather than zero. Channel 3 is disabled (status 2), so it keeps the "3.703704" of the
    // previous record.
    EXPECT_EQ(ui->ch1_dc->text(), QString());
    EXPECT_EQ(ui->ch2_ac->text(), QString());
    EXPECT_EQ(ui->ch2_freq->text(), QString());
    EXPECT_EQ(ui->ch3_dc->text(), QStringLiteral("3.703704"));
    // A record of an older configuration is dropped whole.
    w.multShowResult(record(w.configNumber() - 1, {0, 0, 0, 0}));
    // The record has an older configuration number, so none of its channels is shown, and channel
    // 1 stays blank instead of showing 1.234568.
    EXPECT_EQ(ui->ch1_dc->text(), QString());
    // Hiding a kind empties its column at once.
    ui->ch_freq_show->setChecked(false);
    // Once the frequency column is hidden, later records leave it empty while the other columns
    // still update: ch4_ac shows "0.500000".
    EXPECT_EQ(ui->ch4_freq->text(), QString());
    w.multShowResult(record(w.configNumber(), {0, 0, 0, 0}));
    EXPECT_EQ(ui->ch4_freq->text(), QString());
    EXPECT_EQ(ui->ch4_ac->text(), QStringLiteral("0.500000"));
}

// The widest readings of every range and input kind show whole at start and after every choice
// of decimals: volts of all four range and input kinds, frequency.
TEST_F(Window, TheWidestReadingsShowWholeForEveryChoiceOfDecimals) {
    // The callbacks below are handed to expectWidestReadingsShowWhole. `store` writes a decimal
    // choice into the settings: c.first for both entries of diff and icp, c.second for freq.
    WidestReadings<TestWindow> check;
    check.store = [](const DecimalChoice &c) {
        QSettings s;
        s.beginGroup("Multimeter/precision");
        s.beginWriteArray("ranges", 2);
        for (int r = 0; r < 2; ++r) {
            s.setArrayIndex(r);
            s.setValue("diff", c.first);
            s.setValue("icp", c.first);
        }
        s.endArray();
        s.setValue("freq", c.second);
    };
    check.prepare = [](TestWindow &w) { setOneChannelPerVoltageRange(w.form()); };
    // Makes a choice through the dialog: every voltage box gets c.first, the frequency box gets
    // c.second, and the answer is OK.
    check.choose = [](TestWindow &w, const DecimalChoice &c) {
        w.dialogAnswer = [c](QDialog &d) {
            for (const char *name : kVoltsBoxes)
                d.findChild<QSpinBox *>(QString::fromLatin1(name))->setValue(c.first);
            d.findChild<QSpinBox *>(QStringLiteral("precFreq"))->setValue(c.second);
            return int(QDialog::Accepted);
        };
        w.multShowSettingDialog();
    };
    // Each channel at the negative end of its range, with a full-scale sine at half the fastest
    // rate.
    check.showWidest = [](TestWindow &w) {
        // Channel 1 gets dc -10 and ac 10/√2 ≈ 7.071. Every channel gets 58593.75 Hz, which is
        // half of 117187.5, the rate the default item "117188" shows.
        auto d = record(w.configNumber(), {0, 0, 0, 0});
        const double fullScale[] = {10.0, 2.0, 5.0, 1.0};
        for (int k = 0; k < 4; ++k) {
            d.channels[k].dc = -fullScale[k];
            d.channels[k].ac = fullScale[k] / std::sqrt(2.0);
            d.channels[k].frequency = 58593.75;
        }
        w.multShowResult(d);
    };
    // The fields checked are all four dc fields, plus the ac and frequency fields of channels 1
    // and 4: the widest and the narrowest voltage range.
    check.fields = [](TestWindow &w) {
        Ui::MainWindow *ui = w.form();
        return QList<QLineEdit *>{ui->ch1_dc, ui->ch2_dc, ui->ch3_dc,   ui->ch4_dc,
                                  ui->ch1_ac, ui->ch4_ac, ui->ch1_freq, ui->ch4_freq};
    };
    expectWidestReadingsShowWhole(check);
}

// After OK in the settings dialog the result on display is shown again with the new decimals,
// and no LED blinks for it: it is no new reading. Once the fields are cleared nothing is held.
TEST_F(Window, TheResultOnDisplayIsShownAgainWithTheDecimalsOfTheDialog) {
    TestWindow w;
    Ui::MainWindow *ui = w.form();
    w.multShowResult(record(w.configNumber(), {0, 5, 2, 0}));
    EXPECT_EQ(ui->ch1_dc->text(), QStringLiteral("1.234568"));
    // Waits up to 3000 ms until the LEDs lit by the first result have stopped blinking, so a blink
    // seen after the dialog could only come from showing the result again.
    ASSERT_TRUE(processUntil(
        [&] {
            for (QLedIndicator *led : w.leds())
                if (led->isBlinking()) return false;
            return true;
        },
        3000));
    w.dialogAnswer = [](QDialog &d) {
        d.findChild<QSpinBox *>(QStringLiteral("precDiff_10"))->setValue(2);
        d.findChild<QSpinBox *>(QStringLiteral("precFreq"))->setValue(1);
        return int(QDialog::Accepted);
    };
    w.multShowSettingDialog();
    // precDiff_10 = 2 turns 1.23456789 into "1.23". Channel 2 is also on the ±10 V differential
    // range, so its ac 0.5 becomes "0.50" even though it is overloaded. A frequency decimal of 1
    // turns 100.125 into "100.1".
    EXPECT_EQ(ui->ch1_dc->text(), QStringLiteral("1.23"));
    EXPECT_EQ(ui->ch2_ac->text(), QStringLiteral("0.50"));
    EXPECT_EQ(ui->ch4_freq->text(), QStringLiteral("100.1"));
    EXPECT_EQ(ui->ch3_dc->text(), QString()) << "a disabled channel stays as it was";
    for (QLedIndicator *led : w.leds()) EXPECT_FALSE(led->isBlinking());

    // After the fields are cleared, a later OK in the dialog has no held result to show again.
    w.multClearMeas();
    w.dialogAnswer = [](QDialog &d) {
        d.findChild<QSpinBox *>(QStringLiteral("precDiff_10"))->setValue(4);
        return int(QDialog::Accepted);
    };
    w.multShowSettingDialog();
    EXPECT_EQ(ui->ch1_dc->text(), QString()) << "a cleared result is not shown again";
}

// The colour a field shows its text in, as its style sheet makes it.
QColor textColour(QLineEdit *field) {
    // Polishing first applies the style sheet, so the palette read next holds the colour the style
    // sheet gives.
    field->ensurePolished();
    return field->palette().color(QPalette::Text);
}

// An overloaded channel (the module clipped samples of its frame) keeps its readings on display,
// in the error colour of the log and with the reason in the tool tip; a reading in range, or
// the clearing of the fields, takes the mark away.
TEST_F(Window, AnOverloadedReadingIsMarkedUntilOneInRangeComes) {
    // Status 5 marks every field of the channel. A status of 0, 1 or 2 leaves it unmarked, so in
    // step two channel 3 loses its mark through status 1, not through a reading in range.
    TestWindow w;
    Ui::MainWindow *ui = w.form();
    const QList<QList<QLineEdit *>> fields{{ui->ch1_dc, ui->ch1_ac, ui->ch1_freq},
                                           {ui->ch2_dc, ui->ch2_ac, ui->ch2_freq},
                                           {ui->ch3_dc, ui->ch3_ac, ui->ch3_freq},
                                           {ui->ch4_dc, ui->ch4_ac, ui->ch4_freq}};
    const QColor plain = textColour(ui->ch1_dc);
    ASSERT_NE(plain, QColor(Qt::red));
    const auto expectMarks = [&](std::array<bool, 4> marked) {
        for (int k = 0; k < 4; ++k) {
            for (QLineEdit *field : fields[k]) {
                SCOPED_TRACE(field->objectName().toStdString());
                EXPECT_EQ(textColour(field), marked[k] ? QColor(Qt::red) : plain);
                EXPECT_EQ(field->toolTip().contains(QStringLiteral("Перегрузка")), marked[k]);
            }
        }
    };
    const struct {
        const char *what;
        QVector<int> statuses;
        std::array<bool, 4> marked;
    } steps[] = {
        {"channels 1 and 3 overloaded", {5, 0, 5, 0}, {true, false, true, false}},
        {"channel 1 in range again, 3 not measured, 4 disabled",
         {0, 5, 1, 2},
         {false, true, false, false}},
        {"channel 2 still overloaded", {0, 5, 0, 0}, {false, true, false, false}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        w.multShowResult(record(w.configNumber(), step.statuses));
        expectMarks(step.marked);
    }
    // The overloaded channel 2 still shows its value at the default 6 decimals.
    EXPECT_EQ(ui->ch2_dc->text(), QStringLiteral("2.469136")) << "the value stays on display";

    // A column emptied by unticking its show box carries no mark, nor after the next record.
    ui->ch_ac_show->setChecked(false);
    // The loop checks twice: once just after the box is unticked, then after the overloaded record
    // sent at the end of the first pass. The record sent at the end of the second pass is not
    // checked here.
    for (const char *when : {"the box unticked", "the next overloaded record"}) {
        SCOPED_TRACE(when);
        EXPECT_EQ(ui->ch2_ac->text(), QString());
        EXPECT_EQ(ui->ch2_ac->toolTip(), QString());
        EXPECT_EQ(textColour(ui->ch2_ac), plain);
        EXPECT_TRUE(ui->ch2_dc->toolTip().contains(QStringLiteral("Перегрузка")));
        w.multShowResult(record(w.configNumber(), {0, 5, 0, 0}));
    }
    // Once the column is ticked again, the next overloaded record marks channel 2's ac field
    // again, and only that channel's fields.
    ui->ch_ac_show->setChecked(true);
    w.multShowResult(record(w.configNumber(), {0, 5, 0, 0}));
    expectMarks({false, true, false, false});

    // Clearing the fields takes every mark away, even on a channel whose last reading was
    // overloaded.
    w.multClearMeas();
    expectMarks({false, false, false, false});
}

// The whole text is selected before the update. After the update, the selection covers the new
// text: -12.5 at 6 decimals gives "-12.500000".
TEST_F(Window, AFieldKeepsTheOperatorsSelectionWhileItUpdates) {
    TestWindow w;
    Ui::MainWindow *ui = w.form();
    w.multShowResult(record(w.configNumber(), {0, 0, 0, 0}));
    ui->ch1_dc->setSelection(0, ui->ch1_dc->text().length());
    auto d = record(w.configNumber(), {0, 0, 0, 0});
    d.channels[0].dc = -12.5;
    w.multShowResult(d);
    EXPECT_EQ(ui->ch1_dc->selectedText(), QStringLiteral("-12.500000"));
}

// Connecting twice must still leave one connection, so one change of a combo raises the
// configuration number by exactly one and not by two.
TEST_F(Window, ConnectionsStayUniqueSoAChangeIsHandledOnce) {
    TestWindow w;
    w.multConnectConfigChange(true);
    w.multConnectConfigChange(true);
    const uint before = w.configNumber();
    w.form()->ch2_ac_mode->setCurrentIndex(1);
    EXPECT_EQ(w.configNumber(), before + 1);
}

// The first window saves its form to the store when it is closed, and the second window reads it
// back. A stored range of 7 for channel 4 is not an item of that combo, so the combo keeps its
// default index 0 while the other stored values are still taken.
TEST_F(Window, SettingsRoundTripAndStoredValuesOutsideTheFormAreIgnored) {
    {
        TestWindow w;
        Ui::MainWindow *ui = w.form();
        ui->adcFreq->setCurrentIndex(12);
        ui->measTime->setValue(2500);
        ui->iSrcValue->setCurrentIndex(1);
        ui->ch3_enable->setChecked(false);
        ui->ch2_mode->setCurrentIndex(1);
        ui->ch_ac_show->setChecked(false);
        w.close();
    }
    {
        QSettings s;
        s.setValue(QStringLiteral("Multimeter/channels/4/range"), 7);
    }
    TestWindow w;
    Ui::MainWindow *ui = w.form();
    EXPECT_EQ(ui->adcFreq->currentIndex(), 12);
    EXPECT_EQ(ui->measTime->value(), 2500);
    EXPECT_EQ(ui->iSrcValue->currentIndex(), 1);
    EXPECT_FALSE(ui->ch3_enable->isChecked());
    EXPECT_EQ(ui->ch2_mode->currentIndex(), 1);
    EXPECT_EQ(ui->ch4_range->currentIndex(), 0) << "index 7 is no item of the combo";
    EXPECT_FALSE(ui->ch_ac_show->isChecked());
}

}  // namespace

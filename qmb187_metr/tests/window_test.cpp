// The main window of QMB187_metr: defaults and stored settings, the configuration controls,
// results and their display.
#include "mainwindow.h"
#include "program_setup.h"
#include "qledindicator.h"
#include "qmbmoduleselection.h"
#include "ui_mainwindow.h"
#include "widest_readings.h"
#include "window_fixture.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocale>
#include <QSettings>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// The warnings Qt prints while it lives.
class QtWarnings {
public:
    // Installs record as Qt's message handler and keeps the previous one, which the destructor
    // puts back. The list is static and shared, so clearing it here gives each instance an empty
    // start.
    QtWarnings() : m_previous(qInstallMessageHandler(&record)) { texts().clear(); }
    ~QtWarnings() { qInstallMessageHandler(m_previous); }
    static QStringList &texts() {
        static QStringList t;
        return t;
    }

private:
    // Debug and info messages are dropped; warnings and more severe messages are kept. They are
    // not passed on to the previous handler.
    static void record(QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type != QtDebugMsg && type != QtInfoMsg) texts() << text;
    }
    QtMessageHandler m_previous;
};

class Window : public testing::Test {
protected:
    // Clears the stored settings so that every test begins as a first start with the form's
    // defaults.
    void SetUp() override {
        setUpQmb187Program();
        QSettings().clear();
    }
};

// Building the window must not make Qt print any warning. decimals() lists seven values: the five
// ranges (prec_10 … prec_0_5), then frequency, then SNR. The other tests show this order.
TEST_F(Window, FirstStartShowsTheDefaults) {
    const QtWarnings qtWarnings;
    TestWindow w;
    EXPECT_TRUE(QtWarnings::texts().isEmpty()) << QtWarnings::texts().join("\n").toStdString();
    Ui::MainWindow *ui = w.form();
    EXPECT_EQ(w.windowTitle(), QString("QMB187_metr - 1.0.0"));
    EXPECT_EQ(w.size(), QSize(850, 700));
    EXPECT_EQ(w.pos(), QPoint(0, 0));
    EXPECT_EQ(ui->adcFreq->currentText(), QString("10 МГц"));
    EXPECT_EQ(ui->measTime->value(), 20);
    for (QComboBox *box : {ui->ch1_range, ui->ch2_range})
        EXPECT_EQ(box->currentText(), QString("± 10 В"));
    for (QComboBox *box : {ui->ch1_mode, ui->ch2_mode})
        EXPECT_EQ(box->currentText(), QString("Без отсечки пост. сост. (ACDC)"));
    for (QCheckBox *box :
         {ui->ch1_enable, ui->ch2_enable, ui->ch_dc_show, ui->ch_ac_show, ui->ch_freq_show})
        EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();
    EXPECT_EQ(w.decimals(), QVector<int>({6, 6, 6, 6, 6, 3, 3}));
    EXPECT_TRUE(w.warnings.isEmpty());
}

// Stored values the form cannot show fall back to its defaults one by one. adc_freq 5 gives index
// 0, meas_time 0 gives 20, and range 9 gives index 0. Values that fit are kept: en false and mode
// 2. Among the precisions, range 99 becomes 6 and freq "abc" becomes 3, while snr 12 is kept.
TEST_F(Window, StoredValuesOutsideTheFormKeepItsDefaults) {
    {
        QSettings s;
        s.setValue("Multimeter/adc_freq", 5);
        s.setValue("Multimeter/meas_time", 0);
        s.beginGroup("Multimeter");
        s.beginWriteArray("channels", 1);
        s.setArrayIndex(0);
        s.setValue("en", false);
        s.setValue("range", 9);
        s.setValue("mode", 2);
        s.endArray();
        s.beginGroup("precision");
        s.beginWriteArray("ranges", 2);
        s.setArrayIndex(0);
        s.setValue("range", 3);
        s.setArrayIndex(1);
        s.setValue("range", 99);
        s.endArray();
        s.setValue("freq", "abc");
        s.setValue("snr", 12);
        s.endGroup();
        s.endGroup();
    }
    TestWindow w;
    Ui::MainWindow *ui = w.form();
    EXPECT_EQ(ui->adcFreq->currentIndex(), 0);
    EXPECT_EQ(ui->measTime->value(), 20);
    EXPECT_FALSE(ui->ch1_enable->isChecked());
    EXPECT_EQ(ui->ch1_range->currentIndex(), 0);
    EXPECT_EQ(ui->ch1_mode->currentIndex(), 2);
    EXPECT_TRUE(ui->ch2_enable->isChecked()) << "no stored entry: the form default";
    EXPECT_EQ(w.decimals(), QVector<int>({3, 6, 6, 6, 6, 3, 12}));

    // A frequency change still rescales: the current frequency came from the form's item.
    ui->adcFreq->setCurrentIndex(1);
    // Even after the fallback, switching to index 1 scales the time tenfold, 20 → 200 ms.
    EXPECT_EQ(ui->measTime->value(), 200);
}

// The time scales with the frequency index so a frame keeps its sample count: 20 → 200 → 20. Every
// change also raises configNumber. From 5 ms at index 1, going back to index 0 gives 0.5 ms, which
// comes out as 1.
TEST_F(Window, FrequencyChangeKeepsTheSamplesOfAFrame) {
    TestWindow w;
    Ui::MainWindow *ui = w.form();
    const int before = w.configNumber();
    ui->adcFreq->setCurrentIndex(1);
    EXPECT_EQ(ui->measTime->value(), 200);
    EXPECT_GT(w.configNumber(), before);
    ui->adcFreq->setCurrentIndex(0);
    EXPECT_EQ(ui->measTime->value(), 20);
    ui->adcFreq->setCurrentIndex(1);
    ui->measTime->setValue(5);
    ui->adcFreq->setCurrentIndex(0);
    EXPECT_EQ(ui->measTime->value(), 1);
}

// An oversized time is cut to the frame cap. The cap depends on how many channels are enabled: 838
// ms with two channels, and about twice that, 1677 ms, with one.
TEST_F(Window, FrameCapRewritesTheMeasuringTime) {
    TestWindow w;
    Ui::MainWindow *ui = w.form();
    ui->measTime->setValue(200000);
    EXPECT_EQ(ui->measTime->value(), 838);
    ui->ch2_enable->setChecked(false);
    ui->measTime->setValue(200000);
    EXPECT_EQ(ui->measTime->value(), 1677);
}

// Unticking the first channel is allowed. Unticking the last one left raises one warning and ticks
// channel 1 again, both on the form and in the configuration that multGetConfig builds.
TEST_F(Window, NoChannelLeftTicksChannelOneAgainAfterAWarning) {
    TestWindow w;
    Ui::MainWindow *ui = w.form();
    ui->ch1_enable->setChecked(false);
    EXPECT_TRUE(w.warnings.isEmpty());
    ui->ch2_enable->setChecked(false);
    ASSERT_EQ(w.warnings.size(), 1);
    EXPECT_EQ(w.warnings[0],
              QString("Ошибка настроек | Не было разрешено ни одного канала!\nПервый канал будет "
                      "резрешен принудительно."));
    EXPECT_TRUE(ui->ch1_enable->isChecked());
    EXPECT_FALSE(ui->ch2_enable->isChecked());
    TQMB187_CONFIG cfg;
    w.multGetConfig(cfg);
    EXPECT_EQ(cfg.channel[0].enabled, 1);
}

// The common boxes show index -1 (blank) while the channels differ. Choosing a common value sets
// both channels, and the common box then shows that value.
TEST_F(Window, CommonRangeAndModeFollowTheChannels) {
    TestWindow w;
    Ui::MainWindow *ui = w.form();
    ui->ch1_range->setCurrentIndex(1);
    EXPECT_EQ(ui->ch_all_range->currentIndex(), -1);
    ui->ch_all_range->setCurrentIndex(3);
    EXPECT_EQ(ui->ch1_range->currentIndex(), 3);
    EXPECT_EQ(ui->ch2_range->currentIndex(), 3);
    EXPECT_EQ(ui->ch_all_range->currentIndex(), 3);
    ui->ch_all_mode->setCurrentIndex(2);
    EXPECT_EQ(ui->ch1_mode->currentIndex(), 2);
    EXPECT_EQ(ui->ch2_mode->currentIndex(), 2);
    ui->ch2_mode->setCurrentIndex(0);
    EXPECT_EQ(ui->ch_all_mode->currentIndex(), -1);
}

// Builds a result stamped with id, so a test can match or miss the window's configNumber. Channel
// 1 has 12345.678 Hz to exercise the thousands separator.
MultimeterData record(int id) {
    MultimeterData d;
    d.id = id;
    d.channels[0] = {true, 1.23456789, 0.5, 80.0, 12345.678};
    d.channels[1] = {true, -0.25, 0.125, 70.0, 250000.0};
    return d;
}

TEST_F(Window, ResultsShowWithTheirDecimalsAndStaleOnesAreDropped) {
    // Russian locale gives a comma as the decimal mark and a no-break space as the group
    // separator.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    TestWindow w;
    Ui::MainWindow *ui = w.form();
    ui->ch2_range->setCurrentIndex(4);  // a new configuration number
    // Changing the range raised configNumber, so a result stamped one lower belongs to the old
    // configuration and is not shown.
    w.multShowResult(record(w.configNumber() - 1));
    EXPECT_TRUE(ui->ch1_dc->text().isEmpty()) << "measured under the previous configuration";

    w.multShowResult(record(w.configNumber()));
    // Six decimals round 1.23456789 to 1,234568.
    EXPECT_EQ(ui->ch1_dc->text(), QString("1,234568"));
    EXPECT_EQ(ui->ch2_ac->text(), QString("0,125000"));
    EXPECT_EQ(ui->ch1_freq->text(), QString::fromUtf8("12\u00A0345,678"));
    EXPECT_TRUE(w.led(0)->isBlinking());

    // New decimals show at once; the SNR decimals are kept only.
    w.onDialog = [](QDialog &dialog) {
        // The handler sets decimals in the dialog and accepts it. prec_10 applies to channel 1 on
        // ±10 V, precFreq to frequencies and precSNR to SNR.
        dialog.findChild<QSpinBox *>("prec_10")->setValue(2);
        dialog.findChild<QSpinBox *>("precFreq")->setValue(0);
        dialog.findChild<QSpinBox *>("precSNR")->setValue(1);
        return int(QDialog::Accepted);
    };
    w.multShowSettingDialog();
    EXPECT_EQ(ui->ch1_dc->text(), QString("1,23"));
    EXPECT_EQ(ui->ch2_dc->text(), QString("-0,250000")) << "±0.5 V keeps its 6";
    // Zero decimals round 12345.678 up to 12 346.
    EXPECT_EQ(ui->ch1_freq->text(), QString::fromUtf8("12\u00A0346"));
    EXPECT_EQ(w.decimals(), QVector<int>({2, 6, 6, 6, 6, 0, 1}));

    // Unticking a value kind empties its column at once; the next result leaves it empty.
    ui->ch_freq_show->setChecked(false);
    EXPECT_TRUE(ui->ch1_freq->text().isEmpty());
    EXPECT_TRUE(ui->ch2_freq->text().isEmpty());
    EXPECT_FALSE(ui->ch1_dc->text().isEmpty());
    // A later result must not refill the hidden frequency column.
    w.multShowResult(record(w.configNumber()));
    EXPECT_TRUE(ui->ch1_freq->text().isEmpty());

    // A selected value stays selected while it updates.
    ui->ch1_dc->setSelection(0, ui->ch1_dc->text().length());
    // The new value -11.5, at 2 decimals, is shown as "-11,50". The selection covers the whole new
    // text.
    MultimeterData longer = record(w.configNumber());
    longer.channels[0].dc = -11.5;
    w.multShowResult(longer);
    EXPECT_EQ(ui->ch1_dc->selectedText(), QString("-11,50"));
    // Puts the C locale back so later tests see '.' decimals.
    QLocale::setDefault(QLocale::c());
}

// The widest readings show whole at start and after every choice of decimals: volts of all five
// ranges, frequency.
TEST_F(Window, TheWidestReadingsShowWholeForEveryChoiceOfDecimals) {
    WidestReadings<TestWindow> check;
    // Writes a decimals choice where the window reads it at start: the same value for all five
    // ranges, plus the frequency decimals.
    check.store = [](const DecimalChoice &c) {
        QSettings s;
        s.beginGroup("Multimeter/precision");
        s.beginWriteArray("ranges", 5);
        for (int r = 0; r < 5; ++r) {
            s.setArrayIndex(r);
            s.setValue("range", c.first);
        }
        s.endArray();
        s.setValue("freq", c.second);
    };
    // Channel 2 on ±0.5 V, so the largest (±10 V) and the smallest range are both shown.
    check.prepare = [](TestWindow &w) { w.form()->ch2_range->setCurrentIndex(4); };  // ±0.5 V
    check.choose = [](TestWindow &w, const DecimalChoice &c) {
        // Picks the same choice through the dialog: all five range boxes get the first value and
        // precFreq gets the second.
        w.onDialog = [c](QDialog &d) {
            for (const char *name : {"prec_10", "prec_5", "prec_2", "prec_1", "prec_0_5"})
                d.findChild<QSpinBox *>(QString::fromLatin1(name))->setValue(c.first);
            d.findChild<QSpinBox *>(QStringLiteral("precFreq"))->setValue(c.second);
            return int(QDialog::Accepted);
        };
        w.multShowSettingDialog();
    };
    // Each channel at the negative end of its range, with a full-scale sine at half the 10 MHz
    // sampling frequency.
    check.showWidest = [](TestWindow &w) {
        MultimeterData d;
        d.id = w.configNumber();
        // -10 V DC, an RMS of 10/√2 ≈ 7.071 V for a full-scale sine, and 5e6 Hz, half of 10 MHz.
        d.channels[0] = {true, -10.0, 10.0 / std::sqrt(2.0), 0.0, 5e6};
        d.channels[1] = {true, -0.5, 0.5 / std::sqrt(2.0), 0.0, 5e6};
        w.multShowResult(d);
    };
    check.fields = [](TestWindow &w) {
        Ui::MainWindow *ui = w.form();
        return QList<QLineEdit *>{ui->ch1_dc, ui->ch2_dc,   ui->ch1_ac,
                                  ui->ch2_ac, ui->ch1_freq, ui->ch2_freq};
    };
    expectWidestReadingsShowWhole(check);
}

TEST_F(Window, SettingsWrittenOnCloseAreReadAtTheNextStart) {
    {
        TestWindow w;
        Ui::MainWindow *ui = w.form();
        w.show();
        ui->adcFreq->setCurrentIndex(1);
        ui->ch2_range->setCurrentIndex(2);
        ui->ch1_mode->setCurrentIndex(1);
        ui->ch_ac_show->setChecked(false);
        // Closing the window stores the changed settings.
        w.close();
    }
    TestWindow w;
    Ui::MainWindow *ui = w.form();
    EXPECT_EQ(ui->adcFreq->currentIndex(), 1);
    EXPECT_EQ(ui->measTime->value(), 200);
    EXPECT_EQ(ui->ch2_range->currentIndex(), 2);
    EXPECT_EQ(ui->ch1_mode->currentIndex(), 1);
    EXPECT_FALSE(ui->ch_ac_show->isChecked());
    QSettings s;
    // QSettings arrays store their size and count entries from 1, so "channels/2" is channel 2,
    // whose range index 2 was stored.
    EXPECT_EQ(s.value("Multimeter/channels/size").toInt(), 2);
    EXPECT_EQ(s.value("Multimeter/precision/ranges/size").toInt(), 5);
    EXPECT_EQ(s.value("Multimeter/channels/2/range").toInt(), 2);
}

}  // namespace

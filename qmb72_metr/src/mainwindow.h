// The window of QMB72_metr on the class library's main-window skeleton: the fitted mezzanine
// boards, per channel a threshold range and a frequency band, the common measuring time, and per
// channel the measured frequency and period. Rows of channels without a board are disabled.
#pragma once

#include "multimeterthread.h"
#include "nqmeasmainwindow.h"
#include "qmb72.h"

#include <QList>

class QComboBox;
class QGridLayout;
class QLabel;
class QLedIndicator;
class QLineEdit;

namespace Ui {
class MainWindow;
}

class MainWindow : public NQMeasMainWindow {
    Q_OBJECT

public:
    struct ChannelRow {
        QComboBox *ampRange;
        QComboBox *freqRange;
        QLineEdit *frequency;
        QLineEdit *period;
        QLedIndicator *led;
    };
    struct MezzanineWidgets {
        QLabel *name;
        QLineEdit *serial;
    };

    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    static Params windowParams();

    // For tests: the form, the panel built at run time and the number of the configuration last
    // handed to the thread.
    Ui::MainWindow *form() const { return ui; }
    const QList<ChannelRow> &channelRows() const { return m_rows; }
    const QList<MezzanineWidgets> &mezzanineWidgets() const { return m_mezzanines; }
    uint configNumber() const { return m_configNumber; }
    MultimeterThread *thread() const { return m_thread; }
    int freqDecimals() const { return m_freqDecimals; }
    int periodDecimals() const { return m_periodDecimals; }

public slots:
    void multConnectSignals(bool on);
    void setManualUi();
    void multUpdateUi();
    void multGetConfig(QMB72::AdcConfig &cfg);
    void multSetConfig();
    void multCheckConfig() {}  // any combination of channels is allowed
    void multConfigChanged();
    void multClearMeas();
    void multShowResult(MultimeterThread::MultimeterData data, bool blink = true);
    void multAllAmpModeChanged(int index);
    void multAllFreqModeChanged(int index);

protected:
    bool takeModule(const QSharedPointer<QmbModule> &module) override;
    void resetDisplay() override;
    void saveProgramSettings(QSettings &settings) override;
    QList<NQPrecisionRow> displayPrecisions() const override;
    void applyDisplayPrecisions(const QVector<int> &values) override;

private:
    QMB72 *currentQmb72() const;
    void createChannelRow(const QString &label, int gridRow);
    QLineEdit *createResultEdit();
    // Every result field wide enough for the widest reading it can show with the decimals chosen.
    void fitResultFields();
    // Sets one combo of every row (the all-channel choice) and sends the one new configuration.
    void setAllRows(QComboBox *ChannelRow::*box, int index);

    Ui::MainWindow *ui;
    MultimeterThread *m_thread;
    uint m_configNumber = 0;
    int m_freqDecimals;
    int m_periodDecimals;
    QList<ChannelRow> m_rows;
    QList<MezzanineWidgets> m_mezzanines;
    MultimeterThread::MultimeterData m_lastResult;
    bool m_resultHeld = false;
};

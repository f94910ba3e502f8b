// The main window of QMB187_metr on the class library's main-window skeleton: the form, the
// configuration it turns into the module's acquisition record, the results shown per channel,
// and this program's settings.
#pragma once

#include "QMB187API.h"
#include "multimeterthread.h"
#include "nqmeasmainwindow.h"

#include <QList>

#include <array>

namespace Ui {
class MainWindow;
}
class QCheckBox;
class QComboBox;
class QLedIndicator;
class QLineEdit;
class QMB187;

class MainWindow : public NQMeasMainWindow {
    Q_OBJECT

public:
    static constexpr int kChannels = 2;
    static constexpr int kRanges = 5;

    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    static Params windowParams();

    // For tests and the screenshots: what the form and the window hold.
    Ui::MainWindow *form() const { return ui; }
    MultimeterThread *thread() const { return m_thread; }
    int configNumber() const { return m_configNumber; }
    QVector<int> decimals() const;
    QLedIndicator *led(int ch) const { return m_leds.value(ch); }

public slots:
    void multConnectConfigChange(bool con);
    void multShowResult(MultimeterData data, bool blink = true);
    void multConfigChanged();
    void multCheckConfig();
    void multSetConfig();
    void multUpdateUi();
    void multGetConfig(TQMB187_CONFIG &cfg, int *meas_time = nullptr);
    void multClearMeas();
    void multAllRangeChanged(int ind);
    void multAllModeChanged(int ind);
    void multShowSetChanged(bool visible);
    // Measures the zero offset of every range; the form has no control for it. Not named
    // on_<control>_<signal>: Qt would look for that control at every start and warn.
    void multZeroCorrection();

protected:
    bool takeModule(const QSharedPointer<QmbModule> &module) override;
    void resetDisplay() override;
    void saveProgramSettings(QSettings &settings) override;
    QList<NQPrecisionRow> displayPrecisions() const override;
    void applyDisplayPrecisions(const QVector<int> &values) override;

private:
    QSharedPointer<QMB187> currentQmb187() const;
    void readProgramSettings();
    // Every result field wide enough for the widest reading it can show with the decimals chosen.
    void fitResultFields();
    double currentFrequency() const;

    Ui::MainWindow *ui;
    double m_currentFrequency = 0.0;
    bool m_configConnected = false;
    int m_configNumber = 0;
    MultimeterData m_lastResult;
    bool m_lastResultValid = false;
    std::array<int, kRanges> m_rangeDecimals{};
    int m_freqDecimals = 3;
    int m_snrDecimals = 3;
    QList<QCheckBox *> m_enableBoxes;
    QList<QComboBox *> m_rangeBoxes;
    QList<QComboBox *> m_modeBoxes;
    QList<QLedIndicator *> m_leds;
    QList<QLineEdit *> m_dcFields;
    QList<QLineEdit *> m_acFields;
    QList<QLineEdit *> m_freqFields;
    MultimeterThread *m_thread = nullptr;
};

// The window of QMB58_metr on the class library's main-window skeleton: the common acquisition
// settings and, per channel, enable, range, AC coupling and input mode; per channel the DC, AC
// (RMS) and frequency readings. It keeps the form within the module's rules, builds the 72-byte
// configuration from it and shows the results of the current configuration only.
#pragma once

#include "multimeterthread.h"
#include "nqmeasmainwindow.h"
#include "qmb58.h"
#include "qmb58core/adcconfig.h"
#include "qmb58core/displayrules.h"
#include "qmb58core/settings.h"

#include <QList>

class QCheckBox;
class QComboBox;
class QLedIndicator;
class QLineEdit;

namespace Ui {
class MainWindow;
}

class MainWindow : public NQMeasMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    static Params windowParams();

    // For tests: the form and the number of the configuration last handed to the thread.
    Ui::MainWindow *form() const { return ui; }
    uint configNumber() const { return m_configNumber; }
    MultimeterThread *thread() const { return m_thread; }
    const Qmb58Precision &precision() const { return m_precision; }
    QList<QLedIndicator *> leds() const { return m_leds; }

public slots:
    void multConnectConfigChange(bool on);
    void multAllRangeChanged(int index);
    void multAllAcChanged(int index);
    void multAllModeChanged(int index);
    void multShowSetChanged(bool visible);
    void multUpdateUi();
    void multClearMeas();
    void multGetConfig(QMB58::AdcConfig &cfg);
    void multSetConfig();
    void multCheckConfig();
    void multConfigChanged();
    void multShowResult(MultimeterThread::MultimeterData data, bool blink = true);

protected:
    bool takeModule(const QSharedPointer<QmbModule> &module) override;
    void resetDisplay() override;
    void saveProgramSettings(QSettings &settings) override;
    QList<NQPrecisionRow> displayPrecisions() const override;
    void applyDisplayPrecisions(const QVector<int> &values) override;
    // The form's rule boxes, overridable so tests see them without a modal loop.
    virtual void showWarning(const QString &title, const QString &text);

private:
    QMB58 *currentQmb58() const;
    Qmb58FormState formState() const;
    void applySettings(const Qmb58Settings &settings);
    // Every result field wide enough for the widest reading it can show with the decimals chosen.
    void fitResultFields();
    void setModeItems(QComboBox *box, bool testModes);
    // Shows or takes away the overload mark of a channel's fields.
    void markOverload(int channel, bool overloaded);

    Ui::MainWindow *ui;
    MultimeterThread *m_thread;
    uint m_configNumber = 0;
    Qmb58Precision m_precision;
    QList<QCheckBox *> m_enable;
    QList<QComboBox *> m_acMode;
    QList<QComboBox *> m_range;
    QList<QComboBox *> m_mode;
    QList<QLedIndicator *> m_leds;
    QList<QLineEdit *> m_dc;
    QList<QLineEdit *> m_ac;
    QList<QLineEdit *> m_freq;
    MultimeterThread::MultimeterData m_lastResult;
    bool m_resultHeld = false;
};

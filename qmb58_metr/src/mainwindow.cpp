/*
 * Runs the multimeter window on the NQMeasMainWindow skeleton. It groups each channel's widgets
 * into lists, restores the saved settings and keeps the form within the channel rules. Any change
 * to a configuration widget goes through multConfigChanged: first the rules are checked, then the
 * widgets are relabelled and enabled, and finally a new configuration goes to the measurement
 * thread together with the address of m_configNumber. Results reach multShowResult from the thread
 * and are shown only when their sequence equals m_configNumber. The last shown result is kept so
 * that a change of decimals can redraw it, and fields that show clipped readings are coloured.
 */
#include "mainwindow.h"

#include "nqreadingfield.h"
#include "nqxttableloggerengine.h"
#include "qledindicator.h"
#include "qmb58core/channelrules.h"
#include "qmbmoduleselection.h"
#include "qxtlogger.h"
#include "ui_mainwindow.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QSettings>

namespace {

// The side length passed to each channel's LED indicator.
constexpr int kLedSize = 24;
// The grid row of chLayout that holds the LEDs, one per channel in columns 1 to 4.
constexpr int kLedRow = 10;
// Full scale of the range codes 0 and 1, differential and ICP inputs.
constexpr double kDiffRangeVolts[2] = {2.0, 10.0};
constexpr double kIcpRangeVolts[2] = {1.0, 5.0};

// Where a result field keeps its own style sheet while it is marked.
constexpr char kPlainStyleSheet[] = "plainStyleSheet";

// A reading of an overloaded channel stays on display, in `colour` and with `reason` in the
// tool tip: the module clipped its samples, so the value is not the input's. An empty reason
// takes the mark away.
void setOverloadMark(QLineEdit *field, const QString &reason, const QColor &colour) {
    // The first call saves the field's own style sheet in a dynamic property. Later calls rebuild
    // from that saved copy, so repeated marks never stack colour rules and an empty reason
    // restores the original exactly.
    QVariant plain = field->property(kPlainStyleSheet);
    if (!plain.isValid()) {
        plain = field->styleSheet();
        field->setProperty(kPlainStyleSheet, plain);
    }
    QString style = plain.toString();
    if (!reason.isEmpty()) {
        // A trailing ';' is added so the appended colour rule parses as its own declaration. For
        // example, "border: 1px" becomes "border: 1px;\ncolor: #ff0000;".
        if (!style.trimmed().isEmpty() && !style.trimmed().endsWith(QLatin1Char(';')))
            style += QLatin1Char(';');
        style += QStringLiteral("\ncolor: %1;").arg(colour.name());
    }
    // The sheet is applied only when it differs, so a repeated call with the same mark leaves the
    // widget alone.
    if (field->styleSheet() != style) field->setStyleSheet(style);
    field->setToolTip(reason);
}

// Relabels existing items in place and never adds or removes any. Labels beyond the box's count
// are ignored, items beyond the list keep their text, and the current index is unchanged.
void setItems(QComboBox *box, const QStringList &items) {
    for (int i = 0; i < items.size() && i < box->count(); ++i) box->setItemText(i, items.at(i));
}

}  // namespace

// The skeleton's settings for this window, including the text shown when acquisition fails, where
// %1 takes the error.
NQMeasMainWindow::Params MainWindow::windowParams() {
    Params p;
    p.defaultSize = QSize(800, 600);
    p.closeModuleBeforeSaving = true;
    p.acquisitionErrorText =
        tr("Возникла ошибка при измерении:%1\nВыбирите другой модуль или проверте подключение и "
           "нажмите 'Сброс'");
    p.waitUntilThreadRuns = false;
    return p;
}

// The widget lists are built before applySettings, which indexes them. Configuration signals are
// first connected inside multCheckConfig, at its end, so restoring the settings sends no
// configuration to the thread.
MainWindow::MainWindow(QWidget *parent)
    : NQMeasMainWindow(windowParams(), parent),
      ui(new Ui::MainWindow),
      m_thread(new MultimeterThread) {
    ui->setupUi(this);
    setStandardTitle();

    m_enable = {ui->ch1_enable, ui->ch2_enable, ui->ch3_enable, ui->ch4_enable};
    m_acMode = {ui->ch1_ac_mode, ui->ch2_ac_mode, ui->ch3_ac_mode, ui->ch4_ac_mode};
    m_range = {ui->ch1_range, ui->ch2_range, ui->ch3_range, ui->ch4_range};
    m_mode = {ui->ch1_mode, ui->ch2_mode, ui->ch3_mode, ui->ch4_mode};
    m_dc = {ui->ch1_dc, ui->ch2_dc, ui->ch3_dc, ui->ch4_dc};
    m_ac = {ui->ch1_ac, ui->ch2_ac, ui->ch3_ac, ui->ch4_ac};
    m_freq = {ui->ch1_freq, ui->ch2_freq, ui->ch3_freq, ui->ch4_freq};
    for (int k = 0; k < 4; ++k) {
        auto *led = new QLedIndicator(kLedSize);
        led->setEnabled(false);
        m_leds << led;
        ui->chLayout->addWidget(led, kLedRow, k + 1);
    }
    for (QCheckBox *show : {ui->ch_dc_show, ui->ch_ac_show, ui->ch_freq_show})
        ui->chLayout->setAlignment(show, Qt::AlignRight);

    // Moving the thread object into its own thread makes slots called on it by queued connections
    // run in the measurement thread.
    m_thread->moveToThread(m_thread);
    setMeasurementThread(m_thread);
    // dataReceived is emitted off the GUI thread, and the lambda has this window as its context,
    // so results are queued into the GUI thread before multShowResult runs.
    connect(m_thread, &MultimeterThread::dataReceived, this,
            [this](const MultimeterThread::MultimeterData &data) { multShowResult(data); });
    connect(ui->resetButton, &QPushButton::pressed, this, &MainWindow::reset);
    connect(ui->multSetButton, &QPushButton::pressed, this, &MainWindow::multShowSettingDialog);

    restoreWindowSettings();
    Qmb58Settings settings;
    {
        // The store is scoped so it is destroyed right after reading.
        QSettings store;
        settings.read(store);
    }
    applySettings(settings);
    createLogEngine(ui->verticalLayout_2);
    createModuleSelection({QMB58::typeName}, ui->qmb58_crate, ui->qmb58_slot, ui->qmb58_serial);

    multCheckConfig();
    multUpdateUi();
    // The show boxes are connected only after applySettings has set them. UniqueConnection keeps a
    // second connect from doubling the slot.
    for (QCheckBox *show : {ui->ch_dc_show, ui->ch_ac_show, ui->ch_freq_show})
        connect(show, &QCheckBox::toggled, this, &MainWindow::multShowSetChanged,
                Qt::UniqueConnection);
    QxtLogger::getInstance()->info(tr("Приложение запущено"));
}

// The skeleton stops and deletes the thread.
MainWindow::~MainWindow() { delete ui; }

// Indexes are set without checks because read keeps them within each list. m_precision is set
// before fitResultFields, which sizes the fields from it.
void MainWindow::applySettings(const Qmb58Settings &settings) {
    const Qmb58FormState &f = settings.form;
    ui->adcFreq->setCurrentIndex(f.freqIndex);
    ui->format->setCurrentIndex(f.formatIndex);
    ui->measTime->setValue(settings.measTimeMs);
    ui->iSrcValue->setCurrentIndex(f.iSrcIndex);
    ui->testModes->setChecked(f.testModes);
    for (int k = 0; k < 4; ++k) {
        const Qmb58FormState::Channel &c = f.channels[static_cast<size_t>(k)];
        m_enable[k]->setChecked(c.enabled);
        m_range[k]->setCurrentIndex(c.rangeIndex);
        m_acMode[k]->setCurrentIndex(c.acIndex);
        m_mode[k]->setCurrentIndex(c.modeIndex);
    }
    m_precision = settings.precision;
    fitResultFields();
    ui->ch_dc_show->setChecked(settings.show.dc);
    ui->ch_ac_show->setChecked(settings.show.ac);
    ui->ch_freq_show->setChecked(settings.show.freq);
}

// Every DC and AC field is fitted against all four full scales (2 V and 10 V differential, 1 V and
// 5 V ICP), each with its own decimals. Changing a channel's range or input kind therefore never
// needs a resize.
void MainWindow::fitResultFields() {
    // A channel's fields show any range and input kind the operator picks.
    QStringList volts;
    for (size_t r = 0; r < 2; ++r) {
        volts << nqWidestReading(kDiffRangeVolts[r], m_precision.diff[r], true)
              << nqWidestReading(kIcpRangeVolts[r], m_precision.icp[r], true);
    }
    // The strongest line of a spectrum lies at most at half the fastest rate.
    const QStringList frequency{nqWidestReading(qmb58_rate_hz(0) / 2.0, m_precision.freq, false)};
    for (int k = 0; k < 4; ++k) {
        nqFitReadingField(m_dc[k], volts);
        nqFitReadingField(m_ac[k], volts);
        nqFitReadingField(m_freq[k], frequency);
    }
}

// Returns null when there is no module selection or its current module is not a QMB58.
QMB58 *MainWindow::currentQmb58() const {
    return moduleSelection() ? qobject_cast<QMB58 *>(moduleSelection()->currentModule().data())
                             : nullptr;
}

// Takes a snapshot of the channel options from the widgets. The measuring time is not part of it
// and travels separately.
Qmb58FormState MainWindow::formState() const {
    Qmb58FormState f;
    f.freqIndex = ui->adcFreq->currentIndex();
    f.formatIndex = ui->format->currentIndex();
    f.iSrcIndex = ui->iSrcValue->currentIndex();
    f.testModes = ui->testModes->isChecked();
    for (int k = 0; k < 4; ++k) {
        Qmb58FormState::Channel &c = f.channels[static_cast<size_t>(k)];
        c.enabled = m_enable[k]->isChecked();
        c.rangeIndex = m_range[k]->currentIndex();
        c.acIndex = m_acMode[k]->currentIndex();
        c.modeIndex = m_mode[k]->currentIndex();
    }
    return f;
}

// Returning false for a module that is not a QMB58 leaves it untaken. The ADC is handed to the
// thread before multSetConfig, so the first configuration goes to this module.
bool MainWindow::takeModule(const QSharedPointer<QmbModule> &module) {
    QMB58 *qmb58 = qobject_cast<QMB58 *>(module.data());
    if (!qmb58) return false;
    ui->qmb58_serial->setText(qmb58->serial());
    ui->qmb58_pld_ver->setText(QString::number(qmb58->pldVersion()));
    ui->qmb58_modification->setText(qmb58->modificationName());
    m_thread->setAdc(qSharedPointerDynamicCast<NQMeasAdc>(module));
    multUpdateUi();
    multSetConfig();
    return true;
}

void MainWindow::resetDisplay() {
    // Records of the closed module's run may still be queued with its number: none is shown.
    m_configNumber = 0;
    // Also clears the overload marks and the held result, so a later precision change does not
    // redraw the old module's reading.
    multClearMeas();
    for (QLineEdit *field : {ui->qmb58_serial, ui->qmb58_pld_ver, ui->qmb58_modification})
        field->clear();
}

// The measuring time is not in the configuration; multSetConfig passes it to the thread
// separately.
void MainWindow::multGetConfig(QMB58::AdcConfig &cfg) { cfg = qmb58BuildConfig(formState()); }

// Connects or disconnects every configuration widget together. multCheckConfig calls it in
// false/true pairs.
void MainWindow::multConnectConfigChange(bool on) {
    setConnected(on, ui->adcFreq, &QComboBox::currentIndexChanged, this,
                 &MainWindow::multConfigChanged);
    setConnected(on, ui->format, &QComboBox::currentIndexChanged, this,
                 &MainWindow::multConfigChanged);
    setConnected(on, ui->iSrcValue, &QComboBox::currentIndexChanged, this,
                 &MainWindow::multConfigChanged);
    setConnected(on, ui->measTime, &QSpinBox::valueChanged, this, &MainWindow::multConfigChanged);
    setConnected(on, ui->testModes, &QCheckBox::stateChanged, this, &MainWindow::multConfigChanged);
    for (int k = 0; k < 4; ++k) {
        setConnected(on, m_enable[k], &QCheckBox::toggled, this, &MainWindow::multConfigChanged);
        setConnected(on, m_range[k], &QComboBox::currentIndexChanged, this,
                     &MainWindow::multConfigChanged);
        setConnected(on, m_acMode[k], &QComboBox::currentIndexChanged, this,
                     &MainWindow::multConfigChanged);
        setConnected(on, m_mode[k], &QComboBox::currentIndexChanged, this,
                     &MainWindow::multConfigChanged);
    }
    setConnected(on, ui->ch_all_range, &QComboBox::currentIndexChanged, this,
                 &MainWindow::multAllRangeChanged);
    setConnected(on, ui->ch_all_ac, &QComboBox::currentIndexChanged, this,
                 &MainWindow::multAllAcChanged);
    setConnected(on, ui->ch_all_mode, &QComboBox::currentIndexChanged, this,
                 &MainWindow::multAllModeChanged);
}

// The signals are disconnected while the enable boxes are forced, so these setChecked calls do not
// re-enter multConfigChanged.
void MainWindow::multCheckConfig() {
    const Qmb58FormState f = formState();
    multConnectConfigChange(false);
    const std::array<bool, 4> enabled{{f.channels[0].enabled, f.channels[1].enabled,
                                       f.channels[2].enabled, f.channels[3].enabled}};
    // The rules are judged from the snapshot taken before any box is changed, and check.enabled
    // gives the allowed set.
    const Qmb58ChannelCheck check = qmb58CheckChannels(enabled, f.formatIndex, f.freqIndex);
    if (check.noneWasEnabled)
        showWarning(
            tr("Ошибка настроек"),
            tr("Не было разрешено ни одного канала!\nПервый канал будет резрешен принудительно."));
    if (check.overLimit)
        showWarning(tr("Ошибка настроек"),
                    tr("На данной частоте для 24-битного формата количество одновременно "
                       "работающих каналов должно "
                       "быть не больше %1.\nОстальные каналы будут запрещены!")
                        .arg(check.limit));
    // All four boxes are written, whether or not the check changed them.
    for (int k = 0; k < 4; ++k) m_enable[k]->setChecked(check.enabled[static_cast<size_t>(k)]);
    multConnectConfigChange(true);
}

void MainWindow::setModeItems(QComboBox *box, bool testModes) {
    setItems(box, qmb58ModeItems(testModes));
}

void MainWindow::multUpdateUi() {
    const QMB58 *module = currentQmb58();
    const bool open = module && module->isOpened();
    const bool mod2 = module && module->isModification2();
    // Modes are restricted only while an open module lacks ICP inputs. With no module, or a closed
    // one, every mode stays selectable.
    const bool noIcp = open && !mod2;
    // A first-modification module has no ICP inputs: the modes go back to differential before
    // anything is labelled, so the range labels below match what the module measures.
    if (noIcp) {
        for (QComboBox *mode : m_mode) {
            const QSignalBlocker block(mode);
            mode->setCurrentIndex(0);
        }
    }
    const Qmb58FormState f = formState();
    ui->ch_all_range->setEnabled(true);
    ui->ch_all_ac->setEnabled(true);
    ui->ch_all_mode->setEnabled(!noIcp);
    ui->iSrcValue->setEnabled(!noIcp);
    for (int k = 0; k < 4; ++k) {
        const bool icp = f.channels[static_cast<size_t>(k)].modeIndex != 0;
        m_range[k]->setEnabled(ui->ch_all_range->isEnabled());
        // On the second modification, a channel in ICP mode has its AC coupling box disabled.
        m_acMode[k]->setEnabled(ui->ch_all_ac->isEnabled() && (!mod2 || !icp));
        m_mode[k]->setEnabled(ui->ch_all_mode->isEnabled());
        setModeItems(m_mode[k], f.testModes);
        // Range labels follow each channel's input kind, so ICP and differential channels show
        // different full scales.
        setItems(m_range[k], qmb58RangeItems(icp));
    }
    setModeItems(ui->ch_all_mode, f.testModes);

    std::array<int, 4> ranges{}, modes{}, acs{};
    for (size_t k = 0; k < 4; ++k) {
        ranges[k] = f.channels[k].rangeIndex;
        modes[k] = f.channels[k].modeIndex;
        acs[k] = f.channels[k].acIndex;
    }
    const int commonMode = qmb58CommonIndex(modes);
    {
        // The blockers keep the summary boxes from firing multAll*Changed, which would overwrite
        // every channel's choice.
        const QSignalBlocker blockRange(ui->ch_all_range), blockMode(ui->ch_all_mode),
            blockAc(ui->ch_all_ac);
        ui->ch_all_range->setCurrentIndex(qmb58CommonIndex(ranges));
        ui->ch_all_mode->setCurrentIndex(commonMode);
        ui->ch_all_ac->setCurrentIndex(qmb58CommonIndex(acs));
    }
    // The summary range labels are set after the common mode is known, since they depend on it.
    setItems(ui->ch_all_range, qmb58AllRangeItems(commonMode));
}

void MainWindow::multAllRangeChanged(int index) { setAllIndexes(m_range, index); }

void MainWindow::multAllAcChanged(int index) { setAllIndexes(m_acMode, index); }

void MainWindow::multAllModeChanged(int index) { setAllIndexes(m_mode, index); }

// Only hiding a reading clears its fields. Showing one again waits for the next result.
void MainWindow::multShowSetChanged(bool visible) {
    if (visible) return;
    const QObject *s = sender();
    const QList<QLineEdit *> *fields = s == ui->ch_dc_show     ? &m_dc
                                       : s == ui->ch_ac_show   ? &m_ac
                                       : s == ui->ch_freq_show ? &m_freq
                                                               : nullptr;
    if (!fields) return;
    for (QLineEdit *field : *fields) {
        field->setText(QString());
        setOverloadMark(field, QString(), QColor());
    }
}

void MainWindow::multClearMeas() {
    // With no held result, a precision change has nothing to redraw.
    m_resultHeld = false;
    for (int k = 0; k < 4; ++k) {
        m_dc[k]->setText(QString());
        m_ac[k]->setText(QString());
        m_freq[k]->setText(QString());
        markOverload(k, false);
    }
    // processEvents lets the cleared fields repaint. It can also deliver queued results, which are
    // shown if their number still matches.
    QCoreApplication::processEvents();
}

// processEvents in the first clear may show a queued result of the old configuration, because
// m_configNumber is unchanged until setConfig runs. The second clear wipes that result.
void MainWindow::multSetConfig() {
    QMB58::AdcConfig cfg;
    multGetConfig(cfg);
    multClearMeas();
    m_thread->setConfig(&cfg, sizeof cfg, ui->measTime->value(), &m_configNumber);
    multClearMeas();
}

// The order matters: rules first, then labels and enabling from the corrected form, then the
// hand-over.
void MainWindow::multConfigChanged() {
    multCheckConfig();
    multUpdateUi();
    multSetConfig();
}

void MainWindow::multShowResult(MultimeterThread::MultimeterData data, bool blink) {
    // Results of any other configuration, including ones still queued from a closed module after
    // m_configNumber went to 0, are dropped.
    if (data.sequence != static_cast<int>(m_configNumber)) return;
    const Qmb58FormState f = formState();
    const Qmb58ShowFlags show{ui->ch_dc_show->isChecked(), ui->ch_ac_show->isChecked(),
                              ui->ch_freq_show->isChecked()};
    for (int k = 0; k < 4 && k < data.channels.size(); ++k) {
        const Qmb58FormState::Channel &c = f.channels[static_cast<size_t>(k)];
        const int decimals =
            qmb58Decimals(m_precision, c.rangeIndex == 0 ? 1 : 0, c.modeIndex != 0);
        const Qmb58ChannelTexts t =
            qmb58ChannelTexts(data.channels[k], decimals, m_precision.freq, show);
        // When t.keep is set, the channel's fields, mark and LED stay as they were.
        if (t.keep) continue;
        setSelectedText(m_dc[k], t.dc);
        setSelectedText(m_ac[k], t.ac);
        setSelectedText(m_freq[k], t.freq);
        const int status = data.channels[k].status;
        markOverload(k, status == QMB58_CH_OVERLOAD);
        // The LED blinks only for new or overloaded readings, and never when a held result is
        // redrawn.
        if (blink && (status == QMB58_CH_NEW || status == QMB58_CH_OVERLOAD)) m_leds[k]->blink();
    }
    // The result is kept so applyDisplayPrecisions can redraw it with new decimals.
    m_lastResult = data;
    m_resultHeld = true;
}

void MainWindow::markOverload(int channel, bool overloaded) {
    const QString reason =
        overloaded ? tr("Перегрузка: входной сигнал вышел за пределы поддиапазона, показания "
                        "недостоверны")
                   : QString();
    // The colour the log gives errors.
    const QColor colour =
        logEngine() ? logEngine()->levelInfo(QxtLogger::ErrorLevel).color : QColor(Qt::red);
    // An empty field (its reading not shown) has nothing to mark.
    for (QLineEdit *field : {m_dc[channel], m_ac[channel], m_freq[channel]})
        setOverloadMark(field, field->text().isEmpty() ? QString() : reason, colour);
}

// The rows list the larger range first (index 1, then 0). applyDisplayPrecisions reads the values
// back in this order.
QList<NQPrecisionRow> MainWindow::displayPrecisions() const {
    return {
        {QStringLiteral("precDiff_10"), tr("Диф. вход, ±10 В"), m_precision.diff[1]},
        {QStringLiteral("precDiff_2"), tr("Диф. вход, ±2 В"), m_precision.diff[0]},
        {QStringLiteral("precICP_5"), tr("ICP, ±5 В"), m_precision.icp[1]},
        {QStringLiteral("precICP_1"), tr("ICP, ±1 В"), m_precision.icp[0]},
        {QStringLiteral("precFreq"), tr("Частота"), m_precision.freq},
    };
}

void MainWindow::applyDisplayPrecisions(const QVector<int> &values) {
    // Any count other than the five rows is ignored. The held result is then redrawn with blink
    // set to false.
    if (values.size() != 5) return;
    m_precision.diff[1] = values[0];
    m_precision.diff[0] = values[1];
    m_precision.icp[1] = values[2];
    m_precision.icp[0] = values[3];
    m_precision.freq = values[4];
    fitResultFields();
    if (m_resultHeld) multShowResult(m_lastResult, false);
}

// Gathers the same fields that applySettings restores, so a saved session comes back as it was
// left.
void MainWindow::saveProgramSettings(QSettings &settings) {
    Qmb58Settings s;
    s.form = formState();
    s.measTimeMs = ui->measTime->value();
    s.precision = m_precision;
    s.show = {ui->ch_dc_show->isChecked(), ui->ch_ac_show->isChecked(),
              ui->ch_freq_show->isChecked()};
    s.write(settings);
}

void MainWindow::showWarning(const QString &title, const QString &text) {
    // Modal: execution returns only after the operator closes the box.
    QMessageBox::warning(this, title, text, QMessageBox::Ok);
}

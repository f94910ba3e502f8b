/*
 * Builds the two-channel multimeter window on NQMeasMainWindow, links the form's controls to a
 * MultimeterThread and shows the records that thread sends back. Any change to frequency,
 * measuring time, channel enables, ranges or modes runs multConfigChanged. That call checks the
 * form, syncs the common range and mode boxes and runs multSetConfig, which turns the form into a
 * TQMB187_CONFIG through qmb187::buildConfig and passes it to the thread. The thread writes a new
 * configuration number into m_configNumber, and multShowResult shows only records carrying that
 * number. Form state and display precisions persist in QSettings between runs.
 */
#include "mainwindow.h"

#include "nqreadingfield.h"
#include "nqtext/reading_text.h"
#include "qledindicator.h"
#include "qmb187.h"
#include "qmb187core/acquisition_config.h"
#include "qmbmoduleselection.h"
#include "qxtlogger.h"
#include "settings_keys.h"
#include "ui_mainwindow.h"

#include <QCoreApplication>
#include <QSettings>
#include <QSignalBlocker>

#include <cstring>

namespace keys = settings_keys;

namespace {

// Square size of each channel's LED, and the row of chLayout it is placed in; the column is the
// channel index plus one.
constexpr int kLedSize = 24;
constexpr int kLedRow = 6;
// ADC clock choices in the order the adcFreq combo box lists them; each item's data holds the
// value in hertz, which currentFrequency reads back.
constexpr double kFrequencies[] = {10000000.0, 1000000.0};
// Full scale of the input ranges, in range index order.
constexpr double kRangeVolts[MainWindow::kRanges] = {10.0, 5.0, 2.0, 1.0, 0.5};

// An int read from the store, or `fallback` when it is missing, not a number or outside [low,
// high].
int storedInt(const QSettings &settings, const QString &key, int fallback, int low, int high) {
    // Example: a stored "7" checked against [0, 4], or a stored "abc" that toInt rejects, both
    // give `fallback`, so a combo box only gets an index it has.
    bool ok = false;
    const int value = settings.value(key, fallback).toInt(&ok);
    return ok && value >= low && value <= high ? value : fallback;
}

}  // namespace

// Static because the constructor hands it to the base class in its initializer list, before the
// form exists; the error text takes the error's description in %1.
NQMeasMainWindow::Params MainWindow::windowParams() {
    Params p;
    p.defaultSize = QSize(850, 700);
    p.closeModuleBeforeSaving = false;
    p.acquisitionErrorText =
        tr("Возникла ошибка при измерении: %1.\nВыбирите другой модуль или проверте подключение и "
           "нажмите 'Сброс'");
    p.waitUntilThreadRuns = true;
    p.precisionHeader = tr("Режим");
    return p;
}

MainWindow::MainWindow(QWidget *parent)
    : NQMeasMainWindow(windowParams(), parent), ui(new Ui::MainWindow) {
    // Every range starts at the default precision until readProgramSettings sets it.
    m_rangeDecimals.fill(keys::kDefaultRangeDecimals);
    ui->setupUi(this);
    setStandardTitle();
    // The items are added before readProgramSettings, which checks the stored index against
    // count().
    ui->adcFreq->addItem(tr("10 МГц"), kFrequencies[0]);
    ui->adcFreq->addItem(tr("1 МГц"), kFrequencies[1]);

    // Per-channel controls in lists indexed by channel, index 0 being channel 1, so every loop
    // below and the settings code treat both channels alike.
    m_enableBoxes = {ui->ch1_enable, ui->ch2_enable};
    m_rangeBoxes = {ui->ch1_range, ui->ch2_range};
    m_modeBoxes = {ui->ch1_mode, ui->ch2_mode};
    m_dcFields = {ui->ch1_dc, ui->ch2_dc};
    m_acFields = {ui->ch1_ac, ui->ch2_ac};
    m_freqFields = {ui->ch1_freq, ui->ch2_freq};
    for (int ch = 0; ch < kChannels; ++ch) {
        auto *led = new QLedIndicator(kLedSize);
        led->setEnabled(false);
        m_leds << led;
        // The LEDs are built here, not in the form, and start disabled; multShowResult blinks one
        // for each channel it fills.
        ui->chLayout->addWidget(led, kLedRow, ch + 1, Qt::AlignCenter);
    }
    for (QWidget *box :
         {static_cast<QWidget *>(ui->ch_dc_show), static_cast<QWidget *>(ui->ch_ac_show),
          static_cast<QWidget *>(ui->ch_freq_show)})
        ui->chLayout->setAlignment(box, Qt::AlignRight);

    // The thread object is given affinity to its own thread. dataReceived is emitted from run() on
    // that thread, so the auto connection queues it, and the lambda runs in the GUI thread with a
    // copied MultimeterData.
    m_thread = new MultimeterThread;
    m_thread->moveToThread(m_thread);
    setMeasurementThread(m_thread);
    connect(m_thread, &MultimeterThread::dataReceived, this,
            [this](MultimeterData data) { multShowResult(data); });
    connect(ui->resetButton, &QPushButton::pressed, this, &MainWindow::reset);
    connect(ui->multSetButton, &QPushButton::pressed, this, &MainWindow::multShowSettingDialog);

    // Order matters: fitResultFields needs the decimals just read. The config-change connections
    // are first made by multCheckConfig below, so restoring the form triggers no
    // multConfigChanged.
    restoreWindowSettings();
    readProgramSettings();
    fitResultFields();
    createLogEngine(ui->verticalLayout_2);
    createModuleSelection({QMB187::typeName}, ui->qmb187_crate, ui->qmb187_slot, ui->qmb187_serial);

    // Forces a channel on if the stored state has none, then connects the change signals;
    // multUpdateUi then shows the common range and mode.
    multCheckConfig();
    multUpdateUi();
    // Connected only after the restore, so loading a hidden column from the store clears nothing.
    for (QCheckBox *box : {ui->ch_dc_show, ui->ch_ac_show, ui->ch_freq_show})
        connect(box, &QCheckBox::toggled, this, &MainWindow::multShowSetChanged);
    QxtLogger::getInstance()->info(tr("Приложение запущено"));
}

MainWindow::~MainWindow() { delete ui; }

// Order is the five ranges from ±10 V down, then frequency, then signal-to-noise: the same order
// displayPrecisions lists and applyDisplayPrecisions expects.
QVector<int> MainWindow::decimals() const {
    QVector<int> out(m_rangeDecimals.begin(), m_rangeDecimals.end());
    out << m_freqDecimals << m_snrDecimals;
    return out;
}

void MainWindow::fitResultFields() {
    // A channel's fields show any range the operator picks.
    QStringList volts;
    for (int r = 0; r < kRanges; ++r)
        volts << nqWidestReading(kRangeVolts[r], m_rangeDecimals[r], true);
    // The strongest line of a spectrum lies at most at half the faster sampling frequency.
    const QStringList frequency{nqWidestReading(kFrequencies[0] / 2.0, m_freqDecimals, false)};
    // Both channels get the same lists, so the two columns end up equally wide.
    for (int ch = 0; ch < kChannels; ++ch) {
        nqFitReadingField(m_dcFields[ch], volts);
        nqFitReadingField(m_acFields[ch], volts);
        nqFitReadingField(m_freqFields[ch], frequency);
    }
}

double MainWindow::currentFrequency() const { return ui->adcFreq->currentData().toDouble(); }

// Null while there is no module selection yet, or when its current module is not a QMB187, since
// the object cast then yields null.
QSharedPointer<QMB187> MainWindow::currentQmb187() const {
    return moduleSelection() ? qSharedPointerObjectCast<QMB187>(moduleSelection()->currentModule())
                             : nullptr;
}

// Each stored value is checked against the widget it goes into, and a missing or out-of-range
// value leaves the widget as it is. Stored channels beyond kChannels are ignored, and channels the
// store lacks keep the form's state.
void MainWindow::readProgramSettings() {
    QSettings settings;
    settings.beginGroup(keys::kMultimeter);
    ui->adcFreq->setCurrentIndex(storedInt(settings, keys::kAdcFreq, ui->adcFreq->currentIndex(), 0,
                                           ui->adcFreq->count() - 1));
    ui->measTime->setValue(storedInt(settings, keys::kMeasTime, ui->measTime->value(),
                                     ui->measTime->minimum(), ui->measTime->maximum()));
    // Taken after adcFreq is restored; multConfigChanged rescales the measuring time from this
    // frequency when the choice next changes.
    m_currentFrequency = currentFrequency();

    const int stored = settings.beginReadArray(keys::kChannels);
    for (int i = 0; i < stored && i < kChannels; ++i) {
        settings.setArrayIndex(i);
        // A channel with no stored enable state is switched on.
        m_enableBoxes[i]->setChecked(settings.value(keys::kEnabled, true).toBool());
        m_rangeBoxes[i]->setCurrentIndex(storedInt(settings, keys::kRange,
                                                   m_rangeBoxes[i]->currentIndex(), 0,
                                                   m_rangeBoxes[i]->count() - 1));
        m_modeBoxes[i]->setCurrentIndex(storedInt(
            settings, keys::kMode, m_modeBoxes[i]->currentIndex(), 0, m_modeBoxes[i]->count() - 1));
    }
    settings.endArray();

    // The precision group sits inside the multimeter group; both are closed at the end.
    settings.beginGroup(keys::kPrecision);
    // All five whatever size is stored: a missing entry keeps its default.
    settings.beginReadArray(keys::kRanges);
    for (int r = 0; r < kRanges; ++r) {
        settings.setArrayIndex(r);
        m_rangeDecimals[r] = storedInt(settings, keys::kRange, keys::kDefaultRangeDecimals, 0,
                                       NQPrecisionDialog::kMaxDecimals);
    }
    settings.endArray();
    m_freqDecimals = storedInt(settings, keys::kFreq, keys::kDefaultFreqDecimals, 0,
                               NQPrecisionDialog::kMaxDecimals);
    m_snrDecimals = storedInt(settings, keys::kSnr, keys::kDefaultSnrDecimals, 0,
                              NQPrecisionDialog::kMaxDecimals);
    settings.endGroup();

    settings.beginGroup(keys::kShow);
    ui->ch_dc_show->setChecked(settings.value(keys::kShowDc, true).toBool());
    ui->ch_ac_show->setChecked(settings.value(keys::kShowAc, true).toBool());
    ui->ch_freq_show->setChecked(settings.value(keys::kShowFreq, true).toBool());
    settings.endGroup();
    settings.endGroup();
}

// Writes the same layout readProgramSettings reads, so the two must change together. Combo indices
// are stored, not volts or hertz, so reordering combo items changes what a stored index means.
void MainWindow::saveProgramSettings(QSettings &settings) {
    settings.beginGroup(keys::kMultimeter);
    settings.setValue(keys::kAdcFreq, ui->adcFreq->currentIndex());
    settings.setValue(keys::kMeasTime, ui->measTime->value());
    settings.beginWriteArray(keys::kChannels, kChannels);
    for (int i = 0; i < kChannels; ++i) {
        settings.setArrayIndex(i);
        settings.setValue(keys::kEnabled, m_enableBoxes[i]->isChecked());
        settings.setValue(keys::kRange, m_rangeBoxes[i]->currentIndex());
        settings.setValue(keys::kMode, m_modeBoxes[i]->currentIndex());
    }
    settings.endArray();
    settings.beginGroup(keys::kPrecision);
    settings.beginWriteArray(keys::kRanges, kRanges);
    for (int r = 0; r < kRanges; ++r) {
        settings.setArrayIndex(r);
        settings.setValue(keys::kRange, m_rangeDecimals[r]);
    }
    settings.endArray();
    settings.setValue(keys::kFreq, m_freqDecimals);
    settings.setValue(keys::kSnr, m_snrDecimals);
    settings.endGroup();
    settings.beginGroup(keys::kShow);
    settings.setValue(keys::kShowDc, ui->ch_dc_show->isChecked());
    settings.setValue(keys::kShowAc, ui->ch_ac_show->isChecked());
    settings.setValue(keys::kShowFreq, ui->ch_freq_show->isChecked());
    settings.endGroup();
    settings.endGroup();
}

// Returns false for anything that is not a QMB187, leaving the thread's module as it was. The
// thread gets the module before multSetConfig numbers and sends the current form's configuration.
bool MainWindow::takeModule(const QSharedPointer<QmbModule> &module) {
    const QSharedPointer<QMB187> qmb = qSharedPointerObjectCast<QMB187>(module);
    if (!qmb) return false;
    ui->qmb187_serial->setText(qmb->serial());
    ui->qmb187_pld_ver->setText(QString::number(qmb->pldVersion()));
    ui->qmb187_fpga_ver->setText(QString::number(qmb->fpgaVersion()));
    m_thread->setModule(module);
    multUpdateUi();
    multSetConfig();
    return true;
}

void MainWindow::resetDisplay() {
    // Records of the closed module's run may still be queued with its number: none is shown.
    m_configNumber = 0;
    // Besides the fields, this clears the last record's validity, so a precision change afterwards
    // does not bring the old readings back.
    multClearMeas();
    for (QLineEdit *field : {ui->qmb187_serial, ui->qmb187_pld_ver, ui->qmb187_fpga_ver})
        field->clear();
}

// Seven rows in the order decimals() returns them and applyDisplayPrecisions takes them back.
QList<NQPrecisionRow> MainWindow::displayPrecisions() const {
    return {
        {QStringLiteral("prec_10"), tr("Диапазон ±10 В"), m_rangeDecimals[0]},
        {QStringLiteral("prec_5"), tr("Диапазон ±5 В"), m_rangeDecimals[1]},
        {QStringLiteral("prec_2"), tr("Диапазон ±2 В"), m_rangeDecimals[2]},
        {QStringLiteral("prec_1"), tr("Диапазон ±1 В"), m_rangeDecimals[3]},
        {QStringLiteral("prec_0_5"), tr("Диапазон ±0,5 В"), m_rangeDecimals[4]},
        {QStringLiteral("precFreq"), tr("Частота"), m_freqDecimals},
        {QStringLiteral("precSNR"), tr("Сигнал/шум"), m_snrDecimals},
    };
}

void MainWindow::applyDisplayPrecisions(const QVector<int> &values) {
    // Any vector whose length is not kRanges + 2 (seven) is ignored.
    if (values.size() != kRanges + 2) return;
    for (int r = 0; r < kRanges; ++r) m_rangeDecimals[r] = values[r];
    m_freqDecimals = values[kRanges];
    m_snrDecimals = values[kRanges + 1];
    fitResultFields();
    // The last valid record is shown again with the new decimals in the resized fields, without
    // blinking the LEDs.
    if (m_lastResultValid) multShowResult(m_lastResult, false);
}

// Returns at once when the state is already `con`: a second connect of the same pair would make
// each change run its slot twice. Callers that turn the signals off, as multGetConfig does, put
// back the state they found.
void MainWindow::multConnectConfigChange(bool con) {
    if (con == m_configConnected) return;
    // Generic lambda: each sender, signal and slot triple is connected or disconnected alike, and
    // m_configConnected records which.
    const auto change = [this, con](auto *sender, auto signal, auto slot) {
        if (con)
            connect(sender, signal, this, slot);
        else
            disconnect(sender, signal, this, slot);
    };
    change(ui->adcFreq, &QComboBox::currentIndexChanged, &MainWindow::multConfigChanged);
    change(ui->measTime, &QSpinBox::valueChanged, &MainWindow::multConfigChanged);
    for (int ch = 0; ch < kChannels; ++ch) {
        change(m_enableBoxes[ch], &QCheckBox::toggled, &MainWindow::multConfigChanged);
        change(m_rangeBoxes[ch], &QComboBox::currentIndexChanged, &MainWindow::multConfigChanged);
        change(m_modeBoxes[ch], &QComboBox::currentIndexChanged, &MainWindow::multConfigChanged);
    }
    // The common range and mode boxes are hooked and unhooked together with the per-channel
    // controls.
    change(ui->ch_all_range, &QComboBox::currentIndexChanged, &MainWindow::multAllRangeChanged);
    change(ui->ch_all_mode, &QComboBox::currentIndexChanged, &MainWindow::multAllModeChanged);
    m_configConnected = con;
}

// Collects the form into qmb187::FormState and lets buildConfig produce the module record, which
// is copied whole into `cfg`. When no channel is enabled, or the frequency is not positive (NaN
// included), it returns right after the copy and leaves the spin box and *meas_time untouched.
void MainWindow::multGetConfig(TQMB187_CONFIG &cfg, int *meas_time) {
    qmb187::FormState form;
    form.frequencyHz = currentFrequency();
    form.measTimeMs = ui->measTime->value();
    for (int ch = 0; ch < kChannels; ++ch) {
        form.enabled[ch] = m_enableBoxes[ch]->isChecked();
        form.range[ch] = m_rangeBoxes[ch]->currentIndex();
        form.mode[ch] = m_modeBoxes[ch]->currentIndex();
    }
    const qmb187::BuiltConfig built = qmb187::buildConfig(form);
    std::memcpy(&cfg, &built.config, sizeof cfg);
    if (built.enabledCount == 0 || !(form.frequencyHz > 0.0)) return;
    // A time that buildConfig capped is written back into the spin box with the change signals
    // off, so the correction does not start another configuration round.
    if (built.measTimeCapped) {
        const bool connected = m_configConnected;
        multConnectConfigChange(false);
        ui->measTime->setValue(built.measTimeMs);
        multConnectConfigChange(connected);
    }
    if (meas_time) *meas_time = built.measTimeMs;
}

// measTime keeps the spin box value when multGetConfig returns early. The first clearing processes
// events while the old number is still current, so a queued record can still show then; the second
// clearing, after setConfig has set the new number, removes it.
void MainWindow::multSetConfig() {
    TQMB187_CONFIG cfg;
    int measTime = ui->measTime->value();
    multGetConfig(cfg, &measTime);
    multClearMeas();
    m_thread->setConfig(cfg, measTime, &m_configNumber);
    multClearMeas();
}

// Channel 1 is switched on when both channels are off. The signals are off meanwhile, so the
// forced tick does not re-enter multConfigChanged, and they end up connected in every case; the
// constructor relies on this for the first connection.
void MainWindow::multCheckConfig() {
    TQMB187_CONFIG cfg;
    multGetConfig(cfg);
    multConnectConfigChange(false);
    if (!cfg.channel[0].enabled && !cfg.channel[1].enabled) {
        showWarning(
            tr("Ошибка настроек"),
            tr("Не было разрешено ни одного канала!\nПервый канал будет резрешен принудительно."));
        ui->ch1_enable->setChecked(true);
    }
    multConnectConfigChange(true);
}

void MainWindow::multConfigChanged() {
    // On a frequency change, the measuring time is first rescaled from the previous frequency to
    // the new one, with signals off, so the spin box change is not handled as a second change.
    if (sender() == ui->adcFreq) {
        multConnectConfigChange(false);
        const double newFrequency = currentFrequency();
        ui->measTime->setValue(
            qmb187::rescaledMeasTime(ui->measTime->value(), m_currentFrequency, newFrequency));
        // Only a positive frequency becomes the base for the next rescaling.
        if (newFrequency > 0.0) m_currentFrequency = newFrequency;
        multConnectConfigChange(true);
    }
    multCheckConfig();
    multUpdateUi();
    multSetConfig();
}

// common returns the index all channels share, or -1 when they differ, and -1 leaves the common
// box empty. Example: ranges 0 and 2 give an empty box; both on 3 give 3.
void MainWindow::multUpdateUi() {
    const auto common = [](const QList<QComboBox *> &boxes) {
        const int first = boxes.first()->currentIndex();
        for (const QComboBox *box : boxes)
            if (box->currentIndex() != first) return -1;
        return first;
    };
    // Showing the common entry is no request to change the channels.
    const QSignalBlocker blockRange(ui->ch_all_range);
    const QSignalBlocker blockMode(ui->ch_all_mode);
    ui->ch_all_range->setCurrentIndex(common(m_rangeBoxes));
    ui->ch_all_mode->setCurrentIndex(common(m_modeBoxes));
}

void MainWindow::multAllRangeChanged(int ind) { setAllIndexes(m_rangeBoxes, ind); }

void MainWindow::multAllModeChanged(int ind) { setAllIndexes(m_modeBoxes, ind); }

void MainWindow::multShowSetChanged(bool visible) {
    // Only hiding clears a column. Showing waits for the next record, since multShowResult fills a
    // field only while its box is checked.
    if (visible) return;
    const QObject *box = sender();
    const QList<QLineEdit *> *fields = box == ui->ch_dc_show     ? &m_dcFields
                                       : box == ui->ch_ac_show   ? &m_acFields
                                       : box == ui->ch_freq_show ? &m_freqFields
                                                                 : nullptr;
    if (!fields) return;
    for (QLineEdit *field : *fields) field->clear();
}

// Marks the last record invalid and empties every result field; processEvents lets the cleared
// fields repaint and delivers queued records, which multShowResult then checks against
// m_configNumber.
void MainWindow::multClearMeas() {
    m_lastResultValid = false;
    for (const auto *fields : {&m_dcFields, &m_acFields, &m_freqFields})
        for (QLineEdit *field : *fields) field->clear();
    QCoreApplication::processEvents();
}

void MainWindow::multZeroCorrection() {
    // Numbered before the clearing, whose event processing lets through a record still queued.
    m_thread->adcZeroCorRequest(&m_configNumber);
    multClearMeas();
}

// Decimals follow the channel's range as the form sets it now, with the default for a range past
// the table. Disabled channels keep whatever their fields hold. Example: channel 2 on range index
// 2 (±2 V) with m_rangeDecimals[2] = 4 shows DC and AC with 4 decimals.
void MainWindow::multShowResult(MultimeterData data, bool blink) {
    // A record measured under an earlier configuration is stale.
    if (data.id != m_configNumber) return;
    TQMB187_CONFIG cfg;
    multGetConfig(cfg);
    for (int ch = 0; ch < kChannels; ++ch) {
        const qmb187::ChannelValues &v = data.channels[ch];
        if (!v.enabled) continue;
        const int range = cfg.channel[ch].range;
        const int d = range < kRanges ? m_rangeDecimals[range] : keys::kDefaultRangeDecimals;
        setSelectedText(m_dcFields[ch],
                        ui->ch_dc_show->isChecked() ? nqReadingText(v.dc, d) : QString());
        setSelectedText(m_acFields[ch],
                        ui->ch_ac_show->isChecked() ? nqReadingText(v.ac, d) : QString());
        setSelectedText(m_freqFields[ch], ui->ch_freq_show->isChecked()
                                              ? nqReadingText(v.frequency, m_freqDecimals)
                                              : QString());
        if (blink) m_leds[ch]->blink();
    }
    // Kept so applyDisplayPrecisions can show it again with other decimals.
    m_lastResult = data;
    m_lastResultValid = true;
}

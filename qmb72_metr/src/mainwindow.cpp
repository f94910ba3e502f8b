/*
 * Builds the meter's window: one row per channel with amplitude and band combos, frequency and
 * period fields and a LED, grouped under a header per mezzanine position. The constructor creates
 * the rows and loads stored settings into them, and only then connects their signals, so each
 * later change rebuilds the configuration from the form and hands it to the measurement thread
 * with m_configNumber. Results from the thread are shown only when their sequence equals that
 * number, formatted with the current decimal counts; the last one shown is kept so a precision
 * change can redraw it.
 */
#include "mainwindow.h"

#include "nqreadingfield.h"
#include "qledindicator.h"
#include "qmb72core/display_rules.h"
#include "qmb72core/settings.h"
#include "qmbmoduleselection.h"
#include "qxtlogger.h"
#include "ui_mainwindow.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QSettings>

#include <algorithm>

namespace {

constexpr int kLedSize = 24;
constexpr int kFirstPanelRow = 2;
constexpr int kPanelColumns = 7;
constexpr int kResultMinWidth = 150;
// The top of the high band: no input the meter counts is faster.
constexpr double kHighestFrequencyHz = 100e6;

// Copies a combo's item texts, so each row's combos offer the same items as the all-channel
// combos.
QStringList itemTexts(const QComboBox *box) {
    QStringList texts;
    for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
    return texts;
}

}  // namespace

NQMeasMainWindow::Params MainWindow::windowParams() {
    Params p;
    p.defaultSize = QSize(800, 600);
    p.closeModuleBeforeSaving = false;
    p.acquisitionErrorText = tr(
        "Возникла ошибка при измерении.\nВыбирите другой модуль или проверте подключение и нажмите "
        "'Сброс'");
    p.waitUntilThreadRuns = false;
    p.precisionHeader = tr("Параметр");
    return p;
}

MainWindow::MainWindow(QWidget *parent)
    : NQMeasMainWindow(windowParams(), parent),
      ui(new Ui::MainWindow),
      m_thread(new MultimeterThread),
      m_freqDecimals(qmb72::DEFAULT_DECIMALS),
      m_periodDecimals(qmb72::DEFAULT_DECIMALS) {
    ui->setupUi(this);
    setStandardTitle();
    connect(ui->resetButton, &QPushButton::pressed, this, &MainWindow::reset);

    restoreWindowSettings();
    // setManualUi fills m_rows and m_mezzanines, and the settings loop, fitResultFields and
    // multUpdateUi below all index them, so it must run first.
    setManualUi();

    Qmb72Settings settings;
    {
        QSettings store;
        settings.read(store);
    }
    // Setting the widgets here sends no configuration, because the change signals are connected
    // only at the end of the constructor.
    ui->measTime->setValue(settings.measTimeMs);
    for (int i = 0; i < m_rows.size(); ++i) {
        m_rows[i].ampRange->setCurrentIndex(settings.channels[static_cast<size_t>(i)].ampRange);
        m_rows[i].freqRange->setCurrentIndex(settings.channels[static_cast<size_t>(i)].freqRange);
    }
    m_freqDecimals = settings.freqDecimals;
    m_periodDecimals = settings.periodDecimals;
    fitResultFields();

    createLogEngine(ui->verticalLayout_2);
    QxtLogger::getInstance()->info(tr("Приложение запущено"));

    // The thread object is moved into the thread it runs, so its queued slots run there rather
    // than on the GUI thread.
    m_thread->moveToThread(m_thread);
    setMeasurementThread(m_thread);
    connect(m_thread, &MultimeterThread::dataReceived, this,
            [this](const MultimeterThread::MultimeterData &data) { multShowResult(data); });

    createModuleSelection({QMB72::typeName}, ui->qmb72_crate, ui->qmb72_slot, ui->qmb72_serial);

    connect(ui->multSetButton, &QPushButton::pressed, this, &MainWindow::multShowSettingDialog);
    multUpdateUi();
    multConnectSignals(true);
}

// The skeleton stops and deletes the thread.
MainWindow::~MainWindow() { delete ui; }

QMB72 *MainWindow::currentQmb72() const {
    return moduleSelection() ? qobject_cast<QMB72 *>(moduleSelection()->currentModule().data())
                             : nullptr;
}

// Walks the channels in order. Before each board's first channel it adds a separator line and a
// header block with the slot number, the board name and a serial field, spanning two grid rows in
// column 0 beside the channel rows. m_mezzanines gets one entry per position, in position order.
void MainWindow::setManualUi() {
    QGridLayout *grid = ui->channelsLayout;
    int row = kFirstPanelRow;
    for (int ch = 0; ch < qmb72::CHANNELS; ++ch) {
        if (ch % qmb72::CHANNELS_PER_MEZZANINE == 0) {
            const int position = ch / qmb72::CHANNELS_PER_MEZZANINE;
            auto *line = new QFrame(ui->centralwidget);
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Raised);
            line->setLineWidth(2);
            line->setMidLineWidth(1);
            grid->addWidget(line, row, 0, 1, kPanelColumns);
            ++row;

            auto *block = new QGridLayout;
            block->setHorizontalSpacing(10);
            block->addWidget(new QLabel(tr("Слот %1:").arg(position + 1)), 0, 0, 2, 1);
            auto *name = new QLabel(tr("Отсутствует"));
            QFont bold = name->font();
            bold.setWeight(QFont::Bold);
            name->setFont(bold);
            block->addWidget(name, 0, 1, 1, 2);
            block->addWidget(new QLabel(tr("Сер. номер")), 1, 1);
            auto *serial = new QLineEdit;
            serial->setReadOnly(true);
            serial->setMinimumWidth(100);
            block->addWidget(serial, 1, 2);
            grid->addLayout(block, row, 0, 2, 1);
            m_mezzanines.append({name, serial});
        }
        createChannelRow(tr("Канал %1").arg(ch + 1), row);
        ++row;
    }
}

// Appends one row to m_rows, so a row's index there is its channel index, which multGetConfig,
// multShowResult and the settings code rely on.
void MainWindow::createChannelRow(const QString &label, int gridRow) {
    QGridLayout *grid = ui->channelsLayout;
    grid->addWidget(new QLabel(label, ui->centralwidget), gridRow, 1);
    auto *amp = new QComboBox(ui->centralwidget);
    amp->addItems(itemTexts(ui->allAmpRange));
    grid->addWidget(amp, gridRow, 2);
    auto *band = new QComboBox(ui->centralwidget);
    band->addItems(itemTexts(ui->allFreqRange));
    grid->addWidget(band, gridRow, 3);
    QLineEdit *frequency = createResultEdit();
    grid->addWidget(frequency, gridRow, 4);
    QLineEdit *period = createResultEdit();
    grid->addWidget(period, gridRow, 5);
    auto *led = new QLedIndicator(kLedSize, ui->centralwidget);
    led->setEnabled(false);
    grid->addWidget(led, gridRow, 6);
    m_rows.append({amp, band, frequency, period, led});
}

QLineEdit *MainWindow::createResultEdit() {
    auto *edit = new QLineEdit(ui->centralwidget);
    edit->setReadOnly(true);
    QFont font = edit->font();
    font.setPointSize(16);
    edit->setFont(font);
    edit->setMinimumWidth(kResultMinWidth);
    edit->setAlignment(Qt::AlignCenter);
    edit->setStyleSheet(QStringLiteral(
        "background-color: rgb(0, 0, 0); color: rgb(0, 170, 0); border: 2px solid green"));
    return edit;
}

// Sizes every result field for the widest text it can show: frequency at kHighestFrequencyHz and
// period at the spin box maximum in seconds, both with the current decimal counts.
void MainWindow::fitResultFields() {
    const QString frequency = nqWidestReading(kHighestFrequencyHz, m_freqDecimals, false);
    // A period is measured between two edges inside one gate: never longer than the longest gate.
    const QString period =
        nqWidestReading(ui->measTime->maximum() / 1000.0, m_periodDecimals, false);
    for (const ChannelRow &r : m_rows) {
        nqFitReadingField(r.frequency, {frequency});
        nqFitReadingField(r.period, {period});
    }
}

// Enables a board's channel rows only when the module reports a board at that position, shows the
// board names and serials, and sets each all-channel combo to the rows' common index.
void MainWindow::multUpdateUi() {
    const QMB72 *module = currentQmb72();
    const bool plain = module && module->modificationName() == QMB72::typeName;
    bool anyBoard = false;
    for (int p = 0; p < qmb72::MEZZANINES; ++p) {
        const QSharedPointer<QmbMezzanine> board = module ? module->mezzanine(p) : nullptr;
        const MezzanineWidgets &w = m_mezzanines[p];
        if (board) {
            anyBoard = true;
            w.name->setText(board->name());
            // A plain QMB72 reports no board serials: the field is dimmed and empty, never the
            // serial of a board another module had here.
            w.serial->setEnabled(!plain);
            w.serial->setText(plain ? QString() : board->serial());
        } else {
            w.name->setText(tr("Отсутствует"));
            w.serial->setEnabled(false);
            w.serial->clear();
        }
        for (int ch = p * qmb72::CHANNELS_PER_MEZZANINE;
             ch < (p + 1) * qmb72::CHANNELS_PER_MEZZANINE; ++ch) {
            const ChannelRow &r = m_rows[ch];
            for (QWidget *widget :
                 {static_cast<QWidget *>(r.frequency), static_cast<QWidget *>(r.period),
                  static_cast<QWidget *>(r.led), static_cast<QWidget *>(r.ampRange),
                  static_cast<QWidget *>(r.freqRange)})
                widget->setEnabled(!board.isNull());
        }
    }
    std::array<int, qmb72::CHANNELS> amps{}, bands{};
    for (int i = 0; i < qmb72::CHANNELS; ++i) {
        amps[static_cast<size_t>(i)] = m_rows[i].ampRange->currentIndex();
        bands[static_cast<size_t>(i)] = m_rows[i].freqRange->currentIndex();
    }
    ui->allAmpRange->setEnabled(anyBoard);
    ui->allFreqRange->setEnabled(anyBoard);
    // Showing the common index is no choice of the operator's: it sends no configuration.
    const QSignalBlocker blockAmp(ui->allAmpRange), blockBand(ui->allFreqRange);
    // When the rows differ, qmb72CommonIndex gives -1, which leaves the combo with no current
    // item.
    ui->allAmpRange->setCurrentIndex(qmb72CommonIndex(amps));
    ui->allFreqRange->setCurrentIndex(qmb72CommonIndex(bands));
}

// A channel counts as enabled when its LED is enabled, which multUpdateUi sets only for channels
// of a fitted board; qmb72BuildConfig turns the form into the record.
void MainWindow::multGetConfig(QMB72::AdcConfig &cfg) {
    Qmb72FormState form;
    form.measTimeMs = ui->measTime->value();
    for (int i = 0; i < qmb72::CHANNELS; ++i) {
        Qmb72FormState::Channel &c = form.channels[static_cast<size_t>(i)];
        c.enabled = m_rows[i].led->isEnabled();
        c.rangeIndex = m_rows[i].ampRange->currentIndex();
        c.bandIndex = m_rows[i].freqRange->currentIndex();
    }
    cfg = qmb72BuildConfig(form);
}

// The fields are cleared before and after the handover. setConfig also gets the address of
// m_configNumber, the number multShowResult compares each result's sequence with.
void MainWindow::multSetConfig() {
    QMB72::AdcConfig cfg;
    multGetConfig(cfg);
    multClearMeas();
    m_thread->setConfig(&cfg, sizeof cfg, cfg.measTimeMs, &m_configNumber);
    multClearMeas();
}

void MainWindow::multConfigChanged() {
    multUpdateUi();
    multSetConfig();
}

// Connects (on) or disconnects the change signals of every row combo, the measuring time and both
// all-channel combos; setAllRows turns them off while it changes every row.
void MainWindow::multConnectSignals(bool on) {
    for (const ChannelRow &r : m_rows) {
        setConnected(on, r.ampRange, &QComboBox::currentIndexChanged, this,
                     &MainWindow::multConfigChanged);
        setConnected(on, r.freqRange, &QComboBox::currentIndexChanged, this,
                     &MainWindow::multConfigChanged);
    }
    setConnected(on, ui->measTime, &QSpinBox::valueChanged, this, &MainWindow::multConfigChanged);
    setConnected(on, ui->allAmpRange, &QComboBox::currentIndexChanged, this,
                 &MainWindow::multAllAmpModeChanged);
    setConnected(on, ui->allFreqRange, &QComboBox::currentIndexChanged, this,
                 &MainWindow::multAllFreqModeChanged);
}

void MainWindow::multAllAmpModeChanged(int index) { setAllRows(&ChannelRow::ampRange, index); }

void MainWindow::multAllFreqModeChanged(int index) { setAllRows(&ChannelRow::freqRange, index); }

// Sets the combo picked by the member pointer in every row to index. A negative index means no
// selection and changes no row. With signals off, the row changes send nothing, and one
// multSetConfig follows.
void MainWindow::setAllRows(QComboBox *ChannelRow::*box, int index) {
    if (index < 0) return;
    // The rows change together: one configuration for all of them, none per row.
    multConnectSignals(false);
    for (const ChannelRow &r : m_rows) (r.*box)->setCurrentIndex(index);
    multConnectSignals(true);
    multUpdateUi();
    multSetConfig();
}

// Empties every result field and drops the held result, so a later precision change redraws
// nothing; processEvents runs pending events, the repaint of the emptied fields among them.
void MainWindow::multClearMeas() {
    m_resultHeld = false;
    for (const ChannelRow &r : m_rows) {
        r.period->setText(QString());
        r.frequency->setText(QString());
    }
    QCoreApplication::processEvents();
}

void MainWindow::multShowResult(MultimeterThread::MultimeterData data, bool blink) {
    // A result from any configuration other than the last one sent is dropped.
    if (data.sequence != static_cast<int>(m_configNumber)) return;
    for (int i = 0; i < m_rows.size() && i < data.channels.size(); ++i) {
        const Qmb72ChannelTexts t =
            qmb72ChannelTexts(data.channels[i], m_freqDecimals, m_periodDecimals);
        if (t.keep) continue;
        const ChannelRow &r = m_rows[i];
        setSelectedText(r.frequency, t.frequency);
        if (t.periodPlain)
            r.period->setText(t.period);
        else
            setSelectedText(r.period, t.period);
        if (blink) r.led->blink();
    }
    // Kept so applyDisplayPrecisions can redraw it with new decimals, without a blink.
    m_lastResult = data;
    m_resultHeld = true;
}

// Accepts only a QMB72: shows its serial and modification, gives it to the thread as the ADC, then
// updates the form for its boards and sends the configuration. Any other module gives false.
bool MainWindow::takeModule(const QSharedPointer<QmbModule> &module) {
    QMB72 *qmb72 = qobject_cast<QMB72 *>(module.data());
    if (!qmb72) return false;
    ui->qmb72_serial->setText(qmb72->serial());
    ui->qmb72_modification->setText(qmb72->modificationName());
    m_thread->setAdc(qSharedPointerDynamicCast<NQMeasAdc>(module));
    multUpdateUi();
    multSetConfig();
    return true;
}

void MainWindow::resetDisplay() {
    // Records of the closed module's run may still be queued with its number: none is shown.
    m_configNumber = 0;
    multClearMeas();
    ui->qmb72_serial->clear();
    ui->qmb72_modification->clear();
    // Its boards are no longer shown as fitted.
    multUpdateUi();
}

// applyDisplayPrecisions receives the values in this order: frequency decimals first, period
// second.
QList<NQPrecisionRow> MainWindow::displayPrecisions() const {
    return {
        {QStringLiteral("prec_freq"), tr("Частота"), m_freqDecimals},
        {QStringLiteral("prec_period"), tr("Период"), m_periodDecimals},
    };
}

void MainWindow::applyDisplayPrecisions(const QVector<int> &values) {
    if (values.size() != 2) return;
    m_freqDecimals = values[0];
    m_periodDecimals = values[1];
    // The fields are refitted before the held result is redrawn, so the new texts fit.
    fitResultFields();
    if (m_resultHeld) multShowResult(m_lastResult, false);
}

// Saves the form's current state rather than the values loaded at start: the measuring time, each
// row's two indexes in row order, and both decimal counts.
void MainWindow::saveProgramSettings(QSettings &settings) {
    Qmb72Settings s;
    s.measTimeMs = ui->measTime->value();
    for (int i = 0; i < m_rows.size(); ++i) {
        s.channels[static_cast<size_t>(i)] = {m_rows[i].ampRange->currentIndex(),
                                              m_rows[i].freqRange->currentIndex()};
    }
    s.freqDecimals = m_freqDecimals;
    s.periodDecimals = m_periodDecimals;
    s.write(settings);
}

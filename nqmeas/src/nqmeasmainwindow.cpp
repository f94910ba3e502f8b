#include "nqmeasmainwindow.h"

#include "nqmeasthread.h"
#include "nqxttableloggerengine.h"
#include "qmbmodule.h"
#include "qmbmoduleselection.h"
#include "qxtlogger.h"
#include "waitdialog.h"

#include "base/deadline.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>

#include <algorithm>

namespace {

// How much of a restored window must lie on some screen for the operator to reach it.
constexpr int kVisibleWidthPx = 100;
constexpr int kVisibleHeightPx = 50;

bool reachable(const QRect &frame) {
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect shown = frame.intersected(screen->availableGeometry());
        if (shown.width() >= kVisibleWidthPx && shown.height() >= kVisibleHeightPx) return true;
    }
    return false;
}

// The stored threshold when it is one of the levels the log table offers, else the default.
int storedLogLevel() {
    bool ok = false;
    const int level = QSettings()
                          .value(NQMeasMainWindow::kLogLevelKey, NQMeasMainWindow::kDefaultLogLevel)
                          .toInt(&ok);
    switch (level) {
    case QxtLogger::TraceLevel:
    case QxtLogger::DebugLevel:
    case QxtLogger::InfoLevel:
    case QxtLogger::WarningLevel:
    case QxtLogger::ErrorLevel:
    case QxtLogger::CriticalLevel:
        if (ok) return level;
        break;
    default: break;
    }
    return NQMeasMainWindow::kDefaultLogLevel;
}

}  // namespace

NQMeasMainWindow::NQMeasMainWindow(const Params &params, QWidget *parent)
    : QMainWindow(parent), m_params(params) {
    // Every store object made from here on is the program's INI file.
    QSettings::setDefaultFormat(QSettings::IniFormat);
}

NQMeasMainWindow::~NQMeasMainWindow() {
    if (!m_thread) return;
    if (m_thread->isRunning()) {
        m_thread->stopRequest();
        // A thread already reported as running on is not waited for a second time.
        const int waitMs = m_moduleLeftWithThread ? 0 : m_params.threadStopWaitMs;
        if (!m_thread->wait(static_cast<unsigned long>(waitMs))) {
            // Left running, with its module, rather than destroyed while it runs.
            QxtLogger::getInstance()->error(tr("Поток измерений не остановился"));
            leaveModuleWithThread();
            return;
        }
    }
    // The thread ended: a module it kept past its stop is closed with it, as promised.
    closeModuleLeftWithThread();
    delete m_thread;
}

void NQMeasMainWindow::setApplicationNames(const QString &applicationName) {
    QCoreApplication::setOrganizationName(QStringLiteral("Norvek"));
    QCoreApplication::setApplicationName(applicationName);
    QCoreApplication::setOrganizationDomain(QStringLiteral("norvek.local"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
}

void NQMeasMainWindow::setStandardTitle() {
    setWindowTitle(QCoreApplication::applicationName() + QStringLiteral(" - ") +
                   QCoreApplication::applicationVersion());
}

void NQMeasMainWindow::setMeasurementThread(NQMeasThread *thread) {
    m_thread = thread;
    connect(m_thread, &QThread::finished, this, &NQMeasMainWindow::multThreadFinished);
}

void NQMeasMainWindow::restoreWindowSettings() {
    QSettings settings;
    settings.beginGroup(kWindowGroup);
    restoreState(settings.value(kStateKey).toByteArray(), 0);
    QSize size = settings.value(kSizeKey, m_params.defaultSize).toSize();
    if (!size.isValid() || size.isEmpty()) size = m_params.defaultSize;
    resize(size);
    // A position from another screen layout, or a damaged one, would put the window where
    // nobody can see it.
    const QPoint pos = settings.value(kPosKey, QPoint(0, 0)).toPoint();
    move(reachable(QRect(pos, size)) ? pos : QPoint(0, 0));
    settings.endGroup();
}

void NQMeasMainWindow::createLogEngine(QLayout *logLayout) {
    m_logEngine = new NQxtTableLoggerEngine(storedLogLevel(), this);
    QxtLogger::getInstance()->addLoggerEngine(QStringLiteral("tableLog"), m_logEngine);
    if (logLayout) logLayout->addWidget(m_logEngine->panel());
}

void NQMeasMainWindow::createModuleSelection(const QStringList &modelNames, QComboBox *crateBox,
                                             QComboBox *slotBox, QLineEdit *serialEdit) {
    m_selection =
        new QmbModuleSelection(modelNames, crateBox, slotBox, serialEdit, this, kModuleGroup);
    connect(m_selection, &QmbModuleSelection::beforeModuleChange, this,
            &NQMeasMainWindow::onBeforeModuleChanged);
    connect(m_selection, &QmbModuleSelection::moduleChanged, this,
            &NQMeasMainWindow::onModuleChanged);
}

void NQMeasMainWindow::reset() {
    QxtLogger::getInstance()->info(tr("Сброс программы..."));
    // A discovery would offer the module the thread still uses again.
    if (!closeCurModule()) return;
    if (m_selection) m_selection->reset(true);
}

bool NQMeasMainWindow::stopThread() {
    if (!m_thread || !m_thread->isRunning()) {
        closeModuleLeftWithThread();
        return true;
    }
    QString text;
    if (!m_moduleLeftWithThread) {
        auto *dialog = new WaitDialog(this);
        QxtLogger::getInstance()->info(tr("Останавливаем измерения..."));
        dialog->setModal(true);
        dialog->show();
        m_thread->stopRequest();
        // Events keep flowing while we wait, so a result or a finished() queued
        // by the thread may be handled inside this loop.
        const base::Deadline deadline = base::Deadline::afterMs(m_params.threadStopWaitMs);
        bool stopped = false;
        do {
            QCoreApplication::processEvents();
            stopped = m_thread->wait(
                static_cast<unsigned long>(std::min(kStopPollMs, deadline.remainingMs())));
        } while (!stopped && !deadline.expired());
        delete dialog;
        if (stopped) return true;
        text = tr("Поток измерений не остановился за %1 с.\nМодуль остаётся открытым и будет "
                  "закрыт, когда поток завершится.")
                   .arg(m_params.threadStopWaitMs / 1000.0);
    } else {
        // Reported when it outlasted its stop; this action did not wait again.
        text =
            tr("Поток измерений ещё не завершился.\nМодуль остаётся открытым и будет закрыт, "
               "когда поток завершится.");
    }
    QxtLogger::getInstance()->error(text);
    showCritical(tr("Ошибка остановки измерений"), text);
    return false;
}

void NQMeasMainWindow::leaveModuleWithThread() {
    if (!m_measuredModule) return;
    m_moduleLeftWithThread = m_measuredModule;
    m_measuredModule.reset();
    if (m_selection) m_selection->releaseModule(m_moduleLeftWithThread);
}

void NQMeasMainWindow::closeModuleLeftWithThread() {
    if (!m_moduleLeftWithThread) return;
    const QSharedPointer<QmbModule> module = m_moduleLeftWithThread;
    m_moduleLeftWithThread.reset();
    if (module->isOpened()) module->close();
    if (m_selection) m_selection->returnModule(module);
    QxtLogger::getInstance()->info(tr("Поток измерений завершился, модуль закрыт"));
}

bool NQMeasMainWindow::closeCurModule() {
    // Only a module shows readings and facts; without one there is nothing to take off.
    const bool hadModule = m_measuredModule || (m_selection && m_selection->currentModule());
    // Readings stop being live as the stop starts, however long the thread takes to end.
    if (hadModule && m_thread && m_thread->isRunning()) resetDisplay();
    const bool stopped = stopThread();
    // Never closed under a thread that still runs: it keeps its module until it ends.
    if (!stopped) leaveModuleWithThread();
    m_measuredModule.reset();
    if (m_selection) m_selection->closeCurModule();
    // And again once the module is no longer the current one: what depends on it goes too.
    if (hadModule) resetDisplay();
    return stopped;
}

void NQMeasMainWindow::onBeforeModuleChanged() { closeCurModule(); }

void NQMeasMainWindow::onModuleChanged() {
    const QSharedPointer<QmbModule> module = m_selection ? m_selection->currentModule() : nullptr;
    if (!module && m_selection && m_selection->heldModuleChosen())
        QxtLogger::getInstance()->info(
            tr("Модуль ещё занят потоком измерений, который не "
               "остановился; он будет открыт, когда поток завершится"));
    if (!module || !m_thread) return;
    if (m_thread->isRunning()) {
        // The selection announces a module again after an automatic retry:
        // the thread already measures it and must not be handed it again.
        if (module == m_measuredModule) return;
        // A thread already reported as running on is not waited for again: the module is
        // measured once it ends (multThreadFinished).
        if (m_moduleLeftWithThread) return;
        if (!stopThread()) {
            leaveModuleWithThread();
            return;
        }
    }
    closeModuleLeftWithThread();
    if (!takeModule(module)) return;
    m_measuredModule = module;
    m_thread->beginRun(QThread::InheritPriority);
    if (m_params.waitUntilThreadRuns) {
        // Ends also when the run is already over (it may fail at once).
        while (!m_thread->hasEnteredRun() && !m_thread->isFinished()) QThread::yieldCurrentThread();
    }
}

void NQMeasMainWindow::multShowSettingDialog() {
    NQPrecisionDialog dialog(m_params.precisionHeader, displayPrecisions(), this);
    if (execDialog(dialog) == QDialog::Accepted) applyDisplayPrecisions(dialog.precisions());
}

void NQMeasMainWindow::multThreadFinished() {
    // A finished() queued by an earlier run arrives while a new run may
    // already be running; it says nothing about the new one.
    if (!m_thread || m_thread->isRunning()) return;
    if (m_moduleLeftWithThread) {
        // The run that did not stop in time is over: its module is closed now, and a module
        // chosen meanwhile is measured, also when that is the run's own module chosen again.
        // What that run ended with was no longer shown.
        closeModuleLeftWithThread();
        if (m_selection) m_selection->openHeldChoice();
        onModuleChanged();
        return;
    }
    const NQMeasError error = m_thread->lastError();
    if (error.isSuccess()) return;
    closeCurModule();
    QString text = m_params.acquisitionErrorText;
    if (text.contains(QStringLiteral("%1"))) text = text.arg(error.text());
    showCritical(tr("Ошибка сбора"), text);
}

void NQMeasMainWindow::saveSettings() {
    QSettings settings;
    // A minimised or hidden window has no geometry worth keeping.
    if (isVisible() && !isMinimized()) {
        settings.beginGroup(kWindowGroup);
        settings.setValue(kStateKey, saveState(0));
        settings.setValue(kSizeKey, size());
        settings.setValue(kPosKey, pos());
        settings.endGroup();
    }
    if (m_logEngine) settings.setValue(kLogLevelKey, m_logEngine->threshold());
    saveProgramSettings(settings);
}

void NQMeasMainWindow::setSelectedText(QLineEdit *field, const QString &text) {
    const int selected = field->selectedText().length();
    const int oldLength = field->text().length();
    const int start = field->selectionStart();
    field->setText(text);
    if (selected != 0 && start >= 0)
        field->setSelection(start, text.length() - oldLength + selected);
}

void NQMeasMainWindow::setAllIndexes(const QList<QComboBox *> &boxes, int index) {
    if (index < 0) return;
    for (QComboBox *box : boxes) box->setCurrentIndex(index);
}

void NQMeasMainWindow::showCritical(const QString &title, const QString &text) {
    QMessageBox::critical(this, title, text, QMessageBox::Ok);
}

void NQMeasMainWindow::showWarning(const QString &title, const QString &text) {
    QMessageBox::warning(this, title, text, QMessageBox::Ok);
}

int NQMeasMainWindow::execDialog(QDialog &dialog) { return dialog.exec(); }

void NQMeasMainWindow::closeEvent(QCloseEvent *event) {
    if (m_params.closeModuleBeforeSaving) {
        closeCurModule();
        saveSettings();
    } else {
        saveSettings();
        closeCurModule();
    }
    event->accept();
}

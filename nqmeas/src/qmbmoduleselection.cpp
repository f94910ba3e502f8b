#include "qmbmoduleselection.h"

#include "nqmeasdevicevalidator.h"
#include "nqmeaspolicy.h"
#include "qmbcrate.h"
#include "qmbmodule.h"
#include "qmbresolver.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSettings>

namespace {

const char kCrateSerialKey[] = "crateSerial";
const char kSlotKey[] = "slot";

}  // namespace

QmbModuleSelection::QmbModuleSelection(const QStringList &modelNames, QComboBox *crateBox,
                                       QComboBox *slotBox, QLineEdit *serialEdit, QWidget *parent,
                                       const QString &settingsGroup)
    : QObject(parent),
      m_crateBox(crateBox),
      m_slotBox(slotBox),
      m_serialEdit(serialEdit),
      m_settingsGroup(settingsGroup),
      m_parent(parent),
      m_validator(new NQMeasDeviceNameValidator(modelNames)),
      m_modelNames(modelNames) {
    createProgressDialog();
}

QmbModuleSelection::~QmbModuleSelection() { closeCurModule(); }

void QmbModuleSelection::createProgressDialog() {
    m_progress = new QProgressDialog(QString(), QString(), 0, 100, m_parent,
                                     Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint |
                                         Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    m_progress->setCancelButton(nullptr);
    m_progress->setMinimumWidth(350);
    m_progress->setWindowModality(Qt::WindowModal);
    // A fresh progress dialog shows itself after its minimum duration unless reset now.
    m_progress->reset();
    m_progress->hide();
}

void QmbModuleSelection::connectCrateBox(bool on) {
    if (!m_crateBox) return;
    if (on)
        connect(m_crateBox, &QComboBox::currentIndexChanged, this, [this] { onCrateChanged(); });
    else
        disconnect(m_crateBox, &QComboBox::currentIndexChanged, this, nullptr);
}

void QmbModuleSelection::connectSlotBox(bool on) {
    if (!m_slotBox) return;
    if (on)
        connect(m_slotBox, &QComboBox::currentIndexChanged, this, [this] { onModuleChanged(); });
    else
        disconnect(m_slotBox, &QComboBox::currentIndexChanged, this, nullptr);
}

void QmbModuleSelection::reset(bool refresh) {
    m_attempts = 0;
    QString serial;
    int slot = 0;
    if (m_curModule) {
        slot = m_curModule->slot();
        serial = m_curModule->crate() ? m_curModule->crate()->serial() : QString();
    }
    closeCurModule();
    if (refresh) refreshDevList(serial, slot);
}

void QmbModuleSelection::refreshDevList(QString preferredCrate, int preferredSlot) {
    connectCrateBox(false);
    if (preferredCrate.isEmpty() && preferredSlot == 0) {
        QSettings settings;
        settings.beginGroup(m_settingsGroup);
        preferredCrate = settings.value(kCrateSerialKey, QString()).toString();
        preferredSlot = settings.value(kSlotKey, 0).toInt();
        settings.endGroup();
    }

    m_modules = QmbResolver::instance()->getDevList(m_validator);

    m_crateSerials.clear();
    int preferredCrateIdx = 0;
    for (const auto &module : m_modules) {
        const QString serial = module->crate()->serial();
        if (!m_crateSerials.contains(serial)) {
            if (serial == preferredCrate) preferredCrateIdx = m_crateSerials.size();
            m_crateSerials << serial;
        }
    }
    m_crateBox->clear();
    for (const QString &serial : m_crateSerials) m_crateBox->addItem(serial);
    if (m_crateBox->count() > 0) m_crateBox->setCurrentIndex(preferredCrateIdx);

    onCrateChanged(preferredSlot, true);
    connectCrateBox(true);

    if (m_modules.isEmpty()) {
        const QString text = NQMeasPolicy::current().missingModuleWarningNamesModel
                                 ? tr("Не было найдено ни одного модуля %1!\nПроверьте подключение "
                                      "крейта с модулями и нажмите 'Сброс'")
                                       .arg(m_modelNames.value(0))
                                 : tr("Не было найдено ни одного модуля!\nПроверьте подключение "
                                      "крейта с модулями и нажмите 'Сброс'");
        showWarning(tr("Не найден модуль"), text);
    }
}

void QmbModuleSelection::onCrateChanged(int preferredSlot, bool reopen) {
    connectSlotBox(false);
    m_slotBox->clear();
    const int crateIdx = m_crateBox->currentIndex();
    if (crateIdx >= 0 && crateIdx < m_crateSerials.size()) {
        const QString serial = m_crateSerials.at(crateIdx);
        int preferredSlotIdx = 0;
        for (const auto &module : m_modules) {
            if (module->crate()->serial() != serial) continue;
            if (module->slot() == preferredSlot) preferredSlotIdx = m_slotBox->count();
            m_slotBox->addItem(QString::number(module->slot()), module->slot());
        }
        if (m_slotBox->count() > 0) m_slotBox->setCurrentIndex(preferredSlotIdx);
    }
    onModuleChanged(reopen);
    connectSlotBox(true);
}

void QmbModuleSelection::onModuleChanged(bool reopen) {
    emit beforeModuleChange();
    closeCurModule();

    m_heldChosen = false;
    int listPos = -1;
    const int crateIdx = m_crateBox->currentIndex();
    if (m_slotBox->currentIndex() >= 0 && crateIdx >= 0 && crateIdx < m_crateSerials.size()) {
        const QString serial = m_crateSerials.at(crateIdx);
        const int slot = m_slotBox->currentData().toInt();
        auto isChosen = [&serial, slot](const QSharedPointer<QmbModule> &module) {
            return module->crate()->serial() == serial && module->slot() == slot;
        };
        for (int i = 0; i < m_modules.size(); ++i) {
            if (isChosen(m_modules.at(i))) {
                listPos = i;
                break;
            }
        }
        m_heldChosen = listPos < 0 && m_heldModule && isChosen(m_heldModule);
    }

    if (listPos >= 0) {
        // Keep our own reference: a nested refresh below replaces m_modules.
        const QSharedPointer<QmbModule> module = m_modules.at(listPos);
        const int listed = m_modules.size();
        m_curModule = module;
        connect(module.data(), &NQMeasDevice::opProgress, this,
                &QmbModuleSelection::onModuleOpProgr);
        const NQMeasError err = module->open();
        if (!err.isSuccess()) {
            // The handler goes with the failed module; retries must not stack connections.
            disconnect(module.data(), &NQMeasDevice::opProgress, this,
                       &QmbModuleSelection::onModuleOpProgr);
            m_progress->reset();
            m_progress->hide();
            m_curModule.reset();
            bool retried = false;
            if (reopen) {
                ++m_attempts;
                if (m_attempts < listed) {
                    const QSharedPointer<QmbModule> next = m_modules.at((listPos + 1) % listed);
                    retried = true;
                    refreshDevList(next->crate()->serial(), next->slot());
                }
            }
            if (!retried)
                showCritical(tr("Ошибка открытия модуля"),
                             tr("Не удалось установить связь с модулем.\nВыбирите другой модуль "
                                "или проверте "
                                "подключение и нажмите 'Сброс'"));
        }
    }
    emit moduleChanged(m_curModule);
}

void QmbModuleSelection::closeCurModule() {
    if (!m_curModule) return;
    saveSettings();
    if (m_curModule->isOpened()) m_curModule->close();
    forgetCurModule();
}

void QmbModuleSelection::forgetCurModule() {
    disconnect(m_curModule.data(), &NQMeasDevice::opProgress, this,
               &QmbModuleSelection::onModuleOpProgr);
    m_curModule.reset();
}

void QmbModuleSelection::releaseModule(const QSharedPointer<QmbModule> &module) {
    if (!module) return;
    if (module == m_curModule) {
        saveSettings();
        forgetCurModule();
    }
    // Opened again from the list, it would get a second handle under the thread.
    m_modules.removeAll(module);
    m_heldModule = module;
}

void QmbModuleSelection::returnModule(const QSharedPointer<QmbModule> &module) {
    if (!module || module != m_heldModule) return;
    m_heldModule.reset();
    if (!m_modules.contains(module)) m_modules.append(module);
}

void QmbModuleSelection::openHeldChoice() {
    if (!m_heldChosen || m_heldModule || m_curModule) return;
    onModuleChanged(false);
}

void QmbModuleSelection::saveSettings() {
    if (!m_curModule) return;
    QSettings settings;
    settings.beginGroup(m_settingsGroup);
    settings.setValue(kCrateSerialKey,
                      m_curModule->crate() ? m_curModule->crate()->serial() : QString());
    settings.setValue(kSlotKey, m_curModule->slot());
    settings.endGroup();
}

void QmbModuleSelection::onModuleOpProgr(NQMeasDevice::OP_STATUS status, QString descr, int done,
                                         int size, NQMeasError) {
    switch (status) {
    case NQMeasDevice::OP_STATUS_START:
        m_progress->setMaximum(size);
        m_progress->setValue(done);
        m_progress->show();
        m_progress->setWindowTitle(descr);
        break;
    case NQMeasDevice::OP_STATUS_PROGRESS: m_progress->setValue(done); break;
    case NQMeasDevice::OP_STATUS_FINISH: m_progress->hide(); break;
    default: break;
    }
}

void QmbModuleSelection::showWarning(const QString &title, const QString &text) {
    QMessageBox::warning(m_parent, title, text, QMessageBox::Ok);
}

void QmbModuleSelection::showCritical(const QString &title, const QString &text) {
    QMessageBox::critical(m_parent, title, text, QMessageBox::Ok);
}

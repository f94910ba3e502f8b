// Module choice of a main window: crate and slot combo boxes filled from a
// fresh discovery, the chosen module opened behind a progress dialog, the
// last crate serial and slot remembered in the settings store, and the next
// listed module tried when an automatic open fails. GUI thread only.
#pragma once

#include "nqmeasdevice.h"

#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QStringList>

class NQMeasDeviceValidator;
class QComboBox;
class QLineEdit;
class QProgressDialog;
class QWidget;
class QmbModule;

class QmbModuleSelection : public QObject {
    Q_OBJECT

public:
    QmbModuleSelection(const QStringList &modelNames, QComboBox *crateBox, QComboBox *slotBox,
                       QLineEdit *serialEdit, QWidget *parent, const QString &settingsGroup);
    ~QmbModuleSelection() override;

    QSharedPointer<QmbModule> currentModule() const { return m_curModule; }
    // True when the last choice is the module released to a measurement thread: it is opened
    // once the thread is done with it (returnModule, then openHeldChoice).
    bool heldModuleChosen() const { return m_heldChosen; }
    QProgressDialog *progressDialog() const { return m_progress; }

signals:
    void beforeModuleChange();
    void moduleChanged(QSharedPointer<QmbModule> module);

public slots:
    void reset(bool refresh = true);
    void refreshDevList(QString preferredCrate = QString(), int preferredSlot = 0);
    void closeCurModule();
    // Lets go of `module` without closing it, for one a measurement thread still uses: no
    // longer the current module, and not opened again until it is returned.
    void releaseModule(const QSharedPointer<QmbModule> &module);
    // The released module is closed now: it may be opened again.
    void returnModule(const QSharedPointer<QmbModule> &module);
    // Opens the returned module when the operator chose it while it was held.
    void openHeldChoice();
    void saveSettings();
    void onCrateChanged(int preferredSlot = 0, bool reopen = false);
    void onModuleChanged(bool reopen = false);
    void onModuleOpProgr(NQMeasDevice::OP_STATUS status, QString descr, int done, int size,
                         NQMeasError err);

protected:
    // Message boxes, overridable so that tests can see them without a modal loop.
    virtual void showWarning(const QString &title, const QString &text);
    virtual void showCritical(const QString &title, const QString &text);

private:
    void createProgressDialog();
    void connectCrateBox(bool on);
    void connectSlotBox(bool on);
    // Forgets the current module, which is closed or handed on.
    void forgetCurModule();

    QComboBox *m_crateBox;
    QComboBox *m_slotBox;
    QLineEdit *m_serialEdit;
    QString m_settingsGroup;
    QList<QSharedPointer<QmbModule>> m_modules;
    QSharedPointer<QmbModule> m_curModule;
    QSharedPointer<QmbModule> m_heldModule;
    bool m_heldChosen = false;
    QStringList m_crateSerials;
    QWidget *m_parent;
    QProgressDialog *m_progress = nullptr;
    int m_attempts = 0;
    QSharedPointer<NQMeasDeviceValidator> m_validator;
    QStringList m_modelNames;
};

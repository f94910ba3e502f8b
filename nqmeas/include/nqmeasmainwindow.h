// Main-window skeleton of the Qt multimeters: the module choice tied to the
// measurement thread, closing the module behind the wait dialog, the
// "Ошибка сбора" box when a run fails, the display settings dialog and the
// settings every window keeps (window geometry, log level). What differs
// between the programs comes in as Params or through the virtual hooks;
// nothing here names a program.
//
// How a program uses it:
//
//     class MainWindow : public NQMeasMainWindow {
//         MainWindow() : NQMeasMainWindow(params()) {
//             ui->setupUi(this);
//             setStandardTitle();                        // "<app> - <version>"
//             setMeasurementThread(new MyThread);        // owned by the skeleton
//             restoreWindowSettings();                   // group "MainWindow"
//             ...read the program's own keys into the form...
//             createLogEngine(ui->logLayout);            // "log_lvl", engine "tableLog"
//             createModuleSelection({"QMB187"}, ui->crate, ui->slot, ui->serial);
//         }
//         bool takeModule(const QSharedPointer<QmbModule> &m) override;     // show, hand to
//         thread, set config void saveProgramSettings(QSettings &s) override;                 //
//         the program's own keys QList<NQPrecisionRow> displayPrecisions() const override; // rows
//         of the settings dialog void applyDisplayPrecisions(const QVector<int> &v) override; //
//         take them back, re-show
//     };
//
// The steps of the constructor may come in the program's own order. main()
// is runProgram<MainWindow>(): it constructs the window, shows it and calls
// reset() once.
//
// Flow: reset() closes the module and rediscovers; the selection's
// beforeModuleChange() stops the thread and closes the module
// (closeCurModule); its moduleChanged() reaches takeModule() and starts the
// thread; a run that ends with an error closes the module and shows the
// program's "Ошибка сбора" text. Every close of the module clears the
// display (resetDisplay) as the thread's stop starts. closeEvent() saves the
// settings and closes the module in the program's order. A thread that does
// not stop within Params::threadStopWaitMs is reported and keeps its module
// open: the module is closed when the thread ends, and nothing else starts
// before; a module chosen meanwhile, the thread's own included, is measured
// then. GUI thread only.
#pragma once

#include <QApplication>
#include <QList>
#include <QMainWindow>
#include <QSharedPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

#include "nqprecisiondialog.h"

class NQMeasThread;
class NQxtTableLoggerEngine;
class QComboBox;
class QDialog;
class QLayout;
class QLineEdit;
class QSettings;
class QmbModule;
class QmbModuleSelection;

class NQMeasMainWindow : public QMainWindow {
    Q_OBJECT

public:
    struct Params {
        // Window size when the store holds none.
        QSize defaultSize{800, 600};
        // Order of closeEvent: false saves the settings first, then closes
        // the module; true closes the module first, then saves.
        bool closeModuleBeforeSaving = false;
        // Text of the "Ошибка сбора" box; "%1", where present, becomes the
        // error's text.
        QString acquisitionErrorText;
        // Whether onModuleChanged() waits until the started thread runs.
        bool waitUntilThreadRuns = false;
        // Caption of the label column of the display settings dialog.
        QString precisionHeader = QStringLiteral("Режим");
        // How long a stop waits for the measurement thread before it reports the thread.
        int threadStopWaitMs = 30000;
    };

    // Settings keys the skeleton reads and writes itself.
    static constexpr const char *kWindowGroup = "MainWindow";
    static constexpr const char *kStateKey = "state";
    static constexpr const char *kSizeKey = "size";
    static constexpr const char *kPosKey = "pos";
    static constexpr const char *kLogLevelKey = "log_lvl";
    static constexpr const char *kModuleGroup = "lastModule";
    static constexpr int kDefaultLogLevel = 4;
    static constexpr int kStopPollMs = 100;

    explicit NQMeasMainWindow(const Params &params, QWidget *parent = nullptr);
    ~NQMeasMainWindow() override;  // stops a running thread and deletes it

    const Params &params() const { return m_params; }
    QmbModuleSelection *moduleSelection() const { return m_selection; }
    NQxtTableLoggerEngine *logEngine() const { return m_logEngine; }
    NQMeasThread *measurementThread() const { return m_thread; }

    // The main() of a program on the skeleton: the application and its names (the title and the
    // settings store follow them), `setUp` (the program's policy and module classes), then the
    // window, shown and reset() once.
    template <typename Window>
    static int runProgram(int &argc, char **argv, const QString &applicationName, void (*setUp)()) {
        QApplication app(argc, argv);
        setApplicationNames(applicationName);
        setUp();
        Window window;
        window.show();
        window.reset();
        return app.exec();
    }
    // Organisation "Norvek" (norvek.local), version 1.0.0 and `applicationName`.
    static void setApplicationNames(const QString &applicationName);

public slots:
    void reset();
    // Stops a running thread behind the wait dialog, then closes the module; false when the
    // thread did not stop (reported), which leaves the thread's module open.
    bool closeCurModule();
    void onBeforeModuleChanged();
    void onModuleChanged();
    void multShowSettingDialog();
    void multThreadFinished();
    void saveSettings();

protected:
    // Construction steps for the program's constructor.
    void setStandardTitle();
    void setMeasurementThread(NQMeasThread *thread);
    void restoreWindowSettings();
    void createLogEngine(QLayout *logLayout);
    void createModuleSelection(const QStringList &modelNames, QComboBox *crateBox,
                               QComboBox *slotBox, QLineEdit *serialEdit);

    // The program's part of a module change: false when the module is not
    // of its class (nothing starts); otherwise show the module's facts, hand
    // it to the thread and give the thread its configuration.
    virtual bool takeModule(const QSharedPointer<QmbModule> &module) = 0;
    // What closeCurModule() clears (a reset, a module change, a run that failed, the close): no
    // reading or fact of a module that is being closed may stay on show as if it were live.
    // Called as the thread's stop starts, however long the thread takes, and again once the
    // module is closed. Nothing by default.
    virtual void resetDisplay() {}
    virtual void saveProgramSettings(QSettings &settings) = 0;
    virtual QList<NQPrecisionRow> displayPrecisions() const = 0;
    // Takes the accepted dialog values back (in row order) and shows the
    // last result again with them.
    virtual void applyDisplayPrecisions(const QVector<int> &values) = 0;

    // Connects `signal` to `slot` once when `on`, else disconnects them: a form's rules follow
    // its controls only while the program does not fill the form itself.
    template <typename Sender, typename Signal, typename Receiver, typename Slot>
    static void setConnected(bool on, Sender *sender, Signal signal, Receiver *receiver,
                             Slot slot) {
        if (on)
            QObject::connect(sender, signal, receiver, slot, Qt::UniqueConnection);
        else
            QObject::disconnect(sender, signal, receiver, slot);
    }

    // Replaces a field's text and keeps a selection the operator made in it: the selection keeps
    // its start and grows or shrinks with the text, so one that reached the end still does.
    static void setSelectedText(QLineEdit *field, const QString &text);
    // The "all channels" choice: every box of a column takes its index; none while it shows none.
    static void setAllIndexes(const QList<QComboBox *> &boxes, int index);

    // Modal boxes and dialogs, overridable so tests see them without a modal loop.
    virtual void showCritical(const QString &title, const QString &text);
    virtual void showWarning(const QString &title, const QString &text);
    virtual int execDialog(QDialog &dialog);

    void closeEvent(QCloseEvent *event) override;

private:
    // True once no thread runs; false, reported, when it still runs after the bound.
    bool stopThread();
    // Takes the thread's module out of the selection without closing it.
    void leaveModuleWithThread();
    // Closes that module once its thread has ended.
    void closeModuleLeftWithThread();

    Params m_params;
    NQMeasThread *m_thread = nullptr;
    QmbModuleSelection *m_selection = nullptr;
    NQxtTableLoggerEngine *m_logEngine = nullptr;
    QSharedPointer<QmbModule> m_measuredModule;
    // The module of a thread that did not stop, open until the thread ends.
    QSharedPointer<QmbModule> m_moduleLeftWithThread;
};

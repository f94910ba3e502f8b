// The main-window skeleton against scripted threads and the stand-in crate
// API: module change, stopping behind the wait dialog, the close order, the
// "Ошибка сбора" box and the settings the skeleton keeps.
#include "fake_qmbapi.h"
#include "nqmeasmainwindow.h"
#include "nqmeasthread.h"
#include "nqtablewidget.h"
#include "nqxttableloggerengine.h"
#include "qmbmoduleselection.h"
#include "qmbresolver.h"
#include "test_modules.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

namespace {

// Runs until asked to stop (unless it ignores the request), or ends at once with a chosen result.
class ScriptedThread : public NQMeasThread {
public:
    // Clears the stop flag so the same thread object can run again after a stop, and counts how
    // often a run was prepared.
    void prepareRun() override {
        stop = false;
        ++prepares;
    }
    // Returns the result that run stores as it ends; the window reads it after the thread has
    // finished.
    NQMeasError lastError() const override { return result; }
    void stopRequest() override {
        stop = true;
        ++stopRequests;
    }

    std::atomic<bool> stop{false};
    std::atomic<bool> endAtOnce{false};
    std::atomic<bool> ignoreStop{false};
    NQMeasError endResult = NQMeasError::success();  // set while not running
    NQMeasError result = NQMeasError::success();
    std::atomic<int> runs{0};
    std::atomic<int> stopRequests{0};
    int prepares = 0;

protected:
    // Polls every 2 ms until a stop is requested and not ignored, or endAtOnce is set, then stores
    // endResult as the run's result. With ignoreStop set, the thread outlasts any stop wait until
    // the test clears the flag.
    void run() override {
        ++runs;
        while ((!stop || ignoreStop) && !endAtOnce) msleep(2);
        result = endResult;
    }
};

// Gives the skeleton a crate box, a slot box, a serial edit and the scripted thread. It restores
// window settings, adds a log engine and a module selection for the "QMB187" type. Each overridden
// hook records in events or criticals what happened, instead of drawing readings or showing a box.
class TestWindow : public NQMeasMainWindow {
public:
    explicit TestWindow(const Params &params) : NQMeasMainWindow(params) {
        auto *central = new QWidget(this);
        auto *layout = new QVBoxLayout(central);
        setCentralWidget(central);
        crateBox = new QComboBox(central);
        slotBox = new QComboBox(central);
        serialEdit = new QLineEdit(central);
        thread = new ScriptedThread;
        setMeasurementThread(thread);
        restoreWindowSettings();
        createLogEngine(layout);
        createModuleSelection({"QMB187"}, crateBox, slotBox, serialEdit);
    }

    // Records the module's key, such as "A:1", and accepts or refuses the module by acceptModules;
    // a refused module gets no run.
    bool takeModule(const QSharedPointer<QmbModule> &module) override {
        events << "take " + module.dynamicCast<TestModule>()->key();
        return acceptModules;
    }
    // "clear, thread running": the readings went while the thread was still being stopped.
    void resetDisplay() override {
        events << (thread->isRunning() ? "clear, thread running" : "clear");
    }
    // Records whether the thread still ran at save time, which is how the close-order test tells
    // the two orders apart. It also writes one program key, to check that program settings are
    // stored.
    void saveProgramSettings(QSettings &settings) override {
        events << QString("save, thread %1").arg(thread->isRunning() ? "running" : "stopped");
        settings.setValue("Multimeter/meas_time", 20);
    }
    // Two precision rows whose values come from decimals; QVector::value gives 0 for an index past
    // the end.
    QList<NQPrecisionRow> displayPrecisions() const override {
        return {{"prec_a", "A", decimals.value(0)}, {"prec_b", "B", decimals.value(1)}};
    }
    void applyDisplayPrecisions(const QVector<int> &values) override { decimals = values; }
    // Boxes and dialogs are intercepted so tests run without a person. Each critical box is stored
    // as "title | text", and each dialog is handed to onDialog to inspect and edit before
    // dialogAnswer is returned.
    void showCritical(const QString &title, const QString &text) override {
        criticals << title + " | " + text;
    }
    int execDialog(QDialog &dialog) override {
        if (onDialog) onDialog(dialog);
        return dialogAnswer;
    }

    ScriptedThread *thread = nullptr;
    QComboBox *crateBox = nullptr;
    QComboBox *slotBox = nullptr;
    QLineEdit *serialEdit = nullptr;
    bool acceptModules = true;
    QStringList events;
    QStringList criticals;
    QVector<int> decimals{6, 3};
    std::function<void(QDialog &)> onDialog;
    int dialogAnswer = QDialog::Rejected;
};

// A stop wait of 300 ms, which is the "0.3 с" in the not-stopped box. With waitUntilThreadRuns, a
// reset returns only once run has begun, so isRunning can be checked straight away.
NQMeasMainWindow::Params params(bool closeModuleFirst = false,
                                const QString &errorText = "Ошибка: %1.") {
    NQMeasMainWindow::Params p;
    p.threadStopWaitMs = 300;
    p.defaultSize = QSize(850, 700);
    p.closeModuleBeforeSaving = closeModuleFirst;
    p.acquisitionErrorText = errorText;
    p.waitUntilThreadRuns = true;
    return p;
}

class MainWindowSkeleton : public testing::Test {
protected:
    // Every test starts with an empty fake server holding one crate "A", whose first slot holds
    // the test module (key "A:1", stored slot 1). QSettings is emptied so restored values come
    // only from what the test writes.
    void SetUp() override {
        fakeqmb::reset();
        registerTestModules();
        fakeqmb::Crate crate;
        crate.serial = "A";
        crate.ids[0] = kTestModuleId;
        fakeqmb::server().crates = {crate};
        QSettings().clear();
    }
    // Releasing the resolver must close every connection the test opened; any left open shows as a
    // non-zero count.
    void TearDown() override {
        QmbResolver::instance()->release();
        EXPECT_EQ(fakeqmb::server().openConnections, 0);
    }
    static void waitForEnd(ScriptedThread *thread) {
        // wait returns as soon as run ends, but the window reacts only when its queued finished
        // signal is processed.
        ASSERT_TRUE(thread->wait(5000));
        QCoreApplication::processEvents();  // the queued finished()
    }
};

// reset opens the remembered module, hands it to takeModule and starts one run. A second reset
// stops the thread, clears the readings twice (once as the stop starts, once after the close) and
// opens the module again. closeCurModule does the stop and both clears without reopening, leaving
// two runs and two stop requests.
TEST_F(MainWindowSkeleton, ResetOpensTheRememberedModuleAndStartsOneRun) {
    TestWindow window(params());
    window.reset();
    EXPECT_EQ(window.events, QStringList({"take A:1"})) << "no module before: nothing to clear";
    EXPECT_TRUE(window.thread->hasEnteredRun()) << "the program asked to wait until the run began";
    EXPECT_EQ(window.thread->prepares, 1);

    // The selection's automatic retry announces the measured module again.
    window.onModuleChanged();
    EXPECT_EQ(window.events, QStringList({"take A:1"}));
    EXPECT_EQ(window.thread->prepares, 1);

    // A reset clears the readings as the stop starts and what the module showed once it is
    // closed, before it opens it again.
    window.reset();
    EXPECT_EQ(window.events,
              QStringList({"take A:1", "clear, thread running", "clear", "take A:1"}));
    window.closeCurModule();
    EXPECT_EQ(window.events.mid(4), QStringList({"clear, thread running", "clear"}));
    EXPECT_FALSE(window.thread->isRunning());
    EXPECT_EQ(window.thread->runs, 2);
    EXPECT_EQ(window.thread->stopRequests, 2);
    EXPECT_TRUE(window.moduleSelection()->currentModule().isNull());
}

// When takeModule refuses the module, no run is prepared or started.
TEST_F(MainWindowSkeleton, ModuleOfAnotherClassStartsNothing) {
    TestWindow window(params());
    window.acceptModules = false;
    window.reset();
    EXPECT_EQ(window.events, QStringList({"take A:1"}));
    EXPECT_EQ(window.thread->runs, 0);
    EXPECT_FALSE(window.thread->isRunning());
}

// closeModuleBeforeSaving decides the order: save first while the thread still runs, or stop and
// close first and then save. Either way the program key and the last module's crate "A" and slot 1
// are stored.
TEST_F(MainWindowSkeleton, CloseEventSavesAndClosesInTheProgramsOrder) {
    const struct {
        bool closeModuleFirst;
        QStringList events;  // after the module's "take"
    } cases[] = {
        {false, {"save, thread running", "clear, thread running", "clear"}},
        {true, {"clear, thread running", "clear", "save, thread stopped"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.closeModuleFirst);
        QSettings().clear();
        TestWindow window(params(c.closeModuleFirst));
        window.show();
        window.reset();
        ASSERT_TRUE(window.thread->isRunning());
        EXPECT_TRUE(window.close());
        EXPECT_EQ(window.events.mid(1), c.events);
        EXPECT_FALSE(window.thread->isRunning());
        EXPECT_TRUE(window.moduleSelection()->currentModule().isNull());
        QSettings settings;
        EXPECT_EQ(settings.value("Multimeter/meas_time").toInt(), 20);
        EXPECT_EQ(settings.value("lastModule/crateSerial").toString(), QString("A"));
        EXPECT_EQ(settings.value("lastModule/slot").toInt(), 1);
    }
}

// A run ending in an error shows one "Ошибка сбора" box from acquisitionErrorText, with %1
// replaced by the error text where the template has it. The module is then closed and its readings
// cleared. A run ending in success shows nothing and keeps the module and its readings.
TEST_F(MainWindowSkeleton, FailedRunClosesTheModuleAndShowsTheProgramsTextOnce) {
    const struct {
        QString errorText;
        NQMeasError end;
        QStringList boxes;
    } cases[] = {
        {"Ошибка: %1.",
         NQMeasError(-45, "no start of frame", NQMeasError::LibraryError),
         {"Ошибка сбора | Ошибка: no start of frame."}},
        {"Ошибка при измерении.",
         NQMeasError(-4, "short frame"),
         {"Ошибка сбора | Ошибка при измерении."}},
        {"Ошибка: %1.", NQMeasError::success(), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.errorText.toStdString());
        TestWindow window(params(false, c.errorText));
        window.thread->endAtOnce = true;
        window.thread->endResult = c.end;
        window.reset();
        waitForEnd(window.thread);
        EXPECT_EQ(window.criticals, c.boxes);
        EXPECT_EQ(window.moduleSelection()->currentModule().isNull(), !c.boxes.isEmpty());
        // A failed run takes its readings off with the module; one that ended well keeps them.
        EXPECT_EQ(window.events, c.boxes.isEmpty() ? QStringList({"take A:1"})
                                                   : QStringList({"take A:1", "clear"}));
        window.closeCurModule();
    }
}

// The first run's finished is still queued when the second run starts. Processing it then must not
// count as the new run's end, so no box appears and the module stays open.
TEST_F(MainWindowSkeleton, FinishedOfAnEarlierRunIsIgnoredWhileTheNextRuns) {
    TestWindow window(params());
    window.thread->endAtOnce = true;
    window.thread->endResult = NQMeasError(-4, "short frame");
    window.reset();
    ASSERT_TRUE(window.thread->wait(5000));  // its finished() is still queued

    window.thread->endAtOnce = false;
    window.thread->endResult = NQMeasError::success();
    window.onModuleChanged();
    ASSERT_TRUE(window.thread->isRunning());
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.criticals.isEmpty());
    EXPECT_FALSE(window.moduleSelection()->currentModule().isNull())
        << "the running module stays open";
    window.closeCurModule();
}

// A thread that runs on past the stop's bound is reported, and the module it uses is never closed
// under it nor opened a second time; it is closed when the thread ends, and a module chosen
// meanwhile is measured then, the thread's own module too. The readings go as the stop starts.
const QString kNotStoppedBox =
    "Ошибка остановки измерений | Поток измерений не остановился за "
    "0.3 с.\nМодуль остаётся открытым и будет закрыт, когда поток "
    "завершится.";
const QString kStillRunningBox =
    "Ошибка остановки измерений | Поток измерений ещё не завершился.\nМодуль остаётся открытым "
    "и будет закрыт, когда поток завершится.";

TEST_F(MainWindowSkeleton, AThreadThatDoesNotStopKeepsItsModuleUntilItEnds) {
    enum Then { SECOND_CHOSEN, FIRST_CHOSEN_AGAIN };
    for (Then then : {SECOND_CHOSEN, FIRST_CHOSEN_AGAIN}) {
        SCOPED_TRACE(then == SECOND_CHOSEN ? "slot 2 chosen" : "slot 1 chosen again");
        fakeqmb::server().crates[0].typeCode = 10;  // a crate of 16 slots, modules in 1 and 2
        fakeqmb::server().crates[0].ids[1] = kTestModuleId;
        QSettings().clear();
        TestWindow window(params());
        window.reset();
        const auto first = window.moduleSelection()->currentModule().dynamicCast<TestModule>();
        ASSERT_TRUE(first && first->opened && window.thread->isRunning());
        window.thread->ignoreStop = true;

        // Changing the slot stops the thread, which ignores the request. After the 300 ms bound
        // the window shows kNotStoppedBox, leaves the first module open, and opens the chosen
        // module without starting a run on it.
        window.slotBox->setCurrentIndex(1);  // the operator picks slot 2
        EXPECT_EQ(window.criticals, QStringList({kNotStoppedBox}));
        EXPECT_TRUE(window.thread->isRunning());
        EXPECT_TRUE(first->opened) << "not closed under the running thread";
        const auto second = window.moduleSelection()->currentModule().dynamicCast<TestModule>();
        ASSERT_TRUE(second && second->opened);
        EXPECT_EQ(window.events,
                  QStringList({"take A:1", "clear, thread running", "clear, thread running"}))
            << "the readings go before the wait; nothing starts on slot 2";

        // Neither a reset nor slot 1 again opens the thread's module a second time; each action
        // that needs the thread stopped says why it is refused, without a second wait.
        const size_t opens = TestModule::openLog().size();
        // A reset cannot wait a second time. It shows kStillRunningBox, closes the second module,
        // and does not reopen the first, which the thread still holds.
        window.reset();
        EXPECT_EQ(window.criticals, QStringList({kNotStoppedBox, kStillRunningBox}));
        EXPECT_TRUE(first->opened);
        EXPECT_FALSE(second->opened) << "the module the thread does not use is closed";
        // Choosing the held module's slot opens nothing, leaves the selection empty, shows the
        // still-running box and writes the busy notice to the log.
        window.slotBox->setCurrentIndex(0);
        EXPECT_EQ(TestModule::openLog().size(), opens);
        EXPECT_TRUE(window.moduleSelection()->currentModule().isNull());
        EXPECT_EQ(window.criticals.size(), 3);
        EXPECT_EQ(window.criticals.last(), kStillRunningBox);
        // The choice waits for the thread, and the log says so.
        EXPECT_FALSE(window.logEngine()
                         ->table()
                         ->findItems("Модуль ещё занят потоком измерений", Qt::MatchContains)
                         .isEmpty());

        // Without a new choice, the module measured after the thread ends is the thread's own
        // first module.
        TestModule *measuredNext = first.data();
        if (then == SECOND_CHOSEN) {
            window.slotBox->setCurrentIndex(1);
            ASSERT_TRUE(second->opened);
            EXPECT_EQ(window.criticals.size(), 4);
            measuredNext = second.data();
        }
        // It ends: its module is closed, and the module chosen last is measured.
        window.thread->ignoreStop = false;
        // Once finished is processed, the window closes the module the thread held, opens the last
        // chosen module if needed and starts a run on it.
        waitForEnd(window.thread);
        EXPECT_EQ(window.events.last(), "take " + measuredNext->key());
        EXPECT_TRUE(window.thread->isRunning());
        EXPECT_TRUE(measuredNext->opened);
        EXPECT_EQ(window.moduleSelection()->currentModule().data(),
                  static_cast<QmbModule *>(measuredNext));
        if (then == SECOND_CHOSEN) EXPECT_FALSE(first->opened);
        // The new run stops when asked, so closing now adds no box and leaves both modules closed.
        const int boxes = window.criticals.size();
        EXPECT_TRUE(window.closeCurModule());
        EXPECT_FALSE(first->opened);
        EXPECT_FALSE(second->opened);
        EXPECT_EQ(window.criticals.size(), boxes);
        // Released here on every pass because each pass builds a new window over the same
        // resolver; TearDown checks the connection count only once, after the loop.
        QmbResolver::instance()->release();
    }
}

// Closing the window while the thread runs on leaves the thread, and its module, alone.
TEST_F(MainWindowSkeleton, AWindowClosedWhileItsThreadRunsOnLeavesTheModuleOpen) {
    // Held in a unique_ptr so the window can be destroyed in the middle of the test while its
    // thread keeps running.
    auto window = std::make_unique<TestWindow>(params());
    window->show();
    window->reset();
    const auto module = window->moduleSelection()->currentModule().dynamicCast<TestModule>();
    ASSERT_TRUE(module && window->thread->isRunning());
    ScriptedThread *thread = window->thread;
    thread->ignoreStop = true;
    // Closing still succeeds and stores the settings after the stop wait runs out; the only sign
    // of trouble is the not-stopped box.
    EXPECT_TRUE(window->close());
    EXPECT_EQ(window->criticals, QStringList({kNotStoppedBox}));
    EXPECT_EQ(QSettings().value("lastModule/slot").toInt(), 1) << "the settings are kept";
    // unique_ptr::reset destroys the window; this is not the skeleton's reset.
    window.reset();
    EXPECT_TRUE(module->opened);
    EXPECT_TRUE(thread->isRunning()) << "the window did not destroy its running thread";
    thread->ignoreStop = false;
    ASSERT_TRUE(thread->wait(5000));
    // The test deletes the thread itself, after it has ended, because the window left the thread
    // running when it was destroyed.
    delete thread;
}

// The size and log level stored on close come back in the next window. A close while minimised
// stores no geometry, so the 400x300 is lost. An unreadable stored size falls back to defaultSize,
// 850x700.
TEST_F(MainWindowSkeleton, WindowSettingsRoundTripUnlessMinimised) {
    {
        TestWindow window(params());
        EXPECT_EQ(window.size(), QSize(850, 700));
        EXPECT_EQ(window.pos(), QPoint(0, 0));
        EXPECT_EQ(window.logEngine()->threshold(), 4);
        window.show();
        window.resize(900, 650);
        window.logEngine()->setLogLevel(QxtLogger::ErrorLevel);
        window.close();
    }
    {
        TestWindow window(params());
        EXPECT_EQ(window.size(), QSize(900, 650));
        EXPECT_EQ(window.logEngine()->threshold(), int(QxtLogger::ErrorLevel));
        window.show();
        window.resize(400, 300);
        window.showMinimized();
        window.close();
    }
    EXPECT_EQ(QSettings().value("MainWindow/size").toSize(), QSize(900, 650))
        << "minimised: geometry not stored";

    QSettings().setValue("MainWindow/size", "garbage");
    TestWindow window(params());
    EXPECT_EQ(window.size(), QSize(850, 700));
}

// A store from another screen layout, or a damaged one, never hides the window or the log rows.
TEST_F(MainWindowSkeleton, StoredPositionAndLogLevelThatCannotBeUsedGiveTheDefaults) {
    // A stored position is used only if the default-size window placed there would be on a screen,
    // else (0,0). At (-840,-690) only 850-840 = 10 by 700-690 = 10 pixels would show, which is
    // refused. A stored log level must parse as a number and match an offered level, else the
    // default 4 is used; 3 parses but is not offered.
    const struct {
        const char *what;
        const char *key;
        QVariant value;
        QPoint pos;
        int threshold;
    } cases[] = {
        {"a position on the screen is kept", "MainWindow/pos", QPoint(30, 40), QPoint(30, 40), 4},
        {"a position far off every screen", "MainWindow/pos", QPoint(40000, -40000), QPoint(0, 0),
         4},
        {"only a corner on the screen", "MainWindow/pos", QPoint(-840, -690), QPoint(0, 0), 4},
        {"a known level is kept", "log_lvl", int(QxtLogger::WarningLevel), QPoint(0, 0), 8},
        {"a level that is no text of a number", "log_lvl", "abc", QPoint(0, 0), 4},
        {"a level the table does not offer", "log_lvl", 3, QPoint(0, 0), 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QSettings().clear();
        QSettings().setValue(c.key, c.value);
        TestWindow window(params());
        EXPECT_EQ(window.pos(), c.pos);
        EXPECT_EQ(window.logEngine()->threshold(), c.threshold);
    }
}

// The dialog's spin boxes, named after the precision row ids, start at the current decimals 6 and
// 3. The edited values are applied only on Accepted, and the second box keeps 13 within its
// maximum, so 12 is applied.
TEST_F(MainWindowSkeleton, SettingsDialogTakesTheDecimalsOnlyWhenAccepted) {
    for (int answer : {int(QDialog::Rejected), int(QDialog::Accepted)}) {
        SCOPED_TRACE(answer);
        TestWindow window(params());
        QVector<int> shown;
        window.onDialog = [&](QDialog &dialog) {
            for (const char *name : {"prec_a", "prec_b"})
                shown << dialog.findChild<QSpinBox *>(name)->value();
            dialog.findChild<QSpinBox *>("prec_a")->setValue(9);
            dialog.findChild<QSpinBox *>("prec_b")->setValue(13);  // beyond the 12 allowed
        };
        window.dialogAnswer = answer;
        window.multShowSettingDialog();
        EXPECT_EQ(shown, QVector<int>({6, 3}));
        EXPECT_EQ(window.decimals,
                  answer == QDialog::Accepted ? QVector<int>({9, 12}) : QVector<int>({6, 3}));
    }
}

}  // namespace

/*
 * Tests drive a module selection through its crate and slot boxes against a fake server whose
 * crates hold test modules in chosen slots. Each test sets the server's crates and the slot keys
 * whose open fails, may store a remembered crate and slot, then calls reset() and checks the
 * current module, the boxes, the recorded message boxes and the moduleChanged announcements. SetUp
 * clears the fake server, the factory registrations, the test module's static lists, the policy
 * and the settings before it builds the window, so no test inherits another's state. TearDown
 * destroys the window before it releases the resolver, then expects no connection left open.
 */
#include "fake_qmbapi.h"
#include "log_capture.h"
#include "nqmeaspolicy.h"
#include "qmbmoduleselection.h"
#include "qmbresolver.h"
#include "test_modules.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProgressDialog>
#include <QSettings>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// One recorded message box, with title and text kept apart so a test can compare each on its own.
struct Box {
    QString title, text;
};

// The two message-box hooks push to these vectors instead of showing a box, so a test counts and
// reads them and no modal box waits.
class RecordingSelection : public QmbModuleSelection {
public:
    using QmbModuleSelection::QmbModuleSelection;
    std::vector<Box> warnings, criticals;

protected:
    void showWarning(const QString &title, const QString &text) override {
        warnings.push_back({title, text});
    }
    void showCritical(const QString &title, const QString &text) override {
        criticals.push_back({title, text});
    }
};

// Slots are counted from 1 and ids from 0, so crateWith("A", {1, 2}) puts kTestModuleId in ids[0]
// and ids[1], which the factory turns into modules A:1 and A:2.
fakeqmb::Crate crateWith(const std::string &serial, std::initializer_list<int> occupiedSlots) {
    fakeqmb::Crate c;
    c.serial = serial;
    c.typeCode = 10;
    for (int s : occupiedSlots) c.ids[s - 1] = kTestModuleId;
    return c;
}

// Expected key lists are built as QString vectors so they compare directly with openLog() and can
// be assigned to failingOpens().
std::vector<QString> keys(std::initializer_list<const char *> list) {
    std::vector<QString> out;
    for (const char *k : list) out.emplace_back(k);
    return out;
}

class Selection : public testing::Test {
protected:
    void SetUp() override {
        fakeqmb::reset();
        registerTestModules();
        // Both lists are function-local statics shared across tests, so they must be emptied here.
        TestModule::failingOpens().clear();
        TestModule::openLog().clear();
        NQMeasPolicy::set(NQMeasPolicy());
        // Without this a module remembered by an earlier test would be restored by reset().
        QSettings().clear();
        window = std::make_unique<QWidget>();
        crateBox = new QComboBox(window.get());
        slotBox = new QComboBox(window.get());
        serialEdit = new QLineEdit(window.get());
        // The settings group "lastModule" is the one store() writes under; parenting to the window
        // means window.reset() destroys the selection.
        selection = new RecordingSelection({"QMB187"}, crateBox, slotBox, serialEdit, window.get(),
                                           "lastModule");
        // Every announcement is kept, null ones included, so tests can check both the count and
        // the last module announced.
        QObject::connect(selection, &QmbModuleSelection::moduleChanged,
                         [this](QSharedPointer<QmbModule> m) { changes.push_back(m); });
    }
    void TearDown() override {
        window.reset();  // destroys the selection, which closes and remembers its module
        changes.clear();
        // Releasing only after the window is gone lets the check below see whether every
        // connection the selection opened was closed.
        QmbResolver::instance()->release();
        EXPECT_EQ(fakeqmb::server().openConnections, 0);
        NQMeasPolicy::set(NQMeasPolicy());
    }
    // Writes the remembered crate serial and slot that the selection reads on reset().
    void store(const QString &serial, int slot) {
        QSettings s;
        s.setValue("lastModule/crateSerial", serial);
        s.setValue("lastModule/slot", slot);
    }
    // The "serial:slot" key of the current module, or empty when there is none or it is not a
    // TestModule.
    QString current() const {
        auto m = selection->currentModule().dynamicCast<TestModule>();
        return m ? m->key() : QString();
    }

    std::unique_ptr<QWidget> window;
    QComboBox *crateBox = nullptr;
    QComboBox *slotBox = nullptr;
    QLineEdit *serialEdit = nullptr;
    RecordingSelection *selection = nullptr;
    std::vector<QSharedPointer<QmbModule>> changes;
};

TEST_F(Selection, StartUpRestoresTheRememberedCrateAndSlot) {
    fakeqmb::server().crates = {crateWith("A", {1, 2}), crateWith("B", {1, 3})};
    store("B", 3);
    selection->reset();
    EXPECT_EQ(current(), QString("B:3"));
    EXPECT_TRUE(selection->currentModule()->isOpened());
    EXPECT_EQ(crateBox->currentText(), QString("B"));
    EXPECT_EQ(slotBox->currentText(), QString("3"));
    // The slot box carries the slot number as item data as well as text.
    EXPECT_EQ(slotBox->currentData().toInt(), 3);
    EXPECT_EQ(crateBox->count(), 2);
    EXPECT_TRUE(serialEdit->text().isEmpty()) << "the serial field belongs to the main window";
    EXPECT_TRUE(selection->warnings.empty());
    EXPECT_TRUE(selection->criticals.empty());
}

TEST_F(Selection, EmptyOrStaleStoreTakesTheFirstCrateAndSlot) {
    fakeqmb::server().crates = {crateWith("A", {2, 5}), crateWith("B", {1})};
    selection->reset();
    // With nothing stored, the first occupied slot of the first crate is chosen: A's slots are 2
    // and 5, so A:2.
    EXPECT_EQ(current(), QString("A:2"));

    store("GONE", 7);
    // A stored crate that the server no longer lists falls back to the same first choice.
    selection->reset(false);
    selection->refreshDevList();
    EXPECT_EQ(current(), QString("A:2"));
}

TEST_F(Selection, RefreshRetriesEveryListedModuleOnceThenShowsOneCriticalBox) {
    fakeqmb::server().crates = {crateWith("A", {1, 2}), crateWith("B", {1})};
    TestModule::failingOpens() = keys({"A:1", "A:2", "B:1"});
    store("A", 2);
    selection->reset();
    // The remembered A:2 is tried first, then the following entry B:1, then the list wraps to A:1;
    // each is tried once before giving up.
    EXPECT_EQ(TestModule::openLog(), keys({"A:2", "B:1", "A:1"})) << "list order, wrapping around";
    ASSERT_EQ(selection->criticals.size(), 1u);
    EXPECT_EQ(selection->criticals[0].title, QString("Ошибка открытия модуля"));
    EXPECT_EQ(selection->criticals[0].text,
              QString("Не удалось установить связь с модулем.\nВыбирите другой модуль или проверте "
                      "подключение и нажмите 'Сброс'"));
    EXPECT_TRUE(selection->currentModule().isNull());
    EXPECT_FALSE(changes.empty());
    // The failure ends with a null announcement, so listeners learn there is no module.
    EXPECT_TRUE(changes.back().isNull());

    // A reset starts counting again.
    TestModule::openLog().clear();
    selection->reset();
    // All three modules are tried again, one more critical box is recorded, and the count of tries
    // starts afresh on each reset.
    EXPECT_EQ(TestModule::openLog().size(), 3u);
    EXPECT_EQ(selection->criticals.size(), 2u);
}

// With only one module there is nothing to retry, so its failure shows the box after the one
// attempt.
TEST_F(Selection, SingleFailingModuleShowsTheBoxAtOnce) {
    fakeqmb::server().crates = {crateWith("A", {4})};
    TestModule::failingOpens() = keys({"A:4"});
    selection->reset();
    EXPECT_EQ(TestModule::openLog(), keys({"A:4"}));
    EXPECT_EQ(selection->criticals.size(), 1u);
}

// A:1 fails and A:2 opens, and both recorded announcements are the module that ended up current.
TEST_F(Selection, SuccessfulRetryAnnouncesTheSameModuleTwice) {
    fakeqmb::server().crates = {crateWith("A", {1, 2})};
    TestModule::failingOpens() = keys({"A:1"});
    selection->reset();
    EXPECT_EQ(current(), QString("A:2"));
    EXPECT_TRUE(selection->criticals.empty());
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0], selection->currentModule());
    EXPECT_EQ(changes[1], selection->currentModule());
}

TEST_F(Selection, OperatorChoiceOpensFirstSlotOfTheCrateWithoutRetry) {
    fakeqmb::server().crates = {crateWith("A", {1}), crateWith("B", {2, 3}), crateWith("C", {1})};
    selection->reset();
    ASSERT_EQ(current(), QString("A:1"));

    TestModule::failingOpens() = keys({"B:2"});
    TestModule::openLog().clear();
    // Choosing crate B opens its first occupied slot, B:2; its failure leaves no module and gives
    // a box, and B:3 is not tried.
    crateBox->setCurrentIndex(1);
    EXPECT_EQ(TestModule::openLog(), keys({"B:2"})) << "no retry on an operator's choice";
    EXPECT_EQ(selection->criticals.size(), 1u);
    EXPECT_TRUE(selection->currentModule().isNull());

    // Choosing the second slot in the box opens B:3.
    slotBox->setCurrentIndex(1);
    EXPECT_EQ(current(), QString("B:3"));
}

TEST_F(Selection, ModuleIsClosedAfterTheAnnouncementAndRememberedOnClose) {
    fakeqmb::server().crates = {crateWith("A", {1, 6})};
    selection->reset();
    auto first = selection->currentModule();
    bool openAtAnnouncement = false;
    QObject::connect(selection, &QmbModuleSelection::beforeModuleChange,
                     [&] { openAtAnnouncement = first->isOpened(); });
    slotBox->setCurrentIndex(1);
    EXPECT_TRUE(openAtAnnouncement);
    EXPECT_FALSE(first->isOpened());
    EXPECT_EQ(current(), QString("A:6"));
    // Slot 1 is the previous module A:1, stored when it was closed on the switch to A:6.
    EXPECT_EQ(QSettings().value("lastModule/slot").toInt(), 1)
        << "the closed module was remembered";

    auto last = selection->currentModule();
    window.reset();  // program exit
    EXPECT_FALSE(last->isOpened());
    EXPECT_EQ(QSettings().value("lastModule/crateSerial").toString(), QString("A"));
    EXPECT_EQ(QSettings().value("lastModule/slot").toInt(), 6);
}

TEST_F(Selection, NothingFoundWarnsOnce) {
    // With the server down no crate is listed, so both boxes stay empty and a single null module
    // is announced.
    fakeqmb::server().up = false;  // dead server
    selection->reset();
    ASSERT_EQ(selection->warnings.size(), 1u);
    EXPECT_EQ(selection->warnings[0].title, QString("Не найден модуль"));
    EXPECT_EQ(selection->warnings[0].text,
              QString("Не было найдено ни одного модуля!\nПроверьте подключение крейта с модулями "
                      "и нажмите 'Сброс'"));
    EXPECT_EQ(crateBox->count(), 0);
    EXPECT_EQ(slotBox->count(), 0);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_TRUE(changes[0].isNull());
    EXPECT_TRUE(selection->criticals.empty());

    NQMeasPolicy namingModel;
    // This policy puts the selection's type list, "QMB187", into the warning text.
    namingModel.missingModuleWarningNamesModel = true;
    NQMeasPolicy::set(namingModel);
    selection->reset();
    ASSERT_EQ(selection->warnings.size(), 2u);
    EXPECT_EQ(selection->warnings[1].text,
              QString("Не было найдено ни одного модуля QMB187!\nПроверьте подключение крейта с "
                      "модулями и нажмите 'Сброс'"));
}

TEST_F(Selection, FreshProgressDialogDoesNotShowItselfLater) {
    // A new progress dialog arms a timer that shows it after its minimum
    // duration; left armed, the dialog would pop up seconds after start-up.
    QProgressDialog *dialog = selection->progressDialog();
    EXPECT_FALSE(dialog->isVisible());
    // Each QTimer child of the dialog must be idle; the message names the interval of any armed
    // one.
    for (const QTimer *timer : dialog->findChildren<QTimer *>())
        EXPECT_FALSE(timer->isActive()) << "armed timer " << timer->interval() << " ms";
}

TEST_F(Selection, ProgressDialogFollowsTheOpenModuleOnly) {
    fakeqmb::server().crates = {crateWith("A", {1, 2})};
    TestModule::failingOpens() = keys({"A:1"});
    // The remembered A:1 fails first, so A:2 opens after a retry, and A:1 is left holding a
    // progress signal no longer connected.
    store("A", 1);
    selection->reset();  // A:1 fails, A:2 opens
    ASSERT_EQ(current(), QString("A:2"));
    QProgressDialog *dialog = selection->progressDialog();
    EXPECT_FALSE(dialog->isVisible());

    // The failed module no longer drives the dialog: its handler was disconnected.
    auto failed = QmbResolver::instance()
                      ->findCrate("A")
                      ->getModules(nullptr)
                      .value(0)
                      .dynamicCast<TestModule>();
    // value(0) gives a null pointer on an empty module list, so the ASSERT stops the test before
    // the call below.
    ASSERT_TRUE(failed);
    failed->emitProgress(NQMeasDevice::OP_STATUS_START, "stale", 0, 10);
    EXPECT_FALSE(dialog->isVisible());

    auto open = selection->currentModule().dynamicCast<TestModule>();
    // A START report shows the dialog, with the description as its title and the size as its
    // maximum; PROGRESS then sets the value and FINISH hides it.
    open->emitProgress(NQMeasDevice::OP_STATUS_START, "Загрузка прошивки", 0, 40);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QString("Загрузка прошивки"));
    EXPECT_EQ(dialog->maximum(), 40);
    open->emitProgress(NQMeasDevice::OP_STATUS_PROGRESS, QString(), 25, 40);
    EXPECT_EQ(dialog->value(), 25);
    open->emitProgress(NQMeasDevice::OP_STATUS_FINISH, QString(), 40, 40);
    EXPECT_FALSE(dialog->isVisible());
}

}  // namespace

// End-to-end fixture: a real qmbd process (crates, QMB229 modules and the GS-08 on a
// pseudo-terminal) and the program's panels, driven through the run-time's test hooks.
#pragma once

#include "ui_fixture.h"

#include "base/testing/scratch_dir.h"

#include <memory>
#include <string>
#include <vector>

namespace qmbtest {
class QmbdProcess;
}

// The bench simulator as a child process on a free loopback port, with its own state directory
// and the GS-08 linked inside a scratch directory.
class QmbdProcess {
public:
    QmbdProcess();
    ~QmbdProcess();
    // Starts qmbd with these extra options, in place of a bench already started; false with
    // *error when it did not come up.
    bool Start(const std::vector<std::string> &options, std::string *error);
    // Kills the bench and removes its directory.
    void Kill();
    const std::string &Address() const { return address_; }
    const std::string &Gs08Link() const { return gs08Link_; }

private:
    std::unique_ptr<base::testing::ScratchDir> dir_;
    std::unique_ptr<qmbtest::QmbdProcess> process_;  // goes before the directory it works in
    std::string address_, gs08Link_;
};

// One admin command on the server's control connection; "" and false when refused.
bool Admin(const std::string &command, std::string *reply = nullptr);

class BenchTest : public UiTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Starts the simulator (extra qmbd options) and points the program at it.
    void StartBench(const std::vector<std::string> &options = {});
    // A metrologist's (or, with userMode, an operator's) settings with readable digits.
    static DefsRecord BenchDefs(bool userMode = false);
    // Program start-up with these settings, then the connect sequence at level 0.
    void Connect(const DefsRecord &defs);
    // Schedules the connect sequence at a level and waits for its end.
    void Reset(int level);
    // Waits until a connect sequence started by an operator's action has ended.
    void WaitResetEnd();
    // Stops workers and closes the devices the way the program's close does, bounded.
    void CloseAll();
    static bool LogHas(int list, const std::string &text);
    static bool PopupSeen(const std::string &title, const std::string &message = "");

    QmbdProcess qmbd;
};

// QMB46_metr started in the test process (offscreen), with its settings in a scratch directory
// and no crate server unless a test starts one.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/testing/scratch_dir.h"
#include "monitor/monitor.h"
#include "qmb46core/display_rule.h"
#include "qmb46metr.h"
#include "qmb46metr_ids.h"
#include "uirt/uirt.h"
#include "uirt/uirt_test.h"

// The scratch directory that holds the program's settings for the whole test process.
const std::string& SettingsDir();

class Qmb46UiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The measurement page and the preferences pages as the operator sees them.
    UirtCtrlState Page(int control) { return UirtTestState(MULT_TAB, control); }
    UirtCtrlState Main(int control) { return UirtTestState(panelHandle, control); }
    std::vector<std::string> PopupTitles();
    // Starts over: the record all zero, the page as the form draws it, no module.
    void FreshProgram();
    void PretendModuleOpen(bool open);
};

// Shared fixture of the page-2 tests (coefficient table, spreadsheet exchange): a
// metrologist's station with a module of type 1, every coefficient set at identity and the
// 5.0 V set shown, so each test sees known codes in the table.
#pragma once

#include "ui_fixture.h"

#include <string>
#include <vector>

class CoeffPageTest : public UiTest {
protected:
    void SetUp() override;
    // Texts of page 2's log list, as shown.
    std::vector<std::string> Log();
};

// Created in a decimal-comma locale, the run-time still prints numbers with a dot, in C
// formatting and in the numeric controls.
#include <QApplication>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "demo_panel.h"
#include "uirt/uirt.h"
#include "uirt/uirt_test.h"

int DemoPanelCallback(int, int, void*, int, int) { return 0; }
int DemoCtrlCallback(int, int, int, void*, int, int) { return 0; }

namespace {

TEST(LocaleTest, NumbersPrintWithADotAfterInit) {
    // QApplication took the process locale from the environment (ru_RU: a comma).
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    char text[32];
    std::snprintf(text, sizeof text, "%f|%.3f|%g", 1.5, -0.5, 2.5e-3);
    EXPECT_STREQ(text, "1.500000|-0.500|0.0025");
    EXPECT_EQ(std::atof("2.75"), 2.75);

    const int panel = LoadPanel(0, DEMO_UIR, DEMO_PANEL);
    ASSERT_GT(panel, 0);
    int meas = 0;
    ASSERT_EQ(GetPanelHandleFromTabPage(panel, DEMO_PANEL_TAB, 0, &meas), 0);
    ASSERT_EQ(SetCtrlVal(meas, MEAS_VALUE, 1234.5), 0);
    UirtTestFlush();
    EXPECT_EQ(UirtTestState(meas, MEAS_VALUE).value, "1234.500");
    EXPECT_EQ(DiscardPanel(panel), 0);
}

}  // namespace

int main(int argc, char** argv) {
    // As an operator's machine would be set up; the test is void without that locale.
    setenv("LC_ALL", "ru_RU.UTF-8", 1);
    if (std::setlocale(LC_ALL, "ru_RU.UTF-8") == nullptr) {
        std::fprintf(stderr, "ru_RU.UTF-8 locale is not installed\n");
        return 1;
    }
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    if (std::string(probe) != "1,5") {
        std::fprintf(stderr, "ru_RU.UTF-8 does not use a decimal comma here\n");
        return 1;
    }
    testing::InitGoogleTest(&argc, argv);
    if (InitUIRuntime(argc, argv) != 0) return 1;
    RegisterDemoPanels();
    const int result = RUN_ALL_TESTS();
    CloseUIRuntime();
    return result;
}

// Menu bars: a form's actions are menu items that call back with (menu bar, item, data, panel).
#include <QAction>
#include <QWidget>

#include "demo_fixture.h"

namespace {

// The panel id, its one control and the two menu items of the menu form.
enum { MENU_PANEL = 40, MENU_INTERVAL = 2, MENU_SAVE = 3, MENU_LOAD = 4 };

struct MenuCall {
    int menuBar;
    int item;
    void* data;
    int panel;
};
std::vector<MenuCall> g_menuCalls;

void OnMenu(int menuBar, int item, void* data, int panel) {
    g_menuCalls.push_back({menuBar, item, data, panel});
}

TEST(MenuTest, ActionsCallTheirMenuCallbacks) {
    // Static, so the panel is registered only on the first run of this test in the process, and
    // the stored result is checked on every run.
    static const int registered =
        RegisterPanel({"menu.uir",
                       MENU_PANEL,
                       ":/uirt_tests/menu_panel.ui",
                       nullptr,
                       {{MENU_INTERVAL, "INTERVAL", nullptr}},
                       {},
                       {{MENU_SAVE, "actionSave", OnMenu}, {MENU_LOAD, "actionLoad", OnMenu}}});
    ASSERT_EQ(registered, 0);
    const int panel = LoadPanel(0, "menu.uir", MENU_PANEL);
    ASSERT_GT(panel, 0);
    int tag = 0;
    // Load gets &tag as its data, while Save keeps the null data it was registered with; the
    // checks below tell the two apart.
    ASSERT_EQ(InstallMenuCallback(panel, MENU_LOAD, OnMenu, &tag), 0);
    // 99 is no item of this panel.
    EXPECT_EQ(InstallMenuCallback(panel, 99, OnMenu, nullptr), UIE_BAD_CONTROL_ID);
    // Cleared just before the triggers, so only these two calls are counted.
    g_menuCalls.clear();
    QWidget* window = UirtTestPanelWidget(panel);
    ASSERT_NE(window, nullptr);
    // The count is checked right after, so each trigger must reach OnMenu before it returns.
    window->findChild<QAction*>(QStringLiteral("actionSave"))->trigger();
    window->findChild<QAction*>(QStringLiteral("actionLoad"))->trigger();
    ASSERT_EQ(g_menuCalls.size(), 2u);
    EXPECT_EQ(g_menuCalls[0].item, MENU_SAVE);
    EXPECT_EQ(g_menuCalls[0].panel, panel);
    EXPECT_EQ(g_menuCalls[0].data, nullptr);
    EXPECT_EQ(g_menuCalls[1].item, MENU_LOAD);
    EXPECT_EQ(g_menuCalls[1].data, &tag);
    // The title comes from the form itself.
    EXPECT_EQ(UirtTestPanelTitle(panel), "Настройки");
    EXPECT_EQ(DiscardPanel(panel), 0);
}

}  // namespace

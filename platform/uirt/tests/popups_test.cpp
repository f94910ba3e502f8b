// Popups: scripted answers for every kind, and real dialogs answered through their buttons.
#include <QTimer>

#include "demo_fixture.h"

namespace {

// Presses button of the next popup that opens, once.
class AnswerOnce {
public:
    explicit AnswerOnce(int button) {
        QObject::connect(&timer_, &QTimer::timeout, [this, button] {
            if (UirtTestAnswerOpenPopup(button)) timer_.stop();
        });
        timer_.start(10);
    }

private:
    QTimer timer_;
};

class PopupTest : public ::testing::Test {
protected:
    void SetUp() override {
        UirtTestScriptPopups(true);
        UirtTestClearPopups();
    }
    void TearDown() override {
        UirtTestScriptPopups(true);
        UirtTestClearPopups();
    }
};

// The operator's act between seeing a popup and pressing OK: the hook runs before the popup
// returns, may read the record of popups, and is gone once removed.
TEST_F(PopupTest, HookRunsBeforeThePopupReturns) {
    std::vector<std::string> seen;
    bool returned = false;
    UirtTestOnPopup([&](const UirtPopupRecord& r) {
        seen.push_back(r.message + (returned ? " (late)" : "") + " #" +
                       std::to_string(UirtTestPopups().size()));
    });
    MessagePopup("ВНИМАНИЕ!!!", "fit the plug");
    returned = true;
    UirtTestOnPopup(nullptr);
    MessagePopup("ВНИМАНИЕ!!!", "after");
    EXPECT_EQ(seen, std::vector<std::string>{"fit the plug #1"});
}

TEST_F(PopupTest, ScriptedAnswersAndDefaults) {
    UirtTestAnswerNextPopup(0);
    UirtTestAnswerNextPopup(3);
    UirtTestAnswerNextPopup(9);  // no such button: the last one, as Esc would give
    UirtTestAnswerNextPrompt("12345678");
    UirtTestCancelNextPrompt();
    UirtTestAnswerNextFileSelect("/tmp/points.ini", VAL_NEW_FILE_SELECTED);
    std::string response = "untouched";
    std::string path;
    EXPECT_EQ(MessagePopup("Ошибка ", "Нет связи"), 0);
    EXPECT_EQ(ConfirmPopup("Q", "Sure?"), 0);
    EXPECT_EQ(GenericMessagePopup("G", "Pick", "A", "B", "C"), 3);
    EXPECT_EQ(GenericMessagePopup("G", "Pick", "A", "B", nullptr), 2);
    EXPECT_EQ(PromptPopup("S/N", "Serial?", &response, 5), 0);
    EXPECT_EQ(response, "12345");  // cut to the longest answer asked for
    EXPECT_EQ(PromptPopup("S/N", "Serial?", &response), VAL_USER_CANCEL);
    EXPECT_EQ(response, "12345");
    EXPECT_EQ(FileSelectPopup("", "*.ini", "*.ini", "Save", VAL_SAVE_BUTTON, 0, 1, 1, 1, &path),
              VAL_NEW_FILE_SELECTED);
    EXPECT_EQ(path, "/tmp/points.ini");
    EXPECT_EQ(ConfirmPopup("Q", "Default?"), 1);  // nothing queued: yes
    EXPECT_EQ(FileSelectPopup("", "*.ini", "*.ini", "Load", VAL_LOAD_BUTTON, 0, 1, 1, 0, &path),
              VAL_NO_FILE_SELECTED);

    const std::vector<UirtPopupRecord> popups = UirtTestPopups();
    ASSERT_EQ(popups.size(), 9u);
    EXPECT_EQ(popups[0].kind, UirtPopupKind::Message);
    EXPECT_EQ(popups[0].title, "Ошибка ");
    EXPECT_EQ(popups[0].message, "Нет связи");
    EXPECT_EQ(popups[2].buttons, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_TRUE(popups[0].fromGuiThread);
}

// Real dialogs, answered from the event loop the popup runs.
TEST_F(PopupTest, RealDialogsAnswerWithThePressedButton) {
    UirtTestScriptPopups(false);
    struct Case {
        const char* name;
        int press;
        int expected;
    };
    const Case cases[] = {{"first", 1, 1}, {"second", 2, 2}, {"third", 3, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnswerOnce answer(c.press);
        EXPECT_EQ(GenericMessagePopup("G", "Pick", "One", "Two", "Three"), c.expected);
    }
    AnswerOnce no(2);
    EXPECT_EQ(ConfirmPopup("Q", "Sure?"), 0);
    AnswerOnce cancel(0);
    std::string response = "kept";
    EXPECT_EQ(PromptPopup("S/N", "Serial?", &response), VAL_USER_CANCEL);
    EXPECT_EQ(response, "kept");
}

}  // namespace

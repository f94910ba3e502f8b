/*
 * Holds the test-scripted popup answers and the log of every popup shown, all behind one mutex in
 * a singleton that is never freed. The test entry points turn scripted mode on or off and queue
 * answers per popup kind. Each popup calls scriptedAnswer before it shows: this gives nothing
 * unless scripted mode is on, and otherwise pops the next queued answer for that kind or falls
 * back to the kind's default. recordPopup appends to the log and then calls the test hook after
 * releasing the lock.
 */
#include "popup_script.h"

#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace uirt {
namespace {

struct Script {
    std::mutex mutex;
    bool scripted = false;
    std::deque<int> buttons;                         // confirm, generic
    std::deque<std::optional<std::string>> prompts;  // nullopt = cancel
    std::deque<ScriptedAnswer> files;
    std::vector<UirtPopupRecord> log;
    std::function<void(const UirtPopupRecord&)> hook;
};
Script& script() {
    static Script* s = new Script;
    return *s;
}

}  // namespace

// The defaults used when a queue is empty are: Message 0, Confirm and Generic 1, Prompt
// VAL_USER_CANCEL, and FileSelect VAL_NO_FILE_SELECTED with an empty path. Confirm and Generic
// share one queue, so answers from UirtTestAnswerNextPopup are used in order by whichever of the
// two comes next.
std::optional<ScriptedAnswer> scriptedAnswer(UirtPopupKind kind) {
    Script& s = script();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.scripted) return std::nullopt;
    ScriptedAnswer a;
    switch (kind) {
    case UirtPopupKind::Message: a.answer = 0; break;
    case UirtPopupKind::Confirm:
    case UirtPopupKind::Generic:
        a.answer = 1;
        if (!s.buttons.empty()) {
            a.answer = s.buttons.front();
            s.buttons.pop_front();
        }
        break;
    case UirtPopupKind::Prompt:
        a.answer = VAL_USER_CANCEL;
        if (!s.prompts.empty()) {
            // A cancel entry is still taken off the queue, but it leaves the cancel answer and the
            // empty text in place.
            if (s.prompts.front()) {
                a.answer = 0;
                a.text = *s.prompts.front();
            }
            s.prompts.pop_front();
        }
        break;
    case UirtPopupKind::FileSelect:
        a.answer = VAL_NO_FILE_SELECTED;
        if (!s.files.empty()) {
            // A queued file answer replaces the default entirely, both the result code and the
            // path exactly as the test gave them.
            a = s.files.front();
            s.files.pop_front();
        }
        break;
    }
    return a;
}

void recordPopup(UirtPopupRecord record) {
    Script& s = script();
    std::function<void(const UirtPopupRecord&)> hook;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // The record is copied into the log before the hook runs, so the hook already sees it in
        // UirtTestPopups.
        s.log.push_back(record);
        hook = s.hook;
    }
    // Outside the lock: the hook may look at the record of popups itself.
    if (hook) hook(record);
}

}  // namespace uirt

using namespace uirt;

void UirtTestScriptPopups(bool scripted) {
    Script& s = script();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.scripted = scripted;
}

void UirtTestAnswerNextPopup(int answer) {
    Script& s = script();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.buttons.push_back(answer);
}

void UirtTestAnswerNextPrompt(const std::string& text) {
    Script& s = script();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.prompts.emplace_back(text);
}

void UirtTestCancelNextPrompt() {
    Script& s = script();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.prompts.emplace_back(std::nullopt);
}

void UirtTestAnswerNextFileSelect(const std::string& path, int result) {
    Script& s = script();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.files.push_back(ScriptedAnswer{result, path});
}

std::vector<UirtPopupRecord> UirtTestPopups() {
    Script& s = script();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.log;
}

void UirtTestOnPopup(std::function<void(const UirtPopupRecord&)> hook) {
    Script& s = script();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.hook = std::move(hook);
}

// Only the log and the queued answers are cleared. Scripted mode and the hook stay as they were.
void UirtTestClearPopups() {
    Script& s = script();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.log.clear();
    s.buttons.clear();
    s.prompts.clear();
    s.files.clear();
}

// Scripted answers for popups (test hooks) and the record of every popup shown.
#ifndef UIRT_POPUP_SCRIPT_H
#define UIRT_POPUP_SCRIPT_H

#include <optional>
#include <string>

#include "uirt/uirt_test.h"

namespace uirt {

struct ScriptedAnswer {
    int answer = 0;
    std::string text;  // prompt text / file path
};

// When scripted mode is on: the answer for this popup (queued or the kind's default).
std::optional<ScriptedAnswer> scriptedAnswer(UirtPopupKind kind);
void recordPopup(UirtPopupRecord record);

}  // namespace uirt

#endif  // UIRT_POPUP_SCRIPT_H

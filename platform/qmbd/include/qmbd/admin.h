// Admin commands: what a command gets (its words) and what it answers (accepted or refused, and
// the reply text). The server's own commands and each model's commands share these types.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qmbd {

using AdminWords = std::vector<std::string>;

struct AdminReply {
    bool ok = false;
    std::string text;

    static AdminReply accepted(std::string text) { return {true, std::move(text)}; }
    static AdminReply refused(std::string text) { return {false, std::move(text)}; }
};

// One admin command of a module model, sent as `NAME CRATE SLOT ARGS...` and forwarded by the
// server to the module in that slot.
struct ModelCommand {
    std::string name;   // first word, e.g. "preset"
    std::string usage;  // what follows CRATE SLOT, e.g. "uncalibrated|calibrated|blank"
    std::function<AdminReply(const AdminWords& args)> run;  // args: the words after CRATE SLOT
};

// Whole-number and real arguments of admin commands. Both refuse trailing characters, values
// outside [low, high] and, for reals, anything that is not a finite number.
bool adminInteger(const std::string& word, long low, long high, long* out);
bool adminReal(const std::string& word, double low, double high, double* out);

}  // namespace qmbd

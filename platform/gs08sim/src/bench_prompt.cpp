// Reads an operator prompt the way a bench operator would, so a test's progress callback can
// rewire the simulated bench when a procedure pauses for it.
#include "gs08sim/gs08sim.h"

namespace gs08sim {

namespace {

struct PromptKey {
    const char* words;  // UTF-8 words that name the connection in the prompt
    Bench bench;
};

// Checked in this order: the divider prompts also name the voltmeter input.
constexpr PromptKey PROMPT_KEYS[] = {
    {"ко входу делителя", Bench::Divider},
    {"Замкните клеммы", Bench::Shorted},
    {"Подайте сигнал", Bench::Signal},
    {"ко входу вольтметра", Bench::Source},
};

}  // namespace

std::optional<Bench> benchAskedFor(const std::string& prompt) {
    if (prompt.empty() || prompt[0] != '!') return std::nullopt;  // a progress text, not a prompt
    for (const PromptKey& key : PROMPT_KEYS)
        if (prompt.find(key.words) != std::string::npos) return key.bench;
    return std::nullopt;
}

}  // namespace gs08sim

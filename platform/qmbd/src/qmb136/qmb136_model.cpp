// The QMB136's registry row: its factory and the check of its bench keys.
#include "qmb136_settings.h"
#include "qmb136_sim.h"

namespace qmbd::qmb136 {

std::shared_ptr<SimModule> makeModule(const BenchModule& desc,
                                      std::shared_ptr<SimContext> context) {
    return std::make_shared<Qmb136Sim>(desc, std::move(context));
}

bool checkSetting(const std::string& key, const std::string& value, std::string* error) {
    return checkQmb136Setting(key, value, error);
}

}  // namespace qmbd::qmb136

// The QMB187's registry row: its factory and the check of its bench keys.
#include "qmb187_settings.h"
#include "qmb187_sim.h"

namespace qmbd::qmb187 {

std::shared_ptr<SimModule> makeModule(const BenchModule& desc,
                                      std::shared_ptr<SimContext> context) {
    return std::make_shared<Qmb187Sim>(desc, std::move(context));
}

bool checkSetting(const std::string& key, const std::string& value, std::string* error) {
    return checkQmb187Setting(key, value, error);
}

}  // namespace qmbd::qmb187

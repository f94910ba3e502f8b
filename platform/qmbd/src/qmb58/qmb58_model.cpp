// The QMB58's registry row: its factory and the check of its bench keys.
#include "qmb58_sim.h"

namespace qmbd::qmb58 {

std::shared_ptr<SimModule> makeModule(const BenchModule& desc,
                                      std::shared_ptr<SimContext> context) {
    return std::make_shared<Qmb58Sim>(desc, std::move(context));
}

bool checkSetting(const std::string& key, const std::string& value, std::string* error) {
    return Qmb58Sim::checkSetting(key, value, error);
}

}  // namespace qmbd::qmb58

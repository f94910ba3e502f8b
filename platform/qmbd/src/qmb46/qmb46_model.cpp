// The QMB46's registry row: its factory and the check of its bench keys (it has none of its own).
#include "qmb46_sim.h"

namespace qmbd::qmb46 {

std::shared_ptr<SimModule> makeModule(const BenchModule& desc,
                                      std::shared_ptr<SimContext> context) {
    return std::make_shared<Qmb46Sim>(desc, std::move(context));
}

bool checkSetting(const std::string& key, const std::string&, std::string* error) {
    if (error) *error = "QMB46 has no setting " + key;
    return false;
}

}  // namespace qmbd::qmb46

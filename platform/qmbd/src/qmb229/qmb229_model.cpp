// The QMB229's registry row: its factory and the check of its bench keys.
#include "qmb229_settings.h"
#include "qmb229_sim.h"

namespace qmbd::qmb229 {

std::shared_ptr<SimModule> makeModule(const BenchModule& desc,
                                      std::shared_ptr<SimContext> context) {
    return std::make_shared<Qmb229Sim>(desc, std::move(context));
}

bool checkSetting(const std::string& key, const std::string& value, std::string* error) {
    return checkQmb229Setting(key, value, error);
}

}  // namespace qmbd::qmb229

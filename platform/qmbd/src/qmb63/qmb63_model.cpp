// The QMB63's registry row: its factory and the check of its bench keys.
#include "qmb63_boards.h"
#include "qmb63_sim.h"

namespace qmbd::qmb63 {

std::shared_ptr<SimModule> makeModule(const BenchModule& desc,
                                      std::shared_ptr<SimContext> context) {
    return std::make_shared<Qmb63Sim>(desc, std::move(context));
}

bool checkSetting(const std::string& key, const std::string& value, std::string* error) {
    return checkQmb63Setting(key, value, error);
}

}  // namespace qmbd::qmb63

// The QMB72's registry row: its factory (the check of its bench keys is in qmb72_physics.cpp).
#include "qmb72_sim.h"

namespace qmbd::qmb72 {

std::shared_ptr<SimModule> makeModule(const BenchModule& desc,
                                      std::shared_ptr<SimContext> context) {
    return std::make_shared<Qmb72Sim>(desc, std::move(context));
}

}  // namespace qmbd::qmb72

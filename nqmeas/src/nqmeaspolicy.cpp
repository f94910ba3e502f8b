#include "nqmeaspolicy.h"

namespace {

NQMeasPolicy &policyStore() {
    static NQMeasPolicy policy;
    return policy;
}

}  // namespace

const NQMeasPolicy &NQMeasPolicy::current() { return policyStore(); }

void NQMeasPolicy::set(const NQMeasPolicy &policy) { policyStore() = policy; }

#include "nqmeaspolicy.h"

namespace {

NQMeasPolicy &policyStore()
{
    static NQMeasPolicy policy;
    return policy;
}

} // namespace

NQMeasPolicy NQMeasPolicy::qmb187()
{
    return NQMeasPolicy();
}

NQMeasPolicy NQMeasPolicy::qmb58()
{
    NQMeasPolicy p;
    p.crateOpenCloseReported = false;
    return p;
}

NQMeasPolicy NQMeasPolicy::qmb72()
{
    NQMeasPolicy p;
    p.crateOpenCloseReported = false;
    p.unknownCratesListed = false;
    p.missingModuleWarningNamesModel = true;
    p.logTimeFormat = QStringLiteral("d.M.yyyy, h:mm:ss");
    p.logTimeColumnWidth = 120;
    p.copySkipsHiddenCells = true;
    return p;
}

const NQMeasPolicy &NQMeasPolicy::current()
{
    return policyStore();
}

void NQMeasPolicy::set(const NQMeasPolicy &policy)
{
    policyStore() = policy;
}

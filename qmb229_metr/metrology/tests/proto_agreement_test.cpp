// The simulated module and the station each carry the code formulas; a
// disagreement would make every calibration on the simulated bench look wrong.
#include <gtest/gtest.h>

// The program includes these together; none of the names may collide.
#include "QMB229API.h"
#include "qmb229_protocol.h"
#include "qmb229metrology/metrology.h"

namespace {

TEST(ProtoAgreement, CorrectedReadingsAgreeOnEveryRange)
{
    const long scales[] = {5848298, 5500000, 6200000, 0, 0xFFFFFF};
    const long offsets[] = {8388608, 8300000, 8500000, 0, 0xFFFFFF};
    for (int r = 0; r < 8; ++r)
        for (long s : scales)
            for (long o : offsets)
                for (double raw : {-76.0, -0.05, 0.0, 3.25, 76.0})
                    EXPECT_DOUBLE_EQ(coeff_apply_codes(raw, s, o, r),
                                     qmb229_apply_codes(raw, r, uint32_t(o), uint32_t(s)))
                        << r << " " << s << " " << o << " " << raw;
}

}  // namespace

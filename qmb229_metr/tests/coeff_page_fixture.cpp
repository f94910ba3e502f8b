/*
 * Each test starts from identity coefficients in every set, with a type-1 module and the 5.0 V set
 * shown.
 */
#include "coeff_page_fixture.h"

#include "qmb229metr_coeffs.h"

void CoeffPageTest::SetUp() {
    UiTest::SetUp();
    StartWith(MetrologistDefs());
    for (CoeffSet &set : coeffs) SetIdentityCoeffs(&set);
    QMB229.moduleType = 1;
    DEFS.refIndex = COEFF_SET_5V0;
}

std::vector<std::string> CoeffPageTest::Log() { return LogTexts(MANU_TAB, MANU_TAB_LISTTABLE_2); }

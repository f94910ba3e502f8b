#include "c_numeric_locale.h"

namespace workbook {

CNumericLocale::CNumericLocale() {
    previous_ = uselocale(locale_t{});
    // Keep every other category of the current locale (text encoding above all).
    const locale_t base = duplocale(previous_);
    if (base == locale_t{}) return;
    cNumeric_ = newlocale(LC_NUMERIC_MASK, "C", base);
    if (cNumeric_ == locale_t{}) {
        freelocale(base);
        return;
    }
    uselocale(cNumeric_);
}

CNumericLocale::~CNumericLocale() {
    if (cNumeric_ == locale_t{}) return;
    uselocale(previous_);
    freelocale(cNumeric_);
}

}  // namespace workbook

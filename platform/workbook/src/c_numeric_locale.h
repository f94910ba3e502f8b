// Switches the calling thread to LC_NUMERIC "C" for its lifetime.
//
// libxlsxwriter formats numbers with the C library, so under a decimal-comma
// locale it would write "1,5" into the sheet XML and produce a corrupt
// workbook. The switch uses the thread's own locale (uselocale), so other
// threads, e.g. a GUI formatting numbers for display, are not affected, and
// the thread's previous locale is restored on destruction.
#pragma once

#include <locale.h>

namespace workbook {

class CNumericLocale {
public:
    CNumericLocale();
    ~CNumericLocale();
    CNumericLocale(const CNumericLocale &) = delete;
    CNumericLocale &operator=(const CNumericLocale &) = delete;

    // False when the locale could not be made; nothing was changed then.
    bool active() const { return cNumeric_ != locale_t{}; }

private:
    locale_t previous_{};
    locale_t cNumeric_{};
};

}  // namespace workbook

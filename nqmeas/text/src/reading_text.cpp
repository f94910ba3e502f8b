#include "nqtext/reading_text.h"

#include <QLocale>

#include <cmath>

QString nqReadingText(double value, int decimals) {
    const QLocale locale;
    const QString text = locale.toString(value, 'f', decimals);
    if (!std::isfinite(value) || !std::signbit(value)) return text;
    // A small negative value keeps its sign after rounding; there is nothing left to sign.
    for (const QChar c : text)
        if (c.isDigit() && c.digitValue() != 0) return text;
    return locale.toString(0.0, 'f', decimals);
}

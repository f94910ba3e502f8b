// Result fields of the Qt multimeters. A reading wider than its centred field loses its left
// part and reads as another number (3 333 333.27 Hz as "3,333.27"), so every field is made wide
// enough for the widest reading it can show, with the decimals the operator chose and the digit
// grouping of the locale. The programs fit their fields at start and whenever the decimals change.
#pragma once

#include <QString>
#include <QStringList>

class QFontMetrics;
class QLineEdit;

// `text` with every digit replaced by the widest digit of `metrics`: a sample as wide as any text
// of its shape (a reading, a time of day).
QString nqWithWidestDigits(const QFontMetrics &metrics, const QString &text);

// The text of the widest reading up to `bound` in magnitude (negative when `negative`), in fixed
// notation with `decimals` in the default locale: "-10.000000", "100,000,000.000".
QString nqWidestReading(double bound, int decimals, bool negative);

// Width in pixels that `field` needs to show `text` whole: its font, frame, style sheet and
// margins, with the digits as nqWithWidestDigits counts them.
int nqReadingFieldWidth(QLineEdit *field, const QString &text);

// Gives `field` the minimum width that shows the widest of `texts` whole, never less than the
// minimum width the form gave it.
void nqFitReadingField(QLineEdit *field, const QStringList &texts);

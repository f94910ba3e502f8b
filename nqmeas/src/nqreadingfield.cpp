#include "nqreadingfield.h"

#include "nqtext/reading_text.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QLocale>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <cmath>

namespace {

// A line edit keeps this much room on either side of its text, and one pixel for the cursor.
constexpr int kLineEditSideMarginPx = 2;
constexpr int kCursorPx = 1;
// Rounding of the text layout against the font metrics.
constexpr int kSlackPx = 2;
// Where a field keeps the minimum width its form gave it.
constexpr char kFormMinimumWidth[] = "nqFormMinimumWidth";

}  // namespace

QString nqWithWidestDigits(const QFontMetrics &metrics, const QString &text) {
    const QLocale locale;
    QString widest;
    int widestWidth = -1;
    for (int d = 0; d <= 9; ++d) {
        const QString digit = locale.toString(d);
        const int width = metrics.horizontalAdvance(digit);
        if (width > widestWidth) {
            widestWidth = width;
            widest = digit;
        }
    }
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.isDigit())
            out += widest;
        else
            out += c;
    }
    return out;
}

QString nqWidestReading(double bound, int decimals, bool negative) {
    const double magnitude = std::fabs(bound);
    return nqReadingText(negative ? -magnitude : magnitude, std::max(0, decimals));
}

int nqReadingFieldWidth(QLineEdit *field, const QString &text) {
    field->ensurePolished();
    const QFontMetrics metrics = field->fontMetrics();
    const int textWidth = metrics.horizontalAdvance(nqWithWidestDigits(metrics, text));

    const QMargins textMargins = field->textMargins();
    const int contentWidth = textWidth + 2 * kLineEditSideMarginPx + kCursorPx + kSlackPx +
                             textMargins.left() + textMargins.right();
    // The frame as the field draws it (the style sheet's border and padding included).
    QStyleOptionFrame option;
    option.initFrom(field);
    option.rect = field->contentsRect();
    option.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth,
                                                                       &option, field)
                                         : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    if (field->isReadOnly()) option.state |= QStyle::State_ReadOnly;
    option.features = QStyleOptionFrame::None;
    const QSize framed = field->style()->sizeFromContents(
        QStyle::CT_LineEdit, &option, QSize(contentWidth, metrics.height()), field);
    const QMargins margins = field->contentsMargins();
    return framed.width() + margins.left() + margins.right();
}

void nqFitReadingField(QLineEdit *field, const QStringList &texts) {
    QVariant formWidth = field->property(kFormMinimumWidth);
    if (!formWidth.isValid()) {
        formWidth = field->minimumWidth();
        field->setProperty(kFormMinimumWidth, formWidth);
    }
    int width = formWidth.toInt();
    for (const QString &text : texts) width = std::max(width, nqReadingFieldWidth(field, text));
    field->setMinimumWidth(width);
}

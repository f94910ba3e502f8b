/*
 * Formats a channel's readings and builds the combo labels. Decimals are picked by range code and
 * input kind. Mode texts go through the translator under the MainWindow context, while range
 * labels are fixed strings.
 */
#include "qmb58core/displayrules.h"

#include "nqtext/reading_text.h"

#include <QCoreApplication>

namespace {

QString tr(const char *text) { return QCoreApplication::translate("MainWindow", text); }

}  // namespace

int qmb58Decimals(const Qmb58Precision &precision, int rangeCode, bool icp) {
    // Any nonzero range code picks slot 1, the wide range.
    const size_t r = rangeCode ? 1 : 0;
    return icp ? precision.icp[r] : precision.diff[r];
}

Qmb58ChannelTexts qmb58ChannelTexts(const Qmb58ChannelResult &result, int decimals,
                                    int freqDecimals, const Qmb58ShowFlags &show) {
    Qmb58ChannelTexts t;
    // A disabled channel's fields are left untouched, so whatever they last showed stays.
    if (result.status == QMB58_CH_DISABLED) {
        t.keep = true;
        return t;
    }
    // Statuses 1 and 6 fall through with empty texts, which blanks the fields instead of showing a
    // zero.
    if (result.status != QMB58_CH_NEW && result.status != QMB58_CH_OVERLOAD) return t;
    if (show.dc) t.dc = nqReadingText(result.dc, decimals);
    if (show.ac) t.ac = nqReadingText(result.ac, decimals);
    if (show.freq) t.freq = nqReadingText(result.frequency, freqDecimals);
    return t;
}

QStringList qmb58RangeItems(bool icp) {
    return icp ? QStringList{QStringLiteral("±5 В"), QStringLiteral("±1 В")}
               : QStringList{QStringLiteral("±10 В"), QStringLiteral("±2 В")};
}

QStringList qmb58AllRangeItems(int commonModeIndex) {
    // When the channels' modes differ, each label names both range pairs.
    if (commonModeIndex < 0) return {QStringLiteral("±10 (5) В"), QStringLiteral("±2 (1) В")};
    return qmb58RangeItems(commonModeIndex == 1);
}

QStringList qmb58ModeItems(bool testModes) {
    if (testModes) return {tr("Собств. ноль"), tr("ICP-тест")};
    return {tr("Диф. вход"), tr("ICP датчик")};
}

int qmb58CommonIndex(const std::array<int, 4> &indexes) {
    for (int i : indexes)
        if (i != indexes[0]) return -1;
    return indexes[0];
}

// Every QMB72_metr test runs inside a QApplication with its own settings directory and a fixed
// locale, so no test touches the user's settings.
#include <QApplication>
#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("NorvekTest"));
    QCoreApplication::setApplicationName(QStringLiteral("QMB72_metr_test"));
    QLocale::setDefault(QLocale::c());
    QTemporaryDir settingsDir;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

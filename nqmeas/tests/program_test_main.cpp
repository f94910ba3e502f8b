/*
 * Runs every registered gtest test under one QApplication with the C locale and INI settings kept
 * in a temporary directory.
 */
#include "program_test_main.h"

#include <QApplication>
#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int runProgramTests(int argc, char **argv, const char *applicationName) {
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("NorvekTest"));
    QCoreApplication::setApplicationName(QString::fromUtf8(applicationName));
    QLocale::setDefault(QLocale::c());
    // This directory must outlive RUN_ALL_TESTS, because every test's QSettings write lands in it,
    // and it is removed on return.
    QTemporaryDir settingsDir;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

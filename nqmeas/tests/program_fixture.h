// A test of a program: it starts from empty settings in the C locale with the program's module
// classes and policy installed by `install`, and leaves neither settings, policy nor module
// classes to the next test.
#pragma once

#include "nqmeaspolicy.h"
#include "qmbmodulefactory.h"

#include <QLocale>
#include <QSettings>

#include <gtest/gtest.h>

template <void (*install)()>
class ProgramTest : public testing::Test {
protected:
    void SetUp() override {
        QSettings().clear();
        QLocale::setDefault(QLocale::c());
        install();
    }
    void TearDown() override {
        QSettings().clear();
        NQMeasPolicy::set(NQMeasPolicy());
        QmbModuleFactory::clear();
    }
};

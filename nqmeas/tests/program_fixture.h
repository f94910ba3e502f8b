// A test of a program: it starts from empty settings in the C locale with the program's module
// classes and policy installed by `install`, and leaves neither settings, policy nor module
// classes to the next test.
#pragma once

#include "modal_boxes.h"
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

// A test of the whole program on a bench. The module selection tells of a module it cannot find
// or open in a message box of its own, whose modal loop would hold the test until its time-out:
// `boxes` closes every such box as it comes up, so the test goes on and fails on its next check,
// and a box the test has not taken (by clearing `boxes.texts` once it has checked them) fails
// it with its text.
template <void (*install)()>
class ProgramBenchTest : public ProgramTest<install> {
protected:
    void TearDown() override {
        EXPECT_TRUE(boxes.texts.isEmpty())
            << "unexpected message box: " << boxes.texts.join("\n").toStdString();
        ProgramTest<install>::TearDown();
    }
    ModalBoxes boxes;
};

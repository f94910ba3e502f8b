// What the tests of the whole program against the simulated QMB72 share: a window whose message
// boxes are recorded, and a test that starts from the program's set-up with gate times of 100 ms,
// which the bench runs ten times as fast (kSpeed), and fails on a box of the module selection
// instead of waiting in it.
#pragma once

#include "mainwindow.h"
#include "program_fixture.h"
#include "program_setup.h"
#include "recorded_messages.h"

#include <QSettings>

using BenchWindow = RecordedMessages<MainWindow>;

constexpr double kSpeed = 10.0;

class Qmb72BenchTest : public ProgramBenchTest<installQmb72Program> {
protected:
    void SetUp() override {
        ProgramBenchTest::SetUp();
        QSettings().setValue(QStringLiteral("Multimeter/meas_time"), 100);
    }
};

// What the tests of the whole program against the simulated QMB58 share: a window whose message
// boxes are recorded, and a test that starts from the program's set-up with short frames at a
// slow rate, which keep the tests quick (4882.8 Hz, 250 ms), and fails on a box of the module
// selection instead of waiting in it.
#pragma once

#include "mainwindow.h"
#include "program_fixture.h"
#include "qmb58program.h"
#include "recorded_messages.h"

#include <QSettings>

using BenchWindow = RecordedMessages<MainWindow>;

class Qmb58BenchTest : public ProgramBenchTest<installQmb58Program> {
protected:
    void SetUp() override {
        ProgramBenchTest::SetUp();
        QSettings s;
        s.setValue(QStringLiteral("Multimeter/adc_freq"), 9);
        s.setValue(QStringLiteral("Multimeter/meas_time"), 250);
    }
};

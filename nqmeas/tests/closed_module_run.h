// The run of a program on a bench whose module goes while it measures, or whose configuration
// changes: one "Сброс" brings the readings back after a lost connection; a run that fails and a
// reset that finds or opens no module take the readings and the module's facts off the screen, and
// a record of the closed module's run still on its way is not shown; a new configuration takes the
// readings of the old one off at once and keeps the facts. The loop is the same for every program;
// a program gives its own cases and the parts that differ (its bench, what its window shows, its
// configuration and its records).
#pragma once

#include "event_wait.h"
#include "modal_boxes.h"
#include "qmbd_bench.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

struct ClosedModuleCase {
    const char *crate;
    const char *fault;  // admin command while measuring, or null: the configuration changes
    bool reset;         // then "Сброс"
    const char *box;    // start of the one box that says what happened, or null
};

template <class Window, class Record>
struct ClosedModuleParts {
    std::function<std::string(const char *crate)> bench;  // the bench text of a crate
    double speed = 1.0;                                   // of the simulated acquisitions
    // What the window shows of the module and its readings ("name=text, ..."), blanks left out.
    std::function<std::string(Window &)> shown;
    std::function<bool(Window &)> measuring;
    // Checks what is shown once the reset has the module measuring.
    std::function<void(Window &)> checkMeasuring;
    std::string facts;  // all that stays on show right after the configuration changes
    std::function<void(Window &)> changeConfiguration;
    std::function<Record(int sequence)> lateRecord;  // a record of a run with this number
    std::function<QString(Window &)> serial;         // the module's serial as the window shows it
    QString serialText;                              // the serial of the bench's module
};

// The connection goes while the program measures (the server drops its clients, or goes away and
// comes back on its port): the run ends with its box, and one "Сброс" opens the module again and
// brings the readings back. A crate of its own per case ("L1", "L2"): the program keeps a crate's
// server address for the run.
template <class Window, class Record>
void checkOneResetBringsTheReadingsBack(const ClosedModuleParts<Window, Record> &parts,
                                        ModalBoxes &boxes) {
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "server restarted" : "connections dropped");
        const std::string text = parts.bench(restart ? "L2" : "L1");
        auto server = std::make_unique<BenchServer>(text, 0, parts.speed);
        Window w;
        w.reset();
        ASSERT_TRUE(processUntil([&] { return parts.measuring(w); }));

        if (restart) {
            const uint16_t port = server->port();
            server.reset();
            server = std::make_unique<BenchServer>(text, port, parts.speed);
        } else {
            ASSERT_TRUE(server->admin("drop-connections"));
        }
        ASSERT_TRUE(processUntil([&] { return !w.criticals.isEmpty(); }));
        EXPECT_TRUE(w.criticals[0].startsWith("Ошибка сбора")) << w.criticals[0].toStdString();

        w.reset();
        EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("\n").toStdString();
        EXPECT_EQ(parts.serial(w), parts.serialText);
        EXPECT_TRUE(processUntil([&] { return parts.measuring(w); }));
        EXPECT_EQ(w.criticals.size(), 1) << w.criticals.join("\n").toStdString();
        w.close();
    }
}

template <class Window, class Record>
void checkNothingOfAClosedModuleStays(const std::vector<ClosedModuleCase> &cases,
                                      const ClosedModuleParts<Window, Record> &parts,
                                      ModalBoxes &boxes) {
    for (const ClosedModuleCase &c : cases) {
        SCOPED_TRACE(c.crate);
        BenchServer server(parts.bench(c.crate), 0, parts.speed);
        Window w;
        w.reset();
        ASSERT_TRUE(processUntil([&] { return parts.measuring(w); }));
        parts.checkMeasuring(w);
        if (testing::Test::HasFatalFailure()) return;
        const int before = static_cast<int>(w.configNumber());

        if (!c.fault) {
            parts.changeConfiguration(w);
            EXPECT_EQ(parts.shown(w), parts.facts);
            EXPECT_TRUE(processUntil([&] { return parts.measuring(w); }));
            EXPECT_TRUE(w.criticals.isEmpty()) << w.criticals.join("\n").toStdString();
            continue;
        }
        ASSERT_TRUE(server.admin(c.fault));
        if (c.reset)
            w.reset();
        else
            processUntil([&] { return !w.criticals.isEmpty(); });
        const QStringList said = w.criticals + boxes.texts;
        boxes.texts.clear();  // the one box a case expects is checked here
        ASSERT_EQ(said.size(), 1) << said.join("\n").toStdString();
        EXPECT_TRUE(said[0].startsWith(c.box)) << said[0].toStdString();
        EXPECT_EQ(parts.shown(w), "");

        const Record late = parts.lateRecord(before);
        std::thread([&] { emit w.thread()->dataReceived(late); }).join();
        QCoreApplication::processEvents();
        EXPECT_EQ(parts.shown(w), "") << "a late record of the closed module";
    }
}

// What the discovery suites share, whether the crates come from the scripted stand-in or from a
// crate server: module keys to compare, and a fixture that runs each case under the QMB187
// policy, counts the resolver's "unknown crate type" notices and releases the resolver after.
#pragma once

#include "nqmeaspolicy.h"
#include "qmbcrate.h"
#include "qmbmodule.h"
#include "qmbresolver.h"

#include <QStringList>
#include <QtGlobal>

#include <gtest/gtest.h>

// "serial:slot" of each module, in discovery order.
inline QStringList slotKeys(const QList<QSharedPointer<QmbModule>> &modules) {
    QStringList out;
    for (const auto &m : modules) out << m->crate()->serial() + ":" + QString::number(m->slot());
    return out;
}

class DiscoveryFixture : public testing::Test {
protected:
    void SetUp() override {
        NQMeasPolicy::set(NQMeasPolicy());
        unknownCrateMessages = 0;
        previousHandler = qInstallMessageHandler(countUnknownCrates);
    }
    void TearDown() override {
        qInstallMessageHandler(previousHandler);
        QmbResolver::instance()->release();
        NQMeasPolicy::set(NQMeasPolicy());
    }

    static inline int unknownCrateMessages = 0;

private:
    static void countUnknownCrates(QtMsgType type, const QMessageLogContext &, const QString &msg) {
        if (type == QtDebugMsg && msg.contains("Unknown crate type!")) ++unknownCrateMessages;
    }
    QtMessageHandler previousHandler = nullptr;
};

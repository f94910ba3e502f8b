// A crate server (qmbd, in-process) with a bench of our own, reached through
// the real crate API client, and a module class whose open claims its slot's
// channel on that server: discovery and selection then run against what a
// real bench answers, including "module in use" from a channel held elsewhere.
#pragma once

#include "qmbapi.h"
#include "qmbcrate.h"
#include "qmbd/bench.h"
#include "qmbd/server.h"
#include "qmbmodule.h"
#include "qmbmodulefactory.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

constexpr uint16_t kQmb187Id = 0xBBBB;
constexpr uint16_t kQmb58Id = 0x3A3A;

class ChannelModule : public QmbModule {
public:
    ChannelModule(QSharedPointer<QmbCrate> crate, int slot, int id, const QString &typeName)
        : QmbModule(std::move(crate), slot, id), m_typeName(typeName) {
        std::memset(&m_record, 0, sizeof m_record);
    }
    ~ChannelModule() override {
        if (isOpened()) QMB_Close(&m_record);
    }

    QString devTypeName() const override { return m_typeName; }
    QString serial() const override { return crate()->serial() + "-" + QString::number(slot()); }
    bool isOpened() const override {
        return m_record.magic == QMB_HANDLE_MAGIC &&
               QMB_IsOpened(const_cast<QMBHANDLE *>(&m_record)) == 0;
    }
    QMBHANDLE *channel() override { return &m_record; }

    // One factory entry per model this bench knows.
    static void registerModels() {
        QmbModuleFactory::clear();
        for (const auto &model :
             {std::make_pair(kQmb187Id, "QMB187"), std::make_pair(kQmb58Id, "QMB58")}) {
            const QString name = QString::fromLatin1(model.second);
            QmbModuleFactory::registerModule(
                model.first, [name](QSharedPointer<QmbCrate> crate, int slot, uint16_t id) {
                    return QSharedPointer<QmbModule>(
                        new ChannelModule(std::move(crate), slot, id, name));
                });
        }
    }

protected:
    NQMeasError protOpen() override {
        QMB_Init(&m_record);
        m_record.serverAddress = crate()->serverAddress();
        m_record.serverPort = crate()->serverPort();
        const QByteArray serial = crate()->serial().toLatin1().left(QMB_SERIAL_SIZE);
        std::memset(m_record.crateSerial, 0, sizeof m_record.crateSerial);
        std::memcpy(m_record.crateSerial, serial.constData(), static_cast<size_t>(serial.size()));
        m_record.channel = static_cast<uint16_t>(slot());
        return makeError(QMB_Open(&m_record));
    }
    NQMeasError protClose() override { return makeError(QMB_Close(&m_record)); }
    NQMeasError protLoadConfig(QSettings &) override { return NQMeasError::success(); }
    NQMeasError protSaveConfig(QSettings &) override { return NQMeasError::success(); }
    NQMeasError protConfigure() override { return NQMeasError::success(); }

private:
    QString m_typeName;
    QMBHANDLE m_record;
};

// The server of one test; QMBD_ADDRESS points the crate API at it.
class BenchServer {
public:
    // A bench in the bench-file format; port 0 takes a free one; speed multiplies the rate of
    // the simulated acquisitions.
    explicit BenchServer(const std::string &benchText, uint16_t port = 0, double speed = 1.0) {
        qmbd::BenchSpec bench;
        std::string error;
        EXPECT_TRUE(qmbd::parseBench(benchText, &bench, &error)) << error;
        qmbd::ServerOptions options;
        options.port = port;
        options.speed = speed;
        options.stateDir = m_stateDir.path().toStdString();
        m_server = std::make_unique<qmbd::Server>(bench, options);
        EXPECT_TRUE(m_server->start(&error)) << error;
        const std::string address = "127.0.0.1:" + std::to_string(m_server->port());
        setenv(QMB_ADDRESS_ENV, address.c_str(), 1);
    }
    uint16_t port() const { return m_server->port(); }
    qmbd::Server &server() { return *m_server; }
    void stop() { m_server->stop(); }
    // One of the server's fault switches; true when it took the command.
    bool admin(const std::string &command) {
        bool ok = false;
        m_server->admin(command, &ok);
        return ok;
    }

    // Claims a module channel from outside the program under test, as another program would.
    struct HeldChannel {
        QMBHANDLE record;
        int openResult;
        ~HeldChannel() { QMB_Close(&record); }
    };
    std::unique_ptr<HeldChannel> hold(const char *crateSerial, int slot) const {
        auto held = std::make_unique<HeldChannel>();
        std::memset(&held->record, 0, sizeof held->record);
        QMB_Init(&held->record);
        std::strncpy(held->record.crateSerial, crateSerial, QMB_SERIAL_SIZE);
        held->record.channel = static_cast<uint16_t>(slot);
        held->openResult = QMB_Open(&held->record);
        return held;
    }

private:
    QTemporaryDir m_stateDir;
    std::unique_ptr<qmbd::Server> m_server;
};

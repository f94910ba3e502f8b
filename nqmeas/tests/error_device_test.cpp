/*
 * Tests the error value, the device's description and operation reports, the progress signal and
 * the type-name validator. The tests use a module subclass that makes its two protected report
 * methods public. Reports are checked through a LogCapture created before the calls, whose lines
 * hold each level and full text in call order. Most cases are tables, with SCOPED_TRACE naming the
 * failing row. The only state the tests share is the logger singleton, which each LogCapture joins
 * in its constructor.
 */
#include "log_capture.h"
#include "nqmeasdevicevalidator.h"
#include "test_modules.h"

#include <QMetaType>
#include <QVariant>

#include <gtest/gtest.h>

namespace {

// A TestModule built with nullptr, 3 and kTestModuleId. Its using declarations make reportOpResult
// and reportProgress callable from the tests. The description test expects it to describe itself
// as "QMB187, 1234".
class ReportingModule : public TestModule {
public:
    ReportingModule() : TestModule(nullptr, 3, kTestModuleId) {}
    using NQMeasDevice::reportOpResult;
    using NQMeasDevice::reportProgress;
};

// success() carries code 0, type 0 and the Russian "Ок" text. isSuccess depends on the code and
// the type together, never on the text: "any text" with code 0 of OwnError passes, while a
// LibraryError 0, a negative code and a positive code all fail.
TEST(NQMeasError, SuccessIsCodeZeroOfOwnType) {
    const NQMeasError ok = NQMeasError::success();
    EXPECT_EQ(ok.code, 0);
    EXPECT_EQ(ok.text(), QString("Ок"));
    EXPECT_EQ(ok.type, 0);

    const struct {
        NQMeasError value;
        bool success;
    } cases[] = {
        {NQMeasError::success(), true},
        {NQMeasError(0, "any text", NQMeasError::OwnError), true},
        {NQMeasError(0, "Ok", NQMeasError::LibraryError), false},  // a library 0 is not our success
        {NQMeasError(-5, "invalid configuration", NQMeasError::OwnError), false},
        {NQMeasError(-10, "module in use", NQMeasError::LibraryError), false},
        {NQMeasError(1, "positive", NQMeasError::OwnError), false},
    };
    for (const auto &c : cases) {
        // The error text names the row, so a failing row can be told apart in the output.
        SCOPED_TRACE(c.value.text().toStdString());
        EXPECT_EQ(c.value.isSuccess(), c.success);
    }
}

TEST(NQMeasError, TravelsThroughTheMetaTypeSystem) {
    ReportingModule device;  // registration happens in every device constructor
    // fromName finds only registered types, so a device constructor that skipped registration
    // fails here, before the QVariant round trip.
    const QMetaType type = QMetaType::fromName("NQMeasError");
    ASSERT_TRUE(type.isValid());
    // The type is given as a plain 0; after the round trip only code and text are compared.
    const QVariant v = QVariant::fromValue(NQMeasError(-4, "short", 0));
    const NQMeasError back = v.value<NQMeasError>();
    EXPECT_EQ(back.code, -4);
    EXPECT_EQ(back.text(), QString("short"));
    EXPECT_TRUE(QMetaType::fromName("NQMeasDevice::OP_STATUS").isValid());
}

// devDescr joins type name and serial with ", ". With moduleSerial cleared only the type name is
// left, and devFullDescr equals devDescr in both states for this module.
TEST(NQMeasDevice, DescribesItselfWithAndWithoutSerial) {
    ReportingModule device;
    EXPECT_EQ(device.devDescr(), QString("QMB187, 1234"));
    EXPECT_EQ(device.devFullDescr(), device.devDescr());
    device.moduleSerial.clear();
    EXPECT_EQ(device.devDescr(), QString("QMB187"));
    EXPECT_EQ(device.devFullDescr(), QString("QMB187"));
}

// Operations 0 to 5 each have a success sentence and a failure sentence. The level argument is
// used for success; a failure goes out at ErrorLevel whatever level is passed, with ": " and the
// error text appended. Operation codes outside 0..5 produce no line at all.
TEST(NQMeasDevice, OperationReportsCarrySentenceLevelAndError) {
    const struct {
        int op;
        const char *success;
        const char *failure;
    } table[] = {
        {0, "Модуль открыт успешно", "Ошибка открытия модуля"},
        {1, "Связь с модулем закрыта успешно", "Ошибка закрытия связи с модулем"},
        {2, "Сбор данных запущен успешно", "Ошибка запуска сбора данных"},
        {3, "Сбор данных остановлен успешно", "Ошибка останова сбора данных"},
        {4, "Настройки модуля установлены успешно", "Ошибка установки настроек модуля"},
        {5, "Данные приняты успешно", "Ошибка приема данных"},
    };
    ReportingModule device;
    const NQMeasError failure(-18, "operation not supported", NQMeasError::LibraryError);
    for (const auto &row : table) {
        SCOPED_TRACE(row.op);
        // A fresh capture per row, so the size check sees exactly that row's two lines.
        LogCapture log;
        device.reportOpResult(row.op, NQMeasError::success(), QxtLogger::DebugLevel);
        device.reportOpResult(row.op, failure, QxtLogger::DebugLevel);
        ASSERT_EQ(log.lines.size(), 2u);
        EXPECT_EQ(log.lines[0].first, QxtLogger::DebugLevel);
        EXPECT_EQ(log.lines[0].second, QString("QMB187, 1234: ") + row.success);
        EXPECT_EQ(log.lines[1].first, QxtLogger::ErrorLevel);
        EXPECT_EQ(log.lines[1].second,
                  QString("QMB187, 1234: ") + row.failure + ": operation not supported");
    }
    LogCapture log;
    // Even a failure with an unknown operation code is silent, so the capture stays empty.
    for (int op : {-1, 6, 7, 8, 100}) device.reportOpResult(op, failure, QxtLogger::DebugLevel);
    EXPECT_TRUE(log.lines.empty());
}

// open, configure and close each log their own outcome, prefixed with the device description.
// configure returns configResult unchanged, so code -5 and its text reach both the caller and the
// log line.
TEST(NQMeasDevice, OpenCloseAndConfigureReportTheirResult) {
    ReportingModule device;
    LogCapture log;
    EXPECT_TRUE(device.open().isSuccess());
    EXPECT_TRUE(device.isOpened());
    device.configResult = NQMeasError(-5, "invalid acquisition configuration");
    EXPECT_EQ(device.configure().code, -5);
    EXPECT_TRUE(device.close().isSuccess());
    EXPECT_EQ(
        log.texts(),
        QStringList(
            {"QMB187, 1234: Модуль открыт успешно",
             "QMB187, 1234: Ошибка установки настроек модуля: invalid acquisition configuration",
             "QMB187, 1234: Связь с модулем закрыта успешно"}));
}

// loadConfig returns a failed load's error without calling configure. After a successful load it
// calls configure once and returns configure's error, so -5 comes back rather than success.
TEST(NQMeasDevice, LoadConfigConfiguresOnlyAfterASuccessfulLoad) {
    ReportingModule device;
    device.loadResult = NQMeasError(-2, "wrong configuration size");
    EXPECT_EQ(device.loadConfig("dev").code, -2);
    EXPECT_EQ(device.configureCalls, 0);

    device.loadResult = NQMeasError::success();
    device.configResult = NQMeasError(-5, "invalid");
    // The capture starts after the failed load, so it sees only what the second loadConfig
    // reports.
    LogCapture log;
    EXPECT_EQ(device.loadConfig("dev").code, -5);
    EXPECT_EQ(device.configureCalls, 1);
    EXPECT_EQ(log.texts(),
              QStringList({"QMB187, 1234: Ошибка установки настроек модуля: invalid"}));
}

// The lambda is connected on the emitting thread, so it runs at emit time and calls is already 1
// when reportProgress returns.
TEST(NQMeasDevice, ProgressSignalCarriesItsArguments) {
    ReportingModule device;
    int calls = 0;
    QObject::connect(
        &device, &NQMeasDevice::opProgress,
        [&](NQMeasDevice::OP_STATUS status, QString descr, int done, int size, NQMeasError err) {
            ++calls;
            EXPECT_EQ(status, NQMeasDevice::OP_STATUS_PROGRESS);
            EXPECT_EQ(descr, QString("firmware"));
            EXPECT_EQ(done, 3);
            EXPECT_EQ(size, 10);
            EXPECT_TRUE(err.isSuccess());
        });
    device.reportProgress(NQMeasDevice::OP_STATUS_PROGRESS, "firmware", 3, 10,
                          NQMeasError::success());
    EXPECT_EQ(calls, 1);
}

// A name matches only when it is exactly in the list: matching is case-sensitive and "QMB1870"
// does not match by prefix. An empty list accepts any device, but a null pointer is refused even
// then.
TEST(NQMeasDeviceNameValidator, AcceptsListedTypeNamesExactly) {
    auto device = QSharedPointer<ReportingModule>::create();
    const struct {
        QStringList names;
        QString typeName;
        bool accepted;
    } cases[] = {
        {{"QMB187"}, "QMB187", true},          {{"QMB72"}, "qmb72", false},  // case-sensitive
        {{"QMB58", "QMB187"}, "QMB187", true}, {{}, "anything", true},
        {{"QMB187"}, "QMB1870", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typeName.toStdString());
        // One shared device is reused, with only its typeName changed per row.
        device->typeName = c.typeName;
        EXPECT_EQ(NQMeasDeviceNameValidator(c.names).accept(device), c.accepted);
    }
    EXPECT_FALSE(NQMeasDeviceNameValidator({}).accept(nullptr));
}

}  // namespace

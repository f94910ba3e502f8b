/*
 * Base of measured devices. open, close and configure each call a protected prot method and then
 * log a fixed sentence for the result. loadConfig and saveConfig hand a settings group to the prot
 * hooks. Every log line is prefixed with the device description. Errors are logged at error level
 * with the error text appended. Progress is passed on as the opProgress signal.
 */
#include "nqmeasdevice.h"

#include <QCoreApplication>

NQMeasDevice::NQMeasDevice(QObject *parent) : QObject(parent) {
    // Registering these types lets NQMeasError and OP_STATUS values travel through queued signal
    // connections between threads.
    registerNQMeasErrorMetaType();
    qRegisterMetaType<NQMeasDevice::OP_STATUS>("NQMeasDevice::OP_STATUS");
}

NQMeasDevice::~NQMeasDevice() = default;

QString NQMeasDevice::location() const { return QString(); }

QString NQMeasDevice::devDescr() const {
    const QString s = serial();
    // Example: a name A with serial 7 gives "A, 7"; with an empty serial the result is just "A".
    return s.isEmpty() ? modificationName() : modificationName() + ", " + s;
}

QString NQMeasDevice::devFullDescr() const {
    const QString where = location();
    return where.isEmpty() ? devDescr() : devDescr() + " (" + where + ")";
}

QString NQMeasDevice::modificationName() const { return devTypeName(); }

NQDevResolver *NQMeasDevice::devResolver() { return nullptr; }

QString NQMeasDevice::opSentence(int op, bool success) {
    struct Sentences {
        const char *success;
        const char *failure;
    };
    // The strings are only marked for extraction here; they are translated at lookup by the
    // translate call below.
    static const Sentences table[] = {
        {QT_TRANSLATE_NOOP("NQMeasDevice", "Модуль открыт успешно"),
         QT_TRANSLATE_NOOP("NQMeasDevice", "Ошибка открытия модуля")},
        {QT_TRANSLATE_NOOP("NQMeasDevice", "Связь с модулем закрыта успешно"),
         QT_TRANSLATE_NOOP("NQMeasDevice", "Ошибка закрытия связи с модулем")},
        {QT_TRANSLATE_NOOP("NQMeasDevice", "Сбор данных запущен успешно"),
         QT_TRANSLATE_NOOP("NQMeasDevice", "Ошибка запуска сбора данных")},
        {QT_TRANSLATE_NOOP("NQMeasDevice", "Сбор данных остановлен успешно"),
         QT_TRANSLATE_NOOP("NQMeasDevice", "Ошибка останова сбора данных")},
        {QT_TRANSLATE_NOOP("NQMeasDevice", "Настройки модуля установлены успешно"),
         QT_TRANSLATE_NOOP("NQMeasDevice", "Ошибка установки настроек модуля")},
        {QT_TRANSLATE_NOOP("NQMeasDevice", "Данные приняты успешно"),
         QT_TRANSLATE_NOOP("NQMeasDevice", "Ошибка приема данных")},
    };
    // op indexes the table directly, so the rows must stay in the order of the op values. An op
    // outside the table gives an empty string, and reportOpResult then logs nothing.
    if (op < 0 || op >= static_cast<int>(sizeof table / sizeof table[0])) return QString();
    return QCoreApplication::translate("NQMeasDevice",
                                       success ? table[op].success : table[op].failure);
}

NQMeasError NQMeasDevice::open() {
    const NQMeasError err = protOpen();
    reportOpResult(OP_OPEN, err, QxtLogger::DebugLevel);
    return err;
}

NQMeasError NQMeasDevice::close() {
    const NQMeasError err = protClose();
    reportOpResult(OP_CLOSE, err, QxtLogger::DebugLevel);
    return err;
}

NQMeasError NQMeasDevice::configure() {
    const NQMeasError err = protConfigure();
    reportOpResult(OP_CONFIGURE, err, QxtLogger::DebugLevel);
    return err;
}

NQMeasError NQMeasDevice::loadConfig(QString group) {
    QSettings settings;
    settings.beginGroup(group);
    // The group is closed before configure runs, and configure runs only after a successful load,
    // so a failed load sends nothing to the device.
    NQMeasError err = protLoadConfig(settings);
    settings.endGroup();
    if (err.isSuccess()) err = configure();
    return err;
}

NQMeasError NQMeasDevice::saveConfig(QString group) {
    QSettings settings;
    settings.beginGroup(group);
    const NQMeasError err = protSaveConfig(settings);
    settings.endGroup();
    return err;
}

void NQMeasDevice::reportError(QString text, NQMeasError err) {
    reportMessage(QxtLogger::ErrorLevel, text + ": " + err.text());
}

void NQMeasDevice::reportMessage(QxtLogger::LogLevel level, QString text) {
    QxtLogger::getInstance()->log(level, QList<QVariant>() << QVariant(devDescr() + ": " + text));
}

void NQMeasDevice::reportOpResult(int op, NQMeasError err, QxtLogger::LogLevel level) {
    const bool ok = err.isSuccess();
    const QString sentence = opSentence(op, ok);
    // An op with no sentence is dropped without a log line, whether it succeeded or failed.
    if (sentence.isEmpty()) return;
    if (ok)
        reportMessage(level, sentence);
    else
        reportError(sentence, err);
}

void NQMeasDevice::reportProgress(OP_STATUS status, QString descr, int done, int size,
                                  NQMeasError err) {
    emit opProgress(status, descr, done, size, err);
}

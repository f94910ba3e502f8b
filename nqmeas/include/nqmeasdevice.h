// Abstract device (crate or module): open, close, configure, describe itself
// and report every operation into the program log.
#pragma once

#include "nqmeaserror.h"
#include "qxtlogger.h"

#include <QObject>
#include <QSettings>
#include <QString>

class NQDevResolver;
class NQMeasAdc;

class NQMeasDevice : public QObject {
    Q_OBJECT

public:
    enum OP_STATUS {
        OP_STATUS_START = 0,     // an operation starts; its size is known
        OP_STATUS_FINISH = 1,    // it has finished
        OP_STATUS_ERROR = 2,     // not emitted by any device class
        OP_STATUS_PROGRESS = 3,  // one step done
    };
    Q_ENUM(OP_STATUS)

    // Operation codes of reportOpResult; only 0 to 5 have sentences.
    enum Operation {
        OP_OPEN = 0,
        OP_CLOSE = 1,
        OP_ADC_START = 2,
        OP_ADC_STOP = 3,
        OP_CONFIGURE = 4,
        OP_RECEIVE = 5,
        OP_SEND = 6,
        OP_OUT_STREAM_START = 7,
        OP_OUT_STREAM_STOP = 8,
    };

    explicit NQMeasDevice(QObject *parent = nullptr);
    ~NQMeasDevice() override;

    virtual QString devTypeName() const = 0;
    virtual QString serial() const = 0;
    virtual QString location() const;
    virtual QString devDescr() const;
    virtual QString devFullDescr() const;
    virtual QString modificationName() const;
    virtual bool isOpened() const = 0;
    virtual NQDevResolver *devResolver();

    // Sentence of an operation report; empty for codes without one.
    static QString opSentence(int op, bool success);

signals:
    void opProgress(NQMeasDevice::OP_STATUS status, QString descr, int done, int size,
                    NQMeasError err);
    void devDescrChanged();

public slots:
    NQMeasError open();
    NQMeasError close();
    NQMeasError configure();
    NQMeasError loadConfig(QString group);
    NQMeasError saveConfig(QString group);
    void reportError(QString text, NQMeasError err);
    void reportMessage(QxtLogger::LogLevel level, QString text);

protected:
    virtual NQMeasError protOpen() = 0;
    virtual NQMeasError protClose() = 0;
    virtual NQMeasError protLoadConfig(QSettings &settings) = 0;
    virtual NQMeasError protSaveConfig(QSettings &settings) = 0;
    virtual NQMeasError protConfigure() = 0;

    void reportOpResult(int op, NQMeasError err, QxtLogger::LogLevel level);
    void reportProgress(OP_STATUS status, QString descr, int done, int size, NQMeasError err);

    friend class NQMeasAdc;  // reports ADC start and stop of the module it is part of
};

Q_DECLARE_METATYPE(NQMeasDevice::OP_STATUS)

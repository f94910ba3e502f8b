// A mezzanine board fitted to a carrier module: its name, serial and channel count.
#pragma once

#include "qmb72core/mezzanine_table.h"

#include <QCoreApplication>
#include <QString>

class QmbMezzanine {
    Q_DECLARE_TR_FUNCTIONS(QmbMezzanine)

public:
    QmbMezzanine(const QString &name, const QString &serial, int channelCount)
        : m_name(name), m_serial(serial), m_channelCount(channelCount) {}
    virtual ~QmbMezzanine() = default;

    QString name() const { return m_name; }
    QString serial() const { return m_serial; }
    int channelCount() const { return m_channelCount; }
    // Unit of the board's input thresholds.
    virtual QString unitText() const { return tr("В"); }

private:
    QString m_name;
    QString m_serial;
    int m_channelCount;
};

// A QMB72 board, made from its record of the module's mezzanine table.
class QMB72_Mezzanine : public QmbMezzanine {
public:
    explicit QMB72_Mezzanine(const Qmb72BoardInfo &info)
        : QmbMezzanine(info.name, info.serial, qmb72::CHANNELS_PER_MEZZANINE) {}
};

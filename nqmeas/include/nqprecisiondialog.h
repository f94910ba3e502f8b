// Display settings dialog of the Qt multimeters: "Настройки" with one spin
// box (0..12 decimals) per displayed value kind, in the order of the rows
// the program gives. OK keeps the new values, Cancel changes nothing.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QVector>

class QSpinBox;

struct NQPrecisionRow {
    QString objectName;  // of the spin box, e.g. "prec_10"
    QString label;       // e.g. "Диапазон ±10 В"
    int decimals;
};

class NQPrecisionDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int kMaxDecimals = 12;

    // `header` is the caption of the label column ("Режим", "Параметр").
    NQPrecisionDialog(const QString &header, const QList<NQPrecisionRow> &rows,
                      QWidget *parent = nullptr);

    // The spin-box values, in row order.
    QVector<int> precisions() const;

private:
    QList<QSpinBox *> m_boxes;
};

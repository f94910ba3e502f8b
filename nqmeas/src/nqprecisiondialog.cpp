#include "nqprecisiondialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

NQPrecisionDialog::NQPrecisionDialog(const QString &header, const QList<NQPrecisionRow> &rows,
                                     QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("SettingsDialog"));
    setWindowTitle(tr("Настройки"));

    auto *group = new QGroupBox(tr("Отображение результатов"), this);
    group->setObjectName(QStringLiteral("groupBox"));
    QFont groupFont = group->font();
    groupFont.setPointSize(12);
    group->setFont(groupFont);

    auto *form = new QFormLayout(group);
    form->setObjectName(QStringLiteral("formLayout"));
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setHorizontalSpacing(30);
    form->addRow(new QLabel(header, group), new QLabel(tr("Знаков после запятой"), group));
    for (const NQPrecisionRow &row : rows) {
        auto *box = new QSpinBox(group);
        box->setObjectName(row.objectName);
        box->setRange(0, kMaxDecimals);
        box->setValue(row.decimals);
        form->addRow(new QLabel(row.label, group), box);
        m_boxes << box;
    }

    auto *buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->addWidget(group);
    layout->addWidget(buttons);
    resize(402, sizeHint().height());
}

QVector<int> NQPrecisionDialog::precisions() const {
    QVector<int> values;
    for (const QSpinBox *box : m_boxes) values << box->value();
    return values;
}

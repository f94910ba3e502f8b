// Small green window shown while the measurement thread is being stopped.
#pragma once

#include <QDialog>

namespace Ui {
class WaitDialog;
}

class WaitDialog : public QDialog {
    Q_OBJECT

public:
    explicit WaitDialog(QWidget *parent = nullptr);
    ~WaitDialog() override;

private:
    Ui::WaitDialog *ui;
};

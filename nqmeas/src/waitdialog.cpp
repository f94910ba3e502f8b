#include "waitdialog.h"

#include "ui_waitdialog.h"

WaitDialog::WaitDialog(QWidget *parent) : QDialog(parent), ui(new Ui::WaitDialog) {
    ui->setupUi(this);
    // Title bar without close or system-menu button: the wait ends by itself.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::CustomizeWindowHint);
}

WaitDialog::~WaitDialog() { delete ui; }

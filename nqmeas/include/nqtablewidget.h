// Table that copies its selected cells to the clipboard on Ctrl+C: cells of
// a row joined by tabs, rows by newlines, no trailing newline.
#pragma once

#include <QTableWidget>

class NQTableWidget : public QTableWidget
{
    Q_OBJECT

public:
    NQTableWidget(int rows, int columns, QWidget *parent = nullptr);

    // The text Ctrl+C puts on the clipboard; empty when nothing is selected.
    QString selectionText() const;

public slots:
    void copySelectionToClipboard();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

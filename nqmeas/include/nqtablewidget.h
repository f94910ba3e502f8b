// Table that copies its selected cells to the clipboard on Ctrl+C: cells of
// a row joined by tabs, rows by newlines, no trailing newline.
#pragma once

#include <QTableWidget>

class NQTableWidget : public QTableWidget {
    Q_OBJECT

public:
    NQTableWidget(int rows, int columns, QWidget *parent = nullptr);

    // The text Ctrl+C puts on the clipboard; empty when nothing is selected.
    QString selectionText() const;

    // Brings the scroll ranges up to date now instead of at the next layout
    // pass, so "scroll to the bottom" right after adding a row really gets there.
    void syncGeometries() { updateGeometries(); }

public slots:
    void copySelectionToClipboard();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

#include "nqtablewidget.h"

#include "nqmeaspolicy.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>

#include <algorithm>

NQTableWidget::NQTableWidget(int rows, int columns, QWidget *parent)
    : QTableWidget(rows, columns, parent) {}

QString NQTableWidget::selectionText() const {
    QModelIndexList indexes = selectionModel()->selectedIndexes();
    if (NQMeasPolicy::current().copySkipsHiddenCells) {
        indexes.erase(std::remove_if(indexes.begin(), indexes.end(),
                                     [this](const QModelIndex &i) { return isIndexHidden(i); }),
                      indexes.end());
    }
    std::sort(indexes.begin(), indexes.end(), [](const QModelIndex &a, const QModelIndex &b) {
        return a.row() != b.row() ? a.row() < b.row() : a.column() < b.column();
    });
    QString text;
    for (int i = 0; i < indexes.size(); ++i) {
        if (i > 0)
            text += indexes.at(i).row() == indexes.at(i - 1).row() ? QLatin1Char('\t')
                                                                   : QLatin1Char('\n');
        text += indexes.at(i).data(Qt::DisplayRole).toString();
    }
    return text;
}

void NQTableWidget::copySelectionToClipboard() {
    if (selectionModel()->selectedIndexes().isEmpty()) return;
    const QString text = selectionText();
    // Every selected cell hidden: nothing to copy, keep the clipboard.
    if (text.isEmpty() && NQMeasPolicy::current().copySkipsHiddenCells) return;
    QApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

void NQTableWidget::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_C && event->modifiers() == Qt::ControlModifier) {
        copySelectionToClipboard();
        event->accept();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

// Bringing widgets in line with the model. GUI thread only; signals of the widget are blocked
// while it changes, so no callback fires for a change made by code.
#ifndef UIRT_WIDGET_SYNC_H
#define UIRT_WIDGET_SYNC_H

#include "model.h"

class QTableWidget;
class QTableWidgetItem;

namespace uirt {

void syncCtrlFromModel(int panel, int control);
void syncPanelFromModel(int panel);

// Table cells: the item of (row, column) (0-based) made to show cell.
void applyCell(QTableWidget* table, int row, int column, const Cell& cell);
QString cellText(const Cell& cell);
QFont fontFor(const QFont& base, const std::string& family, int pointSize, bool bold);

// Colours as the model keeps them (0xRRGGBB) in a style sheet.
QString colorName(int rgb);

// Item data role that keeps the picture id of a cell.
constexpr int kPictureRole = Qt::UserRole + 7;

}  // namespace uirt

#endif  // UIRT_WIDGET_SYNC_H

/*
 * Brings Qt widgets in line with the model on the GUI thread. syncCtrlFromModel copies a control's
 * state under the registry lock, then releases it and, with the widget's signals blocked, applies
 * value, label, enablement, visibility, style sheet, font and geometry. syncPanelFromModel does
 * the same for a top-level panel window. Table cells are written one item at a time through
 * applyCell. Colours become "#rrggbb" strings through colorName for both style sheets and brushes,
 * and several setters compare before they write.
 */
#include "widget_sync.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>

#include <algorithm>
#include <climits>

#include "pictures.h"

namespace uirt {
namespace {

constexpr int kLedBorder = 0x303030;

// A transparent colour gives no rule at all, so the widget keeps its default colour rather than a
// fixed one.
QString colorRule(const char* property, int rgb) {
    if (rgb == VAL_TRANSPARENT) return QString();
    return QStringLiteral("%1: %2; ").arg(QLatin1String(property), colorName(rgb));
}

// An LED is drawn by its style sheet, using onColor when number is non-zero and offColor at zero.
// On a check box only the indicator becomes a 14 px circle. Any other widget is rounded with half
// its smaller side, so a 20×30 widget gets a 10 px radius.
QString styleFor(QWidget* widget, const CtrlState& s) {
    if (s.kind == Kind::Led) {
        const int color = s.number != 0.0 ? s.onColor : s.offColor;
        if (qobject_cast<QAbstractButton*>(widget) != nullptr) {
            return QStringLiteral(
                       "QCheckBox { %1} QCheckBox::indicator { width: 14px; height: 14px; "
                       "border-radius: 7px; border: 1px solid %2; background-color: %3; }")
                .arg(colorRule("color", s.textColor), colorName(kLedBorder), colorName(color));
        }
        // The lower bound of 1 keeps the radius positive for a widget 0 or 1 px across.
        const int radius = std::max(1, std::min(widget->width(), widget->height()) / 2);
        return QStringLiteral("border-radius: %1px; border: 1px solid %2; background-color: %3;")
            .arg(radius)
            .arg(colorName(kLedBorder), colorName(color));
    }
    if (s.kind == Kind::Table || s.kind == Kind::Tab)
        return QString();  // cells / pages have their own
    return colorRule("color", s.textColor) + colorRule("background-color", s.bgColor);
}

void setStyle(QWidget* widget, const QString& style) {
    // Writing only on a change avoids restyling a widget whose sheet is the same.
    if (widget->styleSheet() != style) widget->setStyleSheet(style);
}

// Buttons and group boxes show the label themselves, and only when hasLabel is set. A separate
// label widget always takes the text and follows the control's dimming, visibility and label
// colour.
void syncLabel(QWidget* widget, QLabel* label, const CtrlState& s) {
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        if (s.hasLabel && button->text() != toQString(s.label)) button->setText(toQString(s.label));
    } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
        if (s.hasLabel) box->setTitle(toQString(s.label));
    }
    if (label != nullptr) {
        if (label->text() != toQString(s.label)) label->setText(toQString(s.label));
        label->setEnabled(!s.dimmed);
        label->setVisible(s.visible);
        setStyle(label, colorRule("color", s.labelColor));
    }
}

void syncItems(QComboBox* combo, const CtrlState& s) {
    // The combo is rebuilt when the count or any text differs at the same position, so a reorder
    // also rebuilds it.
    bool same = combo->count() == static_cast<int>(s.items.size());
    for (int i = 0; same && i < combo->count(); ++i) {
        same = combo->itemText(i) == toQString(s.items[static_cast<std::size_t>(i)].label);
    }
    if (!same) {
        combo->clear();
        for (const ListItem& item : s.items) combo->addItem(toQString(item.label));
    }
    combo->setCurrentIndex(s.index);
}

void syncItems(QListWidget* list, const CtrlState& s) {
    bool same = list->count() == static_cast<int>(s.items.size());
    for (int i = 0; same && i < list->count(); ++i) {
        same = list->item(i)->text() == toQString(s.items[static_cast<std::size_t>(i)].label);
    }
    if (!same) {
        list->clear();
        for (const ListItem& item : s.items) list->addItem(toQString(item.label));
    }
    // A negative index means nothing is chosen, so both the selection and the current row are
    // cleared.
    if (s.index < 0) {
        list->clearSelection();
        list->setCurrentRow(-1);
    } else {
        list->setCurrentRow(s.index);
    }
}

void syncNumeric(QWidget* widget, const CtrlState& s) {
    const bool indicator = s.mode == VAL_INDICATOR;
    if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
        // Clamping before the cast keeps large model values inside int: 1e12 becomes INT_MAX.
        auto toInt = [](double v) {
            return static_cast<int>(
                std::clamp(v, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
        };
        spin->setRange(toInt(s.minValue), toInt(s.maxValue));
        // An increment below 1, such as 0.5, truncates to 0 and is raised to a step of 1.
        spin->setSingleStep(std::max(1, toInt(s.increment)));
        // The range is set before the value because setting the value first would clamp it to the
        // old range, for example 150 against an old maximum of 100.
        spin->setValue(toInt(s.number));
        spin->setReadOnly(indicator);
    } else if (auto* dspin = qobject_cast<QDoubleSpinBox*>(widget)) {
        dspin->setDecimals(s.precision);
        // The range is set before the value here too, for the same reason as above.
        dspin->setRange(s.minValue, s.maxValue);
        dspin->setSingleStep(s.increment);
        dspin->setValue(s.number);
        dspin->setReadOnly(indicator);
    }
}

void syncTabs(QTabWidget* tabs, const CtrlState& s) {
    // Only pages present both in the widget and in the model are touched; extra pages on either
    // side are left as they are.
    for (int i = 0; i < tabs->count() && i < static_cast<int>(s.pages.size()); ++i) {
        const TabPage& page = s.pages[static_cast<std::size_t>(i)];
        if (tabs->tabText(i) != toQString(page.label)) tabs->setTabText(i, toQString(page.label));
        tabs->setTabVisible(i, page.visible);
        tabs->setTabEnabled(i, !page.dimmed);
    }
    // A hidden page cannot be the one on show; the tab control has already picked another.
    if (s.index >= 0 && s.index < tabs->count() && tabs->isTabVisible(s.index))
        tabs->setCurrentIndex(s.index);
}

void syncValue(QWidget* widget, const CtrlState& s) {
    switch (s.kind) {
    case Kind::Led:
    case Kind::Toggle:
    case Kind::TickBox:
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            button->setChecked(s.number != 0.0);
            if (s.kind != Kind::Led) {
                // An indicator toggle or tick box ignores the mouse instead of being disabled, so
                // it keeps its normal look; LEDs are not touched.
                button->setAttribute(Qt::WA_TransparentForMouseEvents, s.mode == VAL_INDICATOR);
            }
        }
        break;
    case Kind::String:
    case Kind::TextMsg:
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            if (edit->text() != toQString(s.text)) edit->setText(toQString(s.text));
            edit->setReadOnly(s.mode == VAL_INDICATOR);
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            if (label->text() != toQString(s.text)) label->setText(toQString(s.text));
        }
        break;
    case Kind::Numeric: syncNumeric(widget, s); break;
    case Kind::Ring:
        if (auto* combo = qobject_cast<QComboBox*>(widget)) syncItems(combo, s);
        break;
    case Kind::ListBox:
        if (auto* list = qobject_cast<QListWidget*>(widget)) syncItems(list, s);
        break;
    case Kind::Table:
        if (auto* table = qobject_cast<QTableWidget*>(widget)) {
            // Editing needs a hot, undimmed table; which cells may be edited is set per item in
            // applyCell.
            const bool editable = s.mode == VAL_HOT && !s.dimmed;
            table->setEditTriggers(editable ? QAbstractItemView::DoubleClicked |
                                                  QAbstractItemView::EditKeyPressed |
                                                  QAbstractItemView::AnyKeyPressed
                                            : QAbstractItemView::NoEditTriggers);
        }
        break;
    case Kind::Tab:
        if (auto* tabs = qobject_cast<QTabWidget*>(widget)) syncTabs(tabs, s);
        break;
    case Kind::Button:
    case Kind::Decoration: break;
    }
}

}  // namespace

QString colorName(int rgb) {
    // Only the low 24 bits are kept and padded to six hex digits: 0x00FF00 becomes "#00ff00".
    return QStringLiteral("#%1").arg(static_cast<unsigned>(rgb) & 0xFFFFFFu, 6, 16,
                                     QLatin1Char('0'));
}

QFont fontFor(const QFont& base, const std::string& family, int pointSize, bool bold) {
    QFont font = base;
    // The editor font replaces base with the system fixed-width font. The dialog font or an empty
    // family keeps base's family. A pointSize of 0 or less keeps the size. bold is always applied,
    // so false clears any boldness from base.
    if (family == VAL_EDITOR_FONT) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    } else if (!family.empty() && family != VAL_DIALOG_FONT) {
        font.setFamily(toQString(family));
    }
    if (pointSize > 0) font.setPointSize(pointSize);
    font.setBold(bold);
    return font;
}

void syncCtrlFromModel(int panel, int control) {
    // QPointer becomes null if the widget is deleted after the lock is released; the check below
    // catches that.
    QPointer<QWidget> widget;
    QPointer<QLabel> label;
    CtrlState state;
    {
        std::lock_guard<std::mutex> lock(registry().mutex);
        Ctrl* ctrl = findCtrlQuiet(panel, control);
        if (ctrl == nullptr) return;
        widget = ctrl->widget;
        label = ctrl->labelWidget;
        // The state is copied so that all the widget work below runs without the registry lock.
        state = ctrl->state;
    }
    if (!widget) return;
    // Signals stay blocked for the whole sync, so the operator-input handlers do not take these
    // changes for operator input.
    const QSignalBlocker blocker(widget.data());
    syncValue(widget, state);
    syncLabel(widget, label, state);
    // An LED stays enabled even when dimmed, so its colour is not greyed out.
    widget->setEnabled(!state.dimmed || state.kind == Kind::Led);
    widget->setVisible(state.visible);
    setStyle(widget, styleFor(widget, state));
    // The font is set only when the model asks for one; otherwise the widget keeps the font it
    // inherited.
    if (!state.font.empty() || state.pointSize > 0 || state.bold) {
        widget->setFont(fontFor(widget->font(), state.font, state.pointSize, state.bold));
    }
    // A negative coordinate or size keeps the widget's current one: left 10 with top -1 moves the
    // widget to (10, current y).
    if (state.left >= 0 || state.top >= 0) {
        widget->move(state.left >= 0 ? state.left : widget->x(),
                     state.top >= 0 ? state.top : widget->y());
    }
    if (state.width >= 0 || state.height >= 0) {
        widget->resize(state.width >= 0 ? state.width : widget->width(),
                       state.height >= 0 ? state.height : widget->height());
    }
    // Hiding the shown page makes the tab control show another: the model must say which.
    if (auto* tabs = qobject_cast<QTabWidget*>(widget.data());
        tabs && tabs->currentIndex() != state.index) {
        std::lock_guard<std::mutex> lock(registry().mutex);
        // The index is written straight into the model under the lock with no sync queued, since
        // the widget already shows this page.
        if (Ctrl* ctrl = findCtrlQuiet(panel, control)) ctrl->state.index = tabs->currentIndex();
    }
}

void syncPanelFromModel(int panel) {
    QPointer<QWidget> widget;
    Panel copy;
    {
        std::lock_guard<std::mutex> lock(registry().mutex);
        Panel* p = findPanelQuiet(panel);
        if (p == nullptr || p->ownerPanel != 0) return;  // tab pages follow their tab control
        widget = p->widget;
        copy.title = p->title;
        copy.visible = p->visible;
        copy.dimmed = p->dimmed;
        copy.left = p->left;
        copy.top = p->top;
        copy.width = p->width;
        copy.height = p->height;
    }
    if (!widget) return;
    if (widget->windowTitle() != toQString(copy.title))
        widget->setWindowTitle(toQString(copy.title));
    widget->setEnabled(!copy.dimmed);
    if (copy.left >= 0 || copy.top >= 0) {
        widget->move(copy.left >= 0 ? copy.left : widget->x(),
                     copy.top >= 0 ? copy.top : widget->y());
    }
    // A panel uses > 0 where a control uses >= 0, so a panel width of 0 keeps the current width.
    if (copy.width > 0 || copy.height > 0) {
        widget->resize(copy.width > 0 ? copy.width : widget->width(),
                       copy.height > 0 ? copy.height : widget->height());
    }
    if (copy.visible) {
        widget->show();
        // Each sync of a visible panel also raises it above the other windows.
        widget->raise();
    } else {
        widget->hide();
    }
}

QString cellText(const Cell& cell) {
    switch (cell.format.type) {
    case VAL_CELL_NUMERIC:
        // Precision is clamped to 0..15 decimals: precision 2 shows 3.14159 as "3.14", and -1
        // shows "3".
        return QString::number(cell.number, 'f', std::clamp(cell.format.precision, 0, 15));
    case VAL_CELL_PICTURE: return QString();
    default: return toQString(cell.text);
    }
}

void applyCell(QTableWidget* table, int row, int column, const Cell& cell) {
    // Cells outside the table's current size are ignored; row and column are 0-based.
    if (row < 0 || column < 0 || row >= table->rowCount() || column >= table->columnCount()) return;
    // Blocking the table's signals keeps itemChanged quiet, which would otherwise feed this
    // rewrite back in as an operator edit.
    const QSignalBlocker blocker(table);
    QTableWidgetItem* item = table->item(row, column);
    if (item == nullptr) {
        item = new QTableWidgetItem;
        table->setItem(row, column, item);
    }
    item->setText(cellText(cell));
    // A non-picture cell stores 0 under kPictureRole.
    item->setData(kPictureRole, cell.format.type == VAL_CELL_PICTURE ? cell.picture : 0);
    item->setIcon(cell.format.type == VAL_CELL_PICTURE ? pictureIcon(cell.picture) : QIcon());
    item->setForeground(cell.format.textColor == VAL_TRANSPARENT
                            ? QBrush()
                            : QBrush(QColor(colorName(cell.format.textColor))));
    item->setBackground(cell.format.bgColor == VAL_TRANSPARENT
                            ? QBrush()
                            : QBrush(QColor(colorName(cell.format.bgColor))));
    item->setFont(
        fontFor(table->font(), cell.format.font, cell.format.pointSize, cell.format.bold));
    item->setTextAlignment(cell.format.type == VAL_CELL_NUMERIC ? Qt::AlignRight | Qt::AlignVCenter
                                                                : Qt::AlignLeft | Qt::AlignVCenter);
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // A cell is editable only when it is hot, not a picture and not dimmed. A dimmed cell also
    // loses ItemIsEnabled. The table-wide edit triggers set in syncValue still gate all editing.
    if (cell.format.mode == VAL_HOT && cell.format.type != VAL_CELL_PICTURE && !cell.dimmed) {
        flags |= Qt::ItemIsEditable;
    }
    if (cell.dimmed) flags &= ~Qt::ItemIsEnabled;
    item->setFlags(flags);
}

}  // namespace uirt

// What the operator does to a widget: the model follows, then the callback runs. Changes made
// by code block the widget's signals, so only the operator reaches these handlers.
#include <QAbstractButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>

#include <cmath>
#include <memory>

#include "panels_internal.h"
#include "widget_sync.h"

namespace uirt {
namespace {

// Runs change on the control's model under the lock; false when the control is gone.
template <typename Change>
bool updateModel(int panel, int control, Change change) {
    // The registry mutex is not recursive, so change must not take it again; the events go out
    // after this returns, with the lock released.
    std::lock_guard<std::mutex> lock(registry().mutex);
    Ctrl* ctrl = findCtrlQuiet(panel, control);
    if (ctrl == nullptr) return false;
    change(*ctrl);
    return true;
}

// Commits from plain controls carry 0, 0 as their two event arguments; table edits pass the cell
// instead.
void commit(int panel, int control) { dispatchCtrlEvent(panel, control, EVENT_COMMIT, 0, 0); }

// Writes the operator's text for one cell into the model, then rewrites the item from the model,
// so the table always shows what the model holds. A numeric cell accepts only text that parses to
// a finite double, so "abc" or "1e999" keep the old number. A string cell takes any text. Other
// cell types change nothing and are only redrawn.
void onCellEdited(int panel, int control, QTableWidget* table, QTableWidgetItem* item) {
    const int row = item->row();
    const int column = item->column();
    Cell shown;
    bool accepted = false;
    const bool known = updateModel(panel, control, [&](Ctrl& ctrl) {
        auto& rows = ctrl.table.rows;
        if (row < 0 || row >= static_cast<int>(rows.size()) || column < 0 ||
            column >= static_cast<int>(rows[static_cast<std::size_t>(row)].size())) {
            return;
        }
        Cell& cell = rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
        if (cell.format.type == VAL_CELL_NUMERIC) {
            bool ok = false;
            const double v = item->text().trimmed().toDouble(&ok);  // C locale: a dot
            if (ok && std::isfinite(v)) {
                cell.number = v;
                accepted = true;
            }
        } else if (cell.format.type == VAL_CELL_STRING) {
            cell.text = toStdString(item->text());
            accepted = true;
        }
        shown = cell;
    });
    if (!known) return;
    applyCell(table, row, column, shown);  // a rejected edit shows the old value again
    // The event gives the cell 1-based: an edit in row 0, column 2 arrives as 1, 3.
    if (accepted) dispatchCtrlEvent(panel, control, EVENT_COMMIT, row + 1, column + 1);
}

}  // namespace

// Each operator signal becomes a model update followed by an event. The update's result guards the
// event, so a control removed meanwhile raises none. Led, TextMsg and Decoration get no handler.
void wireUserInput(int panel, int control, QWidget* widget, Kind kind) {
    switch (kind) {
    case Kind::Button:
        // A button keeps no value in the model; a click only commits.
        QObject::connect(qobject_cast<QAbstractButton*>(widget), &QAbstractButton::clicked, widget,
                         [panel, control] { commit(panel, control); });
        break;
    case Kind::Toggle:
    case Kind::TickBox:
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            QObject::connect(
                button, &QAbstractButton::clicked, widget, [panel, control](bool checked) {
                    if (updateModel(panel, control,
                                    [&](Ctrl& c) { c.state.number = checked ? 1 : 0; })) {
                        commit(panel, control);
                    }
                });
        }
        break;
    case Kind::String:
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            // The model follows every keystroke, so a key callback (Enter) reads what the
            // operator typed; the commit comes once, when the edit is finished.
            auto edited = std::make_shared<bool>(false);
            // textEdited fires only for typing, not for setText, so the flag marks a change made
            // by the operator.
            QObject::connect(edit, &QLineEdit::textEdited, widget,
                             [panel, control, edited](const QString& text) {
                                 *edited = true;
                                 updateModel(panel, control,
                                             [&](Ctrl& c) { c.state.text = toStdString(text); });
                             });
            QObject::connect(
                edit, &QLineEdit::editingFinished, widget, [panel, control, edit, edited] {
                    // editingFinished also fires when focus leaves without a change; the flag
                    // keeps that from committing an untouched value or committing twice.
                    if (!*edited) return;
                    *edited = false;
                    // Storing the final text again makes the model equal the edit at the moment of
                    // the commit.
                    const std::string text = toStdString(edit->text());
                    if (updateModel(panel, control, [&](Ctrl& c) { c.state.text = text; }))
                        commit(panel, control);
                });
        }
        break;
    case Kind::Numeric:
        if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
            // valueChanged fires on each arrow step or typed digit, so each of them commits.
            QObject::connect(spin, &QSpinBox::valueChanged, widget, [panel, control](int v) {
                if (updateModel(panel, control, [&](Ctrl& c) { c.state.number = v; }))
                    commit(panel, control);
            });
        } else if (auto* dspin = qobject_cast<QDoubleSpinBox*>(widget)) {
            QObject::connect(
                dspin, &QDoubleSpinBox::valueChanged, widget, [panel, control](double v) {
                    if (updateModel(panel, control, [&](Ctrl& c) { c.state.number = v; }))
                        commit(panel, control);
                });
        }
        break;
    case Kind::Ring:
        // activated fires only on an operator choice, so picking the item already shown still
        // commits.
        QObject::connect(qobject_cast<QComboBox*>(widget), &QComboBox::activated, widget,
                         [panel, control](int i) {
                             if (updateModel(panel, control, [&](Ctrl& c) { c.state.index = i; }))
                                 commit(panel, control);
                         });
        break;
    case Kind::ListBox:
        QObject::connect(
            qobject_cast<QListWidget*>(widget), &QListWidget::currentRowChanged, widget,
            [panel, control](int row) {
                // When the list loses its current row, row is -1; that -1 is stored and committed
                // like any other row.
                if (updateModel(panel, control, [&](Ctrl& c) { c.state.index = row; })) {
                    commit(panel, control);
                }
            });
        break;
    case Kind::Table:
        if (auto* table = qobject_cast<QTableWidget*>(widget)) {
            QObject::connect(table, &QTableWidget::itemChanged, widget,
                             [panel, control, table](QTableWidgetItem* item) {
                                 onCellEdited(panel, control, table, item);
                             });
            QObject::connect(table, &QTableWidget::currentCellChanged, widget,
                             [panel, control](int row, int column) {
                                 // Moving the current cell only records it, 1-based and as
                                 // (column, row): row 2, column 0 becomes Point{1, 3}. No event is
                                 // sent.
                                 updateModel(panel, control, [&](Ctrl& c) {
                                     c.table.active = Point{column + 1, row + 1};
                                 });
                             });
        }
        break;
    case Kind::Tab:
        QObject::connect(qobject_cast<QTabWidget*>(widget), &QTabWidget::currentChanged, widget,
                         [panel, control](int page) {
                             // The event carries the previous page and then the new one, both
                             // 0-based: switching from page 0 to page 2 sends 0, 2.
                             int old = -1;
                             if (updateModel(panel, control, [&](Ctrl& c) {
                                     old = c.state.index;
                                     c.state.index = page;
                                 })) {
                                 dispatchCtrlEvent(panel, control, EVENT_ACTIVE_TAB_CHANGE, old,
                                                   page);
                             }
                         });
        break;
    case Kind::Led:
    case Kind::TextMsg:
    case Kind::Decoration: break;
    }
}

}  // namespace uirt

// Test hooks: act as the operator through the widgets' own signals, and read what they show.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <chrono>

#include "base/deadline.h"
#include "gui_thread.h"
#include "list_items.h"
#include "panels_internal.h"
#include "uirt/uirt_test.h"
#include "widget_queue.h"
#include "widget_sync.h"

using namespace uirt;

namespace {

// An empty Found, with a null widget, means the control was not found. The label widget stays null
// when the control has none.
struct Found {
    QWidget* widget = nullptr;
    Kind kind = Kind::Decoration;
    QLabel* label = nullptr;
};

// Queued control changes are applied first, so the widget reflects every earlier call. The
// pointers are used after the registry lock is released.
Found lookup(int panel, int control) {
    applyQueued();
    std::lock_guard<std::mutex> lock(registry().mutex);
    Ctrl* c = findCtrlQuiet(panel, control);
    if (c == nullptr) return {};
    return {c->widget.data(), c->state.kind, c->labelWidget.data()};
}

// The operator can only reach an enabled control whose window shows it (or would show it).
bool operable(QWidget* w) { return w != nullptr && w->isEnabled() && !w->isHidden(); }

// Alpha is dropped. An opaque red brush gives rgb() 0xFFFF0000, which becomes 0xFF0000.
int colorOf(const QBrush& brush) {
    if (brush.style() == Qt::NoBrush) return VAL_TRANSPARENT;
    return static_cast<int>(brush.color().rgb() & 0xFFFFFFu);
}

// Reads "color" / "background-color" back from a control's style sheet.
int styleColor(const QString& style, const char* property) {
    // The property must follow the start, ';', '{' or a space. This keeps "color" from matching
    // inside "background-color", where a '-' comes before it. Only six-digit hex values are
    // recognised.
    const QRegularExpression re(
        QStringLiteral("(^|[;{ ])%1:\\s*#([0-9a-fA-F]{6})").arg(QLatin1String(property)));
    QRegularExpressionMatch last;
    // The last declaration wins. For "color:#112233; color:#445566" the result is 0x445566.
    for (auto it = re.globalMatch(style); it.hasNext();) last = it.next();
    return last.hasMatch() ? last.captured(2).toInt(nullptr, 16) : VAL_TRANSPARENT;
}

}  // namespace

// Acts on the modal widget on top. On a message box it clicks the button named for `button`. Any
// other dialog is rejected for 0 and accepted for any other number. It returns false when there is
// no modal widget, no such button, or a modal widget that is not a dialog.
bool UirtTestAnswerOpenPopup(int button) {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) return false;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        auto* b = box->findChild<QPushButton*>(QStringLiteral("uirt_button_%1").arg(button));
        if (b == nullptr) return false;
        b->click();
        return true;
    }
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        if (button == 0) {
            dialog->reject();
        } else {
            dialog->accept();
        }
        return true;
    }
    return false;
}

struct UirtTestOperatorReads::Reader {
    QTimer timer;
    QPointer<QWidget> reading;  // the popup on top, read since readingSince
    double readingSince = 0.0;
};

// Every 10 ms the timer looks at the top popup. A new popup restarts the clock. Once the same
// popup has stayed longer than `seconds`, it is answered with button 1. Clearing `reading` means a
// popup that is still open afterwards gets a full period again.
UirtTestOperatorReads::UirtTestOperatorReads(double seconds) : reader_(new Reader) {
    Reader* r = reader_.get();
    QObject::connect(&r->timer, &QTimer::timeout, [r, seconds] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) return;
        if (modal != r->reading) {
            r->reading = modal;
            r->readingSince = Timer();
        } else if (Timer() - r->readingSince > seconds) {
            r->reading = nullptr;
            UirtTestAnswerOpenPopup(1);
        }
    });
    // QTimer fires only while an event loop runs on this thread, for example during UirtTestFlush
    // or a GUI-thread wait.
    r->timer.start(10);
}

// Destroying the Reader destroys its timer, which stops the polling.
UirtTestOperatorReads::~UirtTestOperatorReads() = default;

int UirtTestOperatorClick(int panel, int control) {
    Found f = lookup(panel, control);
    auto* button = qobject_cast<QAbstractButton*>(f.widget);
    // LED controls are refused even when their widget is a button.
    if (button == nullptr || f.kind == Kind::Led) return UIE_BAD_ATTRIBUTE;
    // A control that ignores mouse events can't be clicked by the operator either.
    if (!operable(button) || button->testAttribute(Qt::WA_TransparentForMouseEvents))
        return UIE_BAD_ATTRIBUTE;
    // click() emits the same signals as a real press.
    button->click();
    return 0;
}

int UirtTestOperatorSetVal(int panel, int control, int value) {
    Found f = lookup(panel, control);
    if (!operable(f.widget)) return UIE_BAD_ATTRIBUTE;
    // The value is mapped to an item index under the registry lock, and that index is then
    // selected. A value with no item gives UIE_ITEM_NOT_FOUND.
    if (f.kind == Kind::Ring || f.kind == Kind::ListBox) {
        int index = -1;
        {
            std::lock_guard<std::mutex> lock(registry().mutex);
            if (Ctrl* c = findCtrlQuiet(panel, control))
                index = findItemByValue(c->state, ItemValue{value});
        }
        return index < 0 ? UIE_ITEM_NOT_FOUND : UirtTestOperatorSetIndex(panel, control, index);
    }
    if (f.kind == Kind::Toggle || f.kind == Kind::TickBox) {
        auto* button = qobject_cast<QAbstractButton*>(f.widget);
        // A click happens only when the checked state differs, so the control emits what a real
        // click emits. Setting the current value is a no-op that returns 0.
        if (button->isChecked() != (value != 0)) return UirtTestOperatorClick(panel, control);
        return 0;
    }
    // Everything else goes to the double overload, so 5 becomes 5.0 for a spin box.
    return UirtTestOperatorSetVal(panel, control, static_cast<double>(value));
}

int UirtTestOperatorSetVal(int panel, int control, double value) {
    Found f = lookup(panel, control);
    if (!operable(f.widget)) return UIE_BAD_ATTRIBUTE;
    if (auto* spin = qobject_cast<QSpinBox*>(f.widget)) {
        if (spin->isReadOnly()) return UIE_BAD_ATTRIBUTE;
        // The value is truncated toward zero, so 2.7 sets 2. QSpinBox clamps the result to its
        // range.
        spin->setValue(static_cast<int>(value));
        return 0;
    }
    if (auto* dspin = qobject_cast<QDoubleSpinBox*>(f.widget)) {
        if (dspin->isReadOnly()) return UIE_BAD_ATTRIBUTE;
        dspin->setValue(value);
        return 0;
    }
    return UIE_TYPE_MISMATCH;
}

int UirtTestOperatorSetVal(int panel, int control, const char* value) {
    Found f = lookup(panel, control);
    auto* edit = qobject_cast<QLineEdit*>(f.widget);
    // Type errors are checked before operability, so a disabled non-edit control reports
    // UIE_TYPE_MISMATCH.
    if (edit == nullptr || value == nullptr) return UIE_TYPE_MISMATCH;
    if (!operable(edit) || edit->isReadOnly()) return UIE_BAD_ATTRIBUTE;
    edit->setText(QString::fromUtf8(value));
    emit edit->textEdited(edit->text());  // what typing emits; setText alone does not
    // A real edit ends with this signal, on Return or on losing focus.
    emit edit->editingFinished();
    return 0;
}

int UirtTestOperatorSetIndex(int panel, int control, int index) {
    Found f = lookup(panel, control);
    if (!operable(f.widget)) return UIE_BAD_ATTRIBUTE;
    if (auto* combo = qobject_cast<QComboBox*>(f.widget)) {
        if (index < 0 || index >= combo->count()) return UIE_INDEX_OUT_OF_RANGE;
        combo->setCurrentIndex(index);
        // Qt emits activated only on user interaction, so it is emitted here by hand.
        emit combo->activated(index);
        return 0;
    }
    if (auto* list = qobject_cast<QListWidget*>(f.widget)) {
        if (index < 0 || index >= list->count()) return UIE_INDEX_OUT_OF_RANGE;
        list->setCurrentRow(index);
        return 0;
    }
    return UIE_BAD_ATTRIBUTE;
}

int UirtTestOperatorSelectTab(int panel, int tabControl, int pageIndex) {
    Found f = lookup(panel, tabControl);
    auto* tabs = qobject_cast<QTabWidget*>(f.widget);
    if (tabs == nullptr || !operable(tabs)) return UIE_BAD_ATTRIBUTE;
    // Unlike SetActiveTabPage, a disabled (dimmed) tab is refused here too.
    if (pageIndex < 0 || pageIndex >= tabs->count() || !tabs->isTabVisible(pageIndex) ||
        !tabs->isTabEnabled(pageIndex)) {
        return UIE_INDEX_OUT_OF_RANGE;
    }
    tabs->setCurrentIndex(pageIndex);
    return 0;
}

int UirtTestOperatorEditCell(int panel, int control, Point cell, const char* text) {
    Found f = lookup(panel, control);
    auto* table = qobject_cast<QTableWidget*>(f.widget);
    if (table == nullptr || text == nullptr || !operable(table)) return UIE_BAD_ATTRIBUTE;
    if (table->editTriggers() == QAbstractItemView::NoEditTriggers) return UIE_BAD_ATTRIBUTE;
    // Cells are 1-based, with x as the column and y as the row. Point{2,3} reads row 2, column 1.
    QTableWidgetItem* item = table->item(cell.y - 1, cell.x - 1);
    if (item == nullptr) return UIE_INDEX_OUT_OF_RANGE;
    if (!(item->flags() & Qt::ItemIsEditable)) return UIE_BAD_ATTRIBUTE;
    item->setText(QString::fromUtf8(text));  // what the cell editor does on commit
    return 0;
}

int UirtTestOperatorKey(int panel, int control, int keyCode) {
    applyQueued();
    // Returns 1 when dispatchKey reports the key was handled, otherwise 0.
    return dispatchKey(panel, control, keyCode) ? 1 : 0;
}

int UirtTestOperatorCloseBox(int panel) {
    QWidget* w = UirtTestPanelWidget(panel);
    if (w == nullptr) return UIE_BAD_PANEL_HANDLE;
    // close() sends a close event, as the window's close box would.
    w->close();
    return 0;
}

// Applies queued changes and handles events at least once. It repeats until the queue is empty or
// 5 s have passed, and it does not report a timeout.
void UirtTestFlush() {
    const base::Deadline deadline = base::Deadline::afterMs(5000);
    do {
        applyQueued();
        pumpEventsOnce();
    } while (!queueEmpty() && !deadline.expired());
}

UirtCtrlState UirtTestState(int panel, int control) {
    // An unknown control returns the default state, with found left false.
    UirtCtrlState s;
    Found f = lookup(panel, control);
    QWidget* w = f.widget;
    if (w == nullptr) return s;
    s.found = true;
    s.dimmed = !w->isEnabled();
    // isHidden reflects only the control's own flag, so a control on a hidden panel still counts
    // as visible.
    s.visible = !w->isHidden();
    // Focus inside a child widget also counts as focus on the control.
    s.hasFocus = w->hasFocus() ||
                 (QApplication::focusWidget() && w->isAncestorOf(QApplication::focusWidget()));
    s.textColor = styleColor(w->styleSheet(), "color");
    s.bgColor = styleColor(w->styleSheet(), "background-color");
    // A separate label widget gives the label first. Button text or a group box title replaces it.
    if (f.label != nullptr) s.label = toStdString(f.label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        s.label = toStdString(button->text());
        s.value = button->isChecked() ? "1" : "0";
    } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
        s.label = toStdString(box->title());
    }
    // For an LED the background colour is reported as the LED colour. The value is kept only when
    // the LED is a button, where it is the checked state.
    if (f.kind == Kind::Led) {
        s.ledColor = s.bgColor;
        s.bgColor = VAL_TRANSPARENT;
        if (qobject_cast<QAbstractButton*>(w) == nullptr) s.value.clear();
    }
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        s.value = toStdString(edit->text());
    } else if (auto* label = qobject_cast<QLabel*>(w); label && f.kind != Kind::Led) {
        s.value = toStdString(label->text());
    } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) {
        s.value = toStdString(spin->text());
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        for (int i = 0; i < combo->count(); ++i) s.items.push_back(toStdString(combo->itemText(i)));
        s.index = combo->currentIndex();
        s.value = toStdString(combo->currentText());
    } else if (auto* list = qobject_cast<QListWidget*>(w)) {
        for (int i = 0; i < list->count(); ++i)
            s.items.push_back(toStdString(list->item(i)->text()));
        s.index = list->currentRow();
        // With no current item, currentRow() is -1 and the value stays empty.
        if (list->currentItem() != nullptr) s.value = toStdString(list->currentItem()->text());
    } else if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
        for (int i = 0; i < tabs->count(); ++i) s.items.push_back(toStdString(tabs->tabText(i)));
        s.index = tabs->currentIndex();
    }
    return s;
}

UirtCellState UirtTestCellState(int panel, int control, Point cell) {
    UirtCellState s;
    auto* table = qobject_cast<QTableWidget*>(lookup(panel, control).widget);
    if (table == nullptr) return s;
    QTableWidgetItem* item = table->item(cell.y - 1, cell.x - 1);
    if (item == nullptr) return s;
    s.found = true;
    s.text = toStdString(item->text());
    s.textColor = colorOf(item->foreground());
    s.bgColor = colorOf(item->background());
    // A cell without a picture has no data in that role, so toInt gives 0.
    s.pictureId = item->data(kPictureRole).toInt();
    // QFontInfo reports the font actually resolved, not the one requested.
    s.monospaced = QFontInfo(item->font()).fixedPitch();
    return s;
}

int UirtTestTableRowCount(int panel, int control) {
    auto* table = qobject_cast<QTableWidget*>(lookup(panel, control).widget);
    // -1 marks a control that is not a table, since a table can have 0 rows.
    return table != nullptr ? table->rowCount() : -1;
}

QWidget* UirtTestWidget(int panel, int control) {
    // Control 0 stands for the panel itself.
    if (control == 0) return UirtTestPanelWidget(panel);
    return lookup(panel, control).widget;
}

QWidget* UirtTestPanelWidget(int panel) {
    applyQueued();
    std::lock_guard<std::mutex> lock(registry().mutex);
    Panel* p = findPanelQuiet(panel);
    return p != nullptr ? p->widget.data() : nullptr;
}

bool UirtTestPanelVisible(int panel) {
    QWidget* w = UirtTestPanelWidget(panel);
    // isVisible is false when the panel or any of its ancestors is hidden.
    return w != nullptr && w->isVisible();
}

std::string UirtTestPanelTitle(int panel) {
    QWidget* w = UirtTestPanelWidget(panel);
    return w != nullptr ? toStdString(w->windowTitle()) : std::string();
}

bool UirtTestTabPageVisible(int panel, int tabControl, int pageIndex) {
    auto* tabs = qobject_cast<QTabWidget*>(lookup(panel, tabControl).widget);
    // False for a control that is not a tab control or for an index outside the tabs.
    return tabs != nullptr && pageIndex >= 0 && pageIndex < tabs->count() &&
           tabs->isTabVisible(pageIndex);
}

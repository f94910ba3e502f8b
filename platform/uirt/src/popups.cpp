// Popups: modal on the GUI thread; a worker's popup is shown there while the worker waits.
// Once the program's close is requested, each is answered with its escape answer instead and its
// text goes to the close-popup sink.
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <vector>

#include "close_request.h"
#include "gui_thread.h"
#include "popup_script.h"
#include "uirt/uirt.h"

using namespace uirt;

namespace {

// A null title, message or label becomes an empty string, so callers may pass nullptr.
QString q(const char* text) { return QString::fromUtf8(text != nullptr ? text : ""); }

// Button objectNames let the test hooks press "button n" of the popup on top.
QString buttonName(int n) { return QStringLiteral("uirt_button_%1").arg(n); }

// How a popup ended: the answer, and whether the program's close gave it.
struct Answer {
    // This is the 1-based button pressed, or 0/1 for a confirm, or a prompt or file result code.
    int answer;
    // Set when the close request ended the popup or kept it from showing. record() then also sends
    // the popup's text to the close-popup sink.
    bool byClose;
};

// Runs a dialog on the GUI thread unless the close was requested. False when the close was
// requested before it showed; a close while it is up ends it as escape, so the caller asks
// closeRequested() again.
template <typename Dialog>
bool execUnlessClosing(Dialog& dialog) {
    // Checked on the GUI thread right before exec, so a close requested while the call was waiting
    // to reach the GUI thread still keeps the dialog from showing.
    if (closeRequested()) return false;
    OpenPopup open(&dialog);
    dialog.exec();
    return true;
}

// Shows a message box with the given buttons; returns the 1-based button pressed, or
// escapeButton when it was dismissed otherwise.
Answer runMessageBox(const char* title, const char* message, const std::vector<QString>& buttons,
                     int escapeButton) {
    // The result starts as the escape button. If the close was already requested, the GUI thread
    // is never involved.
    Answer result{escapeButton, closeRequested()};
    if (result.byClose) return result;
    const bool ran = callOnGui([&] {
        QMessageBox box(QMessageBox::NoIcon, q(title), q(message));
        std::vector<QPushButton*> pushed;
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            QPushButton* b = box.addButton(buttons[i], QMessageBox::AcceptRole);
            b->setObjectName(buttonName(static_cast<int>(i) + 1));
            pushed.push_back(b);
        }
        // The button list must not be empty, and escapeButton must lie in 1..buttons.size(). The
        // callers pass 1 of 1, 2 of 2, or the last of n.
        box.setDefaultButton(pushed.front());
        box.setEscapeButton(pushed[static_cast<std::size_t>(escapeButton - 1)]);
        bool pressed = false;
        if (execUnlessClosing(box)) {
            for (std::size_t i = 0; i < pushed.size(); ++i) {
                if (box.clickedButton() == pushed[i]) {
                    result.answer = static_cast<int>(i) + 1;
                    pressed = true;
                }
            }
        }
        // Only a box that was not answered counts as closed by the request. For example, if the
        // user pressed "No" and a close was requested later, byClose stays false.
        result.byClose = !pressed && closeRequested();
    });
    // When callOnGui reports that it did not run, the escape answer is forced.
    if (!ran) result.answer = escapeButton;
    return result;
}

void record(UirtPopupKind kind, const char* title, const char* message,
            std::vector<std::string> buttons, Answer answer) {
    // Popups answered by the close are also handed to the sink before they are logged.
    if (answer.byClose) sinkClosedPopup(title, message);
    // onGuiThread() is stored so the log shows whether the popup was requested from the GUI thread
    // or from a worker.
    recordPopup(UirtPopupRecord{kind, title != nullptr ? title : "",
                                message != nullptr ? message : "", std::move(buttons),
                                onGuiThread(), answer.answer, answer.byClose});
}

// The extension of a file pattern such as "*.ini" ("" when it has none or a wildcard).
QString patternSuffix(const char* pattern) {
    const QString s = q(pattern);
    // Only the text after the last dot counts. For example, "*.ini" gives "ini", while "*.*" and
    // "data" both give "".
    const int dot = s.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return QString();
    const QString suffix = s.mid(dot + 1);
    return suffix.contains(QLatin1Char('*')) ? QString() : suffix;
}

QString withDefaultSuffix(const QString& path, const char* pattern, int restrictExtension) {
    const QString suffix = patternSuffix(pattern);
    // The suffix is appended only when extensions are restricted, the pattern names a concrete
    // suffix, the path is not empty and the path has no suffix yet. For example, "/tmp/log" with
    // "*.txt" becomes "/tmp/log.txt", while "/tmp/log.csv" stays unchanged.
    if (!restrictExtension || suffix.isEmpty() || path.isEmpty() ||
        !QFileInfo(path).suffix().isEmpty())
        return path;
    return path + QLatin1Char('.') + suffix;
}

}  // namespace

int MessagePopup(const char* title, const char* message) {
    Answer shown{0, closeRequested()};
    // A scripted message popup is not shown at all; its answer stays 0. MessagePopup always
    // returns 0.
    if (!shown.byClose && !scriptedAnswer(UirtPopupKind::Message))
        shown.byClose = runMessageBox(title, message, {QStringLiteral("OK")}, 1).byClose;
    record(UirtPopupKind::Message, title, message, {"OK"}, shown);
    return 0;
}

int ConfirmPopup(const char* title, const char* message) {
    Answer shown{0, closeRequested()};
    if (shown.byClose) {
    } else if (auto a = scriptedAnswer(UirtPopupKind::Confirm)) {
        // Any nonzero scripted answer counts as Yes (1).
        shown.answer = a->answer != 0 ? 1 : 0;
    } else {
        // "No" is the escape button. Every outcome other than button 1, including a dismissal,
        // maps to 0.
        shown = runMessageBox(title, message, {QStringLiteral("Yes"), QStringLiteral("No")}, 2);
        shown.answer = shown.answer == 1 ? 1 : 0;
    }
    record(UirtPopupKind::Confirm, title, message, {"Yes", "No"}, shown);
    return shown.answer;
}

int GenericMessagePopup(const char* title, const char* message, const char* button1,
                        const char* button2, const char* button3) {
    std::vector<QString> buttons;
    std::vector<std::string> names;
    // The labels are read up to the first null or empty one, so a label that follows an empty one
    // is dropped. With no labels at all, a single "OK" button is used.
    for (const char* b : {button1, button2, button3}) {
        if (b == nullptr || *b == '\0') break;
        buttons.push_back(q(b));
        names.emplace_back(b);
    }
    if (buttons.empty()) {
        buttons.push_back(QStringLiteral("OK"));
        names.emplace_back("OK");
    }
    const int last = static_cast<int>(buttons.size());
    // The last button is both the escape answer and the fallback. A scripted answer outside
    // 1..last also becomes last.
    Answer shown{last, closeRequested()};
    if (shown.byClose) {
    } else if (auto a = scriptedAnswer(UirtPopupKind::Generic)) {
        shown.answer = a->answer >= 1 && a->answer <= last ? a->answer : last;
    } else {
        shown = runMessageBox(title, message, buttons, last);
    }
    record(UirtPopupKind::Generic, title, message, std::move(names), shown);
    return shown.answer;
}

int PromptPopup(const char* title, const char* message, std::string* response,
                int maxResponseLength) {
    if (response == nullptr || maxResponseLength < 1) return UIE_BAD_ARGUMENT;
    // The answer starts as a cancel, so every path that does not accept keeps VAL_USER_CANCEL.
    Answer shown{VAL_USER_CANCEL, closeRequested()};
    std::string text;
    if (shown.byClose) {
    } else if (auto a = scriptedAnswer(UirtPopupKind::Prompt)) {
        shown.answer = a->answer;
        text = a->text.substr(0, static_cast<std::size_t>(maxResponseLength));
    } else {
        callOnGui([&] {
            QInputDialog dialog;
            dialog.setWindowTitle(q(title));
            dialog.setLabelText(q(message));
            dialog.setInputMode(QInputDialog::TextInput);
            // The length limit is set on the dialog's line edit, so typing stops at
            // maxResponseLength.
            if (auto* edit = dialog.findChild<QLineEdit*>()) edit->setMaxLength(maxResponseLength);
            if (execUnlessClosing(dialog) && dialog.result() == QDialog::Accepted) {
                shown.answer = 0;
                text = dialog.textValue().left(maxResponseLength).toUtf8().toStdString();
            }
            // byClose is set only when the dialog was not accepted and a close had been requested.
            shown.byClose = shown.answer != 0 && closeRequested();
        });
    }
    // *response is written only when the prompt was accepted. After a cancel, the caller's string
    // keeps its old content.
    if (shown.answer == 0) *response = text;
    record(UirtPopupKind::Prompt, title, message, {"OK", "Cancel"}, shown);
    return shown.answer;
}

int FileSelectPopup(const char* defaultDirectory, const char* defaultFileSpec,
                    const char* fileTypeList, const char* title, int buttonLabel,
                    int restrictDirectory, int restrictExtension, int allowCancel,
                    int allowMakeDirectory, std::string* pathName) {
    (void)restrictDirectory;
    (void)allowCancel;  // a file dialog can always be closed; closing is a cancel
    if (pathName == nullptr) return UIE_BAD_ARGUMENT;
    int result = VAL_NO_FILE_SELECTED;
    bool byClose = closeRequested();
    QString path;
    if (byClose) {
    } else if (auto a = scriptedAnswer(UirtPopupKind::FileSelect)) {
        result = a->answer;
        path = QString::fromStdString(a->text);
    } else {
        callOnGui([&] {
            QString dir = q(defaultDirectory);
            // An empty default directory falls back to the current directory ".".
            if (dir.isEmpty()) dir = QStringLiteral(".");
            QFileDialog dialog(nullptr, q(title), dir);
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            // Without allowMakeDirectory the dialog is opened read-only.
            if (!allowMakeDirectory) dialog.setOption(QFileDialog::ReadOnly);
            QStringList filters;
            // fileTypeList is split on ';' and each part is trimmed. For example, "*.txt; *.csv"
            // gives the two filters "*.txt" and "*.csv".
            for (const QString& pattern :
                 q(fileTypeList).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                filters << pattern.trimmed();
            }
            // defaultFileSpec serves as a filter only when fileTypeList gives none.
            if (filters.isEmpty() && defaultFileSpec != nullptr && *defaultFileSpec)
                filters << q(defaultFileSpec);
            // An "*" filter is offered unless extensions are restricted.
            if (!restrictExtension) filters << QStringLiteral("*");
            dialog.setNameFilters(filters);
            // Save accepts any name, including one that does not exist yet. The other labels
            // require an existing file and only change the accept button's text.
            if (buttonLabel == VAL_SAVE_BUTTON) {
                dialog.setAcceptMode(QFileDialog::AcceptSave);
                dialog.setFileMode(QFileDialog::AnyFile);
                dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Save"));
            } else {
                dialog.setAcceptMode(QFileDialog::AcceptOpen);
                dialog.setFileMode(QFileDialog::ExistingFile);
                dialog.setLabelText(QFileDialog::Accept,
                                    buttonLabel == VAL_LOAD_BUTTON     ? QStringLiteral("Load")
                                    : buttonLabel == VAL_SELECT_BUTTON ? QStringLiteral("Select")
                                                                       : QStringLiteral("OK"));
            }
            if (execUnlessClosing(dialog) && dialog.result() == QDialog::Accepted &&
                !dialog.selectedFiles().isEmpty()) {
                path = dialog.selectedFiles().front();
                result = VAL_EXISTING_FILE_SELECTED;
            }
            // As with the other popups, byClose is set only when nothing was chosen.
            byClose = result == VAL_NO_FILE_SELECTED && closeRequested();
        });
        if (result != VAL_NO_FILE_SELECTED) {
            path = withDefaultSuffix(path, defaultFileSpec, restrictExtension);
            // For a dialog choice, the default suffix is applied first, then the existence of that
            // path on disk decides between an existing and a new file.
            result = QFileInfo::exists(path) ? VAL_EXISTING_FILE_SELECTED : VAL_NEW_FILE_SELECTED;
        }
    }
    if (result != VAL_NO_FILE_SELECTED) {
        path = withDefaultSuffix(path, defaultFileSpec, restrictExtension);
        *pathName = path.toUtf8().toStdString();
    }
    // File selections are logged with the default file spec as their message and with no buttons.
    record(UirtPopupKind::FileSelect, title, defaultFileSpec, {}, Answer{result, byClose});
    return result;
}

// The program's close: the main panel, the close's request and its delivery from the event
// loop itself, the popups it answers, and the operator's time that bounded waits do not count.
#ifndef UIRT_CLOSE_REQUEST_H
#define UIRT_CLOSE_REQUEST_H

class QDialog;

namespace uirt {

// GUI thread: a callback, a deferred call or a popup runs while one lives. The main panel's close
// is delivered only when none does, so it never runs inside another's wait or a popup's loop.
class GuiBusy {
public:
    GuiBusy();
    ~GuiBusy();
    GuiBusy(const GuiBusy&) = delete;
    GuiBusy& operator=(const GuiBusy&) = delete;

private:
    bool counted_;
};

// A close box of `panel`: true when it is the main panel's (its close is then requested, unless
// it already was).
bool mainPanelCloseBox(int panel);
bool closeRequested();
// The program named its main panel (SetMainPanel).
bool mainPanelNamed();

// The text of a popup the close answered goes to the sink (stderr by default).
void sinkClosedPopup(const char* title, const char* message);

// GUI thread: a popup's dialog from exec to its end. A close requested meanwhile ends it as its
// escape would; the time it is up counts as the operator's (PopupWaitSeconds).
class OpenPopup {
public:
    explicit OpenPopup(QDialog* dialog);
    ~OpenPopup();
    OpenPopup(const OpenPopup&) = delete;
    OpenPopup& operator=(const OpenPopup&) = delete;

private:
    QDialog* dialog_;
    GuiBusy busy_;
};

// Forgets a requested close and the main panel (run-time start and end, tests).
void resetClose();

// The UI loop, while a main panel is named: SIGINT and SIGTERM request its close
// (stop_signals.cpp).
void closeOnStopSignals();
// The run-time's end: the signals' earlier actions back.
void restoreStopSignals();

}  // namespace uirt

#endif  // UIRT_CLOSE_REQUEST_H

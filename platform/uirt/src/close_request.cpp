#include "close_request.h"

#include <QDialog>
#include <QPointer>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

#include "gui_thread.h"
#include "panels_internal.h"
#include "uirt/uirt.h"

namespace uirt {
namespace {

enum Stage { NONE, REQUESTED, DELIVERED };

std::atomic<int> g_mainPanel{0};
std::atomic<int> g_stage{NONE};
std::atomic<PopupSinkPtr> g_sink{nullptr};

// GUI thread only.
int g_busyDepth = 0;
std::vector<QPointer<QDialog>> g_openDialogs;

// The operator's time: how long at least one popup has been up.
struct PopupClock {
    std::mutex mutex;
    int open = 0;
    double openedAt = 0.0;
    double total = 0.0;
};
PopupClock& popupClock() {
    static PopupClock* clock = new PopupClock;  // workers may read it during static destruction
    return *clock;
}

// Every popup still up ends as its escape would; its caller sinks the text.
void answerOpenPopups() {
    const std::vector<QPointer<QDialog>> open = g_openDialogs;
    for (const QPointer<QDialog>& dialog : open)
        if (dialog) dialog->done(QDialog::Rejected);
}

// The close is delivered from the event loop, once nothing else runs on the GUI thread.
void deliverIfIdle() {
    if (g_busyDepth != 0) return;
    int requested = REQUESTED;
    if (!g_stage.compare_exchange_strong(requested, DELIVERED)) return;
    dispatchPanelEvent(g_mainPanel, EVENT_CLOSE, 0, 0);
}

bool requestClose() {
    if (g_mainPanel == 0) return false;
    int none = NONE;
    if (!g_stage.compare_exchange_strong(none, REQUESTED)) return false;
    if (onGuiThread()) {
        // Nothing else runs (the event loop itself called): at once. Otherwise once the popups
        // and callbacks under way have returned (GuiBusy).
        answerOpenPopups();
        deliverIfIdle();
    } else {
        postToGui([] {
            answerOpenPopups();
            deliverIfIdle();
        });
    }
    return true;
}

}  // namespace

GuiBusy::GuiBusy() : counted_(onGuiThread()) {
    if (counted_) ++g_busyDepth;
}

GuiBusy::~GuiBusy() {
    if (counted_ && --g_busyDepth == 0 && g_stage == REQUESTED) postToGui(deliverIfIdle);
}

bool mainPanelCloseBox(int panel) {
    if (panel <= 0 || panel != g_mainPanel) return false;
    requestClose();  // a second close box while the close runs changes nothing
    return true;
}

bool closeRequested() { return g_stage != NONE; }

bool mainPanelNamed() { return g_mainPanel != 0; }

void sinkClosedPopup(const char* title, const char* message) {
    if (PopupSinkPtr sink = g_sink) {
        sink(title != nullptr ? title : "", message != nullptr ? message : "");
        return;
    }
    std::fprintf(stderr, "%s: %s\n", title != nullptr ? title : "",
                 message != nullptr ? message : "");
}

OpenPopup::OpenPopup(QDialog* dialog) : dialog_(dialog) {
    g_openDialogs.emplace_back(dialog);
    PopupClock& c = popupClock();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (c.open++ == 0) c.openedAt = Timer();
}

OpenPopup::~OpenPopup() {
    for (auto it = g_openDialogs.begin(); it != g_openDialogs.end(); ++it) {
        if (it->data() == dialog_) {
            g_openDialogs.erase(it);
            break;
        }
    }
    PopupClock& c = popupClock();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (--c.open == 0) c.total += Timer() - c.openedAt;
}

void resetClose() {
    g_stage = NONE;
    g_mainPanel = 0;
}

}  // namespace uirt

using namespace uirt;

int SetMainPanel(int panel) {
    if (panel < 0) return UIE_BAD_PANEL_HANDLE;
    g_mainPanel = panel;
    return 0;
}

int RequestMainPanelClose() {
    if (!runtimeReady()) return UIE_NOT_INITIALIZED;
    if (g_mainPanel == 0) return UIE_BAD_PANEL_HANDLE;
    requestClose();
    return 0;
}

int MainPanelCloseRequested() { return closeRequested() ? 1 : 0; }

void SetClosePopupSink(PopupSinkPtr sink) { g_sink = sink; }

double PopupWaitSeconds() {
    PopupClock& c = popupClock();
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.total + (c.open > 0 ? Timer() - c.openedAt : 0.0);
}

void UirtTestForgetClose() { g_stage = NONE; }

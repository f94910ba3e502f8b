// What the monitor programs share around their panels: the start of the run-time with the
// command line, the UI loop, and the callbacks that ask for the three reset levels.
#include <cstring>

#include "monitor/defs_file.h"
#include "monitor/monitor.h"
#include "monitor/program.h"
#include "uirt/uirt.h"

int MonitorInitRuntime(int argc, char* argv[]) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--settings-dir") == 0) SetDefsDirectory(argv[i + 1]);
    SetDefsNotice([](const char* title, const char* text) { MessagePopup(title, text); });
    return InitUIRuntime(argc, argv) < 0 ? -1 : 0;
}

void MonitorRunUserInterface(int mainPanel, void (*afterLoop)()) {
    // Its close is the program's: popups up then or later are answered and go to stderr, and the
    // close runs from the UI loop, never inside a popup.
    SetMainPanel(mainPanel);
    DisplayPanel(mainPanel);
    RunUserInterface();
    if (afterLoop) afterLoop();
    DiscardPanel(mainPanel);
    CloseUIRuntime();
}

int CHANGE_ALL(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT) Reset(0);
    return 0;
}

int CHANGE_CRATE(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT) Reset(1);
    return 0;
}

int CHANGE_SLOT(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT) Reset(2);
    return 0;
}

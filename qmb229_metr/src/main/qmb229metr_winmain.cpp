// Process entry of QMB229_metr.
#include "qmb229metr.h"

#include "qmb229log/log_writers.h"
#include "qmb229metr_callbacks.h"
#include "qmb229metr_devices.h"
#include "qmb229metr_state.h"
#include "qmb229settings/PREF_229_file.h"

#include "uirt/uirt.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr const char *SETTINGS_DIR_OPTION = "--settings-dir";
constexpr const char *SETTINGS_DIR_ENV = "QMB229_SETTINGS_DIR";

// Takes --settings-dir DIR (or --settings-dir=DIR) out of the arguments; the rest go to the
// run-time. The environment variable is the fallback; default: the working directory.
std::string TakeSettingsDir(int &argc, char *argv[]) {
    std::string dir;
    if (const char *env = std::getenv(SETTINGS_DIR_ENV)) dir = env;
    const std::size_t optLen = std::strlen(SETTINGS_DIR_OPTION);
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], SETTINGS_DIR_OPTION) == 0 && i + 1 < argc) {
            dir = argv[++i];
        } else if (std::strncmp(argv[i], SETTINGS_DIR_OPTION, optLen) == 0 &&
                   argv[i][optLen] == '=') {
            dir = argv[i] + optLen + 1;
        } else {
            argv[out++] = argv[i];
        }
    }
    argc = out;
    argv[argc] = nullptr;
    return dir;
}

}  // namespace

int WinMain(int argc, char *argv[]) {
    SetSettingsDirectory(TakeSettingsDir(argc, argv));
    static int runtimeArgc;
    runtimeArgc = argc;
    if (InitUIRuntime(runtimeArgc, argv) < 0) return -1;
    if (LoadQmb229Panels() < 0) {
        std::fprintf(stderr, "QMB229_metr: the user interface resource is incomplete\n");
        CloseUIRuntime();
        return -1;
    }
    RegisterDeviceParts();
    InitAll();
    DisplayPanel(panelHandle);
    RunUserInterface();  // SIGINT and SIGTERM close the main panel as its close box does
    DiscardPanel(panelHandle);
    if (DEFS.saveSettings == 1) {  // OK reports its own failures; at exit only stderr is left
        std::string error, kept;
        if (WriteDEFS(&error, &kept) != 0)
            std::fprintf(stderr, "QMB229_metr: settings not saved at exit: %s\n", error.c_str());
        if (!kept.empty())
            std::fprintf(stderr, "QMB229_metr: the earlier settings file is kept as %s\n",
                         kept.c_str());
    }
    CloseLOGFile();
    CloseUIRuntime();
    return 0;
}

int main(int argc, char *argv[]) { return WinMain(argc, argv); }

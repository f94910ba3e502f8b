// The two settings-file dialogs of a preferences panel, and the saves that say their failure.
#include <cstdio>
#include <string>

#include "monitor/defs_file.h"
#include "uirt/uirt.h"

namespace {

void* EditCopy = nullptr;
std::size_t EditSize = 0;
std::size_t EditStampOffset = 0;

// Chosen file of a dialog in the program's own directory, or "" when cancelled.
std::string ChooseFile(const char* title, int button) {
    static std::string directory;  // the dialogs' directory, kept for the module's lifetime
    directory = GetProjectDir();
    std::string path;
    int chosen =
        FileSelectPopup(directory.c_str(), "*.ini", "*.ini", title, button, 0, 1, 1, 0, &path);
    return chosen == VAL_NO_FILE_SELECTED ? std::string() : path;
}

}  // namespace

void MonitorSetEditDefs(void* editCopy, std::size_t size, std::size_t stampOffset) {
    EditCopy = editCopy;
    EditSize = size;
    EditStampOffset = stampOffset;
}

int SaveDefsImageAsked(const char* path, void* record, std::size_t size, std::size_t stampOffset) {
    std::string why;
    if (WriteDefsImage(path, record, size, stampOffset, &why) == 0) return 0;
    MessagePopup("Settings not saved",
                 ("The settings were not written to " + std::string(path) + ":\n" + why).c_str());
    return -1;
}

int SaveDefsImageAtExit(const char* program, const char* path, void* record, std::size_t size,
                        std::size_t stampOffset) {
    std::string why;
    if (WriteDefsImage(path, record, size, stampOffset, &why) == 0) return 0;
    std::fprintf(stderr, "%s: settings not saved at exit: %s\n", program, why.c_str());
    return -1;
}

int SaveDefsDialog() {
    if (!EditCopy) return -1;
    // A save dialog must take a new name too, so it is the save kind of the dialog.
    std::string path = ChooseFile("Name of File to Save", VAL_SAVE_BUTTON);
    if (path.empty()) return -1;
    std::string why;
    if (WriteDefsImage(path.c_str(), EditCopy, EditSize, EditStampOffset, &why) != 0) {
        MessagePopup("Save Defines", why.c_str());
        return -1;
    }
    return 0;
}

int LoadDefsDialog() {
    if (!EditCopy) return -1;
    std::string path = ChooseFile("Name of File to Load", VAL_OK_BUTTON);
    if (path.empty()) return -1;
    std::string why;
    if (LoadDefsImage(path.c_str(), EditCopy, EditSize, EditStampOffset, &why) != 0) {
        MessagePopup("Load Defines", why.c_str());
        return -1;
    }
    return 0;
}

void SaveDefsToFile(int, int, void*, int) { SaveDefsDialog(); }

void LoadDefsFromFile(int, int, void*, int) { LoadDefsDialog(); }

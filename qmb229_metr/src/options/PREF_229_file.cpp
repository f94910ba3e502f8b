#include "qmb229settings/PREF_229_file.h"

#include <sys/stat.h>

#include <cstring>

#include "base/atomic_file.h"
#include "base/file_head.h"
#include "base/kept_file.h"

DefsRecord DEFS;
DefsRecord BUF_DEFS;
int IsSettingFileInUse = 0;

namespace {

std::string settingsDirectory;

void SetWhy(std::string *why, const std::string &text) {
    if (why) *why = text;
}

// What the program makes of a settings file: its first record taken (the file may hold more:
// the record is read from its head), or refused.
enum class FileState { Taken, TakenFromALongerFile, Refused };

// Reads the first DEFS_SIZE bytes of a regular file into image and judges them. Anything else at
// the name (a FIFO, a device) is refused without being waited on.
FileState ReadImage(const std::string &path, DefsRecord &image, std::string *why) {
    base::FileHead head;
    if (!base::readFileHead(path, DEFS_SIZE, &head, why)) return FileState::Refused;
    if (head.bytes.size() != DEFS_SIZE) {
        SetWhy(why, path + ": shorter than " + std::to_string(DEFS_SIZE) +
                        " bytes, not a settings file of this program");
        return FileState::Refused;
    }
    std::memcpy(&image, head.bytes.data(), DEFS_SIZE);
    if (image.version != DEFS_VERSION) {
        SetWhy(why, path + ": format stamp " + std::to_string(image.version) + ", expected 11.09");
        return FileState::Refused;
    }
    if (!head.longer) return FileState::Taken;
    SetWhy(why, path + ": longer than a settings record of " + std::to_string(DEFS_SIZE) +
                    " bytes; its first record is used, and the whole file is kept beside it "
                    "before settings are written over it");
    return FileState::TakenFromALongerFile;
}

// Before settings go to `path`: a regular file there that a write would lose something of (one
// the program refuses, or one longer than a record) is kept aside. False (with the reason) when
// it could not be kept: nothing may be written then.
bool KeepWhatAWriteWouldLose(const std::string &path, std::string *kept, std::string *error) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
    DefsRecord image;
    if (ReadImage(path, image, nullptr) == FileState::Taken) return true;
    return base::keepFileAside(path, kept, error);
}

}  // namespace

void SetSettingsDirectory(const std::string &dir) { settingsDirectory = dir; }
const std::string &SettingsDirectory() { return settingsDirectory; }

std::string SettingsPath(const char *fileName) {
    if (settingsDirectory.empty()) return fileName;
    return settingsDirectory + "/" + fileName;
}

int LoadDefsFromFile(const std::string &path, DefsRecord &rec, std::string *why,
                     std::string *note) {
    IsSettingFileInUse = 0;
    std::memset(&rec, 0, sizeof rec);
    DefsRecord image;
    std::memset(&image, 0, sizeof image);
    std::string reason;
    const FileState state = ReadImage(path, image, &reason);
    int result = 1;
    if (state == FileState::Refused) {
        SetWhy(why, reason);
    } else {
        rec = image;
        ClampDefs(rec);
        IsSettingFileInUse = 1;
        result = 0;
        if (state == FileState::TakenFromALongerFile) SetWhy(note, reason);
    }
    if (result != 0) {
        rec.userMode = 1;
        rec.autoConnect = 1;
    }
    if (rec.userMode) rec.userChannelMode = 2;
    return result;
}

int WriteDEFSToFile(const std::string &path, DefsRecord &rec, std::string *error,
                    std::string *kept) {
    rec.version = DEFS_VERSION;
    if (!KeepWhatAWriteWouldLose(path, kept, error)) return -1;
    return base::writeFileAtomically(path, &rec, DEFS_SIZE, error) ? 0 : -1;
}

int LoadDEFS(std::string *why, std::string *note) {
    std::string whyMetrologist, whyUser;
    if (LoadDefsFromFile(SettingsPath(METROLOGIST_SETTINGS_FILE), DEFS, &whyMetrologist, note) == 0)
        return 0;
    int result = LoadDefsFromFile(SettingsPath(USER_SETTINGS_FILE), DEFS, &whyUser, note);
    if (result != 0) SetWhy(why, whyMetrologist + "; " + whyUser);
    return result;
}

const char *DefsFileName(const DefsRecord &rec) {
    return rec.userMode ? USER_SETTINGS_FILE : METROLOGIST_SETTINGS_FILE;
}

int WriteDEFS(std::string *error, std::string *kept) {
    return WriteDEFSToFile(SettingsPath(DefsFileName(DEFS)), DEFS, error, kept);
}

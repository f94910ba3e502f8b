#include "qmb229settings/PREF_229_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/atomic_file.h"

DefsRecord DEFS;
DefsRecord BUF_DEFS;
int IsSettingFileInUse = 0;

namespace {

std::string settingsDirectory;

std::string ErrnoText(const std::string &what) { return what + ": " + std::strerror(errno); }

void SetWhy(std::string *why, const std::string &text) {
    if (why) *why = text;
}

// Reads the first DEFS_SIZE bytes of the file; a longer file is taken too (the stamp decides),
// a shorter one cannot hold a record.
bool ReadImage(const std::string &path, DefsRecord &image, std::string *why) {
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) {
        SetWhy(why, ErrnoText(path));
        return false;
    }
    std::size_t got = std::fread(&image, 1, DEFS_SIZE, f);
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        SetWhy(why, path + ": read error");
        return false;
    }
    if (got != DEFS_SIZE) {
        SetWhy(why, path + ": shorter than " + std::to_string(DEFS_SIZE) +
                        " bytes, not a settings file of this program");
        return false;
    }
    return true;
}

}  // namespace

void SetSettingsDirectory(const std::string &dir) { settingsDirectory = dir; }
const std::string &SettingsDirectory() { return settingsDirectory; }

std::string SettingsPath(const char *fileName) {
    if (settingsDirectory.empty()) return fileName;
    return settingsDirectory + "/" + fileName;
}

int LoadDefsFromFile(const std::string &path, DefsRecord &rec, std::string *why) {
    IsSettingFileInUse = 0;
    std::memset(&rec, 0, sizeof rec);
    DefsRecord image;
    std::memset(&image, 0, sizeof image);
    int result = 1;
    if (ReadImage(path, image, why)) {
        if (image.version == DEFS_VERSION) {
            rec = image;
            ClampDefs(rec);
            IsSettingFileInUse = 1;
            result = 0;
        } else {
            SetWhy(why,
                   path + ": format stamp " + std::to_string(image.version) + ", expected 11.09");
        }
    }
    if (result != 0) {
        rec.userMode = 1;
        rec.autoConnect = 1;
    }
    if (rec.userMode) rec.userChannelMode = 2;
    return result;
}

int WriteDEFSToFile(const std::string &path, DefsRecord &rec, std::string *error) {
    rec.version = DEFS_VERSION;
    return base::writeFileAtomically(path, &rec, DEFS_SIZE, error) ? 0 : -1;
}

int LoadDEFS(std::string *why) {
    std::string whyMetrologist, whyUser;
    if (LoadDefsFromFile(SettingsPath(METROLOGIST_SETTINGS_FILE), DEFS, &whyMetrologist) == 0)
        return 0;
    int result = LoadDefsFromFile(SettingsPath(USER_SETTINGS_FILE), DEFS, &whyUser);
    if (result != 0) SetWhy(why, whyMetrologist + "; " + whyUser);
    return result;
}

const char *DefsFileName(const DefsRecord &rec) {
    return rec.userMode ? USER_SETTINGS_FILE : METROLOGIST_SETTINGS_FILE;
}

int WriteDEFS(std::string *error) {
    return WriteDEFSToFile(SettingsPath(DefsFileName(DEFS)), DEFS, error);
}

// Settings files of QMB229_metr: the metrologist's "QMB229DT.ini" and the user's
// "QMB229DTUM.ini", each the raw image of DEFS, kept in one settings directory.
#pragma once

#include "qmb229settings/PREF_229_record.h"

#include <string>

extern DefsRecord DEFS;         // settings in force
extern DefsRecord BUF_DEFS;     // edit copy while an options panel is open
extern int IsSettingFileInUse;  // 1 only when a settings file was accepted at start

constexpr const char *METROLOGIST_SETTINGS_FILE = "QMB229DT.ini";
constexpr const char *USER_SETTINGS_FILE = "QMB229DTUM.ini";

// Directory of the settings files (and the session logs); empty = working directory.
void SetSettingsDirectory(const std::string &dir);
const std::string &SettingsDirectory();
std::string SettingsPath(const char *fileName);

// Loads a settings file into rec. Returns 0 when the file was taken: a regular file whose
// first DEFS_SIZE bytes carry the stamp DEFS_VERSION (a longer file gives its first record, and
// note, optional, says so); its values are then clamped (ClampDefs). Otherwise returns 1 and
// leaves the defaults: all zero, user mode, connect at start. In user mode userChannelMode
// becomes 2. why (optional) gets the reason a file was not taken. Never waits on a FIFO or a
// device at the name: those are refused.
int LoadDefsFromFile(const std::string &path, DefsRecord &rec, std::string *why = nullptr,
                     std::string *note = nullptr);

// Stamps rec with DEFS_VERSION and writes it atomically (temporary file in the same
// directory, flushed to disk, then renamed), so a crash or full disk never leaves a
// damaged settings file. A file there that the write would lose something of (one the program
// refuses, or one longer than a record) is first kept beside it as "<name>.refused" (then
// ".refused.1", ...); kept (optional) gets that name, empty when nothing was kept. Returns 0,
// or -1 with the reason in error (nothing written when the old file could not be kept).
int WriteDEFSToFile(const std::string &path, DefsRecord &rec, std::string *error = nullptr,
                    std::string *kept = nullptr);

// Start-up: "QMB229DT.ini", else "QMB229DTUM.ini", into DEFS. Result and note as
// LoadDefsFromFile; why lists the reasons when neither was taken.
int LoadDEFS(std::string *why = nullptr, std::string *note = nullptr);
// Exit and OK: the user file in user mode, else the metrologist's file.
const char *DefsFileName(const DefsRecord &rec);
int WriteDEFS(std::string *error = nullptr, std::string *kept = nullptr);

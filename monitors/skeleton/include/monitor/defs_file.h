// Settings records of the monitor programs: a fixed-size block of plain fields kept on disk as
// its raw memory image, with the version stamp 7.111983 (a little-endian IEEE 754 double) at a
// fixed offset. The live record is what the program uses; the edit copy is what the preferences
// panel and the two settings-file dialogs work on, and OK copies it over the live record.
//
//   struct Qmb46Defs { ...; double stamp; ... };           // static_assert the layout
//   LoadDefs(DefsPath("QMB46SET.ini").c_str(), DEFS);      // at start; a foreign file is ignored
//   WriteDefs(DefsPath("QMB46SET.ini").c_str(), DEFS);     // stamps the record, then writes it
//   MonitorSetEditDefs(&BUF_DEFS, sizeof BUF_DEFS, offsetof(Qmb46Defs, stamp));
//   menu items "Save Defines" / "Load Defines" -> SaveDefsToFile / LoadDefsFromFile
//
// A record file is replaced atomically: a reader finds the old file or the whole new one. A
// file is taken on the stamp of its first record's worth: a shorter one (an older, smaller
// record) leaves the bytes it lacks zero, a longer one gives its first record's worth. Any other
// file (another stamp, unreadable) is refused and the record stays as it was; the load at the
// program's start says so. A file is never lost: before a record is written over a file the
// program refuses or one longer than a record, that file is kept beside it as "<name>.refused"
// (".refused.1", ... when that name is taken) and the user is told (once: a refused file the
// start told of is kept without a second word).
#pragma once

#include <cstddef>
#include <string>

constexpr double DEFS_STAMP = 7.111983;

// Stores the stamp into the record (the record in memory changes), then writes its first
// `size` bytes to `path`, a refused file there kept aside first. 0, or -1 with the reason in
// *why (also when a refused file could not be kept: then nothing is written).
int WriteDefsImage(const char* path, void* record, std::size_t size, std::size_t stampOffset,
                   std::string* why = nullptr);
// Replaces the first `size` bytes of the record with the file's first `size` bytes (zeros past
// its end) when their stamp matches. 0, or -1 with the reason in *why (record untouched).
int LoadDefsImage(const char* path, void* record, std::size_t size, std::size_t stampOffset,
                  std::string* why = nullptr);
// The load at the program's start: as LoadDefsImage, and a file there that is refused is said
// through the notice (a missing one is not).
int LoadDefsImageAtStart(const char* path, void* record, std::size_t size, std::size_t stampOffset);

// The whole record, with its stamp in the member `stamp`.
template <typename Defs>
int WriteDefs(const char* path, Defs& record, std::string* why = nullptr) {
    return WriteDefsImage(path, &record, sizeof record, offsetof(Defs, stamp), why);
}
template <typename Defs>
int LoadDefs(const char* path, Defs& record, std::string* why = nullptr) {
    return LoadDefsImage(path, &record, sizeof record, offsetof(Defs, stamp), why);
}
template <typename Defs>
int LoadDefsAtStart(const char* path, Defs& record) {
    return LoadDefsImageAtStart(path, &record, sizeof record, offsetof(Defs, stamp));
}

// The saves of the record that the program makes itself, each said once when it fails (the file
// there stays whole: the write replaces it atomically or not at all). A save the operator asked
// for (a panel's OK, a menu item) is said in a popup titled "Settings not saved"; the save at the
// program's end, its panels gone, on standard error as "<program>: settings not saved at exit:
// <reason>". Call neither under a lock the UI thread may wait for: the popup waits for the
// operator. 0, or -1.
int SaveDefsImageAsked(const char* path, void* record, std::size_t size, std::size_t stampOffset);
int SaveDefsImageAtExit(const char* program, const char* path, void* record, std::size_t size,
                        std::size_t stampOffset);
template <typename Defs>
int SaveDefsAsked(const char* path, Defs& record) {
    return SaveDefsImageAsked(path, &record, sizeof record, offsetof(Defs, stamp));
}
template <typename Defs>
int SaveDefsAtExit(const char* program, const char* path, Defs& record) {
    return SaveDefsImageAtExit(program, path, &record, sizeof record, offsetof(Defs, stamp));
}

// Where the user is told of a refused file at the start and of a file kept aside (title, text);
// the program frame shows it in a popup. nullptr: standard error (the default).
void SetDefsNotice(void (*notice)(const char* title, const char* text));

// Directory of the program's settings files ("" = the working directory, the default).
void SetDefsDirectory(const std::string& directory);
std::string DefsPath(const char* fileName);

// The edit copy that the settings-file dialogs save and load (`size` bytes are stored).
void MonitorSetEditDefs(void* editCopy, std::size_t size, std::size_t stampOffset);

// File dialogs in the program's own directory on "*.ini": "Name of File to Save" writes the
// edit copy, "Name of File to Load" loads into it. A cancelled dialog does nothing; a file that
// cannot be written or is not a settings file of the program is reported in a popup. The
// preferences pages are not redrawn: loaded values take effect through the panel's OK.
// Return 0 when a file was written or loaded.
int SaveDefsDialog();
int LoadDefsDialog();
// Menu callbacks of the preferences panel's items "Save Defines" and "Load Defines".
void SaveDefsToFile(int menuBar, int menuItem, void* callbackData, int panel);
void LoadDefsFromFile(int menuBar, int menuItem, void* callbackData, int panel);

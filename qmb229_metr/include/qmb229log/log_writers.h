// The log writers of the panel programs: every line goes to one of the on-screen log
// tables and, while a session log file is open, into that file too. The first write of a file
// that fails is said once, on stderr and as a line in the table.
//
// Thread-safe: workers and the UI thread write concurrently; one lock serialises the
// tables' row counters, the screen calls and the file, so lines never interleave. Texts
// are UTF-8 and are cut (at a character boundary) to LOG_LINE_MAX bytes.
#pragma once

#include <ctime>
#include <string>

class LogScreen;

constexpr int LOG_LISTS = 3;
constexpr std::size_t LOG_LINE_MAX = 551;

enum LogFlags {
    LOG_TIME = 1,       // prefix "[HH:MM:SS]: "
    LOG_OVERWRITE = 2,  // write into the current row and stay on it
    LOG_NEW_ROW = 4,    // write nothing, only open a new empty row (a blank line)
};

// Binds log list `list` (0..LOG_LISTS-1) to a table control; call before any worker runs.
void SetLogList(int list, int panel, int control);
// The screen the tables are drawn on; nullptr writes to the file only. Not owned.
void SetLogScreen(LogScreen *screen);
// The current row of a list: the empty last row the next line fills (0 = no row yet).
int LogListCounter(int list);

// Writes text to the list (flags: LogFlags). Lists outside 0..LOG_LISTS-1 skip the table.
void WRLINMES(int list, int flags, const std::string &text);
// Writes text (never time-stamped) into the current row with the colours (0xRRGGBB),
// then opens a new row and makes it active.
void WRCOLORLINES(int list, int textColour, int backColour, const std::string &text);
// Recolours the current row of the list, or of every list when list >= LOG_LISTS.
void SET_LAST_COLOR(int list, int textColour, int backColour);
// Deletes every row of the list's table.
void ClearListTable(int list);

// printf-style text for the writers, bounded to LOG_LINE_MAX bytes.
std::string LineF(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Session log file. The directory defaults to the working directory.
void SetLogDirectory(const std::string &dir);
// Time source for file names and stamps (tests); nullptr restores the system clock.
void SetLogClock(std::time_t (*clock)());
// Closes the open file; when writeLog is nonzero opens a new one. Returns 0 when the file
// is open or not wanted, -1 when it could not be created (reason in error): the writers
// then write to the tables only.
int OpenLOGFile(int writeLog, std::string *error = nullptr);
// Writes the closing line and closes; nothing when no file is open.
void CloseLOGFile();
// Path of the open file, empty when none is open.
std::string LogFilePath();

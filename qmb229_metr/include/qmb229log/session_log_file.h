// The session log file: one UTF-8 text file per connect sequence, named after the local
// time it was opened, with an opening and a closing line. Not thread-safe by itself; the
// log writers (log_writers.h) serialise every use.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>

// "LOG_R900_NLD__MM_DD_20YY_HH_MM_SS.log" for the local time t.
std::string GenerateFileNameByDate(std::time_t t);

class SessionLogFile {
public:
    SessionLogFile() = default;
    SessionLogFile(const SessionLogFile &) = delete;
    SessionLogFile &operator=(const SessionLogFile &) = delete;
    ~SessionLogFile();

    // Creates a new file in dir named after t and writes the opening line. A file of that
    // name that already exists (a second session within the same second) is never
    // truncated: the name gets "_2", "_3", ... before ".log". Returns false, with the
    // reason in error, when no file could be created.
    bool Open(const std::string &dir, std::time_t t, std::string *error);
    // Writes the closing line and closes; nothing when not open.
    void Close(std::time_t t);
    // Appends text followed by " \n" and flushes, so a crash loses no line.
    void Append(const std::string &text);
    // True once per file, with the file and the system's reason, after the first write of the
    // file that failed (a full disk): the opening line, a line or the closing line.
    bool TakeFailure(std::string *text);

    bool IsOpen() const { return file_ != nullptr; }
    const std::string &Path() const { return path_; }

private:
    // Flushes and notes the first failure; `written` is false when a write already failed.
    void Flush(bool written);

    std::FILE *file_ = nullptr;
    std::string path_;
    bool failed_ = false;  // a write of this file has failed
    std::string failure_;  // its text until taken
};

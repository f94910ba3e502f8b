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

    bool IsOpen() const { return file_ != nullptr; }
    const std::string &Path() const { return path_; }

private:
    std::FILE *file_ = nullptr;
    std::string path_;
};

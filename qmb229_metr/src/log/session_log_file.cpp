/*
 * Writes one session's log into a new file named after the local time the session started, adding
 * a numbered suffix when that name is already taken. Open closes any current file first and writes
 * an opening stamp, Append writes a line ending in " \n", and Close writes a closing stamp; each
 * of them passes through Flush. Only the first failure since Open is kept, and TakeFailure hands
 * it over once.
 */
#include "qmb229log/session_log_file.h"

#include <cerrno>
#include <cstring>

namespace {

std::string FormatLocalTime(std::time_t t, const char *format) {
    std::tm tmv{};
    localtime_r(&t, &tmv);
    char buf[64];
    std::size_t n = std::strftime(buf, sizeof buf, format, &tmv);
    return std::string(buf, n);
}

// The year is written as "20" followed by the two-digit %y.
std::string SessionStamp(std::time_t t) { return FormatLocalTime(t, "  %m.%d.20%y  %H:%M:%S."); }

constexpr int MAX_SAME_SECOND_FILES = 1000;

}  // namespace

std::string GenerateFileNameByDate(std::time_t t) {
    return "LOG_R900_NLD_" + FormatLocalTime(t, "_%m_%d_20%y_%H_%M_%S") + ".log";
}

SessionLogFile::~SessionLogFile() {
    if (file_) std::fclose(file_);
}

bool SessionLogFile::Open(const std::string &dir, std::time_t t, std::string *error) {
    Close(t);
    std::string base = GenerateFileNameByDate(t);
    std::string prefix = dir.empty() ? std::string() : dir + "/";
    // The second try on a name is stem + "_2.log", the third "_3.log", and so on up to 1000.
    std::string stem = base.substr(0, base.size() - 4);  // without ".log"
    for (int n = 1; n <= MAX_SAME_SECOND_FILES; ++n) {
        std::string path = prefix + (n == 1 ? base : stem + "_" + std::to_string(n) + ".log");
        // "x": fail instead of truncating a file another session just wrote.
        std::FILE *f = std::fopen(path.c_str(), "wx");
        if (f) {
            file_ = f;
            path_ = path;
            failed_ = false;
            failure_.clear();
            Flush(std::fprintf(file_, "New session started: %s \n", SessionStamp(t).c_str()) > 0);
            return true;
        }
        // EEXIST only means the name is taken, so the next number is tried; any other reason stops
        // the search at once.
        if (errno != EEXIST) {
            if (error) *error = path + ": " + std::strerror(errno);
            return false;
        }
    }
    if (error) *error = prefix + base + ": too many sessions within one second";
    return false;
}

void SessionLogFile::Close(std::time_t t) {
    if (!file_) return;
    Flush(std::fprintf(file_, "    Session  closed: %s \n", SessionStamp(t).c_str()) > 0);
    if (std::fclose(file_) != 0) Flush(false);
    file_ = nullptr;
}

void SessionLogFile::Append(const std::string &text) {
    if (!file_) return;
    const bool written = std::fwrite(text.data(), 1, text.size(), file_) == text.size() &&
                         std::fputs(" \n", file_) != EOF;
    Flush(written);
}

void SessionLogFile::Flush(bool written) {
    // Taken before fflush, which may overwrite errno.
    int error = errno;  // the reason of the write that failed
    if (written) {
        errno = 0;
        if (file_ && std::fflush(file_) == 0) return;
        error = errno;
    }
    // failed_ stays set until the next Open, so a failure after TakeFailure is not reported again.
    if (failed_) return;
    failed_ = true;
    failure_ = path_ + ": " + (error ? std::strerror(error) : "write failed");
}

bool SessionLogFile::TakeFailure(std::string *text) {
    if (failure_.empty()) return false;
    if (text) *text = failure_;
    failure_.clear();
    return true;
}

#include "qmb229log/log_writers.h"

#include "qmb229log/log_screen.h"
#include "qmb229log/session_log_file.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

struct LogList {
    int panel = -1;
    int control = -1;
    int counter = 0;  // current (empty, last) row; 0 = table has no row yet
};

// One lock for tables, screen and file: lines from several threads never interleave.
std::mutex logLock;
LogList lists[LOG_LISTS];
LogScreen *screen = nullptr;
SessionLogFile sessionFile;
std::string logDirectory;
std::time_t (*logClock)() = nullptr;

std::time_t Now() { return logClock ? logClock() : std::time(nullptr); }

bool HasTable(int list) {
    return list >= 0 && list < LOG_LISTS && screen && lists[list].panel >= 0;
}

// Cuts at LOG_LINE_MAX bytes without splitting a UTF-8 sequence.
std::string Bounded(const std::string &text) {
    if (text.size() <= LOG_LINE_MAX) return text;
    std::size_t n = LOG_LINE_MAX;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return text.substr(0, n);
}

std::string TimePrefixed(const std::string &text) {
    std::time_t t = Now();
    std::tm tmv{};
    localtime_r(&t, &tmv);
    char stamp[16];
    std::strftime(stamp, sizeof stamp, "%H:%M:%S", &tmv);
    return Bounded("[" + std::string(stamp) + "]: " + text);
}

// Makes sure the list has a current row to write into. Caller holds logLock.
void EnsureCurrentRow(LogList &l) {
    if (l.counter == 0) {
        screen->AppendRow(l.panel, l.control);
        l.counter = 1;
    }
}

// Opens the next empty row and scrolls to it. Caller holds logLock.
void AdvanceRow(LogList &l) {
    screen->AppendRow(l.panel, l.control);
    ++l.counter;
    screen->MakeRowActive(l.panel, l.control, l.counter);
}

void SayFileFailureOnStderr(const std::string &failure) {
    std::fprintf(stderr, "QMB229_metr: session log write failed, lines may be missing: %s\n",
                 failure.c_str());
}

// Writes a line into the session file. The first write that fails (a full disk) is said once,
// on stderr and in the list of the line (list 0 for a line that has no table), so the operator
// knows the file stops being a full record. Caller holds logLock.
void AppendToFile(int list, const std::string &line) {
    sessionFile.Append(line);
    std::string failure;
    if (!sessionFile.TakeFailure(&failure)) return;
    SayFileFailureOnStderr(failure);
    const int shown = HasTable(list) ? list : 0;
    if (!HasTable(shown)) return;
    LogList &l = lists[shown];
    EnsureCurrentRow(l);
    screen->SetRowText(l.panel, l.control, l.counter,
                       TimePrefixed("Запись в файл протокола не удалась, строки могут быть "
                                    "потеряны: " +
                                    failure));
    AdvanceRow(l);
}

// A closing line that failed is said on stderr; no list is left to show it. Caller holds logLock.
void CloseFile() {
    sessionFile.Close(Now());
    std::string failure;
    if (sessionFile.TakeFailure(&failure)) SayFileFailureOnStderr(failure);
}

void ProcessScreenEvents() {
    LogScreen *s;
    {
        std::lock_guard<std::mutex> g(logLock);
        s = screen;
    }
    // Outside the lock: a callback run from here may write a line itself.
    if (s) s->ProcessEvents();
}

}  // namespace

void SetLogList(int list, int panel, int control) {
    if (list < 0 || list >= LOG_LISTS) return;
    std::lock_guard<std::mutex> g(logLock);
    lists[list] = LogList{panel, control, 0};
}

void SetLogScreen(LogScreen *s) {
    std::lock_guard<std::mutex> g(logLock);
    screen = s;
}

int LogListCounter(int list) {
    if (list < 0 || list >= LOG_LISTS) return 0;
    std::lock_guard<std::mutex> g(logLock);
    return lists[list].counter;
}

void WRLINMES(int list, int flags, const std::string &text) {
    std::string line = (flags & LOG_TIME) ? TimePrefixed(text) : Bounded(text);
    {
        std::lock_guard<std::mutex> g(logLock);
        if (HasTable(list)) {
            LogList &l = lists[list];
            EnsureCurrentRow(l);
            if (flags & LOG_NEW_ROW) {
                AdvanceRow(l);
            } else {
                screen->SetRowText(l.panel, l.control, l.counter, line);
                if (!(flags & LOG_OVERWRITE)) AdvanceRow(l);
            }
        }
        // The file mirrors the screen: a row opened with LOG_NEW_ROW is a blank line there too.
        AppendToFile(list, (flags & LOG_NEW_ROW) ? std::string() : line);
    }
    ProcessScreenEvents();
}

void WRCOLORLINES(int list, int textColour, int backColour, const std::string &text) {
    std::string line = Bounded(text);
    {
        std::lock_guard<std::mutex> g(logLock);
        if (HasTable(list)) {
            LogList &l = lists[list];
            EnsureCurrentRow(l);
            screen->SetRowText(l.panel, l.control, l.counter, line);
            screen->SetRowColours(l.panel, l.control, l.counter, textColour, backColour);
            AdvanceRow(l);
        }
        AppendToFile(list, line);
    }
    ProcessScreenEvents();
}

void SET_LAST_COLOR(int list, int textColour, int backColour) {
    std::lock_guard<std::mutex> g(logLock);
    int first = list >= LOG_LISTS ? 0 : list;
    int last = list >= LOG_LISTS ? LOG_LISTS - 1 : list;
    for (int i = first; i <= last; ++i) {
        if (HasTable(i) && lists[i].counter > 0)
            screen->SetRowColours(lists[i].panel, lists[i].control, lists[i].counter, textColour,
                                  backColour);
    }
}

void ClearListTable(int list) {
    std::lock_guard<std::mutex> g(logLock);
    if (!HasTable(list)) return;
    screen->DeleteAllRows(lists[list].panel, lists[list].control);
    lists[list].counter = 0;
}

std::string LineF(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    va_list again;
    va_copy(again, ap);
    int n = std::vsnprintf(nullptr, 0, format, ap);
    va_end(ap);
    std::string text;
    if (n > 0) {
        text.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(&text[0], text.size(), format, again);
        text.resize(static_cast<std::size_t>(n));
    }
    va_end(again);
    return Bounded(text);
}

void SetLogDirectory(const std::string &dir) {
    std::lock_guard<std::mutex> g(logLock);
    logDirectory = dir;
}

void SetLogClock(std::time_t (*clock)()) {
    std::lock_guard<std::mutex> g(logLock);
    logClock = clock;
}

int OpenLOGFile(int writeLog, std::string *error) {
    std::lock_guard<std::mutex> g(logLock);
    CloseFile();
    if (!writeLog) return 0;
    return sessionFile.Open(logDirectory, Now(), error) ? 0 : -1;
}

void CloseLOGFile() {
    std::lock_guard<std::mutex> g(logLock);
    CloseFile();
}

std::string LogFilePath() {
    std::lock_guard<std::mutex> g(logLock);
    return sessionFile.IsOpen() ? sessionFile.Path() : std::string();
}

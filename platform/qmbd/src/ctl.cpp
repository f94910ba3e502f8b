/*
 * Runs one admin command from the command line. The words are joined into one text, a connection
 * is opened with the control serial where a crate's serial would go, the command is sent, and the
 * reply is printed. The exit status keeps accepted, refused, no server and a full server apart, so
 * a script can react to each case.
 */
#include "ctl.h"

#include <cstdio>
#include <string>
#include <vector>

#include "qmbapi.h"

namespace qmbd {

namespace {

// Replies are short texts; the command list is the longest of them by far.
constexpr int REPLY_CAPACITY = 64 * 1024;

std::string addressText(const QMBHANDLE& h) {
    const uint32_t a = h.serverAddress;
    return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xFF) + "." +
           std::to_string((a >> 8) & 0xFF) + "." + std::to_string(a & 0xFF) + ":" +
           std::to_string(h.serverPort);
}

}  // namespace

int runCtl(int count, const char* const* words) {
    std::string command;
    // Each word after the first gets one space before it: "a" and "b" give "a b".
    for (int i = 0; i < count; ++i) command += (i ? " " : "") + std::string(words[i]);
    if (command.empty()) {
        std::fprintf(stderr, "usage: qmbd ctl WORDS...   (\"qmbd ctl help\" lists the commands)\n");
        return CTL_REFUSED;
    }
    QMBHANDLE h;
    int rc = QMB_Init(&h);
    if (rc != QMB_OK) {
        std::fprintf(stderr, "qmbd ctl: %s\n", QMB_GetErrorString(rc));
        return CTL_NO_SERVER;
    }
    std::snprintf(h.crateSerial, sizeof h.crateSerial, "%s", QMB_CONTROL_SERIAL);
    rc = QMB_Open(&h);
    // A full server is told apart from an absent one, because it runs and only lacks a free
    // connection.
    if (rc == QMB_E_SERVER_FULL) {
        std::fprintf(stderr,
                     "qmbd ctl: qmbd at %s is full: each of its connections holds a module; "
                     "close one and try again\n",
                     addressText(h).c_str());
        QMB_Close(&h);
        return CTL_SERVER_FULL;
    }
    if (rc != QMB_OK) {
        std::fprintf(stderr, "qmbd ctl: no qmbd at %s (%s)\n", addressText(h).c_str(),
                     QMB_GetErrorString(rc));
        QMB_Close(&h);
        return CTL_NO_SERVER;
    }
    std::vector<char> reply(REPLY_CAPACITY);
    rc = QMB_AdminCommand(&h, command.c_str(), reply.data(), REPLY_CAPACITY);
    QMB_Close(&h);
    // The server answers a refused command with its reason and QMB_E_PARAM.
    if (rc == QMB_OK || rc == QMB_E_PARAM) {
        std::printf("%s\n", reply.data());
        // Only an accepted command exits with 0; a refused one still prints the server's reason.
        return rc == QMB_OK ? CTL_ACCEPTED : CTL_REFUSED;
    }
    std::fprintf(stderr, "qmbd ctl: qmbd at %s did not answer (%s)\n", addressText(h).c_str(),
                 QMB_GetErrorString(rc));
    return CTL_NO_SERVER;
}

}  // namespace qmbd

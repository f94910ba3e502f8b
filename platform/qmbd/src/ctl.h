// `qmbd ctl WORDS...`: one admin command to the running server at QMBD_ADDRESS (the client
// library's default without it), its reply printed; the exit status tells how it went.
#pragma once

namespace qmbd {

constexpr int CTL_ACCEPTED = 0;
constexpr int CTL_REFUSED = 1;
constexpr int CTL_NO_SERVER = 2;
constexpr int CTL_SERVER_FULL = 3;  // it runs, and each of its connections holds a module

// `words`: the command's words (what follows "ctl" on the command line). Returns the exit status.
int runCtl(int count, const char* const* words);

}  // namespace qmbd

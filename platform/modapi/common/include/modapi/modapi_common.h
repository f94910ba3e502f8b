// What the module libraries share on top of the crate API: addressing a module's channel,
// checking what a slot holds, and command exchanges whose answers are picked out of the data.
// Internal to the module libraries (C++); their public interfaces stay flat C.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "qmbapi.h"

namespace modapi {

// Points `crate` at the module in `slot` of crate `crateSerial` on the given server; a serial of
// 16 characters fills the field without a terminator, as the crate API allows.
void addressModule(QMBHANDLE* crate, uint32_t serverAddress, uint16_t serverPort,
                   const char* crateSerial, int slot);

// Readies a module record for an open. A record still marked open is closed with its library's
// `close` (which also stops an acquisition still running): after a lost connection the record
// stays marked open while the library's IsOpened already calls it closed, so a caller that closes
// only what reports itself open leaves the release to the next open, which must not refuse it.
// A crate connection kept by a record that is not open (an open refused with "in use") goes too.
template <class Handle>
void releaseBeforeOpen(Handle* m, int (*close)(Handle*)) {
    if (m->opened)
        close(m);
    else if (m->crate.magic == QMB_HANDLE_MAGIC && m->crate.connection != 0)
        QMB_Close(&m->crate);
}

// Opens the module channel that `crate` addresses. A refused open (also -10, the module held by
// another client) is closed again, so the record keeps no half-open connection. 0 or the crate
// API's code.
int openChannel(QMBHANDLE* crate);

// When `crate` names no crate (an empty serial), puts in the serial of the crate that the crate
// API opens for the empty serial (the server's first crate). 0 or the crate API's code.
int resolveEmptySerial(QMBHANDLE* crate);

// 0 when slot `slot` of the crate that `module` addresses holds a module with `moduleId`,
// `otherModel` when it holds something else, or the crate API's code. Asked on a crate
// connection of its own.
int slotHolds(const QMBHANDLE& module, int slot, uint16_t moduleId, int otherModel);

// Sends `commands` and collects answers.size() words w with (w & mask) == value within
// timeoutMs; other words arriving meanwhile are dropped. 0, `noAnswer` when too few came in
// time, or the crate API's code.
int exchange(QMBHANDLE* crate, const std::vector<uint32_t>& commands,
             std::vector<uint32_t>& answers, uint32_t mask, uint32_t value, int timeoutMs,
             int noAnswer);

// Text carried two characters per answer, low byte first in the 16 data bits that `wordData`
// takes from an answer (the module protocol's own accessor: the modules put them in different
// halves of the word), into `out` (`size` bytes, always terminated).
void textFromAnswers(const std::vector<uint32_t>& answers, uint32_t (*wordData)(uint32_t),
                     char* out, int size);

// Receives up to `count` words into `words` within timeoutMs, in receives of at most sliceMs
// between which `stop` is asked; returns early when it answers true. The number received (may
// be short), or the crate API's negative code. `timeMarks` (may be nullptr, else room for
// `count`) takes the server's time mark of each word received.
int receiveInSlices(QMBHANDLE* crate, uint32_t* words, int count, int timeoutMs, int sliceMs,
                    const std::function<bool()>& stop, uint32_t* timeMarks = nullptr);

}  // namespace modapi

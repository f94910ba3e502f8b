/*
 * Addresses a module slot in a crate handle record, and opens its channel so that a refused open
 * leaves no connection behind. The serial lookup and the slot check each open, use and close a
 * handle of their own on channel 0, leaving the module's record untouched apart from the resolved
 * serial. exchange and receiveInSlices wrap the crate API's matching exchange and receive, turning
 * a short result into the caller's code or a partial count. textFromAnswers unpacks answers that
 * carry two characters each.
 */
#include "modapi/modapi_common.h"

#include <algorithm>
#include <cstring>

#include "base/deadline.h"

namespace modapi {

void addressModule(QMBHANDLE* crate, uint32_t serverAddress, uint16_t serverPort,
                   const char* crateSerial, int slot) {
    crate->serverAddress = serverAddress;
    crate->serverPort = serverPort;
    // The field is cleared first so a shorter serial ends in zeros; the copy is capped at
    // QMB_SERIAL_SIZE characters.
    std::memset(crate->crateSerial, 0, sizeof crate->crateSerial);
    std::memcpy(crate->crateSerial, crateSerial, strnlen(crateSerial, QMB_SERIAL_SIZE));
    crate->channel = static_cast<uint16_t>(slot);
}

int openChannel(QMBHANDLE* crate) {
    const int rc = QMB_Open(crate);
    if (rc) QMB_Close(crate);
    return rc;
}

int resolveEmptySerial(QMBHANDLE* module) {
    // A serial that is already set is kept, and the call succeeds without contacting the server.
    if (module->crateSerial[0] != '\0') return 0;
    QMBHANDLE crate;
    std::memset(&crate, 0, sizeof crate);
    int rc = QMB_Init(&crate);
    if (rc) return rc;
    crate.serverAddress = module->serverAddress;
    crate.serverPort = module->serverPort;
    crate.channel = 0;
    QMBCRATEINFO info;
    std::memset(&info, 0, sizeof info);
    rc = QMB_Open(&crate);
    // A crate held by another client is still asked for its information.
    if (rc == 0 || rc == QMB_E_IN_USE) rc = QMB_GetCrateInfo(&crate, &info);
    // The handle is closed whatever happened, so no connection outlives the query.
    QMB_Close(&crate);
    if (rc) return rc;
    std::memcpy(module->crateSerial, info.serial, sizeof module->crateSerial);
    return 0;
}

int slotHolds(const QMBHANDLE& module, int slot, uint16_t moduleId, int otherModel) {
    // Slots are numbered 1 to QMB_SLOTS, while `ids` is indexed from 0.
    if (slot < 1 || slot > QMB_SLOTS) return QMB_E_PARAM;
    QMBHANDLE crate;
    std::memset(&crate, 0, sizeof crate);
    int rc = QMB_Init(&crate);
    if (rc) return rc;
    crate.serverAddress = module.serverAddress;
    crate.serverPort = module.serverPort;
    std::memcpy(crate.crateSerial, module.crateSerial, sizeof crate.crateSerial);
    crate.channel = 0;
    rc = QMB_Open(&crate);
    if (rc == QMB_E_IN_USE) rc = 0;  // a crate shared with another client still lists its slots
    uint16_t ids[QMB_SLOTS] = {0};
    if (rc == 0) rc = QMB_GetCrateModules(&crate, ids);
    QMB_Close(&crate);
    if (rc) return rc;
    return ids[slot - 1] == moduleId ? 0 : otherModel;
}

int exchange(QMBHANDLE* crate, const std::vector<uint32_t>& commands,
             std::vector<uint32_t>& answers, uint32_t mask, uint32_t value, int timeoutMs,
             int noAnswer) {
    int n = QMB_ExchangeMatching(crate, commands.data(), static_cast<int>(commands.size()),
                                 answers.data(), static_cast<int>(answers.size()), mask, value,
                                 timeoutMs);
    if (n < 0) return n;
    // A negative count passes through unchanged. For example, 8 answers wanted with only 5 matched
    // in time gives `noAnswer`.
    return n < static_cast<int>(answers.size()) ? noAnswer : 0;
}

void textFromAnswers(const std::vector<uint32_t>& answers, uint32_t (*wordData)(uint32_t),
                     char* out, int size) {
    if (size <= 0) return;
    std::memset(out, 0, static_cast<size_t>(size));
    int k = 0;
    for (uint32_t a : answers) {
        const uint32_t data = wordData(a);
        // Stopping at size - 1 keeps the memset zero as terminator; with size 8, at most 7
        // characters are stored, and zero data bytes end the text early.
        for (int half = 0; half < 2 && k < size - 1; ++half)
            out[k++] = static_cast<char>((data >> (8 * half)) & 0xFF);
    }
}

int receiveInSlices(QMBHANDLE* crate, uint32_t* words, int count, int timeoutMs, int sliceMs,
                    const std::function<bool()>& stop, uint32_t* timeMarks) {
    const base::Deadline deadline = base::Deadline::afterMs(timeoutMs);
    int got = 0;
    while (got < count && !stop() && !deadline.expired()) {
        // Each receive waits at most one slice or the remaining time, so `stop` is checked at
        // least once per sliceMs.
        const int slice = std::min(deadline.remainingMs(), sliceMs);
        const int n =
            QMB_Recv(crate, words + got, timeMarks ? timeMarks + got : nullptr, count - got, slice);
        // An error returns the crate API's code, and the count of words already received is not
        // reported.
        if (n < 0) return n;
        got += n;
    }
    return got;
}

}  // namespace modapi

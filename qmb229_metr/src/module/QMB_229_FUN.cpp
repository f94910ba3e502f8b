// Crate and module access: crate server, crate list, slots of QMB229 modules, module open
// and close, raw command words, the module EEPROM CRC.
#include "QMB_229_FUN.h"

#include "base/crc16.h"

#include "qmb229_protocol.h"
#include "qmb229metr_state.h"
#include "qmb229metrology/eeprom_layout.h"
#include "worker_waits.h"

#include "qmb229log/log_writers.h"
#include "uirt/uirt.h"

#include <cstdio>
#include <cstring>
#include <vector>

// The one crate connection: listing crates and opening a crate both close and reinitialise it
// through OpenCrateRecord, and SET_ON_229 takes the server address and port from it.
QMBHANDLE QMB;
// Filled by GetQMBCrates. An entry is zero-padded but may fill all QMB_SERIAL_SIZE bytes without a
// terminator, so read it through CrateSerialText.
char QMB_CRATES[QMB_MAX_CRATES][QMB_SERIAL_SIZE];
int NOM_OF_CRATES = 0;
int SELECTED_CRATE = 0;
// Holds 1-based slot numbers: a QMB229 at index 2 of the crate's module list is stored as slot 3.
// Only the first QMB_229_COUNT entries are meaningful.
int QMB_229_ALL[QMB_SLOTS];
int QMB_229_COUNT = 0;
// An index into QMB_229_ALL; SET_ON_229 checks it against QMB_229_COUNT before use.
int SLOTINUSE = 0;
uint32_t QmbdVersion = 0;
QMBCRATEDESCR QmbDescription;
uint32_t CrateFirmwareVersion = 0;
char Error_String[256];
int res = 0;

namespace {

// Applies to each send and each receive of command words, so a lost answer costs this much.
constexpr int WORD_TIMEOUT_MS = 2000;
constexpr int READ_TYPE_CODE = 0xDA;
constexpr uint32_t W7_TOO_OLD = QMB_W7_MIN_FIRMWARE;
// Command answers carry 0x8 in bits 12-15; data words never do.
constexpr uint32_t ANSWER_MASK = 0xF000u, ANSWER_MARK = 0x8000u;

void ShowError(const char *title, const char *text) {
    // The text is truncated to fit Error_String; a null text is shown as empty.
    std::snprintf(Error_String, sizeof Error_String, "%s", text ? text : "");
    // The connect sequence shows these: a close ends its wait for the answer.
    MessagePopup(title, Error_String);
}

void ShowCrateError(const char *title, int code) { ShowError(title, QMB_GetErrorString(code)); }

// A serial fills at most its 16 bytes (terminated when shorter); never read past them.
void CopySerial(char (&to)[QMB_SERIAL_SIZE], const char *from, size_t fromSize) {
    // Zeroing first keeps every byte past a shorter serial at 0, which CrateSerialText relies on
    // to find the end.
    std::memset(to, 0, sizeof to);
    std::memcpy(to, from, strnlen(from, fromSize < sizeof to ? fromSize : sizeof to));
}

// Reuses the crate record: its previous connection is closed first.
int OpenCrateRecord(const char *serial) {
    // Closing first means a repeated call does not leave the earlier connection open. Channel and
    // serial are set after Init, not before.
    QMB_Close(&QMB);
    int rc = QMB_Init(&QMB);
    if (rc != 0) return rc;
    QMB.channel = 0;
    CopySerial(QMB.crateSerial, serial, QMB_SERIAL_SIZE);
    return QMB_Open(&QMB);
}

// A module's crate record carries its slot number as its channel; this becomes the slot field of
// every command word.
int ModuleSlot(const QMB229HANDLE *m) { return m->crate.channel; }

}  // namespace

int GetQMBCrates() {
    // These are reset before any step can fail, so a failed listing leaves an empty list with
    // selection 0.
    SELECTED_CRATE = 0;
    NOM_OF_CRATES = 0;
    std::memset(QMB_CRATES, 0, sizeof QMB_CRATES);
    int rc = OpenCrateRecord("");
    if (rc != 0) {
        ShowCrateError("Ошибка QMB_Open()!", rc);
        return 0;
    }
    // The crates are listed into a zeroed local array, so QMB_CRATES stays empty when the listing
    // fails.
    char crates[QMB_MAX_CRATES][QMB_SERIAL_SIZE] = {};
    rc = QMB_GetCrates(&QMB, crates);
    if (rc != 0) {
        ShowCrateError("Ошибка QMB_GetCrates()!", rc);
        return 0;
    }
    for (int i = 0; i < QMB_MAX_CRATES; ++i) CopySerial(QMB_CRATES[i], crates[i], QMB_SERIAL_SIZE);
    // Cleared first, so a failed version query leaves 0.
    QmbdVersion = 0;
    uint32_t version = 0;
    rc = QMB_GetServerVersion(&QMB, &version);
    if (rc != 0) {
        ShowCrateError("Ошибка QMB_GetServerVersion()!", rc);
        return 0;
    }
    QmbdVersion = version;
    // The top byte is the server generation. For example, 0x02010000 gives 2 and is accepted; 0
    // and 1 are refused with a popup.
    switch (QmbdVersion >> 24) {
    case 0:
        ShowError("Ошибка версии сервера!!!", "Обнаружена совершенно 'левая' версия сервера!!!");
        return 0;
    case 1:
        ShowError("Ошибка версии сервера!!!",
                  "Обнаружен старый сервер 'QMB Server'!!!\nДанная программа может "
                  "совместно работаеть ТОЛЬКО с сервером 'qmbd'!");
        return 0;
    default: return 1;
    }
}

// The two-argument overload does the parsing. This wrapper stores its result only on success, so a
// failed parse leaves the earlier value in CrateFirmwareVersion.
int CheckQmbW7Version(const char *text) {
    uint32_t packed = 0;
    if (!CheckQmbW7Version(text, &packed)) return 0;
    CrateFirmwareVersion = packed;
    return 1;
}

int GET_SLOTS_FROM_CRATE() {
    // Cleared first, so every return of 0 leaves the slot list empty.
    QMB_229_COUNT = 0;
    // An empty crate ring (index -1) opens nothing.
    if (SELECTED_CRATE < 0 || SELECTED_CRATE >= QMB_MAX_CRATES ||
        QMB_CRATES[SELECTED_CRATE][0] == 0)
        return 0;
    // The serial is copied into a string because an entry may lack a terminator; `text` must
    // outlive `serial`.
    const std::string text = CrateSerialText(SELECTED_CRATE);
    const char *serial = text.c_str();
    int rc = OpenCrateRecord(serial);
    if (rc != 0) {
        ShowCrateError("Ошибка QMB_OPEN!", rc);
        return 0;
    }
    std::memset(&QmbDescription, 0, sizeof QmbDescription);
    rc = QMB_GetCrateDescr(&QMB, 1, serial, &QmbDescription, sizeof QmbDescription);
    if (rc != 0) {
        ShowCrateError("Ошибка QMB_GetCrateDescr()!", rc);
        return 0;
    }
    // The typeName field may lack a terminator. The extra zeroed byte keeps strcmp inside the
    // buffer, and the firmware copy below does the same.
    char typeName[sizeof QmbDescription.typeName + 1] = {};
    std::memcpy(typeName, QmbDescription.typeName, sizeof QmbDescription.typeName);
    if (std::strcmp(typeName, "QMB-W7") == 0) {
        char firmware[sizeof QmbDescription.firmware + 1] = {};
        std::memcpy(firmware, QmbDescription.firmware, sizeof QmbDescription.firmware);
        if (!CheckQmbW7Version(firmware)) {
            ShowError("Ошибка CheckQmbW7Version()!",
                      "Невозможно преобразовать версию прошивки в число!");
            return 0;
        }
        if (CrateFirmwareVersion < W7_TOO_OLD) {
            ShowError("Ошибка CheckQmbW7Version()!",
                      "Версия прошивки крейта 'QMB-W7' должна быть 1.0.4.0 или выше!");
            return 0;
        }
    }
    // Set as soon as the crate description is accepted, before the module list is read.
    QMBONLINE = 1;
    uint16_t ids[QMB_SLOTS] = {};
    rc = QMB_GetCrateModules(&QMB, ids);
    if (rc != 0) {
        ShowCrateError("Ошибка QMB_GetCrateModules()!", rc);
        return 0;
    }
    // Only slots whose id equals QMB229_MODULE_ID are kept, in slot order.
    for (int i = 0; i < QMB_SLOTS; ++i)
        if (ids[i] == QMB229_MODULE_ID) QMB_229_ALL[QMB_229_COUNT++] = i + 1;
    return 1;
}

int SET_ON_229() {
    // Cleared first, so any failing return leaves the module marked offline.
    QMB_229_ONLINE = 0;
    res = QMB229_Init(&QMB229);
    if (res != 0) {
        ShowError("Ошибка QMB_INIT!", QMB_GetErrorString(res));
        return res;
    }
    // Checked before indexing QMB_229_ALL; an empty slot list (count 0) fails here with
    // QMB229_E_PARAM.
    if (SELECTED_CRATE < 0 || SELECTED_CRATE >= QMB_MAX_CRATES || SLOTINUSE < 0 ||
        SLOTINUSE >= QMB_229_COUNT) {
        res = QMB229_E_PARAM;
        ShowError("Ошибка QMB_OPEN!", QMB229_GetErrorString(res));
        return res;
    }
    res =
        QMB229_Open(&QMB229, QMB.serverAddress, QMB.serverPort,
                    CrateSerialText(SELECTED_CRATE).c_str(), QMB_229_ALL[SLOTINUSE], "QMB229.bio");
    // An in-use module gets its own message naming the crate and slot; every other failure shows
    // the library text.
    if (res == QMB_E_IN_USE) {
        // Another program (a second station on the bench) has the module: say which one.
        ShowError("Ошибка QMB_OPEN!",
                  LineF("Модуль QMB229 в крейте S/N: %s, слот %d, используется другой "
                        "программой.",
                        CrateSerialText(SELECTED_CRATE).c_str(), QMB_229_ALL[SLOTINUSE])
                      .c_str());
        return res;
    }
    if (res != 0) {
        ShowError("Ошибка QMB_OPEN!", QMB229_GetErrorString(res));
        return res;
    }
    QMB_229_ONLINE = 1;
    return 0;
}

int SET_OFF_229() {
    // Cleared before the close, so the flag is 0 even when the close fails.
    QMB_229_ONLINE = 0;
    return QMB229_Close(&QMB229);
}

int SET_OFF_CRATE() { return QMB_Close(&QMB); }

bool ConnectionLost(int code) {
    // These three codes call for a reopen; any other failure is one of the exchange itself.
    return code == QMB_E_DISCONNECTED || code == QMB_E_NOT_OPEN || code == QMB229_E_NOT_OPEN;
}

int ReopenModule(QMB229HANDLE *m) {
    // The open clears the record's crate serial before it copies the one it is given.
    char crate[QMB_SERIAL_SIZE + 1] = {};
    // The serial may fill all QMB_SERIAL_SIZE bytes; the extra zeroed byte terminates the copy
    // handed to the open.
    std::memcpy(crate, m->crate.crateSerial, QMB_SERIAL_SIZE);
    char firmware[sizeof m->firmwareFile + 1] = {};
    std::memcpy(firmware, m->firmwareFile, sizeof m->firmwareFile);
    const int slot = m->slot;
    return QMB229_Open(m, m->crate.serverAddress, m->crate.serverPort, crate, slot, firmware);
}

int ReadModuleType(QMB229HANDLE *m, uint8_t *type) {
    // One word carrying the slot and the read-type code. The answer is the next received word with
    // 0x8 in bits 12-15.
    const uint32_t request = MakeCommandWord(ModuleSlot(m), READ_TYPE_CODE, 0);
    int sent = QMB_Send(&m->crate, &request, 1, WORD_TIMEOUT_MS);
    // A send of 0 words, like an empty receive below, becomes ERR_REPLY_NOT_ECHO. Every failure is
    // passed through QMB229_DropStaleAnswers, and its result is returned.
    if (sent <= 0) return QMB229_DropStaleAnswers(m, sent < 0 ? sent : ERR_REPLY_NOT_ECHO);
    uint32_t reply = 0;
    int got = QMB_RecvMatching(&m->crate, &reply, 1, ANSWER_MASK, ANSWER_MARK, WORD_TIMEOUT_MS);
    if (got <= 0) return QMB229_DropStaleAnswers(m, got < 0 ? got : ERR_REPLY_NOT_ECHO);
    int t = 0;
    int rc = CheckModuleTypeReply(request, reply, &t);
    if (rc != 0) return QMB229_DropStaleAnswers(m, rc);
    // The type is written only after the reply check passes; a null `type` just checks the module
    // answers.
    if (type) *type = static_cast<uint8_t>(t);
    return 0;
}

int EvaluateFlashCRC(QMB229HANDLE *m, uint16_t *crc) {
    uint8_t type = 0;
    int rc = ReadModuleType(m, &type);
    if (rc != 0) return rc;
    // The CRC covers every byte below the CRC word: crcAddress bytes from address 0 (510 for type
    // 0, per the header).
    const int size = EepromLayoutFor(type).crcAddress;
    std::vector<uint8_t> image(static_cast<size_t>(size));
    rc = QMB229_ReadEeprom(m, 0, image.data(), size);
    if (rc != 0) return rc;
    *crc = base::crc16Xmodem(image.data(), image.size());
    return 0;
}

// The type is read again so the CRC goes to the address of the layout this module has.
int WriteFlashCRC(QMB229HANDLE *m, uint16_t crc) {
    uint8_t type = 0;
    int rc = ReadModuleType(m, &type);
    if (rc != 0) return rc;
    uint8_t word[2];
    PackCrcWord(crc, word);
    return QMB229_WriteEeprom(m, EepromLayoutFor(type).crcAddress, word, 2);
}

int UpdateFlashCRC(QMB229HANDLE *m) {
    uint16_t crc = 0;
    // The whole image is read before anything is written, so a failure here leaves the stored CRC
    // untouched.
    int rc = EvaluateFlashCRC(m, &crc);
    if (rc != 0) return rc;
    return WriteFlashCRC(m, crc);
}

int LoadFabricClbCoeffs(QMB229HANDLE *m) {
    uint8_t set[COEFF_SET_BYTES];
    // Every channel draws its coefficients from the 5.0 V set of block 0, read in one piece.
    int rc = QMB229_ReadEeprom(m, CoeffSetAddress(0, COEFF_SET_5V0), set, sizeof set);
    if (rc != 0) return rc;
    const int slot = ModuleSlot(m);
    // The count is clamped to 0..8, so only the first eight channelTable entries are read; a count
    // of 0 or below sends nothing.
    const int channels = m->channelCount < 0 ? 0 : (m->channelCount > 8 ? 8 : m->channelCount);
    std::vector<uint32_t> sent;
    for (int i = 0; i < channels; ++i) {
        const uint32_t w = static_cast<uint32_t>(m->channelTable[i]);
        // Bits 16-19 hold a 1-based range and bits 0-3 the channel: 0x00020003 gives range 1,
        // channel 3.
        const int range = static_cast<int>(w >> 16 & 0xF) - 1;
        const int channel = static_cast<int>(w & 0xF);
        // An entry outside the tables aborts before any word is sent.
        if (range < 0 || range >= METR_RANGES || channel >= METR_CHANNELS) return QMB229_E_PARAM;
        const uint8_t *rec = set + CoeffRecordOffset(range, channel);
        uint32_t offset = unpack3byte(rec), scale = unpack3byte(rec + 3);
        if (m->ignoreOffset) offset = 0x800000u;
        // Nine words per channel. Each 24-bit value goes as two 0xC7 words: the top byte first,
        // then the low 16 bits.
        const uint32_t words[9] = {
            MakeCommandWord(slot, 0xC2, static_cast<uint32_t>(range % 4)),
            MakeCommandWord(slot, 0xC3, 2),
            MakeCommandWord(slot, 0xC5, range > 3 ? 433 : 432),
            MakeCommandWord(slot, 0xC3, 5),
            MakeCommandWord(slot, 0xC7, offset >> 16 & 0xFF),
            MakeCommandWord(slot, 0xC7, offset & 0xFFFF),
            MakeCommandWord(slot, 0xC3, 6),
            MakeCommandWord(slot, 0xC7, scale >> 16 & 0xFF),
            MakeCommandWord(slot, 0xC7, scale & 0xFFFF),
        };
        // All channels are batched into one send and one receive.
        sent.insert(sent.end(), words, words + 9);
    }
    const int count = static_cast<int>(sent.size());
    if (count == 0) return 0;
    // Each 0xC7 pair is answered once, so two words per channel get no answer of their own: one
    // channel sends 9 words and expects 7 answers.
    const int expected = count - 2 * channels;
    int n = QMB_Send(&m->crate, sent.data(), count, WORD_TIMEOUT_MS);
    // A short send becomes ERR_REPLY_SHORT unless the library returned a negative code.
    if (n < count) return n < 0 ? n : ERR_REPLY_SHORT;
    std::vector<uint32_t> replies(static_cast<size_t>(expected));
    n = QMB_RecvMatching(&m->crate, replies.data(), expected, ANSWER_MASK, ANSWER_MARK,
                         WORD_TIMEOUT_MS);
    if (n < expected) return n < 0 ? n : ERR_REPLY_SHORT;
    // The parity bit is masked out of every comparison below.
    const uint32_t clear = ~static_cast<uint32_t>(CMDW_PARITY_BIT);
    size_t s = 0;
    for (uint32_t reply : replies) {
        if (check_parity(reply) || (reply & 0xFFu & clear) == CMDW_ERROR_REPLY)
            return ERR_REPLY_PARITY;
        // A value pair answers once, with the echo of its second word.
        if ((sent[s] & 0xFFu & clear) == 0xC7u) ++s;
        // `s` walks `sent` in step with the replies. For a pair, the first 0xC7 is skipped and the
        // reply is compared with the second. An answer that does not echo its word gives
        // ERR_REPLY_DIFFERS.
        if (s >= sent.size() || (reply & clear) != (sent[s] & clear)) return ERR_REPLY_DIFFERS;
        ++s;
    }
    return 0;
}

std::string CrateSerialText(int index) {
    // An index out of range gives "" instead of reading outside QMB_CRATES.
    if (index < 0 || index >= QMB_MAX_CRATES) return std::string();
    return std::string(QMB_CRATES[index], strnlen(QMB_CRATES[index], QMB_SERIAL_SIZE));
}

const char *ModuleErrorText(int code) {
    // This program's reply codes are mapped first; any other code falls through to the module
    // library's text.
    switch (code) {
    case ERR_REPLY_PARITY: return "Ошибка чётности или ответ об ошибке от модуля";
    case ERR_REPLY_NOT_ECHO: return "Ответ модуля не повторяет команду";
    case ERR_REPLY_DIFFERS: return "Ответ модуля не совпадает с командой";
    case ERR_REPLY_SHORT: return "Модулю передано или от него получено слишком мало слов";
    case ERR_EEPROM_CRC: return "Контрольная сумма EEPROM модуля не совпадает с его содержимым";
    default: return QMB229_GetErrorString(code);
    }
}

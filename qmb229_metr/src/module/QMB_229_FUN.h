// Crate and module access below the module library: the crate server and its crates, the
// slots that hold a QMB229, opening and closing the module, raw command words and the CRC
// of the module EEPROM. Failures are shown in a message box titled after the failing step,
// with the library's error text, and returned.
#pragma once

#include <QMB229API.h>
#include <qmbapi.h>

#include "qmb229metrology/command_word.h"    // eval_parity, check_parity, MakeCommandWord
#include "qmb229metrology/crate_firmware.h"  // CheckQmbW7Version (text, packed)

#include <cstdint>
#include <string>

// The EEPROM's CRC word still disagrees with its image after it was renewed.
constexpr int ERR_EEPROM_CRC = -2050;

extern QMBHANDLE QMB;                                     // crate handle (channel 0: control)
extern char QMB_CRATES[QMB_MAX_CRATES][QMB_SERIAL_SIZE];  // crate serials; "" = empty entry
extern int NOM_OF_CRATES;                                 // non-empty entries
extern int SELECTED_CRATE;                                // index chosen in QMB_CRATE
extern int QMB_229_ALL[QMB_SLOTS];                        // slot numbers (1-16) holding a QMB229
extern int QMB_229_COUNT;
extern int SLOTINUSE;         // index chosen in QMB229_SLOT
extern uint32_t QmbdVersion;  // top byte: server generation
extern QMBCRATEDESCR QmbDescription;
extern uint32_t CrateFirmwareVersion;  // a << 24 | b << 16 | c << 8 | d
extern char Error_String[256];         // text of the last error shown
extern int res;                        // result of the last SET_ON_229

// 1 when crates could be listed from a server of generation 2 or above, else 0.
int GetQMBCrates();
// Parses "a.b.c.d" into CrateFirmwareVersion: 1, or 0 when it is not a version (nothing set).
int CheckQmbW7Version(const char *text);
// 1 with QMB_229_ALL filled from the crate SELECTED_CRATE, else 0 (slot list empty).
int GET_SLOTS_FROM_CRATE();
// Opens the module of slot SLOTINUSE in crate SELECTED_CRATE; QMB_229_ONLINE on success.
// 0 or the failing library code (also left in res).
int SET_ON_229();
// Closes the module (the module library's result); QMB_229_ONLINE := 0.
int SET_OFF_229();
// Closes the crate handle.
int SET_OFF_CRATE();
// Whether a failure code means the module's connection is gone (reopen before retrying).
bool ConnectionLost(int code);
// Opens the module of the record again, on the crate and slot it was open on, without a popup.
// 0 or the module library's code.
int ReopenModule(QMB229HANDLE *m);

// Module type byte by the read-type command word: 0, ERR_REPLY_PARITY (-2036),
// ERR_REPLY_NOT_ECHO (-2045) or the crate library's negative code.
int ReadModuleType(QMB229HANDLE *m, uint8_t *type);
// CRC of the EEPROM image up to its CRC word (510 bytes for type 0, else 4094).
int EvaluateFlashCRC(QMB229HANDLE *m, uint16_t *crc);
// Stores the CRC word, low byte first, at 510 (type 0) or 4094.
int WriteFlashCRC(QMB229HANDLE *m, uint16_t crc);
// Both of the above: what every EEPROM change of the program ends with. 0 or the first
// failing step's code (the stored CRC is then unchanged).
int UpdateFlashCRC(QMB229HANDLE *m);
// Loads the stored 5.0 V coefficient codes into the module by command words.
int LoadFabricClbCoeffs(QMB229HANDLE *m);
// Text of a code of these routines or of the module library.
const char *ModuleErrorText(int code);
// Serial of entry index of QMB_CRATES as text (an entry may use all 16 bytes); "" when out
// of range.
std::string CrateSerialText(int index);

// Byte layout of the QMB229 module EEPROM and packing of its fields.
//
// Module type 0 ("M3"): 512-byte image, CRC of bytes 0-509 at 510, only the
// 5.0 V set. Any other type ("M1", "M2"): 4096-byte image, CRC of bytes
// 0-4093 at 4094, both sets. All numbers little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qmb229_protocol.h"
#include "qmb229metrology/fabric_coeffs.h"

enum EepromFieldType {
    EEPROM_U16LE,      // CRC word, low byte first
    EEPROM_F64LE,      // IEEE 754 double
    EEPROM_COEFF_SET,  // 64 coefficient records, see kCoeffRecordFields
    EEPROM_U24LE,      // one code of a coefficient record
};

enum EepromFieldId { EEPROM_SET_5V0, EEPROM_REF_VOLTAGE, EEPROM_SET_2V5, EEPROM_CRC };

struct EepromField {
    EepromFieldId id;
    int offset;  // byte address
    int size;
    EepromFieldType type;
    const char* name;
};

struct EepromLayout {
    int imageSize;   // 512 or 4096
    int crcAddress;  // 510 or 4094; the CRC covers bytes 0 .. crcAddress - 1
    const EepromField* fields;
    int fieldCount;
};

enum {
    EEPROM_IMAGE_SMALL = QMB229_EEPROM_SMALL,
    EEPROM_IMAGE_LARGE = QMB229_EEPROM_LARGE,
    EEPROM_VIEW_BYTES = 512,  // what the hexadecimal viewer shows
    COEFF_RECORD_BYTES = QMB229_EE_RECORD,
    COEFF_SET_BYTES = METR_RANGES * METR_CHANNELS * COEFF_RECORD_BYTES,
    REF_VOLTAGE_BYTES = 8,
};

// Fields of one 6-byte coefficient record: offset code at 0, scale code at 3.
struct CoeffRecordField {
    int offset;
    int size;
    EepromFieldType type;
    const char* name;
};
enum { COEFF_FIELD_OFFSET = 0, COEFF_FIELD_SCALE = 1 };
extern const CoeffRecordField kCoeffRecordFields[2];

const EepromLayout& EepromLayoutFor(int moduleType);

// The field, or nullptr when this module type has no such field.
const EepromField* FindEepromField(int moduleType, EepromFieldId id);

// Byte address of a coefficient set (COEFF_SET_2V5 / _5V0), -1 when absent.
int CoeffSetAddress(int moduleType, int set);

// Offset of the record of (range, channel) within a set: range * 48 + channel * 6.
int CoeffRecordOffset(int range, int channel);

void pack3byte(uint32_t value, uint8_t out[3]);
uint32_t unpack3byte(const uint8_t in[3]);

// Set <-> 384 bytes. Packing stores the low 24 bits of each code (codes are
// validated before they reach a set); unpacking recomputes the values.
void PackCoeffSet(const CoeffSet& set, uint8_t out[COEFF_SET_BYTES]);
void UnpackCoeffSet(const uint8_t in[COEFF_SET_BYTES], CoeffSet* set);

// 0, or -1 (out untouched) unless the reference is usable (finite, > 0): a
// reference that is not is never written.
int PackRefVoltage(double mV, uint8_t out[REF_VOLTAGE_BYTES]);
double UnpackRefVoltage(const uint8_t in[REF_VOLTAGE_BYTES]);

// The CRC word as stored: low byte first.
void PackCrcWord(uint16_t crc, uint8_t out[2]);

// Whole-image helpers; image holds EepromLayoutFor(type).imageSize bytes.
uint16_t EepromImageCrc(const uint8_t* image, int moduleType);
void StoreEepromCrc(uint8_t* image, int moduleType);
bool EepromCrcValid(const uint8_t* image, int moduleType);

// 0, or -1 when the module type has no such set (image untouched).
int PackSetIntoImage(uint8_t* image, int moduleType, int set, const CoeffSet& coeffs);
int UnpackSetFromImage(const uint8_t* image, int moduleType, int set, CoeffSet* coeffs);

// Stores a reference voltage; -1 (image untouched) unless it is usable (finite, > 0).
int PackRefIntoImage(uint8_t* image, int moduleType, double mV);
double UnpackRefFromImage(const uint8_t* image, int moduleType);

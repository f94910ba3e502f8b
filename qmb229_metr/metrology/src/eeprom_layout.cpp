/*
 * Places each field of the module's EEPROM image for the two module types and packs coefficient
 * sets, the reference voltage and the CRC into and out of that image. Type 0 uses the small layout
 * with one coefficient set; every other type uses the large layout with a second set. Within a
 * set, records are range-major, each holding a 24-bit little-endian offset code and scale code.
 * The CRC covers every byte before its own address and is stored there little-endian, so it must
 * be refreshed after all other fields are packed.
 */
#include "qmb229metrology/eeprom_layout.h"

#include <cstring>

#include "base/crc16.h"
#include "base/little_endian.h"
#include "qmb229_protocol.h"
#include "qmb229metrology/reference_voltage.h"

// Byte offsets inside one channel record: offset code at 0, scale code at 3. PackCoeffSet and
// UnpackCoeffSet take their positions from this table.
const CoeffRecordField kCoeffRecordFields[2] = {
    {0, 3, EEPROM_U24LE, "offset code"},
    {3, 3, EEPROM_U24LE, "scale code"},
};

namespace {
// The field counts in kSmallLayout and kLargeLayout (3 and 4) must match the lengths of these
// arrays, since FindEepromField walks exactly that many entries.
const EepromField kSmallFields[] = {
    {EEPROM_SET_5V0, QMB229_EE_SET1, COEFF_SET_BYTES, EEPROM_COEFF_SET,
     "coefficients, 5.0 V reference"},
    {EEPROM_REF_VOLTAGE, QMB229_EE_REF, REF_VOLTAGE_BYTES, EEPROM_F64LE, "reference voltage, mV"},
    {EEPROM_CRC, QMB229_EE_CRC_SMALL, 2, EEPROM_U16LE, "CRC-16 of bytes 0-509"},
};

const EepromField kLargeFields[] = {
    {EEPROM_SET_5V0, QMB229_EE_SET1, COEFF_SET_BYTES, EEPROM_COEFF_SET,
     "coefficients, 5.0 V reference"},
    {EEPROM_REF_VOLTAGE, QMB229_EE_REF, REF_VOLTAGE_BYTES, EEPROM_F64LE, "reference voltage, mV"},
    {EEPROM_SET_2V5, QMB229_EE_SET0, COEFF_SET_BYTES, EEPROM_COEFF_SET,
     "coefficients, 2.5 V reference"},
    {EEPROM_CRC, QMB229_EE_CRC_LARGE, 2, EEPROM_U16LE, "CRC-16 of bytes 0-4093"},
};

// crcAddress serves both as the CRC's position and as the number of bytes the CRC covers.
const EepromLayout kSmallLayout = {EEPROM_IMAGE_SMALL, QMB229_EE_CRC_SMALL, kSmallFields, 3};
const EepromLayout kLargeLayout = {EEPROM_IMAGE_LARGE, QMB229_EE_CRC_LARGE, kLargeFields, 4};

}  // namespace

// Every type other than 0, unknown types included, gets the large layout.
const EepromLayout& EepromLayoutFor(int moduleType) {
    return moduleType == 0 ? kSmallLayout : kLargeLayout;
}

const EepromField* FindEepromField(int moduleType, EepromFieldId id) {
    const EepromLayout& layout = EepromLayoutFor(moduleType);
    for (int i = 0; i < layout.fieldCount; ++i)
        if (layout.fields[i].id == id) return &layout.fields[i];
    return nullptr;
}

// Returns -1 for an unknown set id, or for a set the layout lacks, such as the 2.5 V set on type
// 0.
int CoeffSetAddress(int moduleType, int set) {
    if (set != COEFF_SET_2V5 && set != COEFF_SET_5V0) return -1;
    const EepromField* field =
        FindEepromField(moduleType, set == COEFF_SET_5V0 ? EEPROM_SET_5V0 : EEPROM_SET_2V5);
    return field ? field->offset : -1;
}

// Range-major order: range 2, channel 3 sits (2·METR_CHANNELS + 3) records from the start of the
// set.
int CoeffRecordOffset(int range, int channel) {
    return range * METR_CHANNELS * COEFF_RECORD_BYTES + channel * COEFF_RECORD_BYTES;
}

// Stores the low three bytes of value, least significant first.
void pack3byte(uint32_t value, uint8_t out[3]) { base::packLe(out, value, 3); }

uint32_t unpack3byte(const uint8_t in[3]) { return uint32_t(base::unpackLe(in, 3)); }

void PackCoeffSet(const CoeffSet& set, uint8_t out[COEFF_SET_BYTES]) {
    for (int r = 0; r < METR_RANGES; ++r)
        for (int c = 0; c < METR_CHANNELS; ++c) {
            uint8_t* rec = out + CoeffRecordOffset(r, c);
            // Codes are masked to 24 bits, so a negative int32 code keeps only its low bits; -1 is
            // stored as FF FF FF.
            pack3byte(uint32_t(set.rec[r][c].offsetCode) & 0xFFFFFFu,
                      rec + kCoeffRecordFields[COEFF_FIELD_OFFSET].offset);
            pack3byte(uint32_t(set.rec[r][c].scaleCode) & 0xFFFFFFu,
                      rec + kCoeffRecordFields[COEFF_FIELD_SCALE].offset);
        }
}

void UnpackCoeffSet(const uint8_t in[COEFF_SET_BYTES], CoeffSet* set) {
    for (int r = 0; r < METR_RANGES; ++r)
        for (int c = 0; c < METR_CHANNELS; ++c) {
            const uint8_t* rec = in + CoeffRecordOffset(r, c);
            // SetCoeffCodes takes the scale before the offset, the reverse of the record's byte
            // order. The derived scale and offset are recomputed from the unpacked codes.
            SetCoeffCodes(
                &set->rec[r][c], r,
                int32_t(unpack3byte(rec + kCoeffRecordFields[COEFF_FIELD_SCALE].offset)),
                int32_t(unpack3byte(rec + kCoeffRecordFields[COEFF_FIELD_OFFSET].offset)));
        }
}

// An unusable reference returns -1 and leaves out unchanged. Otherwise the double's bit pattern is
// stored least significant byte first.
int PackRefVoltage(double mV, uint8_t out[REF_VOLTAGE_BYTES]) {
    if (!ReferenceUsable(mV)) return -1;
    uint64_t bits = 0;
    std::memcpy(&bits, &mV, sizeof bits);
    base::packLe(out, bits, REF_VOLTAGE_BYTES);
    return 0;
}

void PackCrcWord(uint16_t crc, uint8_t out[2]) { base::packLe(out, crc, 2); }

// No check is made here, so the result may be NaN or non-positive. CalcKref treats such values as
// absent.
double UnpackRefVoltage(const uint8_t in[REF_VOLTAGE_BYTES]) {
    uint64_t bits = base::unpackLe(in, REF_VOLTAGE_BYTES);
    double mV = 0.0;
    std::memcpy(&mV, &bits, sizeof mV);
    return mV;
}

// Covers bytes 0..crcAddress-1, everything in the image before the CRC word.
uint16_t EepromImageCrc(const uint8_t* image, int moduleType) {
    return base::crc16Xmodem(image, size_t(EepromLayoutFor(moduleType).crcAddress));
}

// Call this last: any field packed afterwards leaves the stored CRC stale.
void StoreEepromCrc(uint8_t* image, int moduleType) {
    PackCrcWord(EepromImageCrc(image, moduleType), image + EepromLayoutFor(moduleType).crcAddress);
}

// Compares the stored little-endian word with a fresh CRC over the same bytes.
bool EepromCrcValid(const uint8_t* image, int moduleType) {
    return base::unpackLe(image + EepromLayoutFor(moduleType).crcAddress, 2) ==
           EepromImageCrc(image, moduleType);
}

int PackSetIntoImage(uint8_t* image, int moduleType, int set, const CoeffSet& coeffs) {
    int address = CoeffSetAddress(moduleType, set);
    if (address < 0) return -1;
    PackCoeffSet(coeffs, image + address);
    return 0;
}

int UnpackSetFromImage(const uint8_t* image, int moduleType, int set, CoeffSet* coeffs) {
    int address = CoeffSetAddress(moduleType, set);
    if (address < 0) return -1;
    UnpackCoeffSet(image + address, coeffs);
    return 0;
}

// The reference field exists in both layouts, so the lookup result is used without a null check.
int PackRefIntoImage(uint8_t* image, int moduleType, double mV) {
    return PackRefVoltage(mV, image + FindEepromField(moduleType, EEPROM_REF_VOLTAGE)->offset);
}

double UnpackRefFromImage(const uint8_t* image, int moduleType) {
    return UnpackRefVoltage(image + FindEepromField(moduleType, EEPROM_REF_VOLTAGE)->offset);
}

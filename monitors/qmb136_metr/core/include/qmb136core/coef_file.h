// The coefficient file a self-calibration leaves for the record: named after the frame
// frequency and the module serial, holding a time stamp and the module's three coefficient
// blocks as the descriptor keeps them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "QMB136API.h"

constexpr std::size_t QMB136_COEF_FILE_SIZE = 4 + 3 * sizeof(QMB136COEFFS);

// "Coef F=%7.2f SN=%s.ini" with the frame frequency of `divider` (15,000,000 / (1875 divider)
// Hz) and the serial text read within its field; a path separator in the serial becomes '_',
// so the file stays in its directory. "" for a divider below 1.
std::string CoefFileName(int32_t divider, const char* serial, std::size_t serialSize);

// The file's bytes: the time stamp (seconds since 1970, 32-bit little-endian), then the factory,
// self-calibration and current-source blocks (descriptor bytes 40, 140 and 240), in this order.
std::vector<uint8_t> CoefFileImage(int64_t secondsSince1970, const QMB136HANDLE& module);

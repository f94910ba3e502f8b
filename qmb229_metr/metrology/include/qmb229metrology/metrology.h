// Metrological core of the QMB229 station, all in one include.
//
// Pure functions and plain records: no UI, no I/O, no globals that change, so
// every call is safe from any thread. The station's workers talk to the
// calibrator and the module and hand the readings to these calls.
//
//   coeff_codes.h       codes <-> mV, what a module does with its codes (C, header-only)
//   command_word.h      raw command words, parity, the module-type reply check
//   crate_firmware.h    QMB-W7 firmware version text
//   eeprom_layout.h     EEPROM fields per module type, packing of sets, reference, CRC
//   eeprom_view.h       cells of the hexadecimal viewer
//   fabric_coeffs.h     coefficient sets, table cells, edits, imports
//   calibration.h       calc_coeffs, calibration points, per-channel and per-job results
//   calibrator_ranges.h automatic source and voltmeter ranges
//   channel_values.h    per-channel DC values of a one-shot measurement
//   jobs.h              job list, references of a run, result-table geometry
//   grading.h           point remap, errors, allowed errors, colours, pictures
//   verify_record.h     worst errors per reference/range and per job channel
//   verify_run.h        a verification run step by step
//   log_lines.h         texts of the verification and calibration logs
//   reference_voltage.h Kref
#pragma once

#include "qmb229metrology/calibration.h"
#include "qmb229metrology/calibrator_ranges.h"
#include "qmb229metrology/channel_values.h"
#include "qmb229metrology/coeff_codes.h"
#include "qmb229metrology/command_word.h"
#include "qmb229metrology/crate_firmware.h"
#include "qmb229metrology/eeprom_layout.h"
#include "qmb229metrology/eeprom_view.h"
#include "qmb229metrology/fabric_coeffs.h"
#include "qmb229metrology/grading.h"
#include "qmb229metrology/jobs.h"
#include "qmb229metrology/log_lines.h"
#include "qmb229metrology/reference_voltage.h"
#include "qmb229metrology/verify_record.h"
#include "qmb229metrology/verify_run.h"

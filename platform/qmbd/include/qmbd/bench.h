// What a bench holds: crates, their modules, and per-module simulation settings. Read from a
// bench file (format in platform/qmbd/README.md) or taken from the built-in default bench.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qmbd {

struct ModuleSpec {
  int slot = 0;             // 1-16
  std::string model;        // "QMB229", "QMB46", ... or "ID" for a bare identifier
  uint16_t moduleId = 0;    // module-type identifier reported per slot
  std::string serial;       // module serial text (also the key of its persisted state)
  // QMB229 only.
  int qmb229Type = 1;       // 0 "M3", 1 "M1", 2 "M2"
  std::string preset = "uncalibrated";  // EEPROM when no state is stored: uncalibrated, calibrated, blank
  double noiseUv = 0.0;     // Gaussian reading noise, microvolts rms (seeded from the serial)
};

struct CrateSpec {
  std::string serial;
  int typeCode = 10;
  std::string firmware;     // firmware version text, e.g. "1.0.4.0"
  std::vector<ModuleSpec> modules;
};

struct BenchSpec {
  std::vector<CrateSpec> crates;
  int generation = 2;
  double sourceMv = 0.0;    // input voltage when no GS-08 drives the inputs
};

// Crate type table: name and slot count of a type code ("Unknown", 16 for others).
std::string crateTypeName(int typeCode);
int crateSlotCount(int typeCode);
// Module-type identifier of a model name ("QMB229" -> 0xE5E5); 0 when unknown.
uint16_t moduleIdOfModel(const std::string& model);
// "M1" -> 1, "M2" -> 2, "M3" -> 0; -1 when unknown.
int qmb229TypeOfName(const std::string& name);
const char* qmb229TypeName(int type);
// Packs "a.b.c.d" into a<<24|b<<16|c<<8|d; 0 when the text is not four dotted numbers.
uint32_t packFirmware(const std::string& text);

BenchSpec defaultBench();
bool parseBench(const std::string& text, BenchSpec* out, std::string* error);
bool loadBenchFile(const std::string& path, BenchSpec* out, std::string* error);

}  // namespace qmbd

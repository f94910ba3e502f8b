// What a bench holds: crates, their modules, and per-module simulation settings. Read from a
// bench file (format in platform/qmbd/README.md) or taken from the built-in default bench.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qmbd {

struct BenchModule {
    int slot = 0;           // 1-16
    std::string model;      // a model name of the registry, or "ID" for a bare identifier
    uint16_t moduleId = 0;  // module-type identifier reported per slot
    std::string serial;     // module serial text (also the key of its persisted state)
    // The model's own `key value` settings of the slot line, as written; checked by the model's
    // registry row when the bench is read.
    std::vector<std::pair<std::string, std::string>> settings;

    // The last value given for `key`, or `fallback`.
    std::string setting(const std::string& key, const std::string& fallback = "") const;
};

struct CrateSpec {
    std::string serial;
    int typeCode = 10;
    std::string firmware;  // firmware version text, e.g. "1.0.4.0"
    std::vector<BenchModule> modules;
};

struct BenchSpec {
    std::vector<CrateSpec> crates;
    int generation = 2;
    double sourceMv = 0.0;  // input voltage when no GS-08 drives the inputs
};

// Crate type table: name and slot count of a type code ("Unknown", 16 for others).
std::string crateTypeName(int typeCode);
int crateSlotCount(int typeCode);
// Module-type identifier of a model name of the registry (its row's id); 0 when unknown.
uint16_t moduleIdOfModel(const std::string& model);
// Packs "a.b.c.d" into a<<24|b<<16|c<<8|d; 0 when the text is not four dotted numbers.
uint32_t packFirmware(const std::string& text);

BenchSpec defaultBench();
bool parseBench(const std::string& text, BenchSpec* out, std::string* error);
// The largest bench file read: far above the largest bench the format allows (16 crates of 16
// modules with every key), with room for comments.
constexpr size_t MAX_BENCH_FILE_BYTES = 1024 * 1024;
// Reads a bench file: a regular file of at most MAX_BENCH_FILE_BYTES (a device, a FIFO or a
// directory is refused without waiting on it).
bool loadBenchFile(const std::string& path, BenchSpec* out, std::string* error);

}  // namespace qmbd

// libFuzzer target: arbitrary text as a bench file. The parser never crashes; a refused text
// says why, and an accepted bench keeps its crates' slots within the crate type's slot count.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "qmbd/bench.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    qmbd::BenchSpec bench;
    std::string error;
    if (!qmbd::parseBench(text, &bench, &error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    for (const qmbd::CrateSpec& crate : bench.crates)
        for (const qmbd::BenchModule& module : crate.modules)
            if (module.slot < 1 || module.slot > 16) std::abort();
    return 0;
}

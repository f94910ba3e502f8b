// The instrument's word-addressed memory: RAM, EEPROM with its protected system area, and the
// four module EEPROMs, with the write protection, the service token and the injected faults.
// Not thread-safe by itself: the instrument calls it under its state lock.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "gs08sim/gs08sim.h"

namespace gs08sim {

class MemorySpace {
public:
    MemorySpace();  // factory content: waveform in RAM, a sine in the EEPROM, module images

    // ---- Commands -----------------------------------------------------------------------
    struct Outcome {
        std::uint16_t status = 0;  // bits for the reply's status word
        bool refused = false;      // answer with a corrupt frame (an injected refusal)
    };
    // 128 words from `address` into `out` (256 bytes, little-endian words).
    Outcome readBlock(std::uint32_t address, std::uint8_t* out);
    // 128 words from `data` (256 bytes); uses up the service token.
    Outcome writeBlock(std::uint32_t address, const std::uint8_t* data);
    // Instrument-side copy of `count` words; uses up the service token.
    Outcome copy(std::uint32_t source, std::uint32_t destination, std::uint32_t count);
    // Command 15: arms the protected words for the next block write or copy when the token matches.
    Outcome enableWrite(const std::uint8_t* token, std::size_t size);

    // ---- Backdoor for tests and presets (no protection, no faults but stuck bits on reads) --
    std::uint16_t peek(std::uint32_t address) const;  // 0xFFFF outside every region
    void poke(std::uint32_t address, std::uint16_t value);
    bool armed() const { return armed_; }
    std::uint64_t blockWrites() const { return blockWrites_; }
    std::uint64_t writeEnables() const { return writeEnables_; }

    static bool isProtected(std::uint32_t address);

    // ---- Faults -------------------------------------------------------------------------
    void addStuckBits(const StuckBits& stuck);
    void addUnwritableWord(std::uint32_t address);
    void refuseBlockWrite(int k) { refuseWriteCountdown_ = k > 0 ? k : 0; }
    void refuseBlockRead(int k) { refuseReadCountdown_ = k > 0 ? k : 0; }
    void clearFaults();

private:
    const std::uint16_t* cell(std::uint32_t address) const;
    std::uint16_t* cell(std::uint32_t address);
    std::uint16_t readThroughFaults(std::uint32_t address) const;
    // One word through the instrument's rules; returns the status bits it causes.
    std::uint16_t writeChecked(std::uint32_t address, std::uint16_t value);
    static bool countDown(int& countdown) { return countdown > 0 && --countdown == 0; }

    std::vector<std::uint16_t> ram_, eeprom_, mModule_, uModule_, iModule_, aModule_;
    bool armed_ = false;
    std::vector<StuckBits> stuck_;
    std::set<std::uint32_t> unwritable_;
    int refuseWriteCountdown_ = 0, refuseReadCountdown_ = 0;
    std::uint64_t blockWrites_ = 0, writeEnables_ = 0;
};

}  // namespace gs08sim

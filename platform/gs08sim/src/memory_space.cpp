/*
 * Simulates the instrument's word-addressed memory as six word vectors, chosen by the top nibble
 * of a 24-bit address. The constructor fills them with preset content. cell() turns an address
 * into a word pointer, or null where nothing is mapped. The block read, block write and copy
 * commands pass each word through readThroughFaults and writeChecked, which apply stuck bits,
 * write protection and dead cells. enableWrite arms protected writes until the next writeBlock or
 * copy, and both of those clear the arming. The refusal countdowns make the Nth later block read
 * or write come back refused.
 */
#include "memory_space.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/little_endian.h"

namespace gs08sim {

namespace {

constexpr std::uint32_t ADDRESS_MASK = 0xFFFFFF;
// The minus one leaves out the terminating NUL of the token's character array, so enableWrite
// compares only the token's own bytes.
constexpr std::size_t TOKEN_SIZE = sizeof SERVICE_TOKEN - 1;
constexpr int SINE_POINTS = 20000;
// cell() hard-codes the nibble for each region, so this check fails the build if a base constant
// moves.
static_assert(RAM_BASE == 0x000000 && EEPROM_BASE == 0x100000 && M_MODULE_BASE == 0x200000 &&
                  U_MODULE_BASE == 0x300000 && I_MODULE_BASE == 0x400000 &&
                  A_MODULE_BASE == 0x500000,
              "regions are picked by the top nibble of the address");

// A module EEPROM image with a serial number and valid checksums, so a driver reading a fresh
// simulator sees what a bench module carries.
std::vector<std::uint16_t> moduleImage(std::size_t words, std::uint8_t prefix,
                                       std::uint32_t serial) {
    // Layout before sealing: byte 0 is the prefix, byte 1 the serial marker, and bytes 2 to 5 the
    // little-endian serial. Bytes 6 to 30 and 32 onward are fillers derived from the prefix; byte
    // 31 starts at zero.
    std::vector<std::uint8_t> bytes(words * 2, 0);
    bytes[0] = prefix;
    bytes[1] = gs08proto::SERIAL_MARKER;
    base::packLe32(&bytes[2], serial);
    for (std::size_t i = 6; i < 31; ++i) bytes[i] = static_cast<std::uint8_t>(i * 3 + prefix);
    for (std::size_t i = 32; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i ^ prefix);
    gs08proto::sealModuleImage(bytes.data(), words);
    std::vector<std::uint16_t> out(words);
    // Word i is made from bytes 2i and 2i+1 in little-endian order, so the module reads back
    // exactly the sealed bytes.
    for (std::size_t i = 0; i < words; ++i) out[i] = base::unpackLe16(&bytes[2 * i]);
    return out;
}

}  // namespace

MemorySpace::MemorySpace() {
    ram_.resize(RAM_WORDS);
    // A fixed function of the index, so every simulator starts with the same RAM and neighbouring
    // words differ.
    for (std::uint32_t k = 0; k < RAM_WORDS; ++k)
        ram_[k] = static_cast<std::uint16_t>(k * 2654435761u >> 16);
    eeprom_.assign(EEPROM_WORDS, 0xFFFF);  // erased
    // A 20000-point sine kept at the start of the EEPROM, as a bench loads it into RAM.
    for (int k = 0; k < SINE_POINTS; ++k)
        eeprom_[k] = static_cast<std::uint16_t>(
            32768 + std::lround(30000.0 * std::sin(2 * M_PI * k / SINE_POINTS)));
    mModule_ = moduleImage(SMALL_MODULE_WORDS, 21, 1001);
    uModule_ = moduleImage(SMALL_MODULE_WORDS, 22, 1002);
    iModule_ = moduleImage(SMALL_MODULE_WORDS, 23, 1003);
    aModule_ = moduleImage(A_MODULE_WORDS, 63, 123456);
}

// Bits above 24 are dropped first, so 0x1000005 aliases 0x000005. For example, 0x200005 selects
// mModule_ at offset 5. An offset past the vector's size, or a nibble from 6 to 15, yields null.
const std::uint16_t* MemorySpace::cell(std::uint32_t a) const {
    a &= ADDRESS_MASK;
    // Every region starts on a multiple of 0x100000, so the top nibble picks it.
    const std::vector<std::uint16_t>* region = nullptr;
    switch (a >> 20) {
    case 0: region = &ram_; break;
    case 1: region = &eeprom_; break;
    case 2: region = &mModule_; break;
    case 3: region = &uModule_; break;
    case 4: region = &iModule_; break;
    case 5: region = &aModule_; break;
    default: return nullptr;
    }
    const std::uint32_t offset = a & 0xFFFFF;
    return offset < region->size() ? &(*region)[offset] : nullptr;
}

// Forwards to the const lookup; casting away const is sound because the vectors are non-const
// members of this non-const object.
std::uint16_t* MemorySpace::cell(std::uint32_t a) {
    return const_cast<std::uint16_t*>(static_cast<const MemorySpace*>(this)->cell(a));
}

// Protection depends only on the address, not on arming. The second test covers the first
// MODULE_PROTECTED_WORDS of every 1 MiB block from M_MODULE_BASE up, including blocks with no
// region.
bool MemorySpace::isProtected(std::uint32_t a) {
    a &= ADDRESS_MASK;
    if (a >= SYSTEM_AREA_BASE && a < SYSTEM_AREA_BASE + SYSTEM_AREA_WORDS) return true;
    return a >= M_MODULE_BASE && (a & 0xFFFFF) < MODULE_PROTECTED_WORDS;
}

// Unmapped words read 0xFFFF. Stuck entries apply in the order they were added, so a later entry
// wins on bits both masks cover.
std::uint16_t MemorySpace::readThroughFaults(std::uint32_t a) const {
    const std::uint16_t* w = cell(a);
    if (!w) return 0xFFFF;
    std::uint16_t v = *w;
    for (const StuckBits& s : stuck_)
        if (s.address == (a & ADDRESS_MASK))
            v = static_cast<std::uint16_t>((v & ~s.mask) | (s.value & s.mask));
    return v;
}

// The checks run in order: an unmapped word, then protection, then a dead cell. So an unarmed
// write to a dead protected word still reports STATUS_WRITE_PROTECTED.
std::uint16_t MemorySpace::writeChecked(std::uint32_t a, std::uint16_t v) {
    std::uint16_t* w = cell(a);
    if (!w) return 0;  // the caller decides whether a missing word is an error
    if (isProtected(a) && !armed_) return STATUS_WRITE_PROTECTED;
    if (unwritable_.count(a & ADDRESS_MASK))
        return 0;  // a dead cell keeps its old content silently
    *w = v;
    return 0;
}

// Every word is read, with unmapped ones giving 0xFFFF. STATUS_BAD_ADDRESS is set only when no
// word of the block is mapped. The refusal countdown ticks after the data is filled:
// refuseBlockRead(3) refuses the third read only.
MemorySpace::Outcome MemorySpace::readBlock(std::uint32_t address, std::uint8_t* out) {
    Outcome o;
    bool any = false;
    for (std::uint32_t k = 0; k < BLOCK_WORDS; ++k) {
        any |= cell(address + k) != nullptr;
        base::packLe16(&out[2 * k], readThroughFaults(address + k));
    }
    if (!any) o.status |= STATUS_BAD_ADDRESS;
    o.refused = countDown(refuseReadCountdown_);
    return o;
}

// The refusal check comes first, so a refused write changes no word and does not count in
// blockWrites_, but it still clears the arming.
MemorySpace::Outcome MemorySpace::writeBlock(std::uint32_t address, const std::uint8_t* data) {
    Outcome o;
    if (countDown(refuseWriteCountdown_)) {
        o.refused = true;
        armed_ = false;
        return o;
    }
    // A block that only partly lies in a region (a 64-word module EEPROM) writes what exists.
    bool any = false;
    for (std::uint32_t k = 0; k < BLOCK_WORDS; ++k) {
        any |= cell(address + k) != nullptr;
        o.status |= writeChecked(address + k, base::unpackLe16(&data[2 * k]));
    }
    if (!any) o.status |= STATUS_BAD_ADDRESS;
    armed_ = false;  // the token covers one block write
    ++blockWrites_;
    return o;
}

// Unlike the block commands, any single unmapped source or destination word sets
// STATUS_BAD_ADDRESS. A count of zero touches nothing but still disarms. Copies neither tick a
// refusal countdown nor count as block writes.
MemorySpace::Outcome MemorySpace::copy(std::uint32_t source, std::uint32_t destination,
                                       std::uint32_t count) {
    Outcome o;
    // Read everything first: overlapping ranges copy as if through a buffer.
    std::vector<std::uint16_t> words(count);
    for (std::uint32_t k = 0; k < count; ++k) {
        if (!cell(source + k)) o.status |= STATUS_BAD_ADDRESS;
        words[k] = readThroughFaults(source + k);
    }
    for (std::uint32_t k = 0; k < count; ++k) {
        if (!cell(destination + k)) o.status |= STATUS_BAD_ADDRESS;
        o.status |= writeChecked(destination + k, words[k]);
    }
    armed_ = false;
    return o;
}

// A wrong token or wrong length also clears an earlier arming, because armed_ is overwritten
// either way.
MemorySpace::Outcome MemorySpace::enableWrite(const std::uint8_t* token, std::size_t size) {
    Outcome o;
    armed_ = size == TOKEN_SIZE && std::memcmp(token, SERVICE_TOKEN, TOKEN_SIZE) == 0;
    if (armed_)
        ++writeEnables_;
    else
        o.status |= STATUS_WRITE_PROTECTED;
    return o;
}

std::uint16_t MemorySpace::peek(std::uint32_t address) const { return readThroughFaults(address); }

// Bypasses protection and dead cells; an unmapped address is silently ignored.
void MemorySpace::poke(std::uint32_t address, std::uint16_t value) {
    if (std::uint16_t* w = cell(address)) *w = value;
}

// The address is masked here because readThroughFaults compares it against a masked address.
void MemorySpace::addStuckBits(const StuckBits& stuck) {
    stuck_.push_back({stuck.address & ADDRESS_MASK, stuck.mask, stuck.value});
}

void MemorySpace::addUnwritableWord(std::uint32_t address) {
    unwritable_.insert(address & ADDRESS_MASK);
}

// Arming and the blockWrites_ and writeEnables_ counters are left as they are.
void MemorySpace::clearFaults() {
    stuck_.clear();
    unwritable_.clear();
    refuseWriteCountdown_ = 0;
    refuseReadCountdown_ = 0;
}

}  // namespace gs08sim

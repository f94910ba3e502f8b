/*
 * Simulates a QMB229 module on a word link. onWords passes each host word to handle, which checks
 * parity and slot and then acts on the command: it configures channels, reads or writes the EEPROM
 * image and the serial, loads per-channel codes, or starts and stops a stream thread. Answers are
 * gathered per batch and sent through flush. Gain, offset and reference errors come from a hash of
 * the module's configured serial, so a given serial always shows the same errors, and the
 * "calibrated" preset writes the codes that cancel them. Sink, configuration, EEPROM and loaded
 * codes live under m_, and the stream thread copies them when it starts; streamMutex_ guards the
 * thread handle, its run flag and its waits.
 */
#include "qmbd/qmb229_sim.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "base/atomic_file.h"
#include "base/little_endian.h"
#include "file_util.h"
#include "qmb229_protocol.h"

namespace qmbd {

namespace {

// Upper bound on the sets one loop pass produces, so catching up after a long stall sends bursts
// of at most this many sets.
constexpr size_t MAX_SETS_PER_BATCH = 4096;
constexpr double GAIN_SPREAD = 0.004;    // +-0.4 % per channel, range and reference
// An input offset, the same size on every range, well inside what a new module may have.
constexpr double OFFSET_SPREAD_MV = 0.06;
constexpr double REF_SPREAD = 0.001;     // +-0.1 % of the nominal reference

// FNV-1a over the bytes of s; h lets a caller continue an earlier hash. It seeds the noise
// generator and is the base of every per-module error.
uint64_t fnv1a(const std::string& s, uint64_t h = 1469598103934665603ull) {
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// Avalanche step, so inputs differing in a few bits, such as neighbouring channels, give unrelated
// outputs; unit relies on it to spread its packed fields.
uint64_t mix(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdull;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ull;
  x ^= x >> 33;
  return x;
}

}  // namespace

// The EEPROM starts as the spec's preset and the serial as the spec's; loadState may replace both
// from files. The noise generator is seeded with the low 32 bits of the serial's hash, so each
// module repeats its own noise.
Qmb229Sim::Qmb229Sim(const ModuleSpec& desc, int slot, std::shared_ptr<SimContext> context)
    : spec_(desc), slot_(slot), type_(desc.qmb229Type), context_(std::move(context)),
      noise_(static_cast<uint32_t>(fnv1a(desc.serial))) {
  eeprom_.assign(static_cast<size_t>(qmb229_eeprom_size(type_)), 0xFF);
  makePreset(spec_.preset, eeprom_);
  serial_ = spec_.serial;
}

// A stored file replaces the constructor's value only when it exists. The call fails with a
// message, and writes nothing, when a file cannot be read, when the image size differs from the
// type's size, or when the serial text is empty, longer than QMB229_SERIAL_LEN, or holds a byte
// outside 0x20-0x7E.
bool Qmb229Sim::loadState(std::string* error) {
  std::lock_guard<std::mutex> g(m_);
  const size_t size = static_cast<size_t>(qmb229_eeprom_size(type_));
  std::vector<uint8_t> stored;
  const std::string eeprom = eepromPath(), serial = serialPath();
  // A state file that does not fit is reported, never replaced: it may be someone's calibration.
  if (pathExists(eeprom)) {
    if (!readWholeFile(eeprom, &stored)) {
      if (error) *error = "cannot read " + eeprom;
      return false;
    }
    if (stored.size() != size) {
      if (error)
        *error = eeprom + " holds " + std::to_string(stored.size()) + " bytes, a type " + qmb229TypeName(type_) +
                 " module has " + std::to_string(size) + " (another module type with this serial?)";
      return false;
    }
    eeprom_ = std::move(stored);
  }
  if (pathExists(serial)) {
    std::vector<uint8_t> text;
    bool ok = readWholeFile(serial, &text) && !text.empty() && text.size() <= QMB229_SERIAL_LEN;
    for (uint8_t ch : text) ok = ok && ch >= ' ' && ch < 0x7F;
    if (!ok) {
      if (error) *error = serial + " is not a serial text of 1-16 printable characters";
      return false;
    }
    serial_.assign(text.begin(), text.end());
  }
  return true;
}

// Joins the stream thread before the members it reads are destroyed.
Qmb229Sim::~Qmb229Sim() { stopStream(); }

// Both files are named after spec_.serial, not serial_, so rewriting the serial text does not move
// the module's state files.
std::string Qmb229Sim::eepromPath() const { return context_->stateDir() + "/qmb229-" + spec_.serial + ".eeprom"; }
std::string Qmb229Sim::serialPath() const { return context_->stateDir() + "/qmb229-" + spec_.serial + ".serial"; }

// ---- physics ----

double Qmb229Sim::unit(uint32_t salt, int channel, int range, int reference) const {
  uint64_t h = fnv1a(spec_.serial) ^ (static_cast<uint64_t>(salt) << 32);
  h = mix(h ^ (static_cast<uint64_t>(channel) << 16) ^ (static_cast<uint64_t>(range) << 8) ^
          static_cast<uint64_t>(reference));
  return static_cast<double>(h >> 11) / 9007199254740992.0;  // [0, 1)
}

// Gain factor within 1 ± GAIN_SPREAD: unit = 0.75 gives 1 + 0.004 × 0.5 = 1.002.
double Qmb229Sim::gainError(int channel, int range, int reference) const {
  return 1.0 + GAIN_SPREAD * (2.0 * unit(1, channel, range, reference) - 1.0);
}

// Offset in mV within ± OFFSET_SPREAD_MV: unit = 0.25 gives 0.06 × (−0.5) = −0.03 mV.
double Qmb229Sim::offsetError(int channel, int range, int reference) const {
  return OFFSET_SPREAD_MV * (2.0 * unit(2, channel, range, reference) - 1.0);
}

// Actual output in mV of the 5.0 V source (reference 1) or the 2.5 V source (reference 0): unit =
// 0.25 on reference 1 gives 5000 × 0.9995 = 4997.5 mV.
double Qmb229Sim::referenceOutputMv(int reference) const {
  double nominal = reference ? 5000.0 : 2500.0;
  return nominal * (1.0 + REF_SPREAD * (2.0 * unit(3, 0, 0, reference) - 1.0));
}

// An unconfigured module reports reference 1, the 5.0 V one.
int Qmb229Sim::currentReference() const {
  std::lock_guard<std::mutex> g(m_);
  return configured_ ? (applied_.ref5V ? 1 : 0) : 1;
}

std::string Qmb229Sim::serial() const {
  std::lock_guard<std::mutex> g(m_);
  return serial_;
}

std::vector<uint8_t> Qmb229Sim::eeprom() const {
  std::lock_guard<std::mutex> g(m_);
  return eeprom_;
}

// Presets: identity codes (uncalibrated), the codes a perfect calibration run computes for this
// module's errors (calibrated), or an erased part (blank).
void Qmb229Sim::makePreset(const std::string& preset, std::vector<uint8_t>& img) const {
  // Every byte starts erased, so bytes outside the records, the reference and the CRC stay 0xFF.
  std::fill(img.begin(), img.end(), 0xFF);
  if (preset == "blank") return;
  const bool calibrated = preset == "calibrated";
  // An M3 module has only calibration set 1; the other types get set 1 first, then set 0.
  const int sets = type_ == QMB229_TYPE_M3 ? 1 : 2;
  for (int s = 0; s < sets; ++s) {
    const int set = s == 0 ? 1 : 0;
    const int reference = set;  // set 1 belongs to 5.0 V, set 0 to 2.5 V
    for (int r = 0; r < QMB229_RANGES; ++r) {
      for (int c = 0; c < QMB229_CHANNELS; ++c) {
        uint32_t offsetCode = QMB229_CODE_MID, scaleCode = QMB229_SCALE_UNIT;
        if (calibrated) {
          // The scale code is the inverse gain, rounded half up by adding 0.5 before truncating: a
          // gain of 1.002 gives about 0.998 × QMB229_SCALE_UNIT.
          double g = 1.0 / gainError(c, r, reference);
          double o = offsetError(c, r, reference);
          double fs = qmb229_full_scale_mv(r);
          scaleCode = static_cast<uint32_t>(std::trunc(QMB229_SCALE_UNIT * g + 0.5));
          // Turns the offset error into a code around QMB229_CODE_MID, in proportion to the
          // range's full scale. Ranges from 4 up also fold in the inverse gain and halve the term.
          double t = r < 4 ? QMB229_CODE_HALF * (QMB229_CODE_MID * o / fs) / QMB229_SCALE_UNIT + QMB229_CODE_MID
                           : QMB229_CODE_HALF * (QMB229_CODE_MID * o * g / fs) / QMB229_SCALE_UNIT / 2 + QMB229_CODE_MID;
          // Both fields are cut to the 24 bits a record field holds.
          offsetCode = static_cast<uint32_t>(std::llround(t)) & 0xFFFFFFu;
          scaleCode &= 0xFFFFFFu;
        }
        // Each record holds the offset code and then the scale code, three little-endian bytes
        // each.
        int at = qmb229_record_address(set, r, c);
        base::packLe24(&img[at], offsetCode);
        base::packLe24(&img[at + 3], scaleCode);
      }
    }
  }
  // Only the 5.0 V reference value is stored: the nominal value for an uncalibrated image, and
  // this module's actual output when calibrated. It is copied as the host's raw double.
  double ref = calibrated ? referenceOutputMv(1) : 5000.0;
  std::memcpy(&img[QMB229_EE_REF], &ref, sizeof ref);
  // The CRC is computed last, over every byte before its address, and stored little-endian.
  const int crcAt = qmb229_crc_address(type_);
  base::packLe16(&img[crcAt], qmb229_crc16(img.data(), crcAt));
}

// Validates the name before taking m_ and builds the image aside. The image is swapped in only for
// the file write and swapped back if the write fails.
bool Qmb229Sim::applyPreset(const std::string& preset, std::string* error) {
  if (preset != "uncalibrated" && preset != "calibrated" && preset != "blank") {
    if (error) *error = "unknown preset " + preset;
    return false;
  }
  std::lock_guard<std::mutex> g(m_);
  std::vector<uint8_t> image(eeprom_.size());
  makePreset(preset, image);
  image.swap(eeprom_);
  if (persistEeprom(error)) return true;
  image.swap(eeprom_);  // not stored: the module keeps what it had
  return false;
}

// Called with m_ held; writes the whole image with base's atomic file write.
bool Qmb229Sim::persistEeprom(std::string* error) {
  return base::writeFileAtomically(eepromPath(), eeprom_.data(), eeprom_.size(), error);
}

// Gives no error text; the serial commit turns a failure into a write error answer.
bool Qmb229Sim::persistSerial(const std::string& serial) {
  return base::writeFileAtomically(serialPath(), serial.data(), serial.size(), nullptr);
}

// ---- channel ----

void Qmb229Sim::attach(std::shared_ptr<WordSink> sink) {
  // A new sink starts with no half-received value pair, no staged EEPROM bytes and the serial
  // locked, so nothing begun on an earlier connection completes on this one.
  std::lock_guard<std::mutex> g(m_);
  sink_ = std::move(sink);
  valueHighPending_ = false;
  writeBuffer_.clear();
  serialUnlocked_ = false;
}

void Qmb229Sim::detach() {
  // Stops the stream before taking m_. The stream thread locks m_ when it starts, so joining it
  // while holding m_ could block both threads.
  stopStream();
  std::lock_guard<std::mutex> g(m_);
  sink_.reset();
}

// Every answer passes through here, so an armed corruptParity fault flips the parity bit of the
// answers it takes.
uint32_t Qmb229Sim::answer(uint32_t code, uint32_t data) {
  uint32_t w = qmb229_command(code, slot_, data);
  if (SimContext::takeOne(context_->corruptParity)) w ^= QMB229_PARITY_BIT;
  return w;
}

uint32_t Qmb229Sim::error(uint32_t code) { return answer(QMB229_REPLY_ERROR, code); }

// Removes the answers that the dropAnswers fault takes, then sends the rest in one call. The sink
// is copied under m_ and used without it, so a concurrent detach cannot free it during the call.
void Qmb229Sim::flush(std::vector<uint32_t>& answers) {
  answers.erase(std::remove_if(answers.begin(), answers.end(),
                               [this](uint32_t) { return SimContext::takeOne(context_->dropAnswers); }),
                answers.end());
  if (answers.empty()) return;
  std::shared_ptr<WordSink> sink;
  {
    std::lock_guard<std::mutex> g(m_);
    sink = sink_;
  }
  if (sink) sink->emitAnswers(answers.data(), answers.size());
  answers.clear();
}

void Qmb229Sim::onWords(const uint32_t* words, size_t count) {
  std::vector<uint32_t> answers;
  // A whole batch's answers go out together, except where START and STOP flush earlier ones
  // themselves.
  for (size_t i = 0; i < count; ++i) handle(words[i], answers);
  flush(answers);
}

void Qmb229Sim::handle(uint32_t word, std::vector<uint32_t>& answers) {
  if (!qmb229_is_answer(word)) return;  // not a command word: the module ignores it
  // A nonzero parity result marks the word as damaged; nothing else in it is used.
  if (qmb229_check_parity(word)) {
    answers.push_back(error(QMB229_ERR_PARITY));
    return;
  }
  if (qmb229_word_slot(word) != slot_) {
    answers.push_back(error(QMB229_ERR_SLOT));
    return;
  }
  const uint32_t code = qmb229_word_code(word);
  const uint32_t data = qmb229_word_data(word);
  // Read once per word, so a stream started by an earlier word in the same batch already counts as
  // busy.
  const bool busy = running_ != 0;

  switch (code) {
    case QMB229_CMD_READ_TYPE:
      answers.push_back(answer(code, static_cast<uint32_t>(type_)));
      return;
    // A CONFIG starts a fresh pending configuration, dropping any channels sent before it. It
    // stores the mode, the flags and the 4-bit channel count that an apply will expect.
    case QMB229_CMD_CONFIG: {
      std::lock_guard<std::mutex> g(m_);
      pending_ = Config{};
      pending_.mode = static_cast<int>(data & QMB229_CFG_MODE_MASK);
      pending_.factory = (data & QMB229_CFG_FACTORY) != 0;
      pending_.ref5V = (data & QMB229_CFG_REF_5V) != 0;
      pending_.noOffset = (data & QMB229_CFG_NO_OFFSET) != 0;
      pending_.count = static_cast<int>((data >> QMB229_CFG_COUNT_SHIFT) & 0xF);
      answers.push_back(answer(code, data));
      return;
    }
    // Appends one channel built from three 4-bit fields at bits 0, 8 and 4 of data, in Channel's
    // member order. A channel beyond QMB229_CHANNELS entries is refused.
    case QMB229_CMD_CONFIG_CHANNEL: {
      std::lock_guard<std::mutex> g(m_);
      if (pending_.channels.size() >= QMB229_CHANNELS) {
        answers.push_back(error(QMB229_ERR_CONFIG));
        return;
      }
      pending_.channels.push_back(Channel{static_cast<int>(data & 0xF), static_cast<int>((data >> 8) & 0xF),
                                          static_cast<int>((data >> 4) & 0xF)});
      answers.push_back(answer(code, data));
      return;
    }
    case QMB229_CMD_CONFIG_APPLY: {
      if (busy) {
        answers.push_back(error(QMB229_ERR_BUSY));
        return;
      }
      std::lock_guard<std::mutex> g(m_);
      const Config& p = pending_;
      const int maxChannels = p.mode == QMB229_MODE_8CH_HIGH ? 8 : 4;
      // The pending configuration is accepted only if mode ≤ 2, exactly count channels were sent,
      // count is 1-8 in QMB229_MODE_8CH_HIGH or 1-4 otherwise, and each channel's index, range and
      // bridge are in bounds. For example, mode 0 with five channels is refused.
      bool ok = p.mode <= 2 && p.count >= 1 && p.count == static_cast<int>(p.channels.size()) &&
                p.count <= maxChannels;
      for (const auto& ch : p.channels)
        ok = ok && ch.index < maxChannels && ch.range < QMB229_RANGES && ch.bridge < QMB229_BRIDGE_MODES;
      if (!ok) {
        answers.push_back(error(QMB229_ERR_CONFIG));
        return;
      }
      // Clears the loaded code overrides and the load cursor, so codes loaded for an earlier
      // configuration never reach the new one. pending_ stays, so a repeated apply reuses it.
      applied_ = p;
      configured_ = true;
      loaded_ = {};
      loadBlock_ = -1;
      valueHighPending_ = false;
      answers.push_back(answer(code, data));
      return;
    }
    // Both need an idle, configured module. START streams readings at the mode's rate; TEST_START
    // streams test words at data × 1000 per second, with 0 treated as 1.
    case QMB229_CMD_START:
    case QMB229_CMD_TEST_START: {
      if (busy) {
        answers.push_back(error(QMB229_ERR_BUSY));
        return;
      }
      bool configured;
      {
        std::lock_guard<std::mutex> g(m_);
        configured = configured_;
      }
      if (!configured) {
        answers.push_back(error(QMB229_ERR_NOT_CONFIGURED));
        return;
      }
      answers.push_back(answer(code, data));
      flush(answers);  // the echo goes out before the first data word
      if (code == QMB229_CMD_START)
        startStream(1, 0);
      else
        startStream(2, std::max<int>(1, static_cast<int>(data)));
      return;
    }
    case QMB229_CMD_STOP: {
      // Earlier answers go out first, and the stream is joined before the sink drops its queued
      // data, so no data word follows the STOP echo. STOP is accepted when idle too.
      flush(answers);
      stopStream();
      std::shared_ptr<WordSink> sink;
      {
        std::lock_guard<std::mutex> g(m_);
        sink = sink_;
      }
      if (sink) sink->dropData();
      answers.push_back(answer(code, data));
      return;
    }
    case QMB229_TEST_COMMAND:
      // Echoes a 16-bit counter that rises by one per test command and wraps after 0xFFFF.
      answers.push_back(answer(QMB229_TEST_COMMAND, answerCounter_++ & 0xFFFF));
      return;
    // Sets the address for later reads and for the commit, and discards any staged write bytes.
    case QMB229_CMD_EE_ADDRESS: {
      if (busy) {
        answers.push_back(error(QMB229_ERR_BUSY));
        return;
      }
      std::lock_guard<std::mutex> g(m_);
      if (data >= eeprom_.size()) {
        answers.push_back(error(QMB229_ERR_ADDRESS));
        return;
      }
      eeAddress_ = data;
      writeBuffer_.clear();
      answers.push_back(answer(code, data));
      return;
    }
    // Sends data bytes from the address, one answer each, without moving the address; address 10
    // with count 4 sends bytes 10 to 13. A count of 0, or one running past the end, is refused.
    case QMB229_CMD_EE_READ: {
      if (busy) {
        answers.push_back(error(QMB229_ERR_BUSY));
        return;
      }
      std::lock_guard<std::mutex> g(m_);
      if (data == 0 || eeAddress_ + data > eeprom_.size()) {
        answers.push_back(error(QMB229_ERR_ADDRESS));
        return;
      }
      for (uint32_t k = 0; k < data; ++k) answers.push_back(answer(code, eeprom_[eeAddress_ + k]));
      return;
    }
    case QMB229_CMD_EE_WRITE: {
      std::lock_guard<std::mutex> g(m_);
      // Stages one byte with no answer, even while streaming; bytes past QMB229_EEPROM_LARGE are
      // dropped without notice.
      if (writeBuffer_.size() < QMB229_EEPROM_LARGE) writeBuffer_.push_back(static_cast<uint8_t>(data));
      return;
    }
    case QMB229_CMD_EE_COMMIT: {
      std::lock_guard<std::mutex> g(m_);
      std::vector<uint8_t> bytes;
      // The staged bytes are taken before any check, so a refused commit still empties the buffer.
      // On success the bytes land at the address, the file is rewritten and the answer carries the
      // byte count; a failed file write restores the previous image.
      bytes.swap(writeBuffer_);
      if (busy) {
        answers.push_back(error(QMB229_ERR_BUSY));
        return;
      }
      if (bytes.empty() || eeAddress_ + bytes.size() > eeprom_.size()) {
        answers.push_back(error(QMB229_ERR_ADDRESS));
        return;
      }
      if (SimContext::takeOne(context_->failEepromWrite)) {
        answers.push_back(error(QMB229_ERR_WRITE));
        return;
      }
      std::vector<uint8_t> before = eeprom_;
      std::copy(bytes.begin(), bytes.end(), eeprom_.begin() + eeAddress_);
      if (!persistEeprom(nullptr)) {
        eeprom_.swap(before);
        answers.push_back(error(QMB229_ERR_WRITE));
        return;
      }
      answers.push_back(answer(code, static_cast<uint32_t>(bytes.size())));
      return;
    }
    // Sends the serial zero-padded to QMB229_SERIAL_LEN characters, two per answer with the first
    // in the low byte: "AB" gives 0x4241.
    case QMB229_CMD_READ_SERIAL: {
      std::lock_guard<std::mutex> g(m_);
      char text[QMB229_SERIAL_LEN] = {0};
      std::memcpy(text, serial_.data(), std::min<size_t>(serial_.size(), QMB229_SERIAL_LEN));
      for (int k = 0; k < QMB229_SERIAL_LEN; k += 2)
        answers.push_back(answer(code, static_cast<uint8_t>(text[k]) | static_cast<uint32_t>(static_cast<uint8_t>(text[k + 1])) << 8));
      return;
    }
    case QMB229_CMD_SERIAL_UNLOCK: {
      std::lock_guard<std::mutex> g(m_);
      // Each unlock clears the character buffer, and a wrong code also locks again.
      serialUnlocked_ = data == QMB229_SERIAL_ACCESS_CODE;
      serialBuffer_.fill(0);
      answers.push_back(serialUnlocked_ ? answer(code, data) : error(QMB229_ERR_ACCESS));
      return;
    }
    case QMB229_CMD_SERIAL_CHAR: {
      std::lock_guard<std::mutex> g(m_);
      // The index sits above the low byte and the character in it; an index past the buffer is
      // ignored. There is no answer and no lock check until the commit.
      uint32_t index = data >> 8;
      if (index < serialBuffer_.size()) serialBuffer_[index] = static_cast<char>(data & 0xFF);
      return;
    }
    case QMB229_CMD_SERIAL_COMMIT: {
      std::lock_guard<std::mutex> g(m_);
      if (!serialUnlocked_) {
        answers.push_back(error(QMB229_ERR_ACCESS));
        return;
      }
      // Any commit that gets this far spends the unlock, even one refused as busy.
      serialUnlocked_ = false;
      if (busy) {
        answers.push_back(error(QMB229_ERR_BUSY));
        return;
      }
      // The text ends at the first zero byte; an empty text or a failed file write keeps the old
      // serial.
      std::string text(serialBuffer_.data(), strnlen(serialBuffer_.data(), serialBuffer_.size()));
      if (text.empty() || !persistSerial(text)) {
        answers.push_back(error(QMB229_ERR_WRITE));
        return;
      }
      serial_ = text;
      answers.push_back(answer(code, data));
      return;
    }
    case QMB229_CMD_LOAD_RANGE:
    case QMB229_CMD_LOAD_SELECT:
    case QMB229_CMD_LOAD_ADC_MODE: {
      std::lock_guard<std::mutex> g(m_);
      // Each LOAD_RANGE moves the cursor to the next logical channel, from −1 after an apply up to
      // 7.
      if (code == QMB229_CMD_LOAD_RANGE) loadBlock_ = std::min(loadBlock_ + 1, 7);
      if (code == QMB229_CMD_LOAD_SELECT) loadRegister_ = static_cast<int>(data);
      // Any of the three commands discards a half-received value pair.
      valueHighPending_ = false;
      answers.push_back(answer(code, data));
      return;
    }
    case QMB229_CMD_LOAD_VALUE: {
      std::lock_guard<std::mutex> g(m_);
      // A value takes two words: the first gives the top 8 bits and the second is OR-ed below
      // them, so 0x12 then 0x3456 make 0x123456.
      if (!valueHighPending_) {
        valueHighPending_ = true;
        valueHigh_ = data & 0xFF;
        return;  // the pair answers once, with its second word
      }
      valueHighPending_ = false;
      uint32_t value = valueHigh_ << 16 | data;
      // Register 5 overrides the cursor channel's offset code and register 6 its scale code. Any
      // other register, or a cursor not yet moved, stores nothing but still echoes.
      if (loadBlock_ >= 0) {
        Loaded& l = loaded_[static_cast<size_t>(loadBlock_)];
        if (loadRegister_ == 5) {
          l.offset = value;
          l.hasOffset = true;
        } else if (loadRegister_ == 6) {
          l.scale = value;
          l.hasScale = true;
        }
      }
      answers.push_back(answer(code, data));
      return;
    }
    default:
      answers.push_back(error(QMB229_ERR_UNKNOWN));
      return;
  }
}

// ---- streaming ----

void Qmb229Sim::startStream(int mode, int rate) {
  std::lock_guard<std::mutex> g(streamMutex_);
  // Does nothing while a thread object exists. The flags and counters are set before the thread
  // starts, so handle sees running_ at once.
  if (streamThread_.joinable()) return;
  streamRun_ = true;
  running_ = mode;
  sampleCounter_ = 0;
  testCounter_ = 0;
  streamThread_ = std::thread([this, mode, rate] { streamLoop(mode, rate); });
}

void Qmb229Sim::stopStream() {
  std::thread t;
  {
    // The flag is cleared and the wait woken under streamMutex_, so the loop cannot read the flag
    // and then sleep through the stop. The join runs after the lock is released, because the loop
    // needs the lock to leave.
    std::lock_guard<std::mutex> g(streamMutex_);
    streamRun_ = false;
    streamCv_.notify_all();
    t = std::move(streamThread_);
  }
  if (t.joinable()) t.join();
  running_ = 0;
}

double Qmb229Sim::reading(const Channel& ch, int reference, double inputMv) {
  // Scales the input by the gain error and adds the offset error. Gaussian noise follows, with
  // noiseUv converted to mV as its deviation. The result is clamped to ±1.25 × the range span: a
  // 10 mV span clips at ±12.5 mV.
  double raw = gainError(ch.index, ch.range, reference) * inputMv + offsetError(ch.index, ch.range, reference);
  if (spec_.noiseUv > 0) {
    std::normal_distribution<double> n(0.0, spec_.noiseUv / 1000.0);
    raw += n(noise_);
  }
  const double limit = 1.25 * qmb229_range_span_mv(ch.range);
  raw = std::clamp(raw, -limit, limit);
  return raw;
}

void Qmb229Sim::streamLoop(int mode, int rate) {
  std::shared_ptr<WordSink> sink;
  Config cfg;
  std::vector<std::pair<uint32_t, uint32_t>> codes;  // offset, scale per logical channel
  {
    // Snapshots the sink, the configuration and the per-channel codes under m_, so later commands
    // cannot change a running stream. Set 1 serves M3 modules and the 5.0 V reference, and set 0
    // serves the 2.5 V one.
    std::lock_guard<std::mutex> g(m_);
    sink = sink_;
    cfg = applied_;
    const int set = (type_ == QMB229_TYPE_M3 || cfg.ref5V) ? 1 : 0;
    for (size_t k = 0; k < cfg.channels.size(); ++k) {
      const Channel& ch = cfg.channels[k];
      int at = qmb229_record_address(set, ch.range, ch.index);
      uint32_t off = base::unpackLe24(&eeprom_[at]), scale = base::unpackLe24(&eeprom_[at + 3]);
      // Loaded overrides replace stored codes, and noOffset then forces the mid-scale offset.
      if (loaded_[k].hasOffset) off = loaded_[k].offset;
      if (loaded_[k].hasScale) scale = loaded_[k].scale;
      if (cfg.noOffset) off = QMB229_CODE_MID;
      codes.emplace_back(off, scale);
    }
  }
  if (!sink) return;
  double perSecond;
  // Test mode emits rate × 1000 words per second; otherwise the configured mode picks the set
  // rate. The context's speed factor scales both.
  if (mode == 2) {
    perSecond = rate * 1000.0;
  } else {
    perSecond = cfg.mode == 0 ? QMB229_RATE_MODE0 : cfg.mode == 1 ? QMB229_RATE_MODE1 : QMB229_RATE_MODE2;
  }
  perSecond *= context_->speed();
  const auto start = std::chrono::steady_clock::now();
  uint64_t produced = 0;
  std::vector<uint32_t> out;
  std::unique_lock<std::mutex> lock(streamMutex_);
  while (streamRun_) {
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Sets due so far from the elapsed time: at 1000 sets per second and 2.6 ms, 2 are due here,
    // and 3 once the next line adds one.
    uint64_t due = static_cast<uint64_t>(elapsed * perSecond);
    // Produce the first set at once, so a one-shot read does not wait a whole period.
    due += 1;
    // Ahead of schedule: sleeps until produced / perSecond seconds after start, when the next set
    // falls due, or until stopStream wakes it.
    if (due <= produced) {
      double next = static_cast<double>(produced) / perSecond;
      auto wake = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(next));
      streamCv_.wait_until(lock, wake);
      continue;
    }
    size_t n = static_cast<size_t>(std::min<uint64_t>(due - produced, MAX_SETS_PER_BATCH));
    // The lock is released while producing, so stopStream can clear the flag in the meantime.
    lock.unlock();
    out.clear();
    if (mode == 2) {
      for (size_t k = 0; k < n; ++k) out.push_back(qmb229_test_word(testCounter_++));
    } else {
      // The input is read once per batch, so every set in a batch sees the same voltage.
      const double input = context_->inputMillivolts();
      for (size_t k = 0; k < n; ++k) {
        for (size_t c = 0; c < cfg.channels.size(); ++c) {
          const Channel& ch = cfg.channels[c];
          double v = reading(ch, cfg.ref5V ? 1 : 0, input);
          if (cfg.factory) v = qmb229_apply_codes(v, ch.range, codes[c].first, codes[c].second);
          // Converts mV to a signed code with full scale at QMB229_CODE_MID, clamped so the int32
          // cast cannot overflow. Each channel then goes out as two words tagged with its logical
          // index and the set counter.
          double code = std::nearbyint(v * QMB229_CODE_MID / qmb229_full_scale_mv(ch.range));
          code = std::clamp(code, -2147483647.0, 2147483647.0);
          uint32_t pair[2];
          qmb229_encode_pair(static_cast<int32_t>(code), static_cast<int>(c), sampleCounter_, pair);
          out.push_back(pair[0]);
          out.push_back(pair[1]);
        }
        ++sampleCounter_;
      }
    }
    sink->emitData(out.data(), out.size());
    produced += n;
    lock.lock();
  }
}

}  // namespace qmbd

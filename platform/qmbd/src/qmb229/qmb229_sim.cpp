#include "qmb229_sim.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#include "qmb229_protocol.h"

namespace qmbd {

namespace {

constexpr size_t MAX_SETS_PER_BATCH = 4096;
constexpr double GAIN_SPREAD = 0.004;    // +-0.4 % per channel, range and reference
// An input offset, the same size on every range, well inside what a new module may have.
constexpr double OFFSET_SPREAD_MV = 0.06;
constexpr double REF_SPREAD = 0.001;     // +-0.1 % of the nominal reference

uint64_t fnv1a(const std::string& s, uint64_t h = 1469598103934665603ull) {
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

uint64_t mix(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdull;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ull;
  x ^= x >> 33;
  return x;
}

void put24(std::vector<uint8_t>& img, int at, uint32_t v) {
  img[at] = static_cast<uint8_t>(v);
  img[at + 1] = static_cast<uint8_t>(v >> 8);
  img[at + 2] = static_cast<uint8_t>(v >> 16);
}

uint32_t get24(const std::vector<uint8_t>& img, int at) {
  return static_cast<uint32_t>(img[at]) | static_cast<uint32_t>(img[at + 1]) << 8 |
         static_cast<uint32_t>(img[at + 2]) << 16;
}

}  // namespace

Qmb229Sim::Qmb229Sim(const ModuleSpec& spec, std::shared_ptr<SimContext> context)
    : spec_(spec), settings_(qmb229Settings(spec)), slot_(spec.slot), context_(std::move(context)),
      link_(context_),
      eeprom_(stateFilePath(context_->stateDir(), "QMB229", spec.serial, "eeprom"),
              presetImage(settings_.preset)),
      serialPath_(stateFilePath(context_->stateDir(), "QMB229", spec.serial, "serial")),
      serial_(spec.serial), noise_(static_cast<uint32_t>(fnv1a(spec.serial))) {}

Qmb229Sim::~Qmb229Sim() { stopStream(); }

bool Qmb229Sim::loadState(std::string* error) {
  std::lock_guard<std::mutex> g(m_);
  // A state file that does not fit is reported, never replaced: it may be someone's calibration.
  if (!eeprom_.load(std::string("a type ") + qmb229TypeName(type()) + " module", error)) return false;
  std::vector<uint8_t> text;
  bool found = false;
  if (!readStateFile(serialPath_, &text, &found, error)) return false;
  if (!found) return true;
  bool ok = !text.empty() && text.size() <= QMB229_SERIAL_LEN;
  for (uint8_t ch : text) ok = ok && ch >= ' ' && ch < 0x7F;
  if (!ok) {
    if (error) *error = serialPath_ + " is not a serial text of 1-16 printable characters";
    return false;
  }
  serial_.assign(text.begin(), text.end());
  return true;
}

std::vector<ModelCommand> Qmb229Sim::adminCommands() {
  return {
      {"preset", "uncalibrated|calibrated|blank",
       [this](const AdminWords& args) {
         if (args.size() != 1) return AdminReply::refused("preset CRATE SLOT uncalibrated|calibrated|blank");
         std::string error;
         if (!applyPreset(args[0], &error)) return AdminReply::refused(error);
         return AdminReply::accepted("preset " + args[0]);
       }},
      {"errors", "CHANNEL(0-7) RANGE(0-7) REF(0-1)",
       [this](const AdminWords& args) {
         long ch = 0, range = 0, ref = 0;
         if (args.size() != 3 || !adminInteger(args[0], 0, 7, &ch) || !adminInteger(args[1], 0, 7, &range) ||
             !adminInteger(args[2], 0, 1, &ref))
           return AdminReply::refused("errors CRATE SLOT CHANNEL(0-7) RANGE(0-7) REF(0-1)");
         const int c = static_cast<int>(ch), r = static_cast<int>(range), f = static_cast<int>(ref);
         std::ostringstream out;
         out.precision(12);
         out << "gain " << gainError(c, r, f) << " offset_mv " << offsetError(c, r, f);
         return AdminReply::accepted(out.str());
       }},
  };
}

// ---- physics ----

double Qmb229Sim::unit(uint32_t salt, int channel, int range, int reference) const {
  uint64_t h = fnv1a(spec_.serial) ^ (static_cast<uint64_t>(salt) << 32);
  h = mix(h ^ (static_cast<uint64_t>(channel) << 16) ^ (static_cast<uint64_t>(range) << 8) ^
          static_cast<uint64_t>(reference));
  return static_cast<double>(h >> 11) / 9007199254740992.0;  // [0, 1)
}

double Qmb229Sim::gainError(int channel, int range, int reference) const {
  return 1.0 + GAIN_SPREAD * (2.0 * unit(1, channel, range, reference) - 1.0);
}

double Qmb229Sim::offsetError(int channel, int range, int reference) const {
  return OFFSET_SPREAD_MV * (2.0 * unit(2, channel, range, reference) - 1.0);
}

double Qmb229Sim::referenceOutputMv(int reference) const {
  double nominal = reference ? 5000.0 : 2500.0;
  return nominal * (1.0 + REF_SPREAD * (2.0 * unit(3, 0, 0, reference) - 1.0));
}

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
  return eeprom_.bytes();
}

// Presets: identity codes (uncalibrated), the codes a perfect calibration run computes for this
// module's errors (calibrated), or an erased part (blank).
std::vector<uint8_t> Qmb229Sim::presetImage(const std::string& preset) const {
  std::vector<uint8_t> img(static_cast<size_t>(qmb229_eeprom_size(type())), 0xFF);
  if (preset == "blank") return img;
  const bool calibrated = preset == "calibrated";
  const int sets = type() == QMB229_TYPE_M3 ? 1 : 2;
  for (int s = 0; s < sets; ++s) {
    const int set = s == 0 ? 1 : 0;
    const int reference = set;  // set 1 belongs to 5.0 V, set 0 to 2.5 V
    for (int r = 0; r < QMB229_RANGES; ++r) {
      for (int c = 0; c < QMB229_CHANNELS; ++c) {
        uint32_t offsetCode = QMB229_CODE_MID, scaleCode = QMB229_SCALE_UNIT;
        if (calibrated) {
          double g = 1.0 / gainError(c, r, reference);
          double o = offsetError(c, r, reference);
          double fs = qmb229_full_scale_mv(r);
          scaleCode = static_cast<uint32_t>(std::trunc(QMB229_SCALE_UNIT * g + 0.5));
          double t = r < 4 ? QMB229_CODE_HALF * (QMB229_CODE_MID * o / fs) / QMB229_SCALE_UNIT + QMB229_CODE_MID
                           : QMB229_CODE_HALF * (QMB229_CODE_MID * o * g / fs) / QMB229_SCALE_UNIT / 2 + QMB229_CODE_MID;
          offsetCode = static_cast<uint32_t>(std::llround(t)) & 0xFFFFFFu;
          scaleCode &= 0xFFFFFFu;
        }
        int at = qmb229_record_address(set, r, c);
        put24(img, at, offsetCode);
        put24(img, at + 3, scaleCode);
      }
    }
  }
  double ref = calibrated ? referenceOutputMv(1) : 5000.0;
  std::memcpy(&img[QMB229_EE_REF], &ref, sizeof ref);
  const int crcAt = qmb229_crc_address(type());
  uint16_t crc = qmb229_crc16(img.data(), crcAt);
  img[crcAt] = static_cast<uint8_t>(crc);
  img[crcAt + 1] = static_cast<uint8_t>(crc >> 8);
  return img;
}

bool Qmb229Sim::applyPreset(const std::string& preset, std::string* error) {
  if (!isQmb229Preset(preset)) {
    if (error) *error = "unknown preset " + preset;
    return false;
  }
  std::lock_guard<std::mutex> g(m_);
  return eeprom_.replace(presetImage(preset), error);  // not stored: the module keeps what it had
}

// ---- channel ----

void Qmb229Sim::attach(std::shared_ptr<WordSink> sink) {
  link_.attach(std::move(sink));
  std::lock_guard<std::mutex> g(m_);
  valueHighPending_ = false;
  writeBuffer_.clear();
  serialUnlocked_ = false;
}

void Qmb229Sim::detach() {
  stopStream();
  link_.detach();
}

uint32_t Qmb229Sim::answer(uint32_t code, uint32_t data) {
  return link_.withParityFault(qmb229_command(code, slot_, data), QMB229_PARITY_BIT);
}

uint32_t Qmb229Sim::error(uint32_t code) { return answer(QMB229_REPLY_ERROR, code); }

void Qmb229Sim::onWords(const uint32_t* words, size_t count) {
  std::vector<uint32_t> answers;
  for (size_t i = 0; i < count; ++i) handle(words[i], answers);
  link_.sendAnswers(answers);
}

void Qmb229Sim::handle(uint32_t word, std::vector<uint32_t>& answers) {
  if (!qmb229_is_answer(word)) return;  // not a command word: the module ignores it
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
  const bool busy = running_ != 0;

  switch (code) {
    case QMB229_CMD_READ_TYPE:
      answers.push_back(answer(code, static_cast<uint32_t>(type())));
      return;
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
      bool ok = p.mode <= 2 && p.count >= 1 && p.count == static_cast<int>(p.channels.size()) &&
                p.count <= maxChannels;
      for (const auto& ch : p.channels)
        ok = ok && ch.index < maxChannels && ch.range < QMB229_RANGES && ch.bridge < QMB229_BRIDGE_MODES;
      if (!ok) {
        answers.push_back(error(QMB229_ERR_CONFIG));
        return;
      }
      applied_ = p;
      configured_ = true;
      loaded_ = {};
      loadBlock_ = -1;
      valueHighPending_ = false;
      answers.push_back(answer(code, data));
      return;
    }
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
      link_.sendAnswers(answers);  // the echo goes out before the first data word
      if (code == QMB229_CMD_START)
        startStream(1, 0);
      else
        startStream(2, std::max<int>(1, static_cast<int>(data)));
      return;
    }
    case QMB229_CMD_STOP: {
      link_.sendAnswers(answers);
      stopStream();
      link_.dropQueuedData();
      answers.push_back(answer(code, data));
      return;
    }
    case QMB229_TEST_COMMAND:
      answers.push_back(answer(QMB229_TEST_COMMAND, answerCounter_++ & 0xFFFF));
      return;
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
      for (uint32_t k = 0; k < data; ++k) answers.push_back(answer(code, eeprom_.bytes()[eeAddress_ + k]));
      return;
    }
    case QMB229_CMD_EE_WRITE: {
      std::lock_guard<std::mutex> g(m_);
      if (writeBuffer_.size() < QMB229_EEPROM_LARGE) writeBuffer_.push_back(static_cast<uint8_t>(data));
      return;
    }
    case QMB229_CMD_EE_COMMIT: {
      std::lock_guard<std::mutex> g(m_);
      std::vector<uint8_t> bytes;
      bytes.swap(writeBuffer_);
      if (busy) {
        answers.push_back(error(QMB229_ERR_BUSY));
        return;
      }
      if (bytes.empty() || eeAddress_ + bytes.size() > eeprom_.size()) {
        answers.push_back(error(QMB229_ERR_ADDRESS));
        return;
      }
      if (link_.takeWriteFault()) {
        answers.push_back(error(QMB229_ERR_WRITE));
        return;
      }
      if (!eeprom_.write(eeAddress_, bytes.data(), bytes.size(), nullptr)) {
        answers.push_back(error(QMB229_ERR_WRITE));
        return;
      }
      answers.push_back(answer(code, static_cast<uint32_t>(bytes.size())));
      return;
    }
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
      serialUnlocked_ = data == QMB229_SERIAL_ACCESS_CODE;
      serialBuffer_.fill(0);
      answers.push_back(serialUnlocked_ ? answer(code, data) : error(QMB229_ERR_ACCESS));
      return;
    }
    case QMB229_CMD_SERIAL_CHAR: {
      std::lock_guard<std::mutex> g(m_);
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
      serialUnlocked_ = false;
      if (busy) {
        answers.push_back(error(QMB229_ERR_BUSY));
        return;
      }
      std::string text(serialBuffer_.data(), strnlen(serialBuffer_.data(), serialBuffer_.size()));
      if (text.empty() || !writeStateFile(serialPath_, text.data(), text.size(), nullptr)) {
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
      if (code == QMB229_CMD_LOAD_RANGE) loadBlock_ = std::min(loadBlock_ + 1, 7);
      if (code == QMB229_CMD_LOAD_SELECT) loadRegister_ = static_cast<int>(data);
      valueHighPending_ = false;
      answers.push_back(answer(code, data));
      return;
    }
    case QMB229_CMD_LOAD_VALUE: {
      std::lock_guard<std::mutex> g(m_);
      if (!valueHighPending_) {
        valueHighPending_ = true;
        valueHigh_ = data & 0xFF;
        return;  // the pair answers once, with its second word
      }
      valueHighPending_ = false;
      uint32_t value = valueHigh_ << 16 | data;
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

void Qmb229Sim::startStream(int kind, int rate) {
  if (stream_.running()) return;
  auto plan = std::make_shared<StreamPlan>();
  plan->kind = kind;
  {
    std::lock_guard<std::mutex> g(m_);
    plan->config = applied_;
    const int set = (type() == QMB229_TYPE_M3 || applied_.ref5V) ? 1 : 0;
    for (size_t k = 0; k < applied_.channels.size(); ++k) {
      const Channel& ch = applied_.channels[k];
      const int at = qmb229_record_address(set, ch.range, ch.index);
      uint32_t off = get24(eeprom_.bytes(), at), scale = get24(eeprom_.bytes(), at + 3);
      if (loaded_[k].hasOffset) off = loaded_[k].offset;
      if (loaded_[k].hasScale) scale = loaded_[k].scale;
      if (applied_.noOffset) off = QMB229_CODE_MID;
      plan->codes.emplace_back(off, scale);
    }
  }
  double perSecond;
  if (kind == 2) {
    perSecond = rate * 1000.0;
  } else {
    const int mode = plan->config.mode;
    perSecond = mode == 0 ? QMB229_RATE_MODE0 : mode == 1 ? QMB229_RATE_MODE1 : QMB229_RATE_MODE2;
  }
  running_ = kind;
  sampleCounter_ = 0;
  testCounter_ = 0;
  auto out = std::make_shared<std::vector<uint32_t>>();
  stream_.start(perSecond * context_->speed(), MAX_SETS_PER_BATCH, [this, plan, out](size_t sets) {
    out->clear();
    produceSets(*plan, sets, *out);
    link_.sendData(out->data(), out->size());
  });
}

void Qmb229Sim::stopStream() {
  stream_.stop();
  running_ = 0;
}

double Qmb229Sim::reading(const Channel& ch, int reference, double inputMv) {
  double raw = gainError(ch.index, ch.range, reference) * inputMv + offsetError(ch.index, ch.range, reference);
  if (settings_.noiseUv > 0) {
    std::normal_distribution<double> n(0.0, settings_.noiseUv / 1000.0);
    raw += n(noise_);
  }
  const double limit = 1.25 * qmb229_range_span_mv(ch.range);
  raw = std::clamp(raw, -limit, limit);
  return raw;
}

void Qmb229Sim::produceSets(const StreamPlan& plan, size_t sets, std::vector<uint32_t>& out) {
  if (plan.kind == 2) {
    for (size_t k = 0; k < sets; ++k) out.push_back(qmb229_test_word(testCounter_++));
    return;
  }
  const Config& cfg = plan.config;
  const double input = context_->inputMillivolts();
  for (size_t k = 0; k < sets; ++k) {
    for (size_t c = 0; c < cfg.channels.size(); ++c) {
      const Channel& ch = cfg.channels[c];
      double v = reading(ch, cfg.ref5V ? 1 : 0, input);
      if (cfg.factory) v = qmb229_apply_codes(v, ch.range, plan.codes[c].first, plan.codes[c].second);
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

}  // namespace qmbd

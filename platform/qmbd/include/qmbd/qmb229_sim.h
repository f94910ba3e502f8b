// Simulated QMB229: answers the module's command words, keeps its EEPROM and serial per module
// serial in the state directory, and streams readings of its inputs with per-channel gain and
// offset errors that the stored coefficients correct exactly.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "qmbd/bench.h"
#include "qmbd/sim.h"

namespace qmbd {

class Qmb229Sim : public SimModule {
 public:
  Qmb229Sim(const ModuleSpec& desc, int slot, std::shared_ptr<SimContext> context);
  ~Qmb229Sim() override;

  void attach(std::shared_ptr<WordSink> sink) override;
  void detach() override;
  void onWords(const uint32_t* words, size_t count) override;

  // ---- Physics with known answers (for tests and the GS-08 probe) ----
  // Raw reading without coefficients: gain * input + offset (mV).
  double gainError(int channel, int range, int reference) const;   // the gain, near 1
  double offsetError(int channel, int range, int reference) const; // mV
  // Voltage at the module's reference output (mV) for reference 0 (2.5 V) or 1 (5.0 V).
  double referenceOutputMv(int reference) const;
  int currentReference() const;  // of the applied configuration (1 before any)

  // ---- State ----
  // Takes the EEPROM and serial stored for this module serial, when there are any (else the
  // bench's preset stays). False with a message when a stored file does not fit the module.
  bool loadState(std::string* error);
  int type() const { return type_; }
  std::string serial() const;
  std::vector<uint8_t> eeprom() const;
  // Replaces the EEPROM with a preset ("uncalibrated", "calibrated", "blank") and stores it.
  bool applyPreset(const std::string& preset, std::string* error = nullptr);
  std::string eepromPath() const;
  std::string serialPath() const;

 private:
  struct Channel {
    int index = 0, range = 0, bridge = 0;
  };
  struct Config {
    int mode = 0;
    bool factory = false, ref5V = true, noOffset = false;
    int count = 0;
    std::vector<Channel> channels;
  };
  struct Loaded {  // codes loaded by command words for one logical channel
    bool hasOffset = false, hasScale = false;
    uint32_t offset = 0, scale = 0;
  };

  void handle(uint32_t word, std::vector<uint32_t>& answers);
  uint32_t answer(uint32_t code, uint32_t data);
  uint32_t error(uint32_t code);
  void flush(std::vector<uint32_t>& answers);
  void startStream(int mode, int rate);
  void stopStream();
  void streamLoop(int mode, int rate);
  void produceSets(size_t sets, std::vector<uint32_t>& out);
  double reading(const Channel& ch, int reference, double inputMv);  // stream thread only
  bool persistEeprom(std::string* error);
  bool persistSerial(const std::string& serial);
  void makePreset(const std::string& preset, std::vector<uint8_t>& image) const;
  double unit(uint32_t salt, int channel, int range, int reference) const;

  const ModuleSpec spec_;
  const int slot_;
  const int type_;
  std::shared_ptr<SimContext> context_;

  mutable std::mutex m_;
  std::shared_ptr<WordSink> sink_;
  std::vector<uint8_t> eeprom_;
  std::string serial_;
  Config pending_, applied_;
  bool configured_ = false;
  std::array<Loaded, 8> loaded_{};
  int loadBlock_ = -1, loadRegister_ = 0;
  bool valueHighPending_ = false;
  uint32_t valueHigh_ = 0;
  uint32_t eeAddress_ = 0;
  std::vector<uint8_t> writeBuffer_;
  bool serialUnlocked_ = false;
  std::array<char, 16> serialBuffer_{};
  uint32_t answerCounter_ = 0;

  // Stream (acquisition or interface test), run by its own thread.
  std::thread streamThread_;
  std::mutex streamMutex_;
  std::condition_variable streamCv_;
  bool streamRun_ = false;
  std::atomic<int> running_{0};  // 0 idle, 1 acquisition, 2 interface test
  uint32_t sampleCounter_ = 0;
  uint32_t testCounter_ = 0;
  std::mt19937 noise_;
};

}  // namespace qmbd

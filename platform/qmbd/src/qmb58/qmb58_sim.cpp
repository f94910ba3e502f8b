/*
 * Answers the simulated QMB58's command words and streams its data. Words arrive through onWords
 * and the module link, and handle answers each one. CONFIG and CONFIG_CH only fill a pending
 * setting, which APPLY checks and copies into the applied one. START snapshots the applied setting
 * and the signals into a plan and starts a paced stream; its callback produces sample sets at the
 * module's rate times the context's speed and trims them to the stall budget. STOP, detach and the
 * destructor stop the stream, and m_ guards the settings and signals that admin commands share.
 */
#include "qmb58_sim.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <sstream>

#include "qmb58_protocol.h"
#include "qmbd/admin.h"

namespace qmbd {

namespace {

constexpr size_t MAX_SETS_PER_BATCH = 2048;

// "DC,AMP,FREQ[,NOISE]": finite numbers, amplitude and noise not negative, frequency 0-1 MHz.
bool parseSignal(const std::string& text, qmb58::InputSignal* out) {
    std::vector<std::string> parts;
    std::stringstream ss(text);
    std::string part;
    while (std::getline(ss, part, ',')) parts.push_back(part);
    // Three or four fields; without a fourth the noise stays 0.
    if (parts.size() < 3 || parts.size() > 4) return false;
    qmb58::InputSignal s;
    if (!adminReal(parts[0], -100.0, 100.0, &s.dc) ||
        !adminReal(parts[1], 0.0, 100.0, &s.amplitude) ||
        !adminReal(parts[2], 0.0, 1e6, &s.frequency))
        return false;
    if (parts.size() == 4 && !adminReal(parts[3], 0.0, 100.0, &s.noise)) return false;
    *out = s;
    return true;
}

int signalKeyChannel(const std::string& key) {
    // Only "signal1" to "signal4" match; "signal0", "signal5" and "signal12" give -1.
    if (key.size() == 7 && key.compare(0, 6, "signal") == 0 && key[6] >= '1' && key[6] <= '4')
        return key[6] - '1';
    return -1;
}

}  // namespace

bool Qmb58Sim::checkSetting(const std::string& key, const std::string& value, std::string* error) {
    long n = 0;
    qmb58::InputSignal s;
    if (key == "modification") {
        if (value == "1" || value == "2") return true;
        *error = "modification must be 1 or 2";
        return false;
    }
    if (key == "firmware") {
        if (adminInteger(value, 0, 255, &n)) return true;
        *error = "firmware must be 0-255";
        return false;
    }
    if (signalKeyChannel(key) >= 0) {
        if (parseSignal(value, &s)) return true;
        *error = key + " must be DC,AMP,FREQ[,NOISE] (volts, hertz)";
        return false;
    }
    *error = "QMB58 has no setting " + key;
    return false;
}

Qmb58Sim::Qmb58Sim(const BenchModule& desc, std::shared_ptr<SimContext> context)
    : spec_(desc),
      context_(context),
      link_(context),
      modification2_(desc.setting("modification", "2") == "2"),
      firmware_(std::stoi(desc.setting("firmware", "3"))),
      noise_(static_cast<uint32_t>(std::hash<std::string>{}(desc.serial))) {
    for (int ch = 0; ch < 4; ++ch) {
        signals_[static_cast<size_t>(ch)] = qmb58::defaultSignal(ch);
        qmb58::InputSignal s;
        // A slot key that parses replaces its input's default signal; anything else leaves the
        // default.
        if (parseSignal(desc.setting("signal" + std::to_string(ch + 1)), &s))
            signals_[static_cast<size_t>(ch)] = s;
    }
}

Qmb58Sim::~Qmb58Sim() { stopStream(); }

std::vector<ModelCommand> Qmb58Sim::adminCommands() {
    return {
        {"signal", "CHANNEL DC AMP FREQ [NOISE]",
         [this](const AdminWords& a) {
             long ch = 0;
             qmb58::InputSignal s;
             std::string text;
             // The words after the channel are joined with commas so the bench-key parser checks
             // them: "0.25 1.0 100" becomes "0.25,1.0,100".
             for (size_t i = 1; i < a.size(); ++i) text += (i > 1 ? "," : "") + a[i];
             if (a.size() < 4 || a.size() > 5 || !adminInteger(a[0], 1, 4, &ch) ||
                 !parseSignal(text, &s))
                 return AdminReply::refused(
                     "usage: signal CRATE SLOT CHANNEL(1-4) DC AMP FREQ [NOISE]");
             // A running stream keeps the plan taken at START, so the new signal only shows after
             // the next start.
             setSignal(static_cast<int>(ch) - 1, s);
             return AdminReply::accepted("input " + a[0] + " set (from the next start)");
         }},
        {"fail-setadc", "N",
         [this](const AdminWords& a) {
             long n = 0;
             if (a.size() != 1 || !adminInteger(a[0], 0, 1000000, &n))
                 return AdminReply::refused("usage: fail-setadc CRATE SLOT N");
             failSetAdc(static_cast<int>(n));
             return AdminReply::accepted("the next " + a[0] + " configurations are refused");
         }},
        {"stall", "WORDS|off",
         [this](const AdminWords& a) {
             long n = 0;
             if (a.size() == 1 && a[0] == "off") {
                 stallAfter(-1);
                 return AdminReply::accepted("stream no longer stalls");
             }
             // Besides "off" (budget -1, never stall), the budget is a word count from 0 to 2^40.
             if (a.size() != 1 || !adminInteger(a[0], 0, 1L << 40, &n))
                 return AdminReply::refused("usage: stall CRATE SLOT WORDS|off");
             stallAfter(n);
             return AdminReply::accepted("stream stalls after " + a[0] + " more words");
         }},
    };
}

qmb58::InputSignal Qmb58Sim::signal(int channel) const {
    std::lock_guard<std::mutex> g(m_);
    return signals_[static_cast<size_t>(channel & 3)];
}

void Qmb58Sim::setSignal(int channel, const qmb58::InputSignal& signal) {
    std::lock_guard<std::mutex> g(m_);
    signals_[static_cast<size_t>(channel & 3)] = signal;
}

void Qmb58Sim::attach(std::shared_ptr<WordSink> sink) { link_.attach(std::move(sink)); }

void Qmb58Sim::detach() {
    // The stream stops before the link goes. Clearing configured_ makes START refused until a new
    // APPLY.
    stopStream();
    link_.detach();
    std::lock_guard<std::mutex> g(m_);
    configured_ = false;
}

uint32_t Qmb58Sim::answer(uint32_t code, uint32_t data) const {
    return qmb58_command(code, spec_.slot, data);
}

void Qmb58Sim::onWords(const uint32_t* words, size_t count) {
    link_.answerWords(words, count, [this](uint32_t word, std::vector<uint32_t>& answers) {
        handle(word, answers);
    });
}

void Qmb58Sim::handle(uint32_t word, std::vector<uint32_t>& answers) {
    if (!qmb58_is_answer(word)) return;  // not a command word: the module ignores it
    const uint32_t code = qmb58_word_code(word);
    // The slot check comes first, STOP included, so a word for another slot never stops this
    // module's stream.
    if (qmb58_word_slot(word) != spec_.slot) {
        answers.push_back(answer(QMB58_REPLY_ERROR, QMB58_ERR_SLOT));
        return;
    }
    // STOP is taken even while running; the queued data is dropped so nothing follows its echo.
    if (code == QMB58_CMD_STOP) {
        stopStream();
        link_.dropQueuedData();
        answers.push_back(answer(QMB58_CMD_STOP, 0));
        return;
    }
    // Every other command is refused as busy while streaming, so no setting changes under a
    // running plan.
    if (running_.load()) {
        answers.push_back(answer(QMB58_REPLY_ERROR, QMB58_ERR_BUSY));
        return;
    }
    const uint32_t data = qmb58_word_data(word);
    std::lock_guard<std::mutex> g(m_);
    switch (code) {
    case QMB58_CMD_GET_INFO: {
        // Firmware is in the low 8 bits and bit 8 marks the second modification: firmware 7 on a
        // second modification gives 0x107.
        answers.push_back(answer(QMB58_REPLY_INFO, static_cast<uint32_t>(firmware_ & 0xFF) |
                                                       (modification2_ ? 0x100u : 0u)));
        // The serial is cut or zero-padded to QMB58_SERIAL_LEN bytes and sent two per word, first
        // character in the low byte: "58-TWO" gives '5'|'8'<<8, then '-'|'T'<<8, and so on.
        char text[QMB58_SERIAL_LEN] = {0};
        std::memcpy(text, spec_.serial.data(), std::min(spec_.serial.size(), sizeof text));
        for (int k = 0; k < QMB58_SERIAL_LEN / 2; ++k)
            answers.push_back(
                answer(QMB58_REPLY_SERIAL,
                       static_cast<uint8_t>(text[2 * k]) |
                           static_cast<uint32_t>(static_cast<uint8_t>(text[2 * k + 1])) << 8));
        return;
    }
    case QMB58_CMD_CONFIG:
        // The low nibble is the rate code, bit 4 the format, bit 5 the 10 mA current and bit 6 the
        // test modes: 0x39 is code 9, 24 bit, 10 mA, no test.
        pending_.freqCode = static_cast<int>(data & 0xF);
        pending_.format = (data & 0x10) ? QMB58_FORMAT_24BIT : QMB58_FORMAT_20BIT;
        pending_.current10mA = (data & 0x20) != 0;
        pending_.testModes = (data & 0x40) != 0;
        answers.push_back(answer(code, data));
        return;
    case QMB58_CMD_CONFIG_CH: {
        // The low two bits pick the channel and bits 2-5 set enabled, range, AC coupling and ICP.
        qmb58::ChannelSetting& c = pending_.channels[data & 0x3];
        c.enabled = (data & 0x4) != 0;
        c.rangeCode = (data & 0x8) ? 1 : 0;
        c.acCoupling = (data & 0x10) != 0;
        c.icp = (data & 0x20) != 0;
        answers.push_back(answer(code, data));
        return;
    }
    case QMB58_CMD_APPLY: {
        uint32_t err = qmb58::settingError(pending_, modification2_);
        // The fault switch is consulted only for a setting that would pass, so an invalid setting
        // does not use it up; on any refusal the last applied setting stays in force.
        if (err == 0 && SimContext::takeOne(failSetAdc_)) err = QMB58_ERR_REFUSED;
        if (err) {
            answers.push_back(answer(QMB58_REPLY_ERROR, err));
            return;
        }
        applied_ = pending_;
        configured_ = true;
        answers.push_back(answer(code, 0));
        return;
    }
    case QMB58_CMD_START:
        if (!configured_) {
            answers.push_back(answer(QMB58_REPLY_ERROR, QMB58_ERR_NOT_CONFIGURED));
            return;
        }
        // The echo goes out before the first set: the stream starts after this command's answers.
        answers.push_back(answer(code, 0));
        link_.sendAnswers(answers);
        startStream();
        return;
    default: answers.push_back(answer(QMB58_REPLY_ERROR, QMB58_ERR_UNKNOWN));
    }
}

void Qmb58Sim::startStream() {
    // The plan is a snapshot shared with the callback, so later CONFIG or setSignal calls never
    // reach the running stream.
    auto plan = std::make_shared<Plan>();
    plan->setting = applied_;
    plan->signals = signals_;
    for (int ch = 0; ch < 4; ++ch)
        if (applied_.channels[static_cast<size_t>(ch)].enabled) plan->channels.push_back(ch);
    // Sample time and the 24-bit sample counter restart at zero on every start.
    sample_ = 0;
    running_.store(true);
    auto out = std::make_shared<std::vector<uint32_t>>();
    // Pacing uses the rate scaled by the context's speed, while produce times samples at the
    // unscaled rate, so the signal frequencies hold at any speed.
    const double rate = qmb58_rate_hz(applied_.freqCode) * context_->speed();
    stream_.start(rate, MAX_SETS_PER_BATCH, [this, plan, out](size_t sets) {
        out->clear();
        produce(*plan, sets, *out);
        long budget = stallBudget_.load();
        size_t n = out->size();
        // With a budget of 6, four words per set and a batch of two sets, six words go out and the
        // budget drops to 0. After that nothing is sent, though sample_ keeps advancing.
        if (budget >= 0) {
            n = std::min(n, static_cast<size_t>(budget));
            stallBudget_.store(budget - static_cast<long>(n));
        }
        if (n > 0) link_.sendData(out->data(), n);
    });
}

void Qmb58Sim::stopStream() {
    stream_.stop();
    running_.store(false);
}

void Qmb58Sim::produce(const Plan& plan, size_t sets, std::vector<uint32_t>& out) {
    const qmb58::ModuleSetting& s = plan.setting;
    const double dt = 1.0 / qmb58_rate_hz(s.freqCode);
    std::normal_distribution<double> unit(0.0, 1.0);
    // Each set holds one code per enabled channel in ascending order: two words per channel in 24
    // bit, one in 20 bit.
    for (size_t k = 0; k < sets; ++k, ++sample_) {
        const double t = static_cast<double>(sample_) * dt;
        for (int ch : plan.channels) {
            const qmb58::ChannelSetting& c = s.channels[static_cast<size_t>(ch)];
            const qmb58::InputSignal& sig = plan.signals[static_cast<size_t>(ch)];
            // A noise-free channel draws nothing, leaving the generator's sequence to the noisy
            // channels.
            const double draw = sig.noise > 0 ? unit(noise_) : 0.0;
            const double v = qmb58::inputVolts(sig, c, s.testModes, s.current10mA, ch, t, draw);
            bool overload = false;
            const int32_t code = qmb58::voltsToCode(v, s.format, c, &overload);
            if (s.format == QMB58_FORMAT_24BIT) {
                uint32_t w[2];
                qmb58_encode_24(code, ch, overload, static_cast<uint32_t>(sample_), w);
                out.insert(out.end(), w, w + 2);
            } else {
                out.push_back(qmb58_encode_20(code, ch, overload));
            }
        }
    }
}

}  // namespace qmbd

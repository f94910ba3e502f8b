/*
 * Connects the simulated GS-08 to the server. The instrument's output voltage becomes the modules'
 * input signal, the server's probe voltage is what the instrument measures, and the server's gs08
 * admin words inject faults into it. attachGs08 sets up all three links and detachGs08 takes them
 * down again, which must happen while both objects still exist.
 */
#include "qmbd/gs08_wiring.h"

#include <string>
#include <vector>

#include "gs08sim/gs08sim.h"
#include "qmbd/server.h"

namespace qmbd {

namespace {

class Gs08Source : public InputSource {
public:
    explicit Gs08Source(std::shared_ptr<gs08sim::Instrument> instrument)
        : instrument_(std::move(instrument)) {}
    // Converts volts to millivolts: 1.25 V reads as 1250.
    double millivolts() override { return instrument_->sdacOutputVolts() * 1000.0; }

private:
    std::shared_ptr<gs08sim::Instrument> instrument_;
};

bool toCount(const std::string& s, int* out) {
    try {
        size_t pos = 0;
        long v = std::stol(s, &pos, 10);
        // The whole text must be a number from 0 to 1000000: "12x" stops after 2 of its 3
        // characters and is refused. stol throws when there are no digits or the value overflows,
        // and the catch below turns that into false.
        if (pos != s.size() || v < 0 || v > 1000000) return false;
        *out = static_cast<int>(v);
        return true;
    } catch (...) {
        return false;
    }
}

// "hangup": the line drops at the next request, as when the instrument is switched off or
// unplugged; "noreply": requests go unanswered, as with a hung instrument.
std::string gs08Admin(gs08sim::Instrument& instrument, const std::vector<std::string>& w,
                      bool* ok) {
    using gs08sim::Fault;
    if (w.size() == 1 && w[0] == "hangup") {
        gs08sim::FaultSpec hangUp;
        hangUp.kind = Fault::HangUp;
        hangUp.count = 1;
        instrument.injectFault(hangUp);
        *ok = true;
        return "GS-08 hangs up at its next request";
    }
    if (w.size() == 2 && w[0] == "noreply") {
        int count = 0;
        if (w[1] == "off") {
            instrument.clearFaults();
            *ok = true;
            return "GS-08 answers again";
        }
        if (w[1] == "on") {
            // "on" asks for a count of -1, which the reply reports as the instrument no longer
            // answering at all.
            count = -1;
        } else if (!toCount(w[1], &count) || count == 0) {
            return "gs08 noreply N|on|off";
        }
        gs08sim::FaultSpec silence;
        silence.kind = Fault::NoReply;
        silence.count = count;
        instrument.injectFault(silence);
        *ok = true;
        return count < 0 ? "GS-08 stops answering"
                         : "GS-08 leaves the next " + w[1] + " requests unanswered";
    }
    // Unknown words return the usage text without setting *ok.
    return "gs08 hangup | gs08 noreply N|on|off";
}

}  // namespace

void attachGs08(Server& server, std::shared_ptr<gs08sim::Instrument> instrument) {
    // Every source the factory makes shares the one instrument, because the lambda holds a
    // shared_ptr to it.
    auto factory = [instrument] { return std::make_shared<Gs08Source>(instrument); };
    server.setGs08SourceFactory(factory);
    server.context()->setInputSource(factory());
    // The probe holds the server by reference, so detachGs08 clears it before the server is
    // stopped.
    instrument->setProbe([&server] { return server.probeVolts(); });
    server.setGs08Admin([instrument](const std::vector<std::string>& w, bool* ok) {
        return gs08Admin(*instrument, w, ok);
    });
}

void detachGs08(Server& server, gs08sim::Instrument& instrument) {
    instrument.setProbe(nullptr);
    server.setGs08SourceFactory(nullptr);
    server.setGs08Admin(nullptr);
}

}  // namespace qmbd

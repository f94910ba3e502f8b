#include "qmbd/gs08_wiring.h"

#include "gs08sim/gs08sim.h"
#include "qmbd/server.h"

namespace qmbd {

namespace {

class Gs08Source : public InputSource {
 public:
  explicit Gs08Source(std::shared_ptr<gs08sim::Instrument> instrument) : instrument_(std::move(instrument)) {}
  double millivolts() override { return instrument_->sdacOutputVolts() * 1000.0; }

 private:
  std::shared_ptr<gs08sim::Instrument> instrument_;
};

}  // namespace

void attachGs08(Server& server, std::shared_ptr<gs08sim::Instrument> instrument) {
  auto factory = [instrument] { return std::make_shared<Gs08Source>(instrument); };
  server.setGs08SourceFactory(factory);
  server.context()->setInputSource(factory());
  instrument->setProbe([&server] { return server.probeVolts(); });
}

void detachGs08(Server& server, gs08sim::Instrument& instrument) {
  instrument.setProbe(nullptr);
  server.setGs08SourceFactory(nullptr);
}

}  // namespace qmbd

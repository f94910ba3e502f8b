// Wires a simulated GS-08 into a server: the module inputs follow the slow-DAC source output,
// and the voltmeter reads the reference output of the module the probe is set on.
#pragma once

#include <memory>

namespace gs08sim {
class Instrument;
}

namespace qmbd {

class Server;

// The server must outlive the instrument's use of the probe (clear it with
// detachGs08 before the server goes away).
void attachGs08(Server& server, std::shared_ptr<gs08sim::Instrument> instrument);
void detachGs08(Server& server, gs08sim::Instrument& instrument);

}  // namespace qmbd

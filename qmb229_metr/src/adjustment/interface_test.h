// Module interface test: its clock, replaceable so that tests need not wait 120 s.
#pragma once

#include <atomic>

// Milliseconds on a monotonic clock; the test passes after 120000 of them without a fault.
using InterfaceTestClock = double (*)();
extern std::atomic<InterfaceTestClock> InterfaceClock;
double InterfaceSteadyClockMs();

// 1 once the receiver has handled its first block: the sender starts sending then.
extern std::atomic<int> send_flag;

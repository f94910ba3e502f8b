// Module interface test: its clock, replaceable so that tests need not wait 120 s.
#pragma once

#include <atomic>
#include <cstdint>

// Milliseconds on a monotonic clock; the test passes after 120000 of them without a fault.
using InterfaceTestClock = double (*)();
extern std::atomic<InterfaceTestClock> InterfaceClock;
double InterfaceSteadyClockMs();

// 1 once the receiver has handled its first block: the sender starts sending then.
extern std::atomic<int> send_flag;

// Sends count command words to the module within timeoutMs; the number of words sent.
// Replaceable so that tests can fail a send at a chosen moment.
using InterfaceCommandSend = int (*)(const uint32_t *words, int count, int timeoutMs);
extern std::atomic<InterfaceCommandSend> InterfaceSend;
// Sends on the module's crate channel.
int InterfaceCrateSend(const uint32_t *words, int count, int timeoutMs);

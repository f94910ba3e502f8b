// Writing the module's serial number from the main panel's serial field.
#pragma once

#include <atomic>

// 1 while the serial number is being written: nothing else may use the module meanwhile.
extern std::atomic<int> SerialWriting;

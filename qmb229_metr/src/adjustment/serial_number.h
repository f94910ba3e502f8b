// Writing the module's serial number from the main panel's serial field.
#pragma once

#include "station_flags.h"  // SerialWriting

// Which serial device a GS-08 port number means.
#include <cstdlib>
#include <string>

#include "internal.h"

namespace gs08 {

std::string portDevicePath(int portNumber) {
    const std::string variable = "GS08_PORT" + std::to_string(portNumber);
    const char* value = std::getenv(variable.c_str());
    if (value && *value) return value;
    if (portNumber < 1) return std::string();
    return "/dev/ttyS" + std::to_string(portNumber - 1);
}

}  // namespace gs08

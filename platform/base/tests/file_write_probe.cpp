// `base_file_write_probe PATH BYTES`: writes BYTES bytes to PATH atomically and says how it went
// on stdout ("written", or "not written: " and the reason); exits 0 either way.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/atomic_file.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::string data(std::strtoul(argv[2], nullptr, 10), 'x');
    std::string error;
    if (base::writeFileAtomically(argv[1], data.data(), data.size(), &error))
        std::printf("written\n");
    else
        std::printf("not written: %s\n", error.c_str());
    return 0;
}

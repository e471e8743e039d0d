// `velmora presets show` on any bytes: the host-state prefix detection, the header and the
// walk over the records, printed as a user would see them (here into /dev/null).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cli.h"
#include "preset_files.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    try {
        velmora_cli::showPresetBytes("fuzz.qrt", bytes);
    } catch (const velmora_cli::IoError&) {
        // Not a container: reported, and that is all.
    }
    return 0;
}

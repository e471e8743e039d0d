// The per-user settings value files (zoom, hints, clipboard, manual path) as a user's disk
// may hold them: any bytes at all where a value file belongs. The first input byte picks
// the value; the rest is the file.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../FuzzChecks.h"
#include "QRTRegistry.h"
#include "QRTSettingsStore.h"

namespace St = QRTSettingsStore;

namespace {

std::string gRoot, gNumbered, gProduct;  // our settings folder and its two value folders

void writeFile(const std::string& path, const uint8_t* data, size_t size) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Never the real settings: a folder of our own (scripts/fuzz.sh also sets a throwaway home).
    // In memory where there is such a folder: a file is written for every input.
    char shm[] = "/dev/shm/fuzz-settings-XXXXXX";
    char tmp[] = "/tmp/fuzz-settings-XXXXXX";
    char* pattern = ::mkdtemp(shm) ? shm : ::mkdtemp(tmp);
    if (!pattern) std::abort();
    ::setenv("XDG_CONFIG_HOME", pattern, 1);
    gRoot = pattern;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(gRoot, ec);
    });
    QRTRegistry::Key key;
    if (QRTRegistry::Key::create(St::kNumberedKey, key) != 0 || QRTRegistry::Key::create(St::kProductKey, key) != 0)
        std::abort();
    gNumbered = std::string(pattern) + "/Vantreel/QRTVLME1/";
    gProduct = std::string(pattern) + "/Vantreel/QRTVL1/";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t which = data[0] % 4;
    ++data;
    --size;
    switch (which) {
        case 0:
        case 1: {
            const int32_t id = which == 0 ? St::kZoomSetting : St::kHintsSetting;
            writeFile(gNumbered + QRTRegistry::encodeName(St::settingValueName(id)), data, size);
            double value = 0.125;
            const int32_t status = St::readSetting(id, value);
            // A value read back is a normalised float; anything else leaves the default.
            FUZZ_CHECK(status == 0 ? (value >= 0.0 && value <= 1.0) : value == 0.125);
            St::loadProcessSettings();
            FUZZ_CHECK(St::processZoomPercent() >= 70 && St::processZoomPercent() <= 400);
            FUZZ_CHECK(St::processHints() == 0 || St::processHints() == 1);
            break;
        }
        case 2: {
            writeFile(gProduct + QRTRegistry::encodeName(St::kClipboardValue), data, size);
            std::vector<uint8_t> bytes;
            if (St::readClipboard(bytes)) FUZZ_CHECK(bytes.size() <= QRTRegistry::kMaxValueSize && bytes.size() < size);
            else FUZZ_CHECK(bytes.empty());
            break;
        }
        default: {
            writeFile(gProduct + QRTRegistry::encodeName(St::kManualPathValue), data, size);
            std::string path;
            if (St::readManualPath(path))
                FUZZ_CHECK(path.size() < St::kManualPathMaxBytes && path.find('\0') == std::string::npos);
            else
                FUZZ_CHECK(path.empty());
            break;
        }
    }
    return 0;
}

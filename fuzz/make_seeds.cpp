// Writes small seed inputs for the fuzz targets into <folder>/<target>/.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "QRTVelmoraState.h"
#include "VelmoraFactoryBank.h"

namespace S = QRTVelmoraState;

namespace {

// Creates the folder first, ignoring any failure, since it usually exists after the first seed. If
// the file cannot be opened, that seed is skipped without a message.
void write(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
    ::mkdir(folder.c_str(), 0777);
    const std::string path = folder + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

// The same container as a big-endian machine writes it.
std::vector<uint8_t> swapped(std::vector<uint8_t> b) {
    // Reverses the four bytes at `off` in place; `off + 4` must lie within `b`.
    auto swapAt = [&](size_t off) { std::reverse(b.begin() + static_cast<long>(off), b.begin() + static_cast<long>(off) + 4); };
    swapAt(0);
    // The word at offset 0 is reversed, the byte at offset 4 is left as it is, and each 4-byte
    // field from offset 5 up to `kHeaderSize` is reversed.
    for (size_t off = 5; off < S::kHeaderSize; off += 4) swapAt(off);
    // Type and length are read before their bytes are reversed, so the walk uses this machine's
    // values to find the next record. Each record head has three words swapped, and parameter
    // records have two more at offsets 12 and 24.
    for (size_t pos = S::kHeaderSize; pos + S::kRecordHeadSize <= b.size();) {
        int32_t type, length;
        std::memcpy(&type, &b[pos], 4);
        std::memcpy(&length, &b[pos + 4], 4);
        swapAt(pos);
        swapAt(pos + 4);
        swapAt(pos + 8);
        if (type == S::kParameterRecord) {
            swapAt(pos + 12);
            swapAt(pos + 24);
        }
        pos += S::kRecordHeadSize + static_cast<size_t>(length);
    }
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string root = argc > 1 ? argv[1] : "fuzz/corpus";
    ::mkdir(root.c_str(), 0777);
    const auto single = S::buildSingleSetup(Velmora::makeFactoryRecord(23), 0, 100);
    const auto single2 = S::buildSingleSetup(Velmora::makeFactoryRecord(11), 7, 250);
    const QRTPresetRecord programs[3] = {Velmora::makeFactoryRecord(0), Velmora::makeFactoryRecord(1),
                                         Velmora::makeFactoryRecord(2)};
    const auto full = S::buildFullState(programs, 0, 100);
    std::vector<uint8_t> withUnknown = single;
    const int32_t unknown[4] = {7, 4, 0, 0};
    // Splices 16 bytes, four 32-bit words in this machine's order, into the single setup at offset
    // 209 (41 + 168). Then the header word at offset 13 is set to 9.
    withUnknown.insert(withUnknown.begin() + 41 + 168, reinterpret_cast<const uint8_t*>(unknown),
                       reinterpret_cast<const uint8_t*>(unknown) + 16);
    const int32_t nine = 9;
    std::memcpy(withUnknown.data() + 13, &nine, 4);

    // Both record readers get the same four single-setup seeds. The walk target gets the full
    // state in both byte orders plus one single setup.
    for (const char* target : {"fuzz_file_rules", "fuzz_paste_rules"}) {
        const std::string folder = root + "/" + target;
        write(folder, "single-le", single);
        write(folder, "single-le-2", single2);
        write(folder, "single-be", swapped(single));
        write(folder, "unknown-record", withUnknown);
    }
    const std::string walk = root + "/fuzz_container_walk";
    write(walk, "full-le", full);
    write(walk, "single-le", single);
    write(walk, "full-be", swapped(full));
    return 0;
}

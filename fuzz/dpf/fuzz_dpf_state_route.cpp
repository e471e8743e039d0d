// The whole route a host's restore takes in the DPF plug-ins: the text checked whole, then
// applied to a preset manager, then saved again. A state the check passes is applied whole;
// one it refuses leaves the manager exactly as it was; whatever is saved afterwards is a
// state the check passes, with values in 0..1, a zoom the editor can show and names that
// are UTF-8 text. The first byte of the input chooses whether the rest is the text itself
// or bytes to be encoded (so the fuzzer reaches the block check directly).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../FuzzChecks.h"
#include "QRTPresetManager.h"
#include "QRTVelmoraState.h"
#include "QRT_DPF_StateText.h"

namespace {

std::vector<uint8_t> saved(QRTPresetManager& m) {
    void* block = nullptr;
    const int32_t length = m.writeStateBlock(&block);
    FUZZ_CHECK(length > 0 && block);
    const auto* bytes = static_cast<const uint8_t*>(block);
    return std::vector<uint8_t>(bytes, bytes + length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QRTPresetManager manager(nullptr);
    if (size == 0) return 0;
    const std::string text = data[0] & 1 ? QRT_DPF::encodeState(data + 1, size - 1)
                                         : std::string(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::vector<uint8_t> before = saved(manager);

    std::vector<uint8_t> block;
    const char* reason = nullptr;
    const bool taken = QRT_DPF::checkStateText(text.c_str(), block, reason);
    FUZZ_CHECK(reason != nullptr);
    if (!taken || block.empty()) {
        FUZZ_CHECK(block.empty());
        FUZZ_CHECK(saved(manager) == before);
        return 0;
    }
    FUZZ_CHECK(block.size() > QRTPresetManager::kStatePrefixSize);
    FUZZ_CHECK(manager.readChunk(block.data() + QRTPresetManager::kStatePrefixSize,
                                 block.size() - QRTPresetManager::kStatePrefixSize) ==
               QRTPresetManager::ChunkResult::Applied);
    manager.applyStateBlock(block.data(), block.size());

    const std::vector<uint8_t> after = saved(manager);
    FUZZ_CHECK(QRTPresetManager::checkStateBlock(after.data(), after.size()) == QRTPresetManager::StateCheck::Ok);
    FUZZ_CHECK(manager.zoomPercent() >= 70 && manager.zoomPercent() <= 400);
    for (const QRTPresetRecord* r : {&manager.setupA(), &manager.setupB()}) {
        FUZZ_CHECK(valuesInRange(*r));
        FUZZ_CHECK(nameTerminated(*r));
        char name[QRTPresetRecord::kNameSize];
        std::memcpy(name, r->name, sizeof name);
        FUZZ_CHECK(!qrtRepairName(name));  // nothing left to repair
    }
    return 0;
}

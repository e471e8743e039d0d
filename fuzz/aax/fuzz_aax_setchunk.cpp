// Arbitrary bytes as a host chunk: SetChunk of the full-state chunk and of the
// controls chunk must stay within the bytes given, refuse or apply cleanly, and leave
// an instance whose saved state is still well formed.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "QRT_AAX_Tables.h"
#include "QRT_QVLM_2200_AAX_Parameters_Wrapper.h"

namespace {

QRT_QVLM_2200_AAX_Parameters_Wrapper& instance() {
    // One instance for the whole run: its preset manager stores settings when it ends.
    static auto* p = [] {
        auto* w = new QRT_QVLM_2200_AAX_Parameters_Wrapper();
        w->Initialize(nullptr);
        return w;
    }();
    return *p;
}

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 16) return 0;
    auto& p = instance();
    // Header and data in one block, sized exactly, so any read past the data is caught.
    std::vector<uint8_t> block(sizeof(AAX_SPlugInChunkHeader) + size);
    auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(block.data());
    chunk->fSize = static_cast<int32_t>(size);
    if (size) std::memcpy(chunk->Data(), data, size);

    chunk->fChunkID = QRT_AAX::kFullStateChunkID;
    const AAX_Result full = p.SetChunk(QRT_AAX::kFullStateChunkID, chunk);
    check(full == AAX_SUCCESS || full == AAX_ERROR_CHUNK_TOO_SHORT);
    chunk->fChunkID = AAX_ControlsChunkID;
    const AAX_Result controls = p.SetChunk(AAX_ControlsChunkID, chunk);
    check(controls == AAX_SUCCESS || controls == AAX_ERROR_INCORRECT_CHUNK_SIZE);

    // Whatever was restored, the state saves in its one size, and every host value
    // stays inside 0..1.
    uint32_t stateSize = 0;
    check(p.GetChunkSize(QRT_AAX::kFullStateChunkID, &stateSize) == AAX_SUCCESS && stateSize == 1233);
    std::vector<uint8_t> out(sizeof(AAX_SPlugInChunkHeader) + stateSize);
    check(p.GetChunk(QRT_AAX::kFullStateChunkID, reinterpret_cast<AAX_SPlugInChunk*>(out.data())) == AAX_SUCCESS);
    int32_t count = 0;
    p.GetNumberOfParameters(&count);
    for (int32_t i = 0; i < count; ++i) {
        std::string id;
        double v = -1.0;
        p.GetParameterIDFromIndex(i, &id);
        p.GetParameterNormalizedValue(id.c_str(), &v);
        check(v >= 0.0 && v <= 1.0);
    }
    return 0;
}

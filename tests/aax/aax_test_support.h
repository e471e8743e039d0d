#pragma once

// Shared helpers of the host-adapter tests: the module as a host loads it, and the
// byte helpers for chunk data.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AAXHostInstance.h"
#include "AAXHostModule.h"

namespace aaxtest {

inline constexpr AAX_CTypeID kMono = AAX_FourChar("VLMm");
inline constexpr AAX_CTypeID kStereo = AAX_FourChar("VLMs");
inline constexpr AAX_CTypeID kFullState = 0x416C6C20;

// The plug-in module, loaded with dlopen and registered once.
inline aaxhost::Module& module() {
    static std::unique_ptr<aaxhost::Module> m = [] {
        std::string error;
        auto loaded = aaxhost::Module::load(QRT_AAX_MODULE_PATH, &error);
        if (!loaded) throw std::runtime_error(error);
        if (loaded->startupAndRegister() != AAX_SUCCESS) throw std::runtime_error("registration failed");
        return loaded;
    }();
    return *m;
}

inline std::unique_ptr<aaxhost::Instance> makeInstance(AAX_CTypeID variant = kStereo,
                                                       aaxhost::InstanceOptions options = {}) {
    std::string error;
    auto inst = aaxhost::Instance::create(module().description(), variant, options, &error);
    EXPECT_TRUE(inst) << error;
    return inst;
}

inline uint32_t u32(const std::vector<uint8_t>& d, size_t at) {
    uint32_t v;
    std::memcpy(&v, d.data() + at, 4);
    return v;
}
inline float f32(const std::vector<uint8_t>& d, size_t at) {
    float v;
    std::memcpy(&v, d.data() + at, 4);
    return v;
}
inline void putU32(std::vector<uint8_t>& d, size_t at, uint32_t v) { std::memcpy(d.data() + at, &v, 4); }
inline void putF32(std::vector<uint8_t>& d, size_t at, float v) { std::memcpy(d.data() + at, &v, 4); }

// Offsets in the full-state chunk data: 8-byte prefix, then the container.
inline constexpr size_t kContainer = 8;
inline constexpr size_t kRecords = kContainer + 41;
inline constexpr size_t kSetupRecordSize = 168;
inline constexpr size_t kParameterRecordSize = 32;
inline constexpr size_t kSlotSize = kSetupRecordSize + 7 * kParameterRecordSize;
// Offset of the value of the k-th parameter record (k = 0..6) of slot s.
inline size_t valueOffset(int slot, int k) {
    return kRecords + static_cast<size_t>(slot) * kSlotSize + kSetupRecordSize +
           static_cast<size_t>(k) * kParameterRecordSize + 24;
}

}  // namespace aaxtest

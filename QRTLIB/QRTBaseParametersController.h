#pragma once

#include <cstdint>

// The product's parameter controller as the host adapter sees it.
class QRTBaseParametersController {
public:
    virtual ~QRTBaseParametersController() = default;

    virtual void parameterChanged(int32_t id, double value) = 0;
    // Builds the saved-state block; returns its length in bytes (0: nothing to give).
    // The block stays owned by the callee and valid until the next call.
    virtual int32_t getState(void** block) = 0;
    // Applies a block that getState produced; the length is not inspected.
    virtual void setState(const void* block, int32_t length) = 0;
    virtual void reservedHook() = 0;
};

#pragma once

// The module's count of live framework objects (ACFCanUnloadNow answers it). Every
// framework object holds one AAX_CObjectCount member; objects are created and
// destroyed on different host threads, so the count is atomic.

#include <cstdint>

int32_t AAX_GetObjectCount();

class AAX_CObjectCount {
public:
    AAX_CObjectCount();
    AAX_CObjectCount(const AAX_CObjectCount&);
    AAX_CObjectCount& operator=(const AAX_CObjectCount&) = default;
    ~AAX_CObjectCount();
};

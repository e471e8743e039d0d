#pragma once

// Carries parameter values to the render context's data-in ports. Each registered
// parameter has one packet (its port and a builder); a parameter change marks the
// packet dirty, and Dispatch builds and posts every dirty packet through the host
// controller.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "AAX_Interfaces.h"

class AAX_CEffectParameters;

struct AAX_CPacket {
    std::string parameterID;
    AAX_CFieldIndex port = 0;
    bool dirty = false;
    uint32_t size = 0;
    unsigned char data[8] = {};

    template <typename T>
    void Set(const T& value) {
        static_assert(sizeof(T) <= sizeof data);
        std::memcpy(data, &value, sizeof(T));
        size = sizeof(T);
    }
};

class AAX_CPacketDispatcher {
public:
    using Handler = AAX_Result (AAX_CEffectParameters::*)(AAX_CPacket&);

    void Initialize(AAX_IController* controller, AAX_CEffectParameters* owner);
    AAX_Result RegisterPacket(const char* parameterID, AAX_CFieldIndex port, Handler handler);
    // Marks the parameter's packet dirty; a parameter without a packet is ignored.
    AAX_Result SetDirty(const char* parameterID, bool dirty = true);
    // Builds and posts every dirty packet. The first failure is returned, the rest are
    // still posted.
    AAX_Result Dispatch();

private:
    struct Entry {
        AAX_CPacket packet;
        Handler handler;
    };
    std::vector<Entry> entries_;
    AAX_IController* controller_ = nullptr;
    AAX_CEffectParameters* owner_ = nullptr;
};

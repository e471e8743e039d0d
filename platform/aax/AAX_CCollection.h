#pragma once

// Plug-in side of registration and start-up: the collection that wraps the host's
// description services, and the process-wide host-services wrapper.

#include "AAX_CObjectCount.h"
#include "AAX_Interfaces.h"

class AAX_CCollection {
public:
    // Asks the host's unknown interface for its description services; with none, every
    // call below fails (null descriptor, AAX_ERROR_NULL_OBJECT).
    explicit AAX_CCollection(AAX_IACFUnknown* host);

    AAX_IEffectDescriptor* NewDescriptor();
    AAX_Result AddEffect(const char* effectId, AAX_IEffectDescriptor* effect);
    AAX_Result SetManufacturerName(const char* name);
    AAX_Result AddPackageName(const char* name);
    AAX_Result SetPackageVersion(uint32_t version);
    AAX_IACFUnknown* GetIUnknown() const;

private:
    AAX_IDescriptionHost* host_ = nullptr;
    AAX_CObjectCount counted_;
};

// The host's services for the whole module, kept between ACFStartup and ACFShutdown.
namespace AAX_CHostServices {
// Takes the host's services if none are held yet; with a null host, drops them.
void Set(AAX_IACFUnknown* host);
void Release();
AAX_IHostServices* Get();
}  // namespace AAX_CHostServices

/*
 * Forwards registration calls to the host's description services, found once in the constructor.
 * Also keeps one process-wide host-services pointer that Set fills at most once and Release
 * clears.
 */
#include "AAX_CCollection.h"

namespace {
AAX_IHostServices* gHostServices = nullptr;
}

AAX_CCollection::AAX_CCollection(AAX_IACFUnknown* host) {
    void* p = nullptr;
    if (host && host->QueryInterface(AAX_IID_DescriptionHost, &p) == AAX_SUCCESS)
        host_ = static_cast<AAX_IDescriptionHost*>(p);
}

AAX_IEffectDescriptor* AAX_CCollection::NewDescriptor() { return host_ ? host_->NewEffectDescriptor() : nullptr; }

AAX_Result AAX_CCollection::AddEffect(const char* effectId, AAX_IEffectDescriptor* effect) {
    // A null effect is refused here without reaching the host.
    if (!host_ || !effect) return AAX_ERROR_NULL_OBJECT;
    return host_->AddEffect(effectId, effect);
}

AAX_Result AAX_CCollection::SetManufacturerName(const char* name) {
    return host_ ? host_->SetManufacturerName(name) : AAX_ERROR_NULL_OBJECT;
}

AAX_Result AAX_CCollection::AddPackageName(const char* name) {
    return host_ ? host_->AddPackageName(name) : AAX_ERROR_NULL_OBJECT;
}

AAX_Result AAX_CCollection::SetPackageVersion(uint32_t version) {
    return host_ ? host_->SetPackageVersion(version) : AAX_ERROR_NULL_OBJECT;
}

AAX_IACFUnknown* AAX_CCollection::GetIUnknown() const { return host_ ? host_->GetPlugInDefinition() : nullptr; }

namespace AAX_CHostServices {

void Set(AAX_IACFUnknown* host) {
    if (!host) {
        Release();
        return;
    }
    // A second Set keeps the services already held; Release or a null host must come first to
    // replace them.
    if (gHostServices) return;
    void* p = nullptr;
    // If the query fails nothing is stored, and Get keeps returning null.
    if (host->QueryInterface(AAX_IID_HostServices, &p) == AAX_SUCCESS) gHostServices = static_cast<AAX_IHostServices*>(p);
}

void Release() { gHostServices = nullptr; }

AAX_IHostServices* Get() { return gHostServices; }

}  // namespace AAX_CHostServices

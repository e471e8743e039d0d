// The seven entry points a host looks up in the plug-in module. Only these symbols are
// exported (see QRTVelmora.map).

#include "AAX_Interfaces.h"
#include "QRT_AAX_Registration.h"

extern "C" {

__attribute__((visibility("default"))) AAX_Result ACFRegisterPlugin(AAX_IACFUnknown* host,
                                                                     AAX_IACFUnknown** definition) {
    return QRT_AAX_RegisterPlugin(host, definition);
}

__attribute__((visibility("default"))) AAX_Result ACFRegisterComponent(AAX_IACFUnknown*, uint32_t,
                                                                        AAX_IACFUnknown** component) {
    // No components are offered: the out pointer is cleared and success is returned.
    if (component) *component = nullptr;
    return AAX_SUCCESS;
}

__attribute__((visibility("default"))) AAX_Result ACFGetClassFactory(AAX_IACFUnknown*, const AAX_UID*,
                                                                      const AAX_UID*, void** factory) {
    // No class factory exists; callers get a null factory and an unimplemented result.
    if (factory) *factory = nullptr;
    return AAX_ERROR_UNIMPLEMENTED;
}

// The result is the count of live framework objects, so it is zero only when none remain.
__attribute__((visibility("default"))) AAX_Result ACFCanUnloadNow(AAX_IACFUnknown*) { return QRT_AAX_LiveObjects(); }

// Startup and shutdown set and release the host-services link.
__attribute__((visibility("default"))) AAX_Result ACFStartup(AAX_IACFUnknown* host) { return QRT_AAX_Startup(host); }

__attribute__((visibility("default"))) AAX_Result ACFShutdown(AAX_IACFUnknown* host) { return QRT_AAX_Shutdown(host); }

__attribute__((visibility("default"))) AAX_Result ACFGetSDKVersion(uint64_t* version) {
    // A null pointer is accepted and still returns success.
    if (version) *version = AAX_SDK_VERSION;
    return AAX_SUCCESS;
}

}  // extern "C"

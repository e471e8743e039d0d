/*
 * Builds the host's description of the plug-in: the render-context fields each native variant asks
 * for, their properties and render procedures, the factories for parameters, direct data and GUI,
 * and the meter descriptions. QRT_AAX_RegisterPlugin wraps this in a collection with the package
 * details. The startup and shutdown calls hold the host-services link for the module's lifetime.
 */
#include "QRT_AAX_Registration.h"

#include "AAX_CCollection.h"
#include "QRT_AAX_DirectData.h"
#include "QRT_AAX_Render.h"
#include "QRT_AAX_Tables.h"
#include "QRT_QVLM_2200_AAX_Parameters_Wrapper.h"
#include "QRT_QVLM_2200_QRT_AAXWrapper_GUI.h"
#include "VelmoraEffect.h"

void QRT_AAX_RenderMono(void* const begin[], const void* end) {
    // Both procedures run the same per-context renderer; only the channel count taken from the
    // audio fields differs (1 here, 2 for stereo).
    QRT_AAX::renderProcedure<Velmora::VelmoraEffect, 1>(begin, end);
}

void QRT_AAX_RenderStereo(void* const begin[], const void* end) {
    QRT_AAX::renderProcedure<Velmora::VelmoraEffect, 2>(begin, end);
}

namespace {

using namespace QRT_AAX;

// One variant on the component descriptor. Returns false when the property map
// cannot be created (no render procedure is registered then).
bool describeVariant(AAX_IComponentDescriptor& c, bool stereo) {
    // The field ids must match the slots of QRT_AAX_RenderContext, which the render procedure
    // reads by position.
    c.AddAudioIn(kFieldAudioIn);
    c.AddAudioOut(kFieldAudioOut);
    c.AddAudioBufferLength(kFieldBufferLength);
    c.AddSampleRate(kFieldSampleRate);
    c.AddMeters(kFieldMeters, kMeterIDs, kMeterCount);
    c.AddMIDINode(kFieldMidiIn, AAX_eMIDINodeType_LocalInput, kMidiNodeName, 0xffff);
    c.AddMIDINode(kFieldTransport, AAX_eMIDINodeType_Transport, kTransportNodeName, 0xffff);
    // The bypass field and each port field carry 4 bytes, one 32-bit value, as the context's int32
    // and float pointers read them.
    c.AddDataInPort(kFieldBypass, 4, AAX_eDataInPortType_Buffered);
    for (uint32_t i = 0; i < static_cast<uint32_t>(kPortCount); ++i)
        c.AddDataInPort(kFieldFirstPort + i, 4, AAX_eDataInPortType_Buffered);
    c.AddPrivateData(kFieldRenderBlock, sizeof(QRT_AAX_RenderBlock), 0);
    c.AddPrivateData(kFieldLastSampleRate, 4, 0);
    c.AddPrivateData(kFieldLatency, 4, 0);
    // The processor lives in this field, which is sized for a Velmora::VelmoraEffect; the render
    // procedure casts the field to that type.
    c.AddPrivateData(kFieldEffect, sizeof(Velmora::VelmoraEffect), 0);

    AAX_IPropertyMap* map = c.NewPropertyMap();
    if (!map) return false;
    // Mono and stereo differ only in stem format, native plug-in id and render procedure; the
    // AudioSuite id is the same for both.
    const int32_t stem = stereo ? AAX_eStemFormat_Stereo : AAX_eStemFormat_Mono;
    map->AddProperty(AAX_eProperty_ManufacturerID, static_cast<AAX_CPropertyValue>(kManufacturerID));
    map->AddProperty(AAX_eProperty_ProductID, static_cast<AAX_CPropertyValue>(kProductID));
    map->AddProperty(AAX_eProperty_UsesClientGUI, 1);
    map->AddProperty(AAX_eProperty_InputStemFormat, stem);
    map->AddProperty(AAX_eProperty_OutputStemFormat, stem);
    map->AddProperty(AAX_eProperty_PlugInID_Native,
                     static_cast<AAX_CPropertyValue>(stereo ? kPlugInIDStereo : kPlugInIDMono));
    map->AddProperty(AAX_eProperty_PlugInID_AudioSuite, static_cast<AAX_CPropertyValue>(kPlugInIDAudioSuite));
    c.AddProcessProc_Native(stereo ? &QRT_AAX_RenderStereo : &QRT_AAX_RenderMono, map);
    return true;
}

AAX_Result describeEffect(AAX_IEffectDescriptor& effect) {
    AAX_IComponentDescriptor* component = effect.NewComponentDescriptor();
    if (!component) return AAX_ERROR_NULL_OBJECT;
    effect.AddName(kEffectName);
    effect.AddCategory(AAX_ePlugInCategory_Dynamics);
    // Both variants are described on the same component descriptor, one after the
    // other; the host copies it on each AddComponent.
    bool described = describeVariant(*component, false);
    effect.AddComponent(component);
    // The describe call comes first in the && so the stereo variant is still described even when
    // mono failed; either failure makes the result an error.
    described = describeVariant(*component, true) && described;
    effect.AddComponent(component);

    effect.AddProcPtr(reinterpret_cast<void*>(&QRT_QVLM_2200_AAX_Parameters_Wrapper::Create),
                      AAX_eProcPtrID_Create_EffectParameters);
    effect.AddResourceInfo(AAX_eResourceType_PageTable, kPageTableFile);
    effect.AddProcPtr(reinterpret_cast<void*>(&QRT_AAX_DirectData::Create), AAX_eProcPtrID_Create_EffectDirectData);
    effect.AddProcPtr(reinterpret_cast<void*>(&QRT_QVLM_2200_QRT_AAXWrapper_GUI::Create),
                      AAX_eProcPtrID_Create_EffectGUI);

    for (int32_t m = 0; m < kMeterCount; ++m) {
        AAX_IPropertyMap* map = effect.NewPropertyMap();
        if (!map) return AAX_ERROR_NULL_OBJECT;
        // Meters 0 to 2 are input, output and gain reduction, matching the first three taps the
        // render procedure fills; every later meter is a custom one with ballistics set.
        const bool custom = m >= 3;
        const char* name = m == 0 ? "Input" : m == 1 ? "Output" : m == 2 ? "GainReduction" : "Custom";
        const int32_t type = m == 0   ? AAX_eMeterType_Input
                             : m == 1 ? AAX_eMeterType_Output
                             : m == 2 ? AAX_eMeterType_CLGain
                                      : AAX_eMeterType_Other;
        map->AddProperty(AAX_eProperty_Meter_Type, type);
        map->AddProperty(AAX_eProperty_Meter_Orientation, 0);
        if (custom) map->AddProperty(AAX_eProperty_Meter_Ballistics, 1);
        effect.AddMeterDescription(kMeterIDs[m], name, map);
    }
    return described ? AAX_SUCCESS : AAX_ERROR_NULL_OBJECT;
}

}  // namespace

AAX_Result QRT_AAX_RegisterPlugin(AAX_IACFUnknown* host, AAX_IACFUnknown** definition) {
    try {
        // Cleared first so the caller sees null on any failure, including an exception.
        if (definition) *definition = nullptr;
        AAX_CCollection collection(host);
        AAX_Result result = AAX_ERROR_NULL_OBJECT;
        if (AAX_IEffectDescriptor* effect = collection.NewDescriptor()) {
            result = describeEffect(*effect);
            if (result == AAX_SUCCESS) result = collection.AddEffect(kEffectIdentifier, effect);
        }
        // Manufacturer and package details are set whatever the effect result; only full success
        // hands out the collection.
        collection.SetManufacturerName(kManufacturerName);
        for (const char* name : kPackageNames) collection.AddPackageName(name);
        collection.SetPackageVersion(kPackageVersion);
        if (result == AAX_SUCCESS && definition) *definition = collection.GetIUnknown();
        return result;
    } catch (...) {
        return AAX_RESULT_UNEXPECTED;
    }
}

AAX_Result QRT_AAX_Startup(AAX_IACFUnknown* host) {
    try {
        AAX_CHostServices::Set(host);
        return AAX_SUCCESS;
    } catch (...) {
        return AAX_RESULT_UNEXPECTED;
    }
}

AAX_Result QRT_AAX_Shutdown(AAX_IACFUnknown*) {
    AAX_CHostServices::Release();
    return AAX_SUCCESS;
}

// Reported by ACFCanUnloadNow.
int32_t QRT_AAX_LiveObjects() { return AAX_GetObjectCount(); }

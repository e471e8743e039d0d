#pragma once

// Every interface that crosses the boundary between a host and a plug-in module.
// "Host side" interfaces are implemented by the host and called by the plug-in;
// "plug-in side" ones the other way round. All calls except the transport queries of
// a MIDI node happen on the host's main thread.

#include <cstdint>
#include <string>

#include "AAX.h"

// --- Entry points ----------------------------------------------------------------

// The host's unknown interface handed to every entry point. The plug-in asks it for
// the services it needs (AAX_IID_DescriptionHost, AAX_IID_HostServices); a host may
// answer any query with AAX_ERROR_UNIMPLEMENTED and a null pointer.
class AAX_IACFUnknown {
public:
    virtual AAX_Result QueryInterface(AAX_CTypeID iid, void** out) = 0;

protected:
    ~AAX_IACFUnknown() = default;
};

// Optional process-wide services of the host.
class AAX_IHostServices {
public:
    virtual void Trace(const char* text) = 0;

protected:
    ~AAX_IHostServices() = default;
};

// --- Render side -------------------------------------------------------------------

// A render procedure: called on the host's audio thread with the contexts of all
// instances that share it. Each entry of [begin, end) addresses one render context, an
// array of pointer-sized slots in which slot i holds field i as the host laid it out:
//   data-in port:  pointer to the current 4-byte packet
//   audio in/out:  pointer to an array of channel pointers (float samples)
//   buffer length: pointer to int32_t;   sample rate: pointer to float
//   meters:        pointer to an array of tap pointers; the host places the taps
//                  contiguously, so tap k is at taps[0] + k
//   MIDI node:     pointer to an AAX_IMIDINode
//   private data:  pointer to the field's memory, aligned to AAX_kPrivateDataAlignment
using AAX_CProcessProc = void (*)(void* const instancesBegin[], const void* instancesEnd);

inline constexpr uint32_t AAX_kPrivateDataAlignment = 16;

// Tempo and position. A host must answer these on its audio thread without locking.
class AAX_ITransport {
public:
    virtual AAX_Result GetCurrentTempo(double* bpm) const = 0;
    virtual AAX_Result IsTransportPlaying(bool* playing) const = 0;
    virtual AAX_Result GetCurrentNativeSampleLocation(int64_t* sample) const = 0;
    // Ticks of 1/960000 quarter note.
    virtual AAX_Result GetCurrentTickPosition(int64_t* ticks) const = 0;

protected:
    ~AAX_ITransport() = default;
};

class AAX_IMIDINode {
public:
    virtual AAX_ITransport* GetTransport() = 0;

protected:
    ~AAX_IMIDINode() = default;
};

// Main-thread access to one render context's private fields and ports. The host makes
// each call a consistent hand-over with its audio thread.
class AAX_IPrivateDataAccess {
public:
    virtual AAX_Result ReadPortDirect(AAX_CFieldIndex field, uint32_t offset, uint32_t size, void* out) = 0;
    virtual AAX_Result WritePortDirect(AAX_CFieldIndex field, uint32_t offset, uint32_t size,
                                       const void* in) = 0;

protected:
    ~AAX_IPrivateDataAccess() = default;
};

// --- Host controller -------------------------------------------------------------

class AAX_IEffectParameters;

// Parameter automation as the host keeps it. Touch and release bracket an edit; a set
// request makes the host echo the value back through UpdateParameterNormalizedValue
// with source AAX_eUpdateSource_Parameter.
class AAX_IAutomationDelegate {
public:
    virtual AAX_Result RegisterParameter(const char* id) = 0;
    virtual AAX_Result UnregisterParameter(const char* id) = 0;
    virtual AAX_Result PostSetValueRequest(const char* id, double normalised) = 0;
    virtual AAX_Result PostTouchRequest(const char* id) = 0;
    virtual AAX_Result PostReleaseRequest(const char* id) = 0;
    virtual AAX_Result GetTouchState(const char* id, bool* touched) = 0;

protected:
    ~AAX_IAutomationDelegate() = default;
};

// The host's per-instance controller.
class AAX_IController {
public:
    virtual AAX_IEffectParameters* GetEffectParameters() = 0;
    virtual AAX_IAutomationDelegate* GetAutomationDelegate() = 0;
    virtual AAX_ITransport* GetTransport() = 0;
    virtual AAX_Result GetSampleRate(float* rate) = 0;
    virtual AAX_Result GetSignalLatency(int32_t* samples) = 0;
    virtual AAX_Result SetSignalLatency(int32_t samples) = 0;
    virtual AAX_Result GetCurrentMeterValue(AAX_CTypeID meter, float* value) = 0;
    // Queues a packet for a data-in port; the render context sees it from the next
    // block on.
    virtual AAX_Result PostPacket(AAX_CFieldIndex port, const void* data, uint32_t size) = 0;

protected:
    ~AAX_IController() = default;
};

// --- Chunks --------------------------------------------------------------------------

// A state chunk: header, then fSize bytes of data. The host allocates the header and
// at least the size it asked for with GetChunkSize.
struct AAX_SPlugInChunkHeader {
    int32_t fSize;  // bytes of data
    int32_t fVersion;
    AAX_CTypeID fManufacturerID;
    AAX_CTypeID fProductID;
    AAX_CTypeID fPlugInID;
    AAX_CTypeID fChunkID;
    char fName[32];
};
struct AAX_SPlugInChunk : AAX_SPlugInChunkHeader {
    unsigned char* Data() { return reinterpret_cast<unsigned char*>(this + 1); }
    const unsigned char* Data() const { return reinterpret_cast<const unsigned char*>(this + 1); }
};
static_assert(sizeof(AAX_SPlugInChunkHeader) == 56);
static_assert(sizeof(AAX_SPlugInChunk) == sizeof(AAX_SPlugInChunkHeader));

// The standard controls chunk that the effect-parameters base publishes.
inline constexpr AAX_CTypeID AAX_ControlsChunkID = AAX_FourChar("elck");
inline constexpr const char* AAX_ControlsChunkName = "Complete Controls State";

// --- Plug-in objects ---------------------------------------------------------------

// The effect-parameters object of one instance (factory AAX_eProcPtrID_Create_EffectParameters).
class AAX_IEffectParameters {
public:
    virtual ~AAX_IEffectParameters() = default;

    virtual AAX_Result Initialize(AAX_IController* controller) = 0;
    virtual AAX_Result Uninitialize() = 0;

    virtual AAX_Result GetNumberOfParameters(int32_t* count) const = 0;
    virtual AAX_Result GetMasterBypassParameter(std::string* id) const = 0;
    virtual AAX_Result GetParameterIDFromIndex(int32_t index, std::string* id) const = 0;
    virtual AAX_Result GetParameterName(const char* id, std::string* name) const = 0;
    virtual AAX_Result GetParameterNumberOfSteps(const char* id, int32_t* steps) const = 0;
    virtual AAX_Result GetParameterType(const char* id, int32_t* type) const = 0;
    virtual AAX_Result GetParameterNormalizedValue(const char* id, double* value) const = 0;
    virtual AAX_Result GetParameterDefaultNormalizedValue(const char* id, double* value) const = 0;
    virtual AAX_Result SetParameterNormalizedValue(const char* id, double value) = 0;
    virtual AAX_Result GetParameterValueString(const char* id, std::string* text, int32_t maxLength) const = 0;
    virtual AAX_Result GetParameterStringFromValue(const char* id, double value, std::string* text,
                                                   int32_t maxLength) const = 0;
    virtual AAX_Result UpdateParameterNormalizedValue(const char* id, double value, AAX_EUpdateSource source) = 0;
    // Builds and posts the packets of every parameter changed since the last call.
    virtual AAX_Result GenerateCoefficients() = 0;

    // Private fields of a render context. The host calls ResetFieldData once for each
    // private field of a new context before its first block, and ReleaseFieldData once
    // for each field whose reset succeeded, after the last block and before it frees
    // the memory.
    virtual AAX_Result ResetFieldData(AAX_CFieldIndex field, void* data, uint32_t size) const = 0;
    virtual AAX_Result ReleaseFieldData(AAX_CFieldIndex field, void* data, uint32_t size) const = 0;

    virtual AAX_Result GetNumberOfChunks(int32_t* count) const = 0;
    virtual AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* id) const = 0;
    virtual AAX_Result GetChunkSize(AAX_CTypeID id, uint32_t* size) const = 0;
    virtual AAX_Result GetChunk(AAX_CTypeID id, AAX_SPlugInChunk* chunk) const = 0;
    virtual AAX_Result SetChunk(AAX_CTypeID id, const AAX_SPlugInChunk* chunk) = 0;
    virtual AAX_Result CompareActiveChunk(const AAX_SPlugInChunk* chunk, bool* equal) const = 0;
    virtual AAX_Result GetNumberOfChanges(int32_t* count) const = 0;

    virtual AAX_Result TimerWakeup() = 0;
};

// The direct-data object of one instance (factory AAX_eProcPtrID_Create_EffectDirectData).
class AAX_IEffectDirectData {
public:
    virtual ~AAX_IEffectDirectData() = default;
    virtual AAX_Result Initialize(AAX_IController* controller) = 0;
    virtual AAX_Result Uninitialize() = 0;
    // The host's periodic timer, with access to one render context's private data.
    virtual AAX_Result TimerWakeup(AAX_IPrivateDataAccess* access) = 0;
};

// A host window the GUI object draws into. GetPtr answers, by type: kX11 the X11
// window id (cast to a pointer) the plug-in opens its view inside; kOffscreen an
// AAX_IViewSurface that takes finished pictures (a host without a display).
class AAX_IViewContainer {
public:
    enum Type : int32_t { kNull = 0, kNSView = 1, kUIView = 2, kHWND = 3, kX11 = 4, kOffscreen = 5 };
    virtual int32_t GetType() = 0;
    virtual void* GetPtr() = 0;
    // The plug-in's view wants this size (points): the host resizes its window.
    virtual AAX_Result SetViewSize(float vertical, float horizontal) = 0;
    // A click on a control of the parameter `id`, with the modifier set below; the host
    // decides whether it means something to it (its automation shortcuts).
    virtual AAX_Result HandleParameterMouseDown(const char* id, uint32_t modifiers) = 0;

protected:
    ~AAX_IViewContainer() = default;
};

// Host modifier set of HandleParameterMouseDown, combined by addition.
enum AAX_EModifiers : uint32_t {
    AAX_eModifiers_Command = 2,   // Apple command key (a Super key here)
    AAX_eModifiers_Option = 4,    // Alt
    AAX_eModifiers_Control = 8,
    AAX_eModifiers_SecondaryButton = 16,  // right mouse button
};

// Where an offscreen view delivers its pictures: premultiplied ARGB32 pixels, rows of
// `stride` bytes, valid only during the call.
class AAX_IViewSurface {
public:
    virtual void Present(const unsigned char* pixels, int32_t width, int32_t height, int32_t stride) = 0;

protected:
    ~AAX_IViewSurface() = default;
};

struct AAX_Point {
    float vert = 0.0f;
    float horz = 0.0f;
};

// The effect-GUI object of one instance (factory AAX_eProcPtrID_Create_EffectGUI).
class AAX_IEffectGUI {
public:
    virtual ~AAX_IEffectGUI() = default;
    virtual AAX_Result Initialize(AAX_IController* controller) = 0;
    virtual AAX_Result Uninitialize() = 0;
    virtual AAX_Result SetViewContainer(AAX_IViewContainer* container) = 0;
    virtual AAX_Result GetViewSize(AAX_Point* size) const = 0;
    virtual AAX_Result TimerWakeup() = 0;
    virtual AAX_Result ParameterUpdated(const char* id) = 0;
};

using AAX_CreateEffectParametersProc = AAX_IEffectParameters* (*)();
using AAX_CreateEffectDirectDataProc = AAX_IEffectDirectData* (*)();
using AAX_CreateEffectGUIProc = AAX_IEffectGUI* (*)();

// --- Description (implemented by the host, filled by the plug-in) --------------------

class AAX_IPropertyMap {
public:
    virtual AAX_Result AddProperty(int32_t property, AAX_CPropertyValue value) = 0;

protected:
    ~AAX_IPropertyMap() = default;
};

// One component (a set of render-context fields and the render procedures that use
// them). The effect descriptor copies a component when it is added, so a component
// descriptor may be extended and added again.
class AAX_IComponentDescriptor {
public:
    virtual AAX_Result AddAudioIn(AAX_CFieldIndex field) = 0;
    virtual AAX_Result AddAudioOut(AAX_CFieldIndex field) = 0;
    virtual AAX_Result AddAudioBufferLength(AAX_CFieldIndex field) = 0;
    virtual AAX_Result AddSampleRate(AAX_CFieldIndex field) = 0;
    virtual AAX_Result AddMeters(AAX_CFieldIndex field, const AAX_CTypeID* ids, uint32_t count) = 0;
    virtual AAX_Result AddMIDINode(AAX_CFieldIndex field, int32_t type, const char* name, uint32_t channelMask) = 0;
    virtual AAX_Result AddDataInPort(AAX_CFieldIndex field, uint32_t size, int32_t type) = 0;
    virtual AAX_Result AddPrivateData(AAX_CFieldIndex field, int32_t size, int32_t options) = 0;
    // Null when the host cannot give one.
    virtual AAX_IPropertyMap* NewPropertyMap() = 0;
    virtual AAX_Result AddProcessProc_Native(AAX_CProcessProc proc, AAX_IPropertyMap* properties) = 0;

protected:
    ~AAX_IComponentDescriptor() = default;
};

class AAX_IEffectDescriptor {
public:
    virtual AAX_IComponentDescriptor* NewComponentDescriptor() = 0;
    virtual AAX_Result AddComponent(AAX_IComponentDescriptor* component) = 0;
    virtual AAX_Result AddName(const char* name) = 0;
    virtual AAX_Result AddCategory(int32_t category) = 0;
    virtual AAX_Result AddProcPtr(void* proc, int32_t procId) = 0;
    virtual AAX_Result AddResourceInfo(int32_t type, const char* name) = 0;
    virtual AAX_IPropertyMap* NewPropertyMap() = 0;
    virtual AAX_Result AddMeterDescription(AAX_CTypeID id, const char* name, AAX_IPropertyMap* properties) = 0;

protected:
    ~AAX_IEffectDescriptor() = default;
};

// The host's collection: what ACFRegisterPlugin fills. Every descriptor and map it
// hands out stays owned by the host.
class AAX_IDescriptionHost {
public:
    virtual AAX_IEffectDescriptor* NewEffectDescriptor() = 0;
    virtual AAX_Result AddEffect(const char* effectId, AAX_IEffectDescriptor* effect) = 0;
    virtual AAX_Result SetManufacturerName(const char* name) = 0;
    virtual AAX_Result AddPackageName(const char* name) = 0;
    virtual AAX_Result SetPackageVersion(uint32_t version) = 0;
    // The object the host takes back as the plug-in definition.
    virtual AAX_IACFUnknown* GetPlugInDefinition() = 0;

protected:
    ~AAX_IDescriptionHost() = default;
};

// --- Entry point signatures ---------------------------------------------------------

extern "C" {
using ACFRegisterPluginProc = AAX_Result (*)(AAX_IACFUnknown* host, AAX_IACFUnknown** definition);
using ACFRegisterComponentProc = AAX_Result (*)(AAX_IACFUnknown* host, uint32_t index, AAX_IACFUnknown** component);
using ACFGetClassFactoryProc = AAX_Result (*)(AAX_IACFUnknown* host, const AAX_UID* clsid, const AAX_UID* iid,
                                              void** factory);
using ACFCanUnloadNowProc = AAX_Result (*)(AAX_IACFUnknown* host);
using ACFStartupProc = AAX_Result (*)(AAX_IACFUnknown* host);
using ACFShutdownProc = AAX_Result (*)(AAX_IACFUnknown* host);
using ACFGetSDKVersionProc = AAX_Result (*)(uint64_t* version);
}

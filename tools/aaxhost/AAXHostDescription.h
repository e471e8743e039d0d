#pragma once

// The host's side of plug-in registration: the description objects a module fills
// through ACFRegisterPlugin, kept as plain data the host (and tests) can read, and
// the host's unknown interface with switches to make creation fail or throw.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AAX_Interfaces.h"

namespace aaxhost {

class PropertyMap final : public AAX_IPropertyMap {
public:
    AAX_Result AddProperty(int32_t property, AAX_CPropertyValue value) override;
    std::optional<int32_t> get(int32_t property) const;
    // In the order they were added (a repeated property keeps both entries).
    std::vector<std::pair<int32_t, int32_t>> properties;
};

enum class FieldKind { AudioIn, AudioOut, BufferLength, SampleRate, Meters, MidiNode, DataInPort, PrivateData };

struct FieldDescription {
    FieldKind kind = FieldKind::AudioIn;
    AAX_CFieldIndex index = 0;
    int64_t size = 0;  // data-in ports and private data
    int32_t type = 0;  // port type, MIDI node type, private-data options
    std::string name;  // MIDI node
    uint32_t mask = 0;
    std::vector<AAX_CTypeID> meters;
};

struct ProcessProc {
    AAX_CProcessProc proc = nullptr;
    const PropertyMap* properties = nullptr;
};

struct ComponentData {
    std::vector<FieldDescription> fields;  // in the order described, repeats included
    std::vector<ProcessProc> procs;
};

class Registry;

class ComponentDescriptor final : public AAX_IComponentDescriptor {
public:
    explicit ComponentDescriptor(Registry& registry) : registry_(registry) {}
    AAX_Result AddAudioIn(AAX_CFieldIndex field) override;
    AAX_Result AddAudioOut(AAX_CFieldIndex field) override;
    AAX_Result AddAudioBufferLength(AAX_CFieldIndex field) override;
    AAX_Result AddSampleRate(AAX_CFieldIndex field) override;
    AAX_Result AddMeters(AAX_CFieldIndex field, const AAX_CTypeID* ids, uint32_t count) override;
    AAX_Result AddMIDINode(AAX_CFieldIndex field, int32_t type, const char* name, uint32_t mask) override;
    AAX_Result AddDataInPort(AAX_CFieldIndex field, uint32_t size, int32_t type) override;
    AAX_Result AddPrivateData(AAX_CFieldIndex field, int32_t size, int32_t options) override;
    AAX_IPropertyMap* NewPropertyMap() override;
    AAX_Result AddProcessProc_Native(AAX_CProcessProc proc, AAX_IPropertyMap* properties) override;

    ComponentData data;

private:
    Registry& registry_;
};

struct MeterDescription {
    AAX_CTypeID id = 0;
    std::string name;
    const PropertyMap* properties = nullptr;
};

struct EffectData {
    std::string identifier;  // set when the effect is added to the collection
    std::vector<std::string> names;
    std::vector<int32_t> categories;
    std::vector<ComponentData> components;  // copies taken by AddComponent
    std::vector<std::pair<int32_t, void*>> procPtrs;  // (factory id, procedure)
    std::vector<std::pair<int32_t, std::string>> resources;
    std::vector<MeterDescription> meters;

    void* factory(int32_t id) const;
};

class EffectDescriptor final : public AAX_IEffectDescriptor {
public:
    explicit EffectDescriptor(Registry& registry) : registry_(registry) {}
    AAX_IComponentDescriptor* NewComponentDescriptor() override;
    AAX_Result AddComponent(AAX_IComponentDescriptor* component) override;
    AAX_Result AddName(const char* name) override;
    AAX_Result AddCategory(int32_t category) override;
    AAX_Result AddProcPtr(void* proc, int32_t procId) override;
    AAX_Result AddResourceInfo(int32_t type, const char* name) override;
    AAX_IPropertyMap* NewPropertyMap() override;
    AAX_Result AddMeterDescription(AAX_CTypeID id, const char* name, AAX_IPropertyMap* properties) override;

    EffectData data;

private:
    Registry& registry_;
};

// Which creations fail, for tests of the plug-in's error paths. A count n > 0 makes
// the n-th creation of that kind (from 1) fail; 0 lets every one succeed.
struct FailurePlan {
    int effectDescriptor = 0;
    int componentDescriptor = 0;
    int propertyMap = 0;
    bool throwOnEffectDescriptor = false;
    bool offerDescription = true;  // answer the description-services query at all
};

// Owns every object handed to the plug-in during registration.
class Registry {
public:
    explicit Registry(FailurePlan plan = {}) : plan_(plan) {}
    PropertyMap* newPropertyMap();
    ComponentDescriptor* newComponent();
    EffectDescriptor* newEffect();

private:
    FailurePlan plan_;
    int propertyMaps_ = 0, components_ = 0, effects_ = 0;
    std::vector<std::unique_ptr<PropertyMap>> maps_;
    std::vector<std::unique_ptr<ComponentDescriptor>> componentObjects_;
    std::vector<std::unique_ptr<EffectDescriptor>> effectObjects_;
};

// What a module described: the collection's contents.
struct Description {
    std::string manufacturer;
    std::vector<std::string> packageNames;
    uint32_t packageVersion = 0;
    std::vector<const EffectData*> effects;

    // The first render procedure (and its component) whose properties carry `plugInID`
    // as native plug-in id; nulls when none does.
    std::pair<const ComponentData*, const ProcessProc*> findVariant(AAX_CTypeID plugInID) const;
};

// The host's unknown interface and collection for one registration.
class DescriptionHost final : public AAX_IACFUnknown, public AAX_IDescriptionHost, public AAX_IHostServices {
public:
    explicit DescriptionHost(FailurePlan plan = {}) : registry_(plan), plan_(plan) {}

    AAX_Result QueryInterface(AAX_CTypeID iid, void** out) override;

    AAX_IEffectDescriptor* NewEffectDescriptor() override;
    AAX_Result AddEffect(const char* effectId, AAX_IEffectDescriptor* effect) override;
    AAX_Result SetManufacturerName(const char* name) override;
    AAX_Result AddPackageName(const char* name) override;
    AAX_Result SetPackageVersion(uint32_t version) override;
    AAX_IACFUnknown* GetPlugInDefinition() override { return this; }

    void Trace(const char* text) override;

    const Description& description() const { return description_; }
    std::vector<std::string> traces;

private:
    Registry registry_;
    FailurePlan plan_;
    Description description_;
};

// Text of a four-character identifier ("QRTa").
std::string fourChar(AAX_CTypeID id);

}  // namespace aaxhost

/*
 * Records what a plug-in module describes during registration, as plain data the host can read.
 * DescriptionHost answers the module's interface queries and hands out effect descriptors. Its
 * Registry creates and owns every property map, component and effect descriptor, and it fails or
 * throws on the creations its FailurePlan names. AddComponent copies a component's fields and
 * procedures into its effect. AddEffect stores only a pointer to that effect's data in the
 * Description, so the Description is readable only while its DescriptionHost lives. findVariant
 * then searches that data for a render procedure by plug-in id.
 */
#include "AAXHostDescription.h"

#include <stdexcept>

namespace aaxhost {

AAX_Result PropertyMap::AddProperty(int32_t property, AAX_CPropertyValue value) {
    properties.emplace_back(property, value);
    return AAX_SUCCESS;
}

// The earliest entry wins, so a property added twice answers with its first value.
std::optional<int32_t> PropertyMap::get(int32_t property) const {
    for (const auto& [p, v] : properties)
        if (p == property) return v;
    return std::nullopt;
}

namespace {
FieldDescription makeField(FieldKind kind, AAX_CFieldIndex index) {
    FieldDescription f;
    f.kind = kind;
    f.index = index;
    return f;
}
// This never fails; each Add method returns its result so that they all share one success path.
AAX_Result add(ComponentData& d, FieldDescription f) {
    d.fields.push_back(std::move(f));
    return AAX_SUCCESS;
}
}  // namespace

AAX_Result ComponentDescriptor::AddAudioIn(AAX_CFieldIndex field) { return add(data, makeField(FieldKind::AudioIn, field)); }
AAX_Result ComponentDescriptor::AddAudioOut(AAX_CFieldIndex field) { return add(data, makeField(FieldKind::AudioOut, field)); }
AAX_Result ComponentDescriptor::AddAudioBufferLength(AAX_CFieldIndex field) {
    return add(data, makeField(FieldKind::BufferLength, field));
}
AAX_Result ComponentDescriptor::AddSampleRate(AAX_CFieldIndex field) { return add(data, makeField(FieldKind::SampleRate, field)); }

AAX_Result ComponentDescriptor::AddMeters(AAX_CFieldIndex field, const AAX_CTypeID* ids, uint32_t count) {
    // A null array is accepted only with a count of 0, which gives an empty meter list.
    if (!ids && count) return AAX_ERROR_NULL_OBJECT;
    FieldDescription f = makeField(FieldKind::Meters, field);
    f.meters.assign(ids, ids + count);
    return add(data, std::move(f));
}

AAX_Result ComponentDescriptor::AddMIDINode(AAX_CFieldIndex field, int32_t type, const char* name, uint32_t mask) {
    FieldDescription f = makeField(FieldKind::MidiNode, field);
    f.type = type;
    f.name = name ? name : "";
    f.mask = mask;
    return add(data, std::move(f));
}

AAX_Result ComponentDescriptor::AddDataInPort(AAX_CFieldIndex field, uint32_t size, int32_t type) {
    FieldDescription f = makeField(FieldKind::DataInPort, field);
    f.size = size;
    f.type = type;
    return add(data, std::move(f));
}

AAX_Result ComponentDescriptor::AddPrivateData(AAX_CFieldIndex field, int32_t size, int32_t options) {
    // Zero or negative sizes are refused. The options value is kept in the shared type field.
    if (size <= 0) return AAX_ERROR_PORT_ID_OUT_OF_RANGE;
    FieldDescription f = makeField(FieldKind::PrivateData, field);
    f.size = size;
    f.type = options;
    return add(data, std::move(f));
}

AAX_IPropertyMap* ComponentDescriptor::NewPropertyMap() { return registry_.newPropertyMap(); }

AAX_Result ComponentDescriptor::AddProcessProc_Native(AAX_CProcessProc proc, AAX_IPropertyMap* properties) {
    if (!proc || !properties) return AAX_ERROR_NULL_OBJECT;
    // The cast assumes the map came from NewPropertyMap. The registry owns that map, so the stored
    // pointer stays valid as long as the registry does.
    data.procs.push_back({proc, static_cast<const PropertyMap*>(properties)});
    return AAX_SUCCESS;
}

void* EffectData::factory(int32_t id) const {
    // The first procedure added under the id wins; nullptr means none was added.
    for (const auto& [i, p] : procPtrs)
        if (i == id) return p;
    return nullptr;
}

AAX_IComponentDescriptor* EffectDescriptor::NewComponentDescriptor() { return registry_.newComponent(); }

AAX_Result EffectDescriptor::AddComponent(AAX_IComponentDescriptor* component) {
    if (!component) return AAX_ERROR_NULL_OBJECT;
    // Data is copied at this moment. Fields or procedures added to the component afterwards never
    // reach the effect.
    data.components.push_back(static_cast<ComponentDescriptor*>(component)->data);
    return AAX_SUCCESS;
}

AAX_Result EffectDescriptor::AddName(const char* name) {
    data.names.emplace_back(name ? name : "");
    return AAX_SUCCESS;
}

AAX_Result EffectDescriptor::AddCategory(int32_t category) {
    data.categories.push_back(category);
    return AAX_SUCCESS;
}

AAX_Result EffectDescriptor::AddProcPtr(void* proc, int32_t procId) {
    if (!proc) return AAX_ERROR_NULL_OBJECT;
    data.procPtrs.emplace_back(procId, proc);
    return AAX_SUCCESS;
}

AAX_Result EffectDescriptor::AddResourceInfo(int32_t type, const char* name) {
    data.resources.emplace_back(type, name ? name : "");
    return AAX_SUCCESS;
}

AAX_IPropertyMap* EffectDescriptor::NewPropertyMap() { return registry_.newPropertyMap(); }

AAX_Result EffectDescriptor::AddMeterDescription(AAX_CTypeID id, const char* name, AAX_IPropertyMap* properties) {
    // A null property map is stored as it is; findVariant-style readers must check it.
    data.meters.push_back({id, name ? name : "", static_cast<const PropertyMap*>(properties)});
    return AAX_SUCCESS;
}

PropertyMap* Registry::newPropertyMap() {
    // The pre-increment numbers creations from 1. With a plan value of 2, the first call succeeds,
    // the second returns nullptr and the third succeeds again. A plan value of 0 never matches a
    // count that starts at 1.
    if (++propertyMaps_ == plan_.propertyMap) return nullptr;
    maps_.push_back(std::make_unique<PropertyMap>());
    return maps_.back().get();
}

ComponentDescriptor* Registry::newComponent() {
    if (++components_ == plan_.componentDescriptor) return nullptr;
    componentObjects_.push_back(std::make_unique<ComponentDescriptor>(*this));
    return componentObjects_.back().get();
}

EffectDescriptor* Registry::newEffect() {
    // The throw comes before the count, so a throwing call does not use up an effect number.
    if (plan_.throwOnEffectDescriptor) throw std::runtime_error("host refuses to describe effects");
    if (++effects_ == plan_.effectDescriptor) return nullptr;
    effectObjects_.push_back(std::make_unique<EffectDescriptor>(*this));
    return effectObjects_.back().get();
}

std::pair<const ComponentData*, const ProcessProc*> Description::findVariant(AAX_CTypeID plugInID) const {
    // Effects are searched in the order added, then their components and procedures. Procedures
    // without properties are skipped. An absent property (nullopt) never equals the id.
    for (const EffectData* e : effects)
        for (const ComponentData& c : e->components)
            for (const ProcessProc& p : c.procs)
                if (p.properties && p.properties->get(AAX_eProperty_PlugInID_Native) ==
                                        static_cast<int32_t>(plugInID))
                    return {&c, &p};
    return {nullptr, nullptr};
}

AAX_Result DescriptionHost::QueryInterface(AAX_CTypeID iid, void** out) {
    // *out is cleared first so that every refusal leaves the caller a null pointer.
    if (!out) return AAX_ERROR_NULL_OBJECT;
    *out = nullptr;
    // With offerDescription off, only this interface is refused; host services are still given
    // out.
    if (iid == AAX_IID_DescriptionHost && plan_.offerDescription) {
        *out = static_cast<AAX_IDescriptionHost*>(this);
        return AAX_SUCCESS;
    }
    if (iid == AAX_IID_HostServices) {
        *out = static_cast<AAX_IHostServices*>(this);
        return AAX_SUCCESS;
    }
    return AAX_ERROR_UNIMPLEMENTED;
}

AAX_IEffectDescriptor* DescriptionHost::NewEffectDescriptor() { return registry_.newEffect(); }

AAX_Result DescriptionHost::AddEffect(const char* effectId, AAX_IEffectDescriptor* effect) {
    if (!effect) return AAX_ERROR_NULL_OBJECT;
    auto* e = static_cast<EffectDescriptor*>(effect);
    e->data.identifier = effectId ? effectId : "";
    // The identifier is written into the descriptor's own data, so the Description sees it through
    // the stored pointer.
    description_.effects.push_back(&e->data);
    return AAX_SUCCESS;
}

AAX_Result DescriptionHost::SetManufacturerName(const char* name) {
    description_.manufacturer = name ? name : "";
    return AAX_SUCCESS;
}

AAX_Result DescriptionHost::AddPackageName(const char* name) {
    description_.packageNames.emplace_back(name ? name : "");
    return AAX_SUCCESS;
}

AAX_Result DescriptionHost::SetPackageVersion(uint32_t version) {
    description_.packageVersion = version;
    return AAX_SUCCESS;
}

void DescriptionHost::Trace(const char* text) { traces.emplace_back(text ? text : ""); }

std::string fourChar(AAX_CTypeID id) { return AAX_FourCharToText(id).text; }

}  // namespace aaxhost

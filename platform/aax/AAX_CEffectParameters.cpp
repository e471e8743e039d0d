/*
 * Default effect parameters built on a parameter manager and a packet dispatcher. Host value
 * changes arrive through UpdateParameterNormalizedValue, which updates the parameter, marks it
 * dirty in the dispatcher and counts real changes; GenerateCoefficients then lets the dispatcher
 * send packets. The plug-in's own writes go through the automation delegate when there is one. The
 * controls chunk is built on demand from the manager, leaving out mFilteredChunkIDs, and
 * GetChunkSize must precede GetChunk because the size it reports is recorded and checked.
 */
#include "AAX_CEffectParameters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

AAX_CEffectParameters::AAX_CEffectParameters() = default;

AAX_CEffectParameters::~AAX_CEffectParameters() = default;

AAX_Result AAX_CEffectParameters::Initialize(AAX_IController* controller) {
    controller_ = controller;
    automation_ = controller ? controller->GetAutomationDelegate() : nullptr;
    transport_ = controller ? controller->GetTransport() : nullptr;
    // The dispatcher is bound to the controller before EffectInit runs.
    mPacketDispatcher.Initialize(controller, this);
    // EffectInit's result is returned, but the delegate and bypass filter below are set up even
    // when it fails.
    const AAX_Result r = EffectInit();
    // Set after EffectInit, so the manager holds the parameters registered there when it gets the
    // delegate.
    mParameterManager.SetAutomationDelegate(automation_);
    std::string bypass;
    // The bypass is filtered only if a parameter with that identifier was actually registered.
    if (GetMasterBypassParameter(&bypass) == AAX_SUCCESS && mParameterManager.GetParameterByID(bypass.c_str()))
        mFilteredChunkIDs.push_back(bypass);
    return r;
}

AAX_Result AAX_CEffectParameters::Uninitialize() {
    // Parameters are removed while the delegate is still attached, then the delegate is detached.
    mParameterManager.RemoveAll();
    mParameterManager.SetAutomationDelegate(nullptr);
    automation_ = nullptr;
    transport_ = nullptr;
    controller_ = nullptr;
    // The dispatcher is rebound to a null controller rather than kept on the old one.
    mPacketDispatcher.Initialize(nullptr, this);
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetNumberOfParameters(int32_t* count) const {
    if (!count) return AAX_ERROR_NULL_OBJECT;
    *count = mParameterManager.NumParameters();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetMasterBypassParameter(std::string* id) const {
    if (!id) return AAX_ERROR_NULL_OBJECT;
    *id = AAX_kMasterBypassID;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterIDFromIndex(int32_t index, std::string* id) const {
    const AAX_IParameter* p = mParameterManager.GetParameter(index);
    // An index outside the manager's range gives null and so this error.
    if (!p) return AAX_ERROR_INVALID_PARAMETER_INDEX;
    if (id) *id = p->Identifier();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterName(const char* id, std::string* name) const {
    const AAX_IParameter* p = mParameterManager.GetParameterByID(id);
    if (!p) return AAX_ERROR_INVALID_PARAMETER_ID;
    if (name) *name = p->Name();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterNumberOfSteps(const char* id, int32_t* steps) const {
    const AAX_IParameter* p = mParameterManager.GetParameterByID(id);
    if (!p) return AAX_ERROR_INVALID_PARAMETER_ID;
    if (steps) *steps = p->GetNumberOfSteps();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterType(const char* id, int32_t* type) const {
    const AAX_IParameter* p = mParameterManager.GetParameterByID(id);
    if (!p) return AAX_ERROR_INVALID_PARAMETER_ID;
    if (type) *type = p->GetType();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterNormalizedValue(const char* id, double* value) const {
    const AAX_IParameter* p = mParameterManager.GetParameterByID(id);
    if (!p) return AAX_ERROR_INVALID_PARAMETER_ID;
    if (value) *value = p->GetNormalizedValue();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterDefaultNormalizedValue(const char* id, double* value) const {
    const AAX_IParameter* p = mParameterManager.GetParameterByID(id);
    if (!p) return AAX_ERROR_INVALID_PARAMETER_ID;
    if (value) *value = p->GetNormalizedDefaultValue();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::SetParameterNormalizedValue(const char* id, double value) {
    if (!mParameterManager.GetParameterByID(id)) return AAX_ERROR_INVALID_PARAMETER_ID;
    // Clamps to 0..1: 1.7 becomes 1.0, -0.2 becomes 0.0, and NaN fails value >= 0.0 and becomes
    // 0.0.
    const double v = value >= 0.0 ? (value <= 1.0 ? value : 1.0) : 0.0;
    // The value is not changed here; it changes when the host echoes the request back.
    if (automation_) return automation_->PostSetValueRequest(id, v);
    // Without a delegate the update happens at once, tagged as a Parameter update.
    return UpdateParameterNormalizedValue(id, v, AAX_eUpdateSource_Parameter);
}

AAX_Result AAX_CEffectParameters::GetParameterValueString(const char* id, std::string* text, int32_t maxLength) const {
    const AAX_IParameter* p = mParameterManager.GetParameterByID(id);
    if (!p) return AAX_ERROR_INVALID_PARAMETER_ID;
    // The parameter's own display, whatever a derived class does for explicit values.
    if (text) *text = p->GetNormalizedValueString(p->GetNormalizedValue(), maxLength);
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterStringFromValue(const char* id, double value, std::string* text,
                                                            int32_t maxLength) const {
    const AAX_IParameter* p = mParameterManager.GetParameterByID(id);
    if (!p) return AAX_ERROR_INVALID_PARAMETER_ID;
    // The value is formatted as given, without clamping.
    if (text) *text = p->GetNormalizedValueString(value, maxLength);
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::UpdateParameterNormalizedValue(const char* id, double value, AAX_EUpdateSource) {
    AAX_IParameter* p = mParameterManager.GetParameterByID(id);
    if (!p) return AAX_ERROR_INVALID_PARAMETER_ID;
    const double old = p->GetNormalizedValue();
    p->UpdateNormalizedValue(value);
    // The parameter is marked dirty even when unchanged; only a real change counts, so setting 0.5
    // on a parameter already at 0.5 leaves mNumPlugInChanges as is.
    const AAX_Result r = mPacketDispatcher.SetDirty(id);
    if (old != value) ++mNumPlugInChanges;
    return r;
}

AAX_Result AAX_CEffectParameters::GenerateCoefficients() { return mPacketDispatcher.Dispatch(); }

AAX_Result AAX_CEffectParameters::ResetFieldData(AAX_CFieldIndex, void* data, uint32_t size) const {
    // A null buffer or zero size leaves nothing to clear.
    if (data && size) std::memset(data, 0, size);
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::ReleaseFieldData(AAX_CFieldIndex, void*, uint32_t) const { return AAX_SUCCESS; }

AAX_Result AAX_CEffectParameters::GetNumberOfChunks(int32_t* count) const {
    if (!count) return AAX_ERROR_NULL_OBJECT;
    *count = 1;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetChunkIDFromIndex(int32_t index, AAX_CTypeID* id) const {
    if (!id) return AAX_ERROR_NULL_OBJECT;
    if (index != 0) {
        *id = 0;
        return AAX_ERROR_INVALID_CHUNK_INDEX;
    }
    *id = AAX_ControlsChunkID;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetChunkSize(AAX_CTypeID id, uint32_t* size) const {
    if (!size) return AAX_ERROR_NULL_OBJECT;
    if (id != AAX_ControlsChunkID) {
        *size = 0;
        return AAX_ERROR_INVALID_CHUNK_ID;
    }
    // The whole chunk is built just to learn its size, and the size is recorded for GetChunk to
    // check.
    const auto data = AAX_CChunkDataParser::Build(mParameterManager, mFilteredChunkIDs);
    lastControlsChunkSize_ = static_cast<int64_t>(data.size());
    *size = static_cast<uint32_t>(data.size());
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetChunk(AAX_CTypeID id, AAX_SPlugInChunk* chunk) const {
    if (!chunk) return AAX_ERROR_NULL_OBJECT;
    if (id != AAX_ControlsChunkID) return AAX_ERROR_INVALID_CHUNK_ID;
    const auto data = AAX_CChunkDataParser::Build(mParameterManager, mFilteredChunkIDs);
    // The host allocated what the last size query answered; a changed size would not fit.
    if (data.empty() || static_cast<int64_t>(data.size()) != lastControlsChunkSize_)
        return AAX_ERROR_INCORRECT_CHUNK_SIZE;
    chunk->fSize = static_cast<int32_t>(data.size());
    chunk->fVersion = AAX_CChunkDataParser::kVersion;
    std::memset(chunk->fName, 0, sizeof chunk->fName);
    std::strncpy(chunk->fName, AAX_ControlsChunkName, sizeof chunk->fName - 1);
    // Data() must have room for data.size() bytes, which the size check above ties to what the
    // host allocated.
    std::memcpy(chunk->Data(), data.data(), data.size());
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::SetChunk(AAX_CTypeID id, const AAX_SPlugInChunk* chunk) {
    if (!chunk) return AAX_ERROR_NULL_OBJECT;
    if (id != AAX_ControlsChunkID) return AAX_ERROR_INVALID_CHUNK_ID;
    // Refused before the cast to unsigned, where -1 would become 4294967295.
    if (chunk->fSize < 0) return AAX_ERROR_INCORRECT_CHUNK_SIZE;
    AAX_CChunkDataParser::Entries entries;
    // Parse is all or nothing, so a malformed chunk changes no parameter.
    if (!AAX_CChunkDataParser::Parse(chunk->Data(), static_cast<uint32_t>(chunk->fSize), &entries))
        return AAX_ERROR_INCORRECT_CHUNK_SIZE;
    for (const auto& [name, value] : entries) {
        // Filtered parameters such as the bypass are skipped even when the chunk holds them.
        if (std::find(mFilteredChunkIDs.begin(), mFilteredChunkIDs.end(), name) != mFilteredChunkIDs.end()) continue;
        // Unknown identifiers are skipped, so only entries that match current parameters are
        // loaded.
        if (!mParameterManager.GetParameterByID(name.c_str())) continue;
        // A stored value outside 0..1 (or NaN) cannot come from us; leave it out.
        if (!(value >= 0.0 && value <= 1.0)) continue;
        // Each value goes through the normal update path, so it is marked dirty and counted; the
        // result is ignored.
        UpdateParameterNormalizedValue(name.c_str(), value, AAX_eUpdateSource_Chunk);
    }
    // Success even if every entry was skipped.
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::CompareActiveChunk(const AAX_SPlugInChunk* chunk, bool* equal) const {
    if (!chunk || !equal) return AAX_ERROR_NULL_OBJECT;
    *equal = true;
    // Any chunk other than the controls chunk is reported equal.
    if (chunk->fChunkID != AAX_ControlsChunkID) return AAX_SUCCESS;
    AAX_CChunkDataParser::Entries entries;
    if (chunk->fSize < 0 ||
        !AAX_CChunkDataParser::Parse(chunk->Data(), static_cast<uint32_t>(chunk->fSize), &entries)) {
        *equal = false;
        return AAX_SUCCESS;
    }
    for (const auto& [name, value] : entries) {
        const AAX_IParameter* p = mParameterManager.GetParameterByID(name.c_str());
        // Exact comparison; unknown identifiers and parameters missing from the chunk do not
        // affect the result, and mFilteredChunkIDs are not consulted here.
        if (p && p->GetNormalizedValue() != value) *equal = false;
    }
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetNumberOfChanges(int32_t* count) const {
    if (!count) return AAX_ERROR_NULL_OBJECT;
    *count = mNumPlugInChanges;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::TouchParameter(const char* id) {
    if (!mParameterManager.GetParameterByID(id)) return AAX_ERROR_INVALID_PARAMETER_ID;
    // Unlike SetParameterNormalizedValue, there is no fallback without a delegate.
    return automation_ ? automation_->PostTouchRequest(id) : AAX_ERROR_NULL_OBJECT;
}

AAX_Result AAX_CEffectParameters::ReleaseParameter(const char* id) {
    if (!mParameterManager.GetParameterByID(id)) return AAX_ERROR_INVALID_PARAMETER_ID;
    return automation_ ? automation_->PostReleaseRequest(id) : AAX_ERROR_NULL_OBJECT;
}

AAX_Result AAX_CEffectParameters::GenerateSingleValuePacket(AAX_CPacket& packet) {
    const AAX_IParameter* p = mParameterManager.GetParameterByID(packet.parameterID.c_str());
    if (!p) return AAX_ERROR_INVALID_PARAMETER_ID;
    bool b = false;
    float f = 0.0f;
    // Boolean is tried first, so a parameter that answers both is sent as an integer.
    if (p->GetValueAsBool(&b)) {
        packet.Set(static_cast<int32_t>(b ? 1 : 0));
    } else if (p->GetValueAsFloat(&f)) {
        packet.Set(f);
    } else {
        // A parameter that gives neither a boolean nor a float is reported with the
        // invalid-identifier code.
        return AAX_ERROR_INVALID_PARAMETER_ID;
    }
    return AAX_SUCCESS;
}

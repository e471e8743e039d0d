#pragma once

// The effect-parameters base: parameter manager, packet dispatcher, controls chunk,
// change counter, and the links to the host's controller, automation delegate and
// transport. A plug-in derives from it, registers its parameters in EffectInit and
// overrides what it needs.

#include <string>
#include <vector>

#include "AAX_CChunkDataParser.h"
#include "AAX_CObjectCount.h"
#include "AAX_CPacketDispatcher.h"
#include "AAX_Interfaces.h"
#include "AAX_Parameters.h"

// The identifier the master bypass parameter must use.
inline constexpr const char* AAX_kMasterBypassID = "MasterBypassID";

class AAX_CEffectParameters : public AAX_IEffectParameters {
public:
    AAX_CEffectParameters();
    ~AAX_CEffectParameters() override;
    AAX_CEffectParameters(const AAX_CEffectParameters&) = delete;
    AAX_CEffectParameters& operator=(const AAX_CEffectParameters&) = delete;

    // Stores the controller and its delegate and transport (all may be null), runs
    // EffectInit, registers the parameters with the delegate and keeps the master
    // bypass out of the controls chunk.
    AAX_Result Initialize(AAX_IController* controller) override;
    AAX_Result Uninitialize() override;

    AAX_Result GetNumberOfParameters(int32_t* count) const override;
    AAX_Result GetMasterBypassParameter(std::string* id) const override;
    AAX_Result GetParameterIDFromIndex(int32_t index, std::string* id) const override;
    AAX_Result GetParameterName(const char* id, std::string* name) const override;
    AAX_Result GetParameterNumberOfSteps(const char* id, int32_t* steps) const override;
    AAX_Result GetParameterType(const char* id, int32_t* type) const override;
    AAX_Result GetParameterNormalizedValue(const char* id, double* value) const override;
    AAX_Result GetParameterDefaultNormalizedValue(const char* id, double* value) const override;
    // An automation write: asks the host to set the value (it echoes it back through
    // UpdateParameterNormalizedValue); without a delegate the value is updated at once.
    AAX_Result SetParameterNormalizedValue(const char* id, double value) override;
    AAX_Result GetParameterValueString(const char* id, std::string* text, int32_t maxLength) const override;
    AAX_Result GetParameterStringFromValue(const char* id, double value, std::string* text,
                                           int32_t maxLength) const override;
    AAX_Result UpdateParameterNormalizedValue(const char* id, double value, AAX_EUpdateSource source) override;
    AAX_Result GenerateCoefficients() override;

    // Default: zero the field. ReleaseFieldData: nothing to release.
    AAX_Result ResetFieldData(AAX_CFieldIndex field, void* data, uint32_t size) const override;
    AAX_Result ReleaseFieldData(AAX_CFieldIndex field, void* data, uint32_t size) const override;

    // Default chunk handling: the controls chunk alone.
    AAX_Result GetNumberOfChunks(int32_t* count) const override;
    AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* id) const override;
    AAX_Result GetChunkSize(AAX_CTypeID id, uint32_t* size) const override;
    AAX_Result GetChunk(AAX_CTypeID id, AAX_SPlugInChunk* chunk) const override;
    AAX_Result SetChunk(AAX_CTypeID id, const AAX_SPlugInChunk* chunk) override;
    // Equal for every chunk but the controls chunk, which is compared value by value.
    AAX_Result CompareActiveChunk(const AAX_SPlugInChunk* chunk, bool* equal) const override;
    AAX_Result GetNumberOfChanges(int32_t* count) const override;

    AAX_Result TimerWakeup() override { return AAX_SUCCESS; }

    // The automation bracket of an edit made by the plug-in.
    AAX_Result TouchParameter(const char* id);
    AAX_Result ReleaseParameter(const char* id);

    // The packet builder for one value: a float parameter as a 32-bit float, a boolean
    // as a 32-bit integer 0 or 1.
    AAX_Result GenerateSingleValuePacket(AAX_CPacket& packet);

    AAX_IController* Controller() const { return controller_; }
    AAX_IAutomationDelegate* AutomationDelegate() const { return automation_; }
    AAX_ITransport* Transport() const { return transport_; }

protected:
    virtual AAX_Result EffectInit() { return AAX_SUCCESS; }

    AAX_CParameterManager mParameterManager;
    AAX_CPacketDispatcher mPacketDispatcher;
    int32_t mNumPlugInChanges = 0;
    std::vector<std::string> mFilteredChunkIDs;  // parameters kept out of the controls chunk

private:
    AAX_IController* controller_ = nullptr;
    AAX_IAutomationDelegate* automation_ = nullptr;
    AAX_ITransport* transport_ = nullptr;
    mutable int64_t lastControlsChunkSize_ = -1;
    AAX_CObjectCount counted_;
};

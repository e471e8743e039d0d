#pragma once

// The effect-parameters object of one instance: registers the seven controls and the
// master bypass, turns host value changes into product notifications and product
// changes into automation edits, initialises (and releases) the render context's
// private fields, and publishes the controls and full-state chunks.

#include "AAX_CEffectParameters.h"
#include "QRT_AAX_ControllerWrapper.h"

class QRT_QVLM_2200_AAX_Parameters_Wrapper final : public AAX_CEffectParameters {
public:
    QRT_QVLM_2200_AAX_Parameters_Wrapper();
    ~QRT_QVLM_2200_AAX_Parameters_Wrapper() override;

    static AAX_IEffectParameters* Create();

    AAX_Result GetParameterStringFromValue(const char* id, double value, std::string* text,
                                           int32_t maxLength) const override;
    AAX_Result UpdateParameterNormalizedValue(const char* id, double value, AAX_EUpdateSource source) override;
    AAX_Result ResetFieldData(AAX_CFieldIndex field, void* data, uint32_t size) const override;
    // Runs the destructor of the processor constructed in field 24, so its filters do
    // not outlive the render context.
    AAX_Result ReleaseFieldData(AAX_CFieldIndex field, void* data, uint32_t size) const override;
    AAX_Result GetNumberOfChunks(int32_t* count) const override;
    AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* id) const override;
    AAX_Result GetChunkSize(AAX_CTypeID id, uint32_t* size) const override;
    AAX_Result GetChunk(AAX_CTypeID id, AAX_SPlugInChunk* chunk) const override;
    AAX_Result SetChunk(AAX_CTypeID id, const AAX_SPlugInChunk* chunk) override;

    // Touch, set (clamped to 0..1), release. Calls on identifiers that are not
    // registered fail without effect.
    void automationWrite(const char* id, double value);

    QRT_AAX_ControllerWrapper& controllerWrapper() { return controller_; }
    const QRT_AAX_ControllerWrapper& controllerWrapper() const { return controller_; }

protected:
    AAX_Result EffectInit() override;

private:
    // The chunk methods are const towards the host but build the product's state.
    mutable QRT_AAX_ControllerWrapper controller_;
};

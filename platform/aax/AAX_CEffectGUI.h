#pragma once

// The effect-GUI base: holds the host controller, the instance's effect-parameters
// object and the transport; wraps the host's view container and calls
// CreateViewContainer / DeleteViewContainer as it comes and goes.

#include "AAX_CObjectCount.h"
#include "AAX_Interfaces.h"

class AAX_CEffectGUI : public AAX_IEffectGUI {
public:
    AAX_Result Initialize(AAX_IController* controller) override;
    AAX_Result Uninitialize() override;
    // With a container: CreateViewContainer, then ParameterUpdated for every host
    // parameter. With none: DeleteViewContainer.
    AAX_Result SetViewContainer(AAX_IViewContainer* container) override;
    AAX_Result GetViewSize(AAX_Point* size) const override;
    AAX_Result TimerWakeup() override { return AAX_SUCCESS; }
    AAX_Result ParameterUpdated(const char*) override { return AAX_SUCCESS; }

    AAX_IController* Controller() const { return controller_; }
    AAX_IEffectParameters* EffectParameters() const { return parameters_; }
    AAX_ITransport* Transport() const { return transport_; }
    AAX_IViewContainer* ViewContainer() const { return container_; }

protected:
    virtual void CreateViewContents() {}
    virtual void CreateViewContainer() {}
    virtual void DeleteViewContainer() {}

private:
    AAX_IController* controller_ = nullptr;
    AAX_IEffectParameters* parameters_ = nullptr;
    AAX_ITransport* transport_ = nullptr;
    AAX_IViewContainer* container_ = nullptr;
    AAX_CObjectCount counted_;
};

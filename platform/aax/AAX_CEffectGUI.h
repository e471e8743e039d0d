#pragma once

// The effect-GUI base: holds the host controller, the instance's effect-parameters
// object and the transport; wraps the host's view container and calls
// CreateViewContainer / DeleteViewContainer as it comes and goes.
//
// The host calls, on its main thread and in this order: Initialize (stores controller,
// parameters, transport, then CreateViewContents); GetViewSize at any time;
// SetViewContainer(container) (CreateViewContainer, then UpdateAllParameters); while
// the view is open ParameterUpdated on host-side value changes and TimerWakeup on the
// host's timer; SetViewContainer(null) (DeleteViewContainer); Uninitialize.

#include "AAX_CObjectCount.h"
#include "AAX_Interfaces.h"

class AAX_CEffectGUI : public AAX_IEffectGUI {
public:
    AAX_Result Initialize(AAX_IController* controller) override;
    AAX_Result Uninitialize() override;
    // With a container: CreateViewContainer, then UpdateAllParameters. With none:
    // DeleteViewContainer.
    AAX_Result SetViewContainer(AAX_IViewContainer* container) override;
    // ParameterUpdated for every host parameter, in the effect-parameters object's order.
    void UpdateAllParameters();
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

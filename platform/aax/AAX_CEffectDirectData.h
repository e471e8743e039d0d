#pragma once

// The direct-data base: holds the host controller and the instance's effect-parameters
// object once the host initialises it, and hands the host's timer wake-ups with
// private-data access to TimerWakeup_PrivateDataAccess.

#include "AAX_CObjectCount.h"
#include "AAX_Interfaces.h"

class AAX_CEffectDirectData : public AAX_IEffectDirectData {
public:
    AAX_Result Initialize(AAX_IController* controller) override;
    AAX_Result Uninitialize() override;
    AAX_Result TimerWakeup(AAX_IPrivateDataAccess* access) override;

    AAX_IController* Controller() const { return controller_; }
    AAX_IEffectParameters* EffectParameters() const { return parameters_; }

protected:
    virtual AAX_Result TimerWakeup_PrivateDataAccess(AAX_IPrivateDataAccess*) { return AAX_SUCCESS; }

private:
    AAX_IController* controller_ = nullptr;
    AAX_IEffectParameters* parameters_ = nullptr;
    AAX_CObjectCount counted_;
};

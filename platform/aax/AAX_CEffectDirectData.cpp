/*
 * Stores the controller and its effect-parameters object on Initialize, clears both on
 * Uninitialize, and passes timer wake-ups with data access to the overridable hook.
 */
#include "AAX_CEffectDirectData.h"

AAX_Result AAX_CEffectDirectData::Initialize(AAX_IController* controller) {
    controller_ = controller;
    parameters_ = controller ? controller->GetEffectParameters() : nullptr;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectDirectData::Uninitialize() {
    controller_ = nullptr;
    parameters_ = nullptr;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectDirectData::TimerWakeup(AAX_IPrivateDataAccess* access) {
    return access ? TimerWakeup_PrivateDataAccess(access) : AAX_ERROR_NULL_OBJECT;
}

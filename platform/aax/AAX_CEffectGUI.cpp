/*
 * Base GUI lifecycle. Initialize captures the controller links and builds view contents.
 * SetViewContainer attaches or detaches the host's container around the derived hooks.
 * UpdateAllParameters sends each parameter identifier through ParameterUpdated, so a newly
 * attached view starts from current values.
 */
#include "AAX_CEffectGUI.h"

#include <string>

AAX_Result AAX_CEffectGUI::Initialize(AAX_IController* controller) {
    controller_ = controller;
    parameters_ = controller ? controller->GetEffectParameters() : nullptr;
    transport_ = controller ? controller->GetTransport() : nullptr;
    CreateViewContents();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectGUI::Uninitialize() {
    // Detaches the view first, so DeleteViewContainer runs while controller and parameters are
    // still set.
    if (container_) SetViewContainer(nullptr);
    controller_ = nullptr;
    parameters_ = nullptr;
    transport_ = nullptr;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectGUI::SetViewContainer(AAX_IViewContainer* container) {
    if (!container) {
        if (container_) DeleteViewContainer();
        container_ = nullptr;
        return AAX_SUCCESS;
    }
    container_ = container;
    CreateViewContainer();
    UpdateAllParameters();
    return AAX_SUCCESS;
}

void AAX_CEffectGUI::UpdateAllParameters() {
    if (!parameters_) return;
    int32_t count = 0;
    // The result is not checked; if the call fails count stays 0 and no updates are sent.
    parameters_->GetNumberOfParameters(&count);
    for (int32_t i = 0; i < count; ++i) {
        std::string id;
        if (parameters_->GetParameterIDFromIndex(i, &id) == AAX_SUCCESS) ParameterUpdated(id.c_str());
    }
}

AAX_Result AAX_CEffectGUI::GetViewSize(AAX_Point* size) const {
    if (!size) return AAX_ERROR_NULL_OBJECT;
    *size = AAX_Point{};
    return AAX_SUCCESS;
}

/*
 * Implements the numeric display and the parameter manager. The manager keeps parameters in
 * insertion order and refuses duplicate identifiers. It mirrors each addition and each bulk
 * removal to the automation delegate when one is set.
 */
#include "AAX_Parameters.h"

#include <cstdio>
#include <cstring>

template <typename T>
std::string AAX_CNumberDisplayDelegate<T>::ValueToString(T value) const {
    char text[64];
    // Every type is printed through double with two decimals, so an int32_t 3 shows as "3.00".
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
    return text;
}
// ValueToString is defined only in this file, so these three explicit instantiations are the only
// types whose number display links.
template class AAX_CNumberDisplayDelegate<float>;
template class AAX_CNumberDisplayDelegate<double>;
template class AAX_CNumberDisplayDelegate<int32_t>;

AAX_Result AAX_CParameterManager::AddParameter(std::unique_ptr<AAX_IParameter> parameter) {
    if (!parameter) return AAX_ERROR_NULL_OBJECT;
    if (GetParameterByID(parameter->Identifier().c_str())) return AAX_ERROR_INVALID_PARAMETER_ID;
    // The delegate's result is ignored, so the parameter is stored even if registration fails.
    if (delegate_) delegate_->RegisterParameter(parameter->Identifier().c_str());
    parameters_.push_back(std::move(parameter));
    return AAX_SUCCESS;
}

AAX_IParameter* AAX_CParameterManager::GetParameterByID(const char* id) const {
    if (!id) return nullptr;
    for (const auto& p : parameters_)
        if (p->Identifier() == id) return p.get();
    return nullptr;
}

AAX_IParameter* AAX_CParameterManager::GetParameter(int32_t index) const {
    // Negative or too-large indices give null rather than an error code.
    if (index < 0 || index >= NumParameters()) return nullptr;
    return parameters_[static_cast<size_t>(index)].get();
}

void AAX_CParameterManager::SetAutomationDelegate(AAX_IAutomationDelegate* delegate) {
    delegate_ = delegate;
    if (!delegate_) return;
    // Setting a new delegate registers all current parameters with it but unregisters nothing from
    // the previous one.
    for (const auto& p : parameters_) delegate_->RegisterParameter(p->Identifier().c_str());
}

void AAX_CParameterManager::RemoveAll() {
    if (delegate_)
        for (const auto& p : parameters_) delegate_->UnregisterParameter(p->Identifier().c_str());
    parameters_.clear();
}

#include "QRT_QVLM_2200_QRT_AAXWrapper_GUI.h"

QRT_QVLM_2200_QRT_AAXWrapper_GUI::QRT_QVLM_2200_QRT_AAXWrapper_GUI() {
    const int32_t* list = QRT_AAX::customMeterList();
    for (size_t k = 0; k < meterList_.size(); ++k) meterList_[k] = list[k];
}

AAX_IEffectGUI* QRT_QVLM_2200_QRT_AAXWrapper_GUI::Create() { return new QRT_QVLM_2200_QRT_AAXWrapper_GUI(); }

AAX_Result QRT_QVLM_2200_QRT_AAXWrapper_GUI::GetViewSize(AAX_Point* size) const {
    if (!size) return AAX_ERROR_NULL_OBJECT;
    size->vert = 768.0f;
    size->horz = 1024.0f;
    return AAX_SUCCESS;
}

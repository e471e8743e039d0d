#pragma once

// The effect-GUI object of one instance. Until the editor is attached it shows
// nothing: it answers the default view size and ignores timer ticks and parameter
// updates. It already keeps the custom meter list the editor's meter polling uses.

#include <array>
#include <cstdint>

#include "AAX_CEffectGUI.h"
#include "QRT_AAX_Tables.h"

class QRT_QVLM_2200_QRT_AAXWrapper_GUI final : public AAX_CEffectGUI {
public:
    QRT_QVLM_2200_QRT_AAXWrapper_GUI();
    static AAX_IEffectGUI* Create();

    AAX_Result GetViewSize(AAX_Point* size) const override;
    const std::array<int32_t, QRT_AAX::kCustomMeterCount>& meterList() const { return meterList_; }

private:
    std::array<int32_t, QRT_AAX::kCustomMeterCount> meterList_{};
};

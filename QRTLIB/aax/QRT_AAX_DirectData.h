#pragma once

// The direct-data object of one instance. On each host timer wake-up it keeps the
// host's latency equal to the processor's and carries the values queued for indices
// 12..28 (QRT_AAX_ControllerWrapper's pending values) into the render-side block.

#include <array>

#include "AAX_CEffectDirectData.h"
#include "QRT_AAX_Tables.h"

class QRT_AAX_DirectData final : public AAX_CEffectDirectData {
public:
    QRT_AAX_DirectData();
    static AAX_IEffectDirectData* Create();

    int32_t latency() const { return latency_; }

protected:
    AAX_Result TimerWakeup_PrivateDataAccess(AAX_IPrivateDataAccess* access) override;

private:
    std::array<double, QRT_AAX::kIdentifierCount> transfer_{};
    int32_t latency_ = -1;
};

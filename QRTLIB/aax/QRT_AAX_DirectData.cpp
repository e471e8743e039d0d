/*
 * Runs on the host's timer. It first keeps the host's signal latency equal to the value the render
 * procedure stores in kFieldLatency. It then moves the controller's queued values into the render
 * block by reading the block, changing it and writing it back. Any failing host call returns at
 * once.
 */
#include "QRT_AAX_DirectData.h"

#include "QRT_AAX_Render.h"
#include "QRT_QVLM_2200_AAX_Parameters_Wrapper.h"

QRT_AAX_DirectData::QRT_AAX_DirectData() { transfer_.fill(-1.0); }

AAX_IEffectDirectData* QRT_AAX_DirectData::Create() { return new QRT_AAX_DirectData(); }

AAX_Result QRT_AAX_DirectData::TimerWakeup_PrivateDataAccess(AAX_IPrivateDataAccess* access) {
    if (AAX_IController* controller = Controller()) {
        int32_t hostLatency = 0;
        AAX_Result r = controller->GetSignalLatency(&hostLatency);
        if (r != AAX_SUCCESS) return r;
        r = access->ReadPortDirect(QRT_AAX::kFieldLatency, 0, sizeof latency_, &latency_);
        if (r != AAX_SUCCESS) return r;
        // A negative stored latency is never passed to the host.
        if (latency_ != hostLatency && latency_ >= 0) {
            r = controller->SetSignalLatency(latency_);
            if (r != AAX_SUCCESS) return r;
        }
    }

    auto* parameters = dynamic_cast<QRT_QVLM_2200_AAX_Parameters_Wrapper*>(EffectParameters());
    if (!parameters || !parameters->controllerWrapper().hasPending()) return AAX_SUCCESS;
    transfer_ = parameters->controllerWrapper().takePending();

    QRT_AAX_RenderBlock copy;
    AAX_Result r = access->ReadPortDirect(QRT_AAX::kFieldRenderBlock, 0, sizeof copy, &copy);
    if (r != AAX_SUCCESS) return r;
    for (int32_t i = QRT_AAX::kPortCount; i < QRT_AAX::kIdentifierCount; ++i) {
        double& v = transfer_[static_cast<size_t>(i)];
        // -1 marks an empty slot; each copied slot is reset, so transfer_ is empty again after the
        // write.
        if (v != -1.0) {
            copy.cache[i] = static_cast<float>(v);
            v = -1.0;
        }
    }
    return access->WritePortDirect(QRT_AAX::kFieldRenderBlock, 0, sizeof copy, &copy);
}

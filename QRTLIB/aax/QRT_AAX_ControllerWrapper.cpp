/*
 * Connects the product controller, the preset manager, the host's parameter object and an open
 * editor, and routes every value or control code among them. Low ids become host automation
 * writes. Ids below kIdentifierCount are kept in cache_, and those from kPortCount up are also
 * queued in pending_ for the direct-data timer. Higher ids only reach the editor. create must run
 * before values reach the product or the host, and destroy drops every link.
 */
#include "QRT_AAX_ControllerWrapper.h"

#include "QRTPresetManager.h"
#include "QRTSettingsStore.h"
#include "QRT_QVLM_2200_AAX_Parameters_Wrapper.h"
#include "VelmoraController.h"
#include "VelmoraFactoryBank.h"
#include "VelmoraParameters.h"

QRT_AAX_ControllerWrapper::QRT_AAX_ControllerWrapper() {
    double factory[QRT_AAX::kPortCount] = {};
    // Indices below kPortCount start from factory preset 0 and the rest from the per-parameter
    // defaults, so cachedValue gives a usable value before any host update arrives.
    Velmora::getFactoryPreset(0, factory, nullptr, nullptr);
    for (int32_t i = 0; i < QRT_AAX::kIdentifierCount; ++i)
        cache_[static_cast<size_t>(i)] =
            i < QRT_AAX::kPortCount ? factory[i] : Velmora::getParameterDefault(static_cast<uint32_t>(i));
    pending_.fill(kNothingPending);
}

QRT_AAX_ControllerWrapper::~QRT_AAX_ControllerWrapper() { destroy(); }

void QRT_AAX_ControllerWrapper::create(QRT_QVLM_2200_AAX_Parameters_Wrapper* host) {
    product_ = std::make_unique<Velmora::VelmoraController>(this);
    manager_ = std::make_unique<QRTPresetManager>(this);
    host_ = host;
}

void QRT_AAX_ControllerWrapper::destroy() {
    product_.reset();
    manager_.reset();
    editor_ = nullptr;
    host_ = nullptr;
}

void QRT_AAX_ControllerWrapper::notifyProduct(int32_t id, double value) {
    // The flag blocks re-entry: if the product reacts by calling setParameter again, the nested
    // value still reaches the host, the manager and the editor, but not the product.
    if (!product_ || inParameterChanged_) return;
    inParameterChanged_ = true;
    product_->parameterChanged(id, value);
    inParameterChanged_ = false;
}

void QRT_AAX_ControllerWrapper::writeToHostAndManager(int32_t id, double value) {
    if (host_) host_->automationWrite(QRT_AAX::identifier(id), value);
    // Only stored port parameters reach the preset manager; the host is written for any id passed
    // in.
    if (manager_ && id < QRT_AAX::kPortCount &&
        (Velmora::getParameterFlags(static_cast<uint32_t>(id)) & Velmora::kParamStored))
        manager_->onParameterChanged(id, value);
}

void QRT_AAX_ControllerWrapper::passOn(int32_t id, double value) {
    // Example: id 15 is shown by the editor, queued in pending_[15] and cached; id 59 (zoom) is
    // only shown; id 3 is only cached.
    if (id >= QRT_AAX::kPortCount) {
        if (editor_) editor_->updateParameter(id, value);
        if (id < QRT_AAX::kIdentifierCount) {
            pending_[static_cast<size_t>(id)] = value;
            pendingFlag_ = true;
        }
    }
    if (id >= 0 && id < QRT_AAX::kIdentifierCount) cache_[static_cast<size_t>(id)] = value;
}

void QRT_AAX_ControllerWrapper::setParameter(int32_t id, double value) {
    notifyProduct(id, value);
    if (id >= 0 && id <= QRT_AAX::kPortCount) writeToHostAndManager(id, value);
    passOn(id, value);
}

void QRT_AAX_ControllerWrapper::editorParameter(int32_t tag, double value) {
    if (tag >= 0 && tag < QRT_AAX::kPortCount) {
        writeToHostAndManager(tag, value);
        return;
    }
    notifyProduct(tag, value);
    passOn(tag, value);
}

std::array<double, QRT_AAX::kIdentifierCount> QRT_AAX_ControllerWrapper::takePending() {
    const auto taken = pending_;
    for (int32_t i = QRT_AAX::kPortCount; i < QRT_AAX::kIdentifierCount; ++i)
        pending_[static_cast<size_t>(i)] = kNothingPending;
    pendingFlag_ = false;
    return taken;
}

int32_t QRT_AAX_ControllerWrapper::writeSetting(int32_t settingId, double value) {
    return QRTSettingsStore::writeSetting(settingId, value);
}

int32_t QRT_AAX_ControllerWrapper::readSetting(int32_t settingId, double& value) {
    return QRTSettingsStore::readSetting(settingId, value);
}

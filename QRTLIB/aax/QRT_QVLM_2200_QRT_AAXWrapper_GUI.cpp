#include "QRT_QVLM_2200_QRT_AAXWrapper_GUI.h"

#include <cstring>

#include "QRT_AAX_EditorWrapper.h"
#include "QRT_AAX_WindowSystem.h"
#include "QRT_QVLM_2200_AAX_Parameters_Wrapper.h"
#include "VelmoraEditor.h"
#include "toolkit/Headless.h"
#include "toolkit/PlatformFactory.h"

QRT_QVLM_2200_QRT_AAXWrapper_GUI::QRT_QVLM_2200_QRT_AAXWrapper_GUI(EditorFactory factory)
    : factory_(factory ? std::move(factory) : EditorFactory(&VelmoraEditor::create)),
      editor_(std::make_unique<QRT_AAX_EditorWrapper>(factory_)) {
    const int32_t* list = QRT_AAX::customMeterList();
    for (size_t k = 0; k < meterList_.size(); ++k) meterList_[k] = list[k];
}

QRT_QVLM_2200_QRT_AAXWrapper_GUI::~QRT_QVLM_2200_QRT_AAXWrapper_GUI() {
    if (editor_) editor_->close();
    unlinkEditor();
    editor_.reset();
}

AAX_IEffectGUI* QRT_QVLM_2200_QRT_AAXWrapper_GUI::Create() { return new QRT_QVLM_2200_QRT_AAXWrapper_GUI(); }

void QRT_QVLM_2200_QRT_AAXWrapper_GUI::unlinkEditor() {
    if (!editor_) return;
    // No later setParameter of the controller wrapper may reach an editor that goes.
    if (QRT_AAX_ControllerWrapper* controller = editor_->controllerLink())
        if (controller->editor() == editor_.get()) controller->setEditor(nullptr);
    editor_->setLinks(nullptr, nullptr);
}

AAX_Result QRT_QVLM_2200_QRT_AAXWrapper_GUI::Uninitialize() {
    const AAX_Result r = AAX_CEffectGUI::Uninitialize();  // closes an open view first
    unlinkEditor();
    return r;
}

AAX_Result QRT_QVLM_2200_QRT_AAXWrapper_GUI::GetViewSize(AAX_Point* size) const {
    if (!size) return AAX_ERROR_NULL_OBJECT;
    size->vert = 768.0f;
    size->horz = 1024.0f;
    if (!editor_) return AAX_SUCCESS;
    QRTRect reported = editor_->reportedSize();
    if (reported.width() <= 0.0 || reported.height() <= 0.0) {
        if (const Vantreel::QRTFrame* frame = editor_->getFrame()) {
            const qtk::Rect r = frame->getWindowRect();
            reported = {r.left, r.top, r.right, r.bottom};
        } else {
            // Not opened yet: the frame it will open with, at zoom 1.
            reported = editor_->getUnopenedFrameRect();
        }
        editor_->setReportedSize(reported);
    }
    size->horz = static_cast<float>(reported.width());
    size->vert = static_cast<float>(reported.height());
    return AAX_SUCCESS;
}

void QRT_QVLM_2200_QRT_AAXWrapper_GUI::CreateViewContainer() {
    AAX_IViewContainer* container = ViewContainer();
    if (!container) return;
    int32_t platformType = qtk::kPlatformHeadless;
    AAX_IViewSurface* surface = nullptr;
    switch (container->GetType()) {
        case AAX_IViewContainer::kX11:
            // A child window of the host's window, with our own connection to the server.
            if (!container->GetPtr() || !QRT_AAX_WindowSystem::useX11()) return;
            platformType = qtk::kPlatformX11WindowID;
            break;
        case AAX_IViewContainer::kOffscreen:
            surface = static_cast<AAX_IViewSurface*>(container->GetPtr());
            if (!surface) return;
            break;
        default:
            // Windows and macOS views have no meaning on this platform.
            return;
    }
    parent_ = container->GetPtr();
    surface_ = surface;
    if (!editor_) editor_ = std::make_unique<QRT_AAX_EditorWrapper>(factory_);

    auto* parameters = dynamic_cast<QRT_QVLM_2200_AAX_Parameters_Wrapper*>(EffectParameters());
    QRT_AAX_ControllerWrapper* controller = parameters ? &parameters->controllerWrapper() : nullptr;
    editor_->setLinks(controller, this);
    if (controller) controller->setEditor(editor_.get());

    editor_->open(parent_, platformType);

    // Values the product or the editor queued for 12..28 (the meter among them) show
    // at once, before the host's UpdateAllParameters brings the parameters.
    if (controller)
        for (int32_t index = QRT_AAX::kPortCount; index < QRT_AAX::kIdentifierCount; ++index) {
            const double v = controller->cachedValue(index);
            if (v != QRT_AAX_ControllerWrapper::kNothingPending) editor_->updateParameter(index, v);
        }
}

void QRT_QVLM_2200_QRT_AAXWrapper_GUI::DeleteViewContainer() {
    // The views go; the wrapper stays for the next opening, still linked.
    if (editor_) editor_->close();
    parent_ = nullptr;
    surface_ = nullptr;
}

AAX_Result QRT_QVLM_2200_QRT_AAXWrapper_GUI::ParameterUpdated(const char* id) {
    if (!id || !editor_) return AAX_SUCCESS;
    AAX_IEffectParameters* parameters = EffectParameters();
    if (!parameters) return AAX_SUCCESS;
    for (int32_t index = 0; index < QRT_AAX::kIdentifierCount; ++index) {
        if (std::strcmp(QRT_AAX::identifier(index), id) != 0) continue;
        double value = 0.0;
        if (parameters->GetParameterNormalizedValue(id, &value) == AAX_SUCCESS) editor_->updateParameter(index, value);
    }
    return AAX_SUCCESS;
}

AAX_Result QRT_QVLM_2200_QRT_AAXWrapper_GUI::TimerWakeup() {
    AAX_IController* controller = Controller();
    if (!editor_ || !controller) return AAX_SUCCESS;
    // The render path writes each listed value with +0.1, so 0.1..1.1 is a real value;
    // 0 (a tap the host reset) and 1.2345679 (no value) are not.
    for (size_t k = 0; k < meterList_.size() && meterList_[k] != -1; ++k) {
        float value = 0.0f;
        if (controller->GetCurrentMeterValue(QRT_AAX::kMeterIDs[3 + k], &value) != AAX_SUCCESS) continue;
        if (value >= 0.1f && value <= 1.1f) editor_->updateParameter(meterList_[k], value - 0.1f);
    }
    if (editor_->isOpen()) {
        QRT_AAX_WindowSystem::pump();
        presentOffscreen();
    }
    return AAX_SUCCESS;
}

void QRT_QVLM_2200_QRT_AAXWrapper_GUI::presentOffscreen() {
    if (!surface_ || !editor_->getFrame()) return;
    cairo_surface_t* image = qtk::renderFrame(editor_->getFrame(), 1.0);
    if (!image) return;
    cairo_surface_flush(image);
    if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS)
        surface_->Present(cairo_image_surface_get_data(image), cairo_image_surface_get_width(image),
                          cairo_image_surface_get_height(image), cairo_image_surface_get_stride(image));
    cairo_surface_destroy(image);
}

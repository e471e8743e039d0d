#include "QRT_AAX_EditorWrapper.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "QRTPresetManager.h"
#include "QRTSettingsStore.h"
#include "QRT_AAX_Tables.h"
#include "QRT_AAX_WindowSystem.h"
#include "QRT_QVLM_2200_QRT_AAXWrapper_GUI.h"
#include "VelmoraParameters.h"

namespace {

// A base that runs the zoom itself (the preset-bar layer) has setZoomFactor; one that
// does not leaves the zoom and the frame's size to this wrapper.
template <class Base>
constexpr bool baseRunsZoom() {
    return requires(Base& b) { b.setZoomFactor(1.0); };
}
constexpr bool kBaseRunsZoom = baseRunsZoom<QRT_AAX_EditorWrapperBase>();

// Hands the preset manager to a base that keeps one.
template <class Base>
void giveManager(Base& base, QRTPresetManager* manager) {
    if constexpr (requires { base.setPresetManager(manager); }) base.setPresetManager(manager);
}

QRT_AAX_EditorWrapper::KeyStateQuery gKeyStateQuery = nullptr;

}  // namespace

QRT_AAX_EditorWrapper::~QRT_AAX_EditorWrapper() {
    if (mController && mController->editor() == this) mController->setEditor(nullptr);
}

void QRT_AAX_EditorWrapper::setLinks(QRT_AAX_ControllerWrapper* controller, QRT_QVLM_2200_QRT_AAXWrapper_GUI* gui) {
    mController = controller;
    mGui = gui;
    giveManager<QRT_AAX_EditorWrapperBase>(*this, presetManager());
}

QRTPresetManager* QRT_AAX_EditorWrapper::presetManager() const {
    return mController ? mController->getPresetManager() : nullptr;
}

bool QRT_AAX_EditorWrapper::open(void* parent, int32_t platformType) {
    if (!getEditor()) return false;
    if (!QRT_AAX_EditorWrapperBase::open(parent, platformType)) return false;
    if constexpr (!kBaseRunsZoom) {
        // The zoom the user last chose for this instance (or the process default).
        if (QRTPresetManager* manager = presetManager())
            applyZoom(manager->zoomPercent() * 0.01);
        else
            applyZoom(QRTSettingsStore::processZoomPercent() * 0.01);
    }
    return true;
}

void QRT_AAX_EditorWrapper::sendParameter(int32_t tag, double value) {
    // Parameters become host automation writes (and the manager's report); the host's
    // echo brings them back through ParameterUpdated, so nothing is shown from here.
    // Other codes take the controller's path: product, editor, render queue.
    if (mController) mController->editorParameter(tag, value);
}

void QRT_AAX_EditorWrapper::resizeEditor(int32_t width, int32_t height) {
    QRT_AAX_EditorWrapperBase::resizeEditor(width, height);
    if constexpr (!kBaseRunsZoom)
        if (!isSizeLocked() && mFrame && width > 0 && height > 0) mFrame->setWindowSize(width, height);
    if (!mFrame) return;
    const qtk::Rect r = mFrame->getWindowRect();
    mReportedSize = {r.left, r.top, r.right, r.bottom};
    if (!mGui) return;
    if (AAX_IViewContainer* container = mGui->ViewContainer())
        container->SetViewSize(static_cast<float>(mReportedSize.height()), static_cast<float>(mReportedSize.width()));
}

void QRT_AAX_EditorWrapper::applyZoom(double factor) {
    const double f = QRTSettingsStore::limitZoomFactor(factor);
    const QRTRect r = frameRect();
    mZoom = QRTSettingsStore::limitZoomFactor(std::trunc(r.height() * f) / r.height());
    if (!mFrame) return;
    mFrame->setZoom(mZoom);
    resizeEditor(static_cast<int32_t>(std::trunc(r.width() * f)), static_cast<int32_t>(std::trunc(r.height() * f)));
}

double QRT_AAX_EditorWrapper::getZoomFactor() {
    if constexpr (kBaseRunsZoom)
        return QRT_AAX_EditorWrapperBase::getZoomFactor();
    else
        return mZoom;
}

void QRT_AAX_EditorWrapper::updateParameter(int32_t tag, double value) {
    QRT_AAX_EditorWrapperBase::updateParameter(tag, value);
    if constexpr (!kBaseRunsZoom)
        if (tag == QRTControlCode::kZoomFactor && mFrame) applyZoom(value);
}

uint32_t QRT_AAX_EditorWrapper::hostModifiers(int32_t buttons) {
    uint32_t set = 0;
    if (buttons & QRTMouse::kControl) set += AAX_eModifiers_Control;
    if (buttons & QRTMouse::kCommand2) set += AAX_eModifiers_Command;
    if (buttons & QRTMouse::kAlt) set += AAX_eModifiers_Option;
    if (buttons & QRTMouse::kRight) set += AAX_eModifiers_SecondaryButton;
    return set;
}

void QRT_AAX_EditorWrapper::setKeyStateQuery(KeyStateQuery query) { gKeyStateQuery = query; }

int32_t QRT_AAX_EditorWrapper::offerMouseDownToHost(int32_t tag, int32_t buttons) {
    const auto flags = static_cast<int32_t>(Velmora::getParameterFlags(static_cast<uint32_t>(tag)));
    if (!(flags & Velmora::kParamAutomatable) || !mGui || tag < 0 || tag >= QRT_AAX::kIdentifierCount) return flags;
    uint32_t modifiers = hostModifiers(buttons);
    // The host's shortcut for Ctrl+Alt+Windows clicks: the mouse event does not carry
    // the Windows key reliably, so the keyboard is asked as it is now.
    const KeyStateQuery held = gKeyStateQuery ? gKeyStateQuery : &QRT_AAX_WindowSystem::ctrlAltSuperHeld;
    if (held()) modifiers = AAX_eModifiers_Control + AAX_eModifiers_Option + AAX_eModifiers_Command;
    AAX_IViewContainer* container = mGui->ViewContainer();
    if (!container) return AAX_ERROR_NULL_OBJECT;
    return container->HandleParameterMouseDown(QRT_AAX::identifier(tag), modifiers);
}

void QRT_AAX_EditorWrapper::notifyControlMouseDown(int32_t tag, int32_t buttons) {
    offerMouseDownToHost(tag, buttons);
}

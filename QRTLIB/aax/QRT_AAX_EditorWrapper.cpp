/*
 * Binds the toolkit's preset-bar editor wrapper to one instance. Edits go through the controller
 * wrapper, zoom resizes are reported to the host's view container, and clicks on automatable
 * controls are handed to the host with its modifier set. Until setLinks has run, edits and clicks
 * go nowhere.
 */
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

// Null means the window system's own Ctrl+Alt+Super query is used.
QRT_AAX_EditorWrapper::KeyStateQuery gKeyStateQuery = nullptr;

}  // namespace

QRT_AAX_EditorWrapper::~QRT_AAX_EditorWrapper() {
    // The controller's editor link is cleared only if it still points here, so a newer editor
    // stays linked.
    if (mController && mController->editor() == this) mController->setEditor(nullptr);
}

void QRT_AAX_EditorWrapper::setLinks(QRT_AAX_ControllerWrapper* controller, QRT_QVLM_2200_QRT_AAXWrapper_GUI* gui) {
    mController = controller;
    mGui = gui;
    // The preset manager comes from the new controller; a null controller passes a null manager.
    setPresetManager(presetManager());
}

QRTPresetManager* QRT_AAX_EditorWrapper::presetManager() const {
    return mController ? mController->getPresetManager() : nullptr;
}

bool QRT_AAX_EditorWrapper::open(void* parent, int32_t platformType) {
    if (!getEditor()) return false;
    return Vantreel::QRTVSTGUIEditorWrapperV4_PresetBar::open(parent, platformType);
}

void QRT_AAX_EditorWrapper::sendParameter(int32_t tag, double value) {
    // Parameters become host automation writes (and the manager's report); the host's
    // echo brings them back through ParameterUpdated, so nothing is shown from here.
    // Other codes take the controller's path: product, editor, render queue.
    if (mController) mController->editorParameter(tag, value);
}

void QRT_AAX_EditorWrapper::resizeWindow(int32_t width, int32_t height) {
    Vantreel::QRTVSTGUIEditorWrapperV4_PresetBar::resizeWindow(width, height);
    if (!mFrame) return;
    const qtk::Rect r = mFrame->getWindowRect();
    // The size is recorded even when no GUI is linked; the host is asked for height first, then
    // width.
    mReportedSize = {r.left, r.top, r.right, r.bottom};
    if (!mGui) return;
    if (AAX_IViewContainer* container = mGui->ViewContainer())
        container->SetViewSize(static_cast<float>(mReportedSize.height()), static_cast<float>(mReportedSize.width()));
}

uint32_t QRT_AAX_EditorWrapper::hostModifiers(int32_t buttons) {
    uint32_t set = 0;
    // The bits are distinct, so the additions act as a bitwise or; a mask with Control and the
    // right button gives Control plus SecondaryButton.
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
    // When the query reports all three keys held, its set replaces whatever the mouse mask
    // produced.
    if (held()) modifiers = AAX_eModifiers_Control + AAX_eModifiers_Option + AAX_eModifiers_Command;
    AAX_IViewContainer* container = mGui->ViewContainer();
    if (!container) return AAX_ERROR_NULL_OBJECT;
    return container->HandleParameterMouseDown(QRT_AAX::identifier(tag), modifiers);
}

void QRT_AAX_EditorWrapper::notifyControlMouseDown(int32_t tag, int32_t buttons) {
    // The host's answer is dropped here; offerMouseDownToHost returns it to callers that need it.
    offerMouseDownToHost(tag, buttons);
}

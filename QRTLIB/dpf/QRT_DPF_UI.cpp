// The UI side of the DPF host adapter. See QRT_DPF_UI.h for who calls what.
#include "QRT_DPF_UI.h"

#include <cmath>
#include <cstring>

#include "DistrhoPluginUtils.hpp"

#include "DistrhoPluginUtils.hpp"
#include "QRTDebugOutput.h"
#include "QRTPluginFormat.h"
#include "QRTPresetBarRules.h"
#include "QRTPresetManager.h"
#include "toolkit/FileDialog.h"
#include "toolkit/PlatformFactory.h"
#include "toolkit/dgl/DglFileDialog.h"
#include "toolkit/dgl/DglFrameBridge.h"
#include "toolkit/dgl/X11Support.h"

namespace QRT_DPF {

namespace {

// Frames opened with kPlatformDpfWidget draw into the UI widget passed as the parent.
qtk::IPlatformFrame* makeBridge(qtk::Frame* frame, void* parent, int32_t type) {
    if (type != UI::kPlatformDpfWidget || !parent) return nullptr;
    return new qtk::DglFrameBridge(frame, *static_cast<DGL::TopLevelWidget*>(parent));
}

void editorSink(void* context, int32_t tag, double value) { static_cast<UI*>(context)->fromInstance(tag, value); }

const QRT_DPF_Parameter* hostParameter(const QRT_DPF_Product& product, int32_t productId, uint32_t& index) {
    const auto& params = product.parameters();
    for (uint32_t i = 0; i < params.size(); ++i) {
        if (params[i].kind == QRT_DPF_Parameter::kControl && params[i].productId == productId) {
            index = i;
            return &params[i];
        }
    }
    return nullptr;
}

}  // namespace

EditorWrapper::EditorWrapper(UI& ui, const QRT_DPF_Product& product, QRTPresetManager* manager)
    : QRTVSTGUIEditorWrapperV4_PresetBar(
          [&product](QRTMasterGraphicalEngine* engine) { return product.createEditor(engine); }, manager),
      ui_(ui) {}

void EditorWrapper::sendParameter(int32_t tag, double value) {
    if (std::isnan(value)) return;
    Plugin* plugin = ui_.plugin();
    if (tag >= 0 && plugin && tag < plugin->product().storedParameterCount()) {
        ui_.editFromEditor(tag, value);
        return;
    }
    if (plugin) plugin->controller().editorParameter(tag, value);
}

UI::UI()
    : DISTRHO::UI(DISTRHO_UI_DEFAULT_WIDTH, DISTRHO_UI_DEFAULT_HEIGHT),
      plugin_(static_cast<Plugin*>(getPluginInstancePointer())),
      product_(QRT_DPF_GetProduct()) {
    qtk::setPlatformFrameFactory(&makeBridge);
    // The texts that name the format (about box, version, folder button) follow the format
    // this module was built as; DPF compiles its name into each format's module.
    QRTPluginFormat::Format format;
    if (QRTPluginFormat::parse(DISTRHO::getPluginFormatName(), format)) QRTPluginFormat::set(format);
    QRTDebug::output(std::string("QRT editor: ") + QRTPluginFormat::hostLine(QRTPluginFormat::current()) + "; " +
                     QRTPresetBarRules::versionText() + "; " +
                     QRTPluginFormat::folderButtonText(QRTPluginFormat::current()) + "\n");
    // The preset bar's Save and Load buttons open the desktop's file dialog.
    if (!qtk::hasFileDialogRunner()) qtk::setFileDialogRunner(&qtk::runDglFileDialog);
    // The bar opens at the zoom the instance's preset manager holds, and sizes the window.
    editor_ = std::make_unique<EditorWrapper>(*this, product_,
                                              plugin_ ? plugin_->controller().getPresetManager() : nullptr);
    if (!editor_->open(static_cast<DGL::TopLevelWidget*>(this), kPlatformDpfWidget)) return;
    hasPointer_ = qtk::x11::acquirePointerConnection();
    allowHostToFollowSize();
    if (plugin_) plugin_->controller().setEditor(&editorSink, this);
    // Every host parameter once, as it stands now.
    const auto& params = product_.parameters();
    for (uint32_t i = 0; i < params.size(); ++i)
        if (plugin_) parameterChanged(i, plugin_->hostValue(i));
}

void UI::allowHostToFollowSize() {
    if (!hasPointer_ || std::strcmp(DISTRHO::getPluginFormatName(), "LV2") != 0) return;
    qtk::x11::dropMinimumSizeHint(getWindow().getNativeWindowHandle());
}

void UI::onResize(const ResizeEvent& event) {
    DISTRHO::UI::onResize(event);
    allowHostToFollowSize();
}

UI::~UI() {
    if (plugin_) plugin_->controller().setEditor(nullptr, nullptr);
    if (editor_) editor_->close();
    editor_.reset();
    if (hasPointer_) qtk::x11::releasePointerConnection();
}

qtk::DglFrameBridge* UI::bridge() const {
    Vantreel::QRTFrame* frame = editor_ ? editor_->getFrame() : nullptr;
    return frame ? dynamic_cast<qtk::DglFrameBridge*>(frame->getPlatformFrame()) : nullptr;
}

void UI::editFromEditor(int32_t id, double value) {
    uint32_t index = 0;
    const double v = value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
    if (const QRT_DPF_Parameter* p = hostParameter(product_, id, index)) {
        // One automation write per edit: touch, value, release. The processor gets the
        // value from the host, like every other host change.
        editParameter(index, true);
        setParameterValue(index, toHost(*p, v));
        editParameter(index, false);
    }
    if (plugin_) plugin_->controller().editorParameter(id, v);
    // Hosts do not echo a UI's own edits back to it, so the editor hears of the edit here:
    // the preset bar then marks the preset as changed and offers the undo.
    if (editor_) editor_->updateParameter(id, v);
}

void UI::fromInstance(int32_t tag, double value) {
    uint32_t index = 0;
    // A preset the host loaded (its program, or its values at once) is no edit: the host
    // has its values, and would take gestures for the user's (an undo step per value, its
    // preset marked modified).
    if (plugin_ && !plugin_->applyingHostPreset() && tag >= 0 && tag < product_.storedParameterCount()) {
        if (const QRT_DPF_Parameter* p = hostParameter(product_, tag, index)) {
            // A restored state or a setup from the preset bar: the host learns the value.
            editParameter(index, true);
            setParameterValue(index, toHost(*p, value));
            editParameter(index, false);
        }
    }
    if (editor_) editor_->updateParameter(tag, value);
}

void UI::parameterChanged(uint32_t index, float value) {
    const auto& params = product_.parameters();
    if (index >= params.size() || !editor_) return;
    const QRT_DPF_Parameter& p = params[index];
    switch (p.kind) {
        case QRT_DPF_Parameter::kControl:
            if (p.productId >= 0) editor_->updateParameter(p.productId, toNormalised(p, value));
            break;
        case QRT_DPF_Parameter::kMeter:
            // Read from the instance on each idle tick instead (uiIdle): exact, and not
            // every host passes output parameters on to the UI.
            (void)value;
            break;
        case QRT_DPF_Parameter::kBypass:
            break;
    }
}

void UI::uiIdle() {
    qtk::DglFrameBridge* b = bridge();
    if (!b) return;
    // pugl posts repaints only to windows it knows are visible, and it does not learn that
    // of a window the host maps inside its own: say so, or nothing redraws after the first
    // expose (no meter, no host changes).
    if (!getWindow().isVisible()) getWindow().show();
    if (plugin_) {
        plugin_->flushHostChangesToManager();
        for (const QRT_DPF_Parameter& p : product_.parameters())
            if (p.kind == QRT_DPF_Parameter::kMeter)
                editor_->updateParameter(product_.meterEditorCode(p.productId), plugin_->meterValue(p.productId));
    }
    if (hasPointer_) {
        int x = 0, y = 0;
        unsigned mask = 0;
        if (qtk::x11::queryPointer(getWindow().getNativeWindowHandle(), x, y, mask)) {
            const double s = getScaleFactor() > 0.0 ? getScaleFactor() : 1.0;
            const bool inside =
                x >= 0 && y >= 0 && x < static_cast<int>(getWidth()) && y < static_cast<int>(getHeight());
            b->syncPointer(qtk::Point(x / s, y / s), inside);
        }
    }
    b->onIdle();
}

void UI::onCairoDisplay(const DGL::CairoGraphicsContext& context) {
    if (qtk::DglFrameBridge* b = bridge()) b->onDisplay(context);
}

bool UI::onMouse(const MouseEvent& event) {
    qtk::DglFrameBridge* b = bridge();
    return b && b->onMouse(event);
}

bool UI::onMotion(const MotionEvent& event) {
    qtk::DglFrameBridge* b = bridge();
    return b && b->onMotion(event);
}

bool UI::onScroll(const ScrollEvent& event) {
    qtk::DglFrameBridge* b = bridge();
    return b && b->onScroll(event);
}

bool UI::onKeyboard(const KeyboardEvent& event) {
    qtk::DglFrameBridge* b = bridge();
    return b && b->onKeyboard(event);
}

bool UI::onCharacterInput(const CharacterInputEvent& event) {
    qtk::DglFrameBridge* b = bridge();
    return b && b->onCharacterInput(event);
}

}  // namespace QRT_DPF

START_NAMESPACE_DISTRHO
UI* createUI() { return new QRT_DPF::UI(); }
END_NAMESPACE_DISTRHO

#pragma once

// The UI side of the DPF host adapter: the product's editor inside the host's plug-in
// window. DPF makes one UI per opened window, on the host's UI thread, inside the
// plug-in's module and with direct access to the instance (so the editor works on the
// instance's preset manager, as in every other host).
//
// What arrives, and from where (all on the UI thread):
//  - the host's parameter changes: parameterChanged();
//  - the instance's meter outputs, read on each idle tick: uiIdle();
//  - the instance's own changes (a restored state, the preset bar's setups): through the
//    controller wrapper's editor sink, which also tells the host the new values;
//  - window events and the host's idle ticks: onCairoDisplay()/onMouse()/… and uiIdle().
// What goes out: the editor's edits as host automation (begin, value, end) and to the
// instance's preset manager; its size (the zoom) as the window size.

#include <memory>

#include "DistrhoUI.hpp"
#include "QRTVSTGUIEditorWrapperV4_PresetBar.h"
#include "QRT_DPF_Plugin.h"

namespace qtk {
class DglFrameBridge;
}

namespace QRT_DPF {

class UI;

// The editor wrapper of one window: the product's editor under the preset bar, on the
// instance's preset manager. Edits of stored ids go to the host as automation;
// everything else goes to the instance's controller wrapper.
class EditorWrapper final : public Vantreel::QRTVSTGUIEditorWrapperV4_PresetBar {
public:
    EditorWrapper(UI& ui, const QRT_DPF_Product& product, QRTPresetManager* manager);
    void sendParameter(int32_t tag, double value) override;

private:
    UI& ui_;
};

class UI final : public DISTRHO::UI {
public:
    // The platform type under which a frame opens inside this UI (its parent pointer is
    // the UI widget itself).
    static constexpr int32_t kPlatformDpfWidget = 0x44504655;  // 'DPFU'

    UI();
    ~UI() override;

    // From the editor wrapper: one user edit of stored id `id`.
    void editFromEditor(int32_t id, double value);
    // From the instance's controller wrapper.
    void fromInstance(int32_t tag, double value);

    EditorWrapper& editor() { return *editor_; }
    Plugin* plugin() const { return plugin_; }

protected:
    void parameterChanged(uint32_t index, float value) override;
    void programLoaded(uint32_t) override {}
    void stateChanged(const char*, const char*) override {}
    void uiIdle() override;
    // After the host is told the new size: the window's size hints freed of a minimum
    // (LV2, see allowHostToFollowSize).
    void onResize(const ResizeEvent& event) override;

    void onCairoDisplay(const DGL::CairoGraphicsContext& context) override;
    bool onMouse(const MouseEvent& event) override;
    bool onMotion(const MotionEvent& event) override;
    bool onScroll(const ScrollEvent& event) override;
    bool onKeyboard(const KeyboardEvent& event) override;
    bool onCharacterInput(const CharacterInputEvent& event) override;

private:
    qtk::DglFrameBridge* bridge() const;
    // LV2 hosts that wrap the editor's X11 window in GTK through suil (Ardour, jalv.gtk)
    // fix the wrapper's requested size at the window's minimum size hint when it is
    // shown; the host window then keeps the opening size while a zoom changes the editor,
    // which ends up cropped, its bar under the host's toolbar. Without the minimum the
    // wrapper requests the size the editor announces (ui:resize) and the host's window
    // follows. Only for LV2: elsewhere the hints are the window's own or the host's.
    void allowHostToFollowSize();

    Plugin* plugin_ = nullptr;
    const QRT_DPF_Product& product_;
    std::unique_ptr<EditorWrapper> editor_;
    bool hasPointer_ = false;

    DISTRHO_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(UI)
};

}  // namespace QRT_DPF

#pragma once

// The effect-GUI object of one instance: answers the host's view-size query, opens the
// editor (QRT_AAX_EditorWrapper) inside the host's window and closes it again, shows
// host-side parameter changes in it, and on the host's timer feeds it the
// gain-reduction value from the custom meters (and, on this platform, runs the
// editor's window events: see QRT_AAX_WindowSystem).
//
// View containers it opens in: an X11 window (the editor becomes a child window of
// it) or an offscreen surface (the editor is drawn without a display and each timer
// tick hands the host the finished picture). Others are left empty.
//
// The editor wrapper is made with this object and kept across openings of the view;
// it is destroyed with this object, after the controller wrapper's link to it is
// cleared. Host main thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "AAX_CEffectGUI.h"
#include "QRTGuiTypes.h"
#include "QRTMasterGraphicalEngine.h"
#include "QRT_AAX_Tables.h"

class QRT_AAX_EditorWrapper;

class QRT_QVLM_2200_QRT_AAXWrapper_GUI final : public AAX_CEffectGUI {
public:
    using EditorFactory = std::function<QRTBaseEditor*(QRTMasterGraphicalEngine*)>;

    // The product's editor by default; tests hand in one of their own.
    explicit QRT_QVLM_2200_QRT_AAXWrapper_GUI(EditorFactory factory = {});
    ~QRT_QVLM_2200_QRT_AAXWrapper_GUI() override;
    static AAX_IEffectGUI* Create();

    AAX_Result Uninitialize() override;
    // The editor's reported size (its frame size until the editor first resized);
    // 1024 x 768 without an editor.
    AAX_Result GetViewSize(AAX_Point* size) const override;
    AAX_Result TimerWakeup() override;
    AAX_Result ParameterUpdated(const char* id) override;

    const std::array<int32_t, QRT_AAX::kCustomMeterCount>& meterList() const { return meterList_; }
    QRT_AAX_EditorWrapper* editor() const { return editor_.get(); }
    void* parentWindow() const { return parent_; }

protected:
    void CreateViewContents() override {}
    void CreateViewContainer() override;
    void DeleteViewContainer() override;

private:
    void unlinkEditor();
    void presentOffscreen();

    EditorFactory factory_;
    void* parent_ = nullptr;
    std::unique_ptr<QRT_AAX_EditorWrapper> editor_;
    std::array<int32_t, QRT_AAX::kCustomMeterCount> meterList_{};
    AAX_IViewSurface* surface_ = nullptr;  // set while the view is offscreen
};

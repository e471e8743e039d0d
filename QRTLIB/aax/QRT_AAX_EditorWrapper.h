#pragma once

// The editor wrapper specialised for the AAX host. What it adds to the toolkit wrapper
// it builds on:
//  - the editor's edits (sendParameter) go to the host through the instance's
//    QRT_AAX_ControllerWrapper: parameters 0..11 as automation writes (touch, set,
//    release) plus the preset manager's report; everything else through the
//    controller's code path (product, editor echo, values queued for the render path);
//  - a size change of the window (a new zoom) resizes the frame and asks the host's
//    view container for the new window size;
//  - a click on an automatable control (notifyControlMouseDown) is offered to the host
//    with the host's modifier set, for its automation shortcuts.
//
// Created with the GUI object (QRT_QVLM_2200_QRT_AAXWrapper_GUI) and linked to the
// instance when the host gives the GUI object a view container; it outlives every
// opening of the view. Host main thread only.

#include <cstdint>

#include "QRTVSTGUIEditorWrapperV4_PresetBar.h"
#include "QRT_AAX_ControllerWrapper.h"

class QRTPresetManager;
class QRT_QVLM_2200_QRT_AAXWrapper_GUI;

class QRT_AAX_EditorWrapper : public Vantreel::QRTVSTGUIEditorWrapperV4_PresetBar, public QRT_AAX_EditorLink {
public:
    // Reports whether Alt, Control and a Super key are all held right now.
    using KeyStateQuery = bool (*)();

    // The preset manager arrives with the links (setLinks).
    explicit QRT_AAX_EditorWrapper(const EditorFactory& factory)
        : Vantreel::QRTVSTGUIEditorWrapperV4_PresetBar(factory, nullptr) {}
    ~QRT_AAX_EditorWrapper() override;

    // Links the wrapper with the instance: edits go to `controller`, size requests and
    // clicks to `gui`'s view container. Null unlinks.
    void setLinks(QRT_AAX_ControllerWrapper* controller, QRT_QVLM_2200_QRT_AAXWrapper_GUI* gui);
    QRT_AAX_ControllerWrapper* controllerLink() const { return mController; }
    QRT_QVLM_2200_QRT_AAXWrapper_GUI* guiLink() const { return mGui; }

    // Opens the frame in the host's window (`platformType` is the toolkit's, see
    // qtk::PlatformType). False without a product editor.
    bool open(void* parent, int32_t platformType) override;

    // QRTMasterGraphicalEngine
    void sendParameter(int32_t tag, double value) override;
    void notifyControlMouseDown(int32_t tag, int32_t buttons) override;

    // QRT_AAX_EditorLink: a value or control code to show.
    void updateParameter(int32_t tag, double value) override {
        Vantreel::QRTVSTGUIEditorWrapperV4_PresetBar::updateParameter(tag, value);
    }

    // The click hand-over with its answer: the tag's flags when the tag is not
    // automatable or no GUI is linked (nothing reaches the host), else the view
    // container's result.
    int32_t offerMouseDownToHost(int32_t tag, int32_t buttons);
    // The host modifier set for a toolkit button mask: Control 8, command 2, Alt 4,
    // right button 16, added; Shift and other bits count nothing.
    static uint32_t hostModifiers(int32_t buttons);
    // Replaces the keyboard query (tests); null restores the window system's.
    static void setKeyStateQuery(KeyStateQuery query);

    // The frame's window rectangle before the view first opens (zoom 1).
    QRTRect getUnopenedFrameRect() const { return frameRect(); }
    // The frame rectangle last passed to the host (all -1 until the first resize).
    const QRTRect& reportedSize() const { return mReportedSize; }
    void setReportedSize(const QRTRect& size) { mReportedSize = size; }

protected:
    // The window's size follows the zoom: the frame takes it, and the host's view
    // container is asked for the same size.
    void resizeWindow(int32_t width, int32_t height) override;

private:
    QRTPresetManager* presetManager() const;

    QRT_AAX_ControllerWrapper* mController = nullptr;
    QRT_QVLM_2200_QRT_AAXWrapper_GUI* mGui = nullptr;
    QRTRect mReportedSize{-1.0, -1.0, -1.0, -1.0};
};

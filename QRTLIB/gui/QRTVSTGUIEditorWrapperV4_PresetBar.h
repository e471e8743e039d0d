#pragma once

#include <memory>
#include <string>
#include <vector>

#include "QRTPresetBarEditor.h"
#include "QRTVSTGUIEditorWrapper.h"

class QRTPresetManager;

namespace Vantreel {

// The editor wrapper with the preset bar: the frame, the product's editor under the
// 52-point band, and the bar (QRTPresetBarEditor) in that band with its overlays. It
// implements the bar's five operations over the toolkit:
//   setHintsShown     the hints state this editor shows (compared on every idle tick
//                     with the process-wide switch, so all open editors follow a change)
//   runOpenFileDialog / runSaveFileDialog   the system dialogs through qtk::runFileDialog
//                     (the window backend's dialog, or what a test installs); when none
//                     could be shown the bar asks for the name itself
//   (keys)            the frame's keys go to the bar's name field (barKey)
//   setZoomFactor     frame zoom and window size, at once (also while an overlay is open)
//   createOverlayView a container added to the frame above everything so far
// and draws the shell's message boxes as a modal panel of the most recently opened
// editor.
//
// Seam for host-specific editors (a host's editor class derives from this one):
//   * Who calls: the host's GUI object, on the host's UI thread only; nothing here is
//     thread-safe and nothing may be called from the audio thread.
//   * Order: construct (with the instance's preset manager, which must outlive the
//     wrapper) -> open(parent) -> any number of updateParameter() and idle() calls
//     (idle comes from the shared 33 ms timer) -> close() -> possibly open() again ->
//     destroy. The bar is built in open() and forgotten in close().
//   * Override sendParameter() to carry user edits (ids 0..11) and the bar's control
//     codes (89/90 browser opened/closed, 91/92 configuration menu opened/closed) to the
//     host; report every host-side value back through updateParameter(), which passes
//     ids 0..11 and codes 57, 59 and 69 on to the bar after the product's editor.
//   * Override resizeWindow() when the host, not the frame, sizes the window; it gets
//     the new size in window pixels after the frame's zoom has been set.
//   * Override idle() only to add work after QRTVSTGUIEditorWrapperV4_PresetBar::idle().
class QRTVSTGUIEditorWrapperV4_PresetBar : public QRTVSTGUIEditorWrapperV2, public QRTPresetBarEditor {
public:
    QRTVSTGUIEditorWrapperV4_PresetBar(const EditorFactory& factory, QRTPresetManager* manager);
    ~QRTVSTGUIEditorWrapperV4_PresetBar() override;

    bool open(void* parent, int32_t platformType = 0) override;
    void close() override;
    void idle() override;
    void updateParameter(int32_t tag, double value) override;
    void valueChanged(qtk::Control* control) override;
    double getZoomFactor() override { return getEffectiveZoom(); }
    // The product editor asks for its own size (points at zoom 1, without the band);
    // recorded while an overlay holds the size lock, applied when it lets go.
    void resizeEditor(int32_t width, int32_t height) override;
    void setSizeLock(bool locked) override;

    // QRTPresetBarEditor
    void setHintsShown(bool shown) override;
    bool runOpenFileDialog(const char* title, const char* folder, const char* name, const char* typeName,
                           const char* extension, std::string& path) override;
    bool runSaveFileDialog(const char* title, const char* folder, const char* name, const char* typeName,
                           const char* extension, std::string& path) override;
    void setZoomFactor(double factor) override;
    QRTViewContainer* createOverlayView(const QRTRect& rect) override;

    // The editor that presents the shell's message boxes (the last one opened), or null.
    static QRTVSTGUIEditorWrapperV4_PresetBar* messagePresenter();

protected:
    void showOverlay(QRTViewContainer* overlay, bool shown) override;
    bool fileDialogUnavailable() const override { return mDialogUnavailable; }
    bool readClipboardText(std::string& text) override;
    // Only the bar's menus hold the size lock here, and their controls carry hints too.
    bool hintsPausedBySizeLock() const override { return false; }
    bool writeClipboardText(const std::string& text) override;
    // Sizes the window (window pixels); the default asks the frame's platform window.
    virtual void resizeWindow(int32_t width, int32_t height);

private:
    bool runDialog(bool save, const char* title, const char* folder, const char* name, const char* typeName,
                   const char* extension, std::string& path);

    std::vector<std::unique_ptr<CQRTViewContainerWrapper>> mOverlays;
    bool mDialogUnavailable = false;
};

}  // namespace Vantreel

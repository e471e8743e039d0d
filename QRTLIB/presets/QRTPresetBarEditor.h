#pragma once

// QRTPresetBarEditor — the 52-point strip above the product's editor and the two
// overlays it opens (preset browser, configuration menu), plus the zoom corner.
//
// It owns no window: it is a base of the editor wrapper (QRTVSTGUIEditorWrapperV4_PresetBar)
// and reaches the outside only through
//   * the wrapper's engine interface (views, control codes through sendParameter,
//     the mouse state the idle tick samples, the size lock), and
//   * five operations the wrapper implements (hints state, file dialogs, zoom, overlay
//     views);
// and the instance's QRTPresetManager, which outlives it. Every click of its controls
// comes back through the wrapper's control listener to dispatch(), keyed by tag.
// Everything runs on the editor (UI) thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "QRTMasterGraphicalEngine.h"
#include "QRTConfigMenu.h"
#include "QRTMessagePanel.h"
#include "QRTPresetBarControls.h"
#include "QRTPresetBrowser.h"

class QRTPresetManager;
class QRTPresetBarEditor;

class QRTPresetBarEditor {
public:
    // Tags of the bar's controls and the overlays' controls.
    enum Tag : int32_t {
        kTagName = 30,
        kTagNudge = 32,
        kTagSave = 36,
        kTagCopy = 49,
        kTagPaste = 51,
        kTagManual = 55,
        kTagHints = 57,
        kTagZoom = 60,
        kTagConfig = 63,
        kTagGroup = 75,
        kTagCategory = 76,
        kTagPreset = 77,
        kTagBottomInfo = 78,
        kTagUndoRedo = 81,
        kTagABSwitch = 82,
        kTagABCopy = 83,
        kTagClose = 87,
        kTagDesigner = 88,
        kTagNameEdit = 98,
        kTagMessage = 99,
    };
    static constexpr double kBarHeight = 52.0;
    static constexpr double kCornerSize = 20.0;
    // Opaque: the browser's panels leave thin gaps between them (and round corners),
    // through which the editor's knobs and meter digits would show.
    static constexpr QRTColor kBrowserBackground{30, 30, 30, 255};
    static constexpr QRTColor kConfigBackground{25, 25, 25, 230};
    static constexpr QRTColor kCornerBackground{25, 25, 25, 1};

    // Shell result codes the manual row tells apart.
    static constexpr int32_t kShellNoAssociation = 31;
    static constexpr int32_t kShellFileNotFound = 2;
    static constexpr int32_t kShellOk = 42;

    explicit QRTPresetBarEditor(QRTMasterGraphicalEngine& engine);
    virtual ~QRTPresetBarEditor();
    QRTPresetBarEditor(const QRTPresetBarEditor&) = delete;
    QRTPresetBarEditor& operator=(const QRTPresetBarEditor&) = delete;

    // --- the five operations the wrapper implements
    virtual void setHintsShown(bool shown) = 0;
    virtual bool runOpenFileDialog(const char* title, const char* folder, const char* name, const char* typeName,
                                   const char* extension, std::string& path) = 0;
    virtual bool runSaveFileDialog(const char* title, const char* folder, const char* name, const char* typeName,
                                   const char* extension, std::string& path) = 0;
    virtual void setZoomFactor(double factor) = 0;
    // A container over `rect` (frame points), added to the frame above everything so far.
    virtual QRTViewContainer* createOverlayView(const QRTRect& rect) = 0;

    // --- life cycle (called by the wrapper)
    void setPresetManager(QRTPresetManager* manager) { mManager = manager; }
    QRTPresetManager* getPresetManager() const { return mManager; }
    // Builds the bar and the overlays for a product editor of `width` x `height`.
    void buildBar(double width, double height);
    // Forgets every view (the frame destroys them).
    void destroyBar();
    void relayout(double width, double height);
    // Parameter ids and control codes passed on by the wrapper's updateParameter.
    void barUpdateParameter(int32_t id, double value);
    // After the wrapper's own idle work: zoom corner.
    void barIdle();

    // --- the dispatcher (every control's click)
    void dispatch(int32_t tag, double value);
    bool ownsTag(int32_t tag) const { return tag >= kTagName && tag <= kTagMessage; }

    // --- actions (public for the dispatcher's helpers and tests)
    void openBrowser();
    void closeBrowser();
    void openConfigMenu();
    void closeConfigMenu();
    void applyZoomFromControls();
    void applyZoom(double factor);
    void refreshNameDisplay();
    void refreshABDisplays();
    void refreshZoomFromManager();
    void refreshAll();
    void refreshPercentTexts();
    // The undo/redo arrows from the manager (after every step of its history).
    void refreshUndo();
    // Save: the system dialog, or the name field in the bar where no dialog can open.
    void savePresetFile();
    // The bar's name field (Save without a dialog, or renaming the current user preset
    // by a right click on the name). Return commits, Escape cancels; a click on any other
    // control of the bar cancels too.
    enum class NameEdit { None, SaveAs, Rename };
    NameEdit nameEditMode() const { return mNameEdit; }
    void beginSaveAs();
    void beginRename();
    void commitNameEdit();
    void cancelNameEdit();
    // Keys from the window (QRTBarKeys or a character with its UTF-8 text): true when the
    // bar used them (the name field, or Return/Escape answering a message box).
    // With a name field open every key is its own (the modifiers: QRTBarKeys::kMod...);
    // an open browser or configuration menu takes Escape (closes it), the arrows, Tab and
    // Return; anything else stays with the host.
    bool barKey(uint32_t key, const std::string& text, int32_t modifiers = 0);
    // Where a named save goes: the "My presets" folder the manager is in, else the root.
    std::string userSaveFolder() const;
    void openManual();
    void setHintsFromMenu(double value);
    // Shows a message box in the editor (also used by the shell's presenter).
    void showMessage(const std::string& text, const std::string& caption);
    // A message box with two buttons; `answered` hears true for `yes`, false for `no`.
    void showQuestion(const std::string& text, const std::string& caption, const std::string& yes,
                      const std::string& no, std::function<void(bool)> answered);
    // Dismisses the box shown (`first`: its "OK" or first button).
    void dismissMessage(bool first = true);
    // The shell's open, replaceable for tests: gives a result code (> 32 success).
    using ShellOpener = std::function<int32_t(const std::string& target)>;
    static void setShellOpener(ShellOpener opener);
    // Opens `target` without waiting and hands the result code to `done`: at once when a
    // test's opener is installed, otherwise on a later idle tick, when the shell's verdict
    // is in. `done` is not called when `alive` has expired by then (the editor closed).
    using ShellDone = std::function<void(int32_t result)>;
    static void shellOpen(const std::string& target, std::weak_ptr<void> alive, ShellDone done);
    // Expires when this editor goes, for callbacks that arrive on a later tick.
    std::weak_ptr<void> aliveToken() const { return mAlive; }

    // --- state
    bool isBrowserOpen() const { return mBrowserOpen; }
    bool isConfigOpen() const { return mConfigOpen; }
    bool isCornerShown() const { return mCornerShown; }
    bool isMessageShown() const { return mMessageShown; }
    const std::string& getMessageText() const { return mMessageText; }
    double getBarZoom() const { return mZoom; }
    double getEffectiveZoom() const { return mEffectiveZoom; }
    double getEditorWidth() const { return mWidth; }
    double getEditorHeight() const { return mHeight; }
    bool isCornerDragging() const { return mDragging; }
    bool isBarBuilt() const { return mBuilt; }

    PresetBarScaleMenuButton* zoomButton = nullptr;
    PresetBarLabelButton* saveButton = nullptr;
    PresetBarNameControl* nameControl = nullptr;
    PresetBarNudgeControl* nudgeControl = nullptr;
    PresetBarUndoRedoControl* undoRedoControl = nullptr;
    PresetBarLabelButton* copyButton = nullptr;
    PresetBarLabelButton* pasteButton = nullptr;
    ABCompPresetBarControl* abSwitch = nullptr;
    ABCopyPresetBarControl* abCopy = nullptr;
    PresetBarConfigMenuButton* configButton = nullptr;
    PresetBarCloseArea* closeArea1 = nullptr;
    PresetBarCloseArea* closeArea2 = nullptr;
    PresetBarScaleCornerControl* zoomCorner = nullptr;
    QRTMessagePanel* messagePanel = nullptr;
    PresetBarNameEditField* nameEdit = nullptr;
    PresetBarPresetMenu* browser() const { return mBrowser.get(); }
    PresetBarConfigMenu* configMenu() const { return mConfig.get(); }
    QRTViewContainer* barView() const { return mBarView; }
    QRTViewContainer* browserOverlay() const { return mBrowserOverlay; }
    QRTViewContainer* configOverlay() const { return mConfigOverlay; }

protected:
    // The wrapper records the effective zoom it applied.
    void setAppliedZoom(double zoom, double effective) {
        mZoom = zoom;
        mEffectiveZoom = effective;
    }
    // The system clipboard's text, for the name field's Ctrl+V / Ctrl+C (the wrapper
    // reaches the window system's clipboard); false when there is none.
    virtual bool readClipboardText(std::string&) { return false; }
    virtual bool writeClipboardText(const std::string&) { return false; }
    // Called when a message box appears (the stand-in host prints it).
    virtual void messageShown(const std::string&, const std::string&) {}
    // After runSaveFileDialog answered false: whether that was because no dialog could
    // be shown at all (rather than the user cancelling it).
    virtual bool fileDialogUnavailable() const { return false; }
    // Shows or hides an overlay container (through its alpha and mouse unless the
    // wrapper knows better).
    virtual void showOverlay(QRTViewContainer* overlay, bool shown);

    QRTMasterGraphicalEngine& mEngine;

private:
    template <class C>
    C* add(QRTViewContainer* container, C* control);
    void layoutBar();
    void nextMessage();
    void saveNamed(const std::string& name, bool replace);
    void presetSaved(const std::string& path);
    void renameTo(const std::string& name, bool replace);

    QRTPresetManager* mManager = nullptr;
    QRTViewContainer* mBarView = nullptr;
    QRTViewContainer* mBrowserOverlay = nullptr;
    QRTViewContainer* mConfigOverlay = nullptr;
    QRTViewContainer* mCornerOverlay = nullptr;
    QRTViewContainer* mMessageOverlay = nullptr;
    std::unique_ptr<PresetBarPresetMenu> mBrowser;
    std::unique_ptr<PresetBarConfigMenu> mConfig;
    bool mBuilt = false;
    std::shared_ptr<int> mAlive = std::make_shared<int>(0);
    bool mBrowserOpen = false;
    bool mConfigOpen = false;
    bool mCornerShown = false;
    bool mMessageShown = false;
    std::string mMessageText;
    struct PendingMessage {
        std::string text, caption, yes, no;
        std::function<void(bool)> answered;
    };
    std::vector<PendingMessage> mPendingMessages;
    std::function<void(bool)> mAnswered;  // of the box shown
    NameEdit mNameEdit = NameEdit::None;
    double mZoom = 1.0;
    double mEffectiveZoom = 1.0;
    double mWidth = 400.0;
    double mHeight = 275.0;
    // Corner drag.
    bool mDragging = false;
    QRTPoint mDragStart;
    double mDragStartZoom = 1.0;
};

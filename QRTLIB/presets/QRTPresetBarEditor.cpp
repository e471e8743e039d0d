/*
 * Runs the strip of preset controls above the product editor, plus four overlay containers on top
 * of it: the browser, the configuration menu, the zoom corner and the message box. buildBar
 * creates every view through createOverlayView and must come before the rest. Each later click
 * comes back to dispatch by tag, which calls the preset manager and then re-reads the displays
 * from it. Flags for the open browser, config menu, shown corner and shown message decide what
 * barIdle and barKey may do. Message boxes wait in a queue and show one at a time, and each one's
 * answer runs only when it is dismissed.
 */
#include "QRTPresetBarEditor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "QRTFiles.h"
#include "QRTMasterController.h"
#include "QRTPluginFormat.h"
#include "QRTPresetFile.h"
#include "QRTPresetLibrary.h"
#include "QRTPresetManager.h"
#include "QRTSettingsStore.h"
#include "QRTShell.h"

namespace {

// Tooltip texts for the bar's controls, set in buildBar once each control exists; the name edit
// field gets its hint inline there.
constexpr const char* kZoomHint =
    "Scroll this percentage up or down to change the GUIs zoom factor. Double click to reset its state to the "
    "default size (100%)";
constexpr const char* kNudgeHint = "Click the left/right arrow to switch the prev/next preset from the list";
constexpr const char* kNameHint =
    "Click to see the pop-up menu of all the presets in the currently loaded bank / Right-Click to edit the current "
    "preset name";
constexpr const char* kConfigHint = "Click to open configuration menu";
constexpr const char* kSaveHint = "Click to save current setup as a *.qrt preset file";
constexpr const char* kCopyHint = "Click to copy the current preset to clipboard";
constexpr const char* kPasteHint = "Click to paste the preset from clipboard";
constexpr const char* kABSwitchHint = "Click to switch between A and B setups";
constexpr const char* kABCopyHint = "Click to copy settings between A and B setups";
constexpr const char* kUndoHint = "Click the left/right arrow to undo/redo action";
constexpr const char* kCornerHint = "Drag to change the GUIs zoom factor";


// A function-local static, so one opener serves every editor in the process; it stays an empty
// std::function, which tests false, until setShellOpener installs one.
QRTPresetBarEditor::ShellOpener& shellOpenerSlot() {
    static QRTPresetBarEditor::ShellOpener opener;
    return opener;
}

}  // namespace

// ============================================================================ shell

void QRTPresetBarEditor::setShellOpener(ShellOpener opener) { shellOpenerSlot() = std::move(opener); }

// With an installed opener the result reaches done synchronously and alive is not consulted;
// otherwise QRTShell maps its outcome onto kShellOk, kShellNoAssociation or kShellFileNotFound
// later.
void QRTPresetBarEditor::shellOpen(const std::string& target, std::weak_ptr<void> alive, ShellDone done) {
    if (auto& opener = shellOpenerSlot()) {
        const int32_t result = opener(target);
        if (done) done(result);
        return;
    }
    // The verdict arrives on a later idle tick; whoever asked may have closed by then.
    QRTShell::open(target, [target, alive = std::move(alive), done = std::move(done)](QRTShell::OpenResult r) {
        // No callback or an expired token means nobody is left to hear the verdict, so it is
        // dropped.
        if (!done || alive.expired()) return;
        if (r == QRTShell::OpenResult::Opened) return done(kShellOk);
        if (r == QRTShell::OpenResult::NoAssociatedProgram) return done(kShellNoAssociation);
        // A file that exists but could not be opened has no program that takes it.
        const bool isFile = !target.empty() && QRTFiles::isRegularFile(target);
        done(isFile ? kShellNoAssociation : kShellFileNotFound);
    });
}

// ============================================================================ construction

QRTPresetBarEditor::QRTPresetBarEditor(QRTMasterGraphicalEngine& engine) : mEngine(engine) {}

// Destroying the editor releases mAlive, which expires every weak token handed out by aliveToken,
// so late shell callbacks skip their work.
QRTPresetBarEditor::~QRTPresetBarEditor() = default;

// Takes ownership of control. When the container is null or refuses it, the control is deleted and
// nullptr returned, which is why every control pointer is checked before use.
template <class C>
C* QRTPresetBarEditor::add(QRTViewContainer* container, C* control) {
    if (container && container->addControl(control)) return control;
    delete control;
    return nullptr;
}

// Hides by transparency and disabled mouse instead of removing the container, so the overlay keeps
// its place in the frame's stacking order.
void QRTPresetBarEditor::showOverlay(QRTViewContainer* overlay, bool shown) {
    if (!overlay) return;
    overlay->setAlpha(shown ? 1.0f : 0.0f);
    overlay->setMouseEnabled(shown);
}

// A second build first forgets the old views. If the bar container cannot be made it returns with
// mBuilt still false, and every method that checks mBuilt then does nothing.
void QRTPresetBarEditor::buildBar(double width, double height) {
    if (mBuilt) destroyBar();
    mWidth = width;
    mHeight = height;
    const double W = width;

    mBarView = createOverlayView({0, 0, W, kBarHeight});
    if (!mBarView) return;
    mBarView->setBackgroundColor(QRTBarColors::kBar);

    // Most controls sit at fixed x positions; only the config button and the close areas depend on
    // W. With W = 600 the config button spans 571..601 and the first close area 367..570.
    zoomButton = add(mBarView, new PresetBarScaleMenuButton(kTagZoom, {0, -1, 60, 27}));
    saveButton = add(mBarView, new PresetBarLabelButton(kTagSave, {0, 25, 60, 53}, "Save"));
    nameControl = add(mBarView, new PresetBarNameControl(kTagName, {128, 3, 366, 23}));
    nudgeControl = add(mBarView, new PresetBarNudgeControl(kTagNudge, {62, -1, 122, 27}));
    undoRedoControl = add(mBarView, new PresetBarUndoRedoControl(kTagUndoRedo, {310, 25, 370, 53}));
    copyButton = add(mBarView, new PresetBarLabelButton(kTagCopy, {62, 25, 122, 53}, "Copy"));
    pasteButton = add(mBarView, new PresetBarLabelButton(kTagPaste, {124, 25, 184, 53}, "Paste"));
    abSwitch = add(mBarView, new ABCompPresetBarControl(kTagABSwitch, {186, 25, 246, 53}));
    abCopy = add(mBarView, new ABCopyPresetBarControl(kTagABCopy, {248, 25, 308, 53}));
    configButton = add(mBarView, new PresetBarConfigMenuButton(kTagConfig, {W - 29, -1, W + 1, 27}));
    // The two close areas fill the free bar space right of the fixed controls; a click there
    // carries kTagClose and shuts both menus.
    closeArea1 = add(mBarView, new PresetBarCloseArea({367, -1, W - 30, 27}, kTagClose));
    closeArea2 = add(mBarView, new PresetBarCloseArea({371, 25, W + 1, 53}, kTagClose));
    // Last, so it lies over the name field while it edits; an empty rectangle otherwise.
    nameEdit = add(mBarView, new PresetBarNameEditField(kTagNameEdit, {128, 3, 128, 3}));
    if (nameEdit) {
        nameEdit->setHint("Type the preset's name: Return to confirm, Escape to cancel");
        // The field's clipboard goes through the virtual readClipboardText/writeClipboardText,
        // which report failure unless the wrapper overrides them.
        nameEdit->setClipboard({[this](std::string& text) { return readClipboardText(text); },
                                [this](const std::string& text) { return writeClipboardText(text); }});
    }
    // Pairs each control with its tooltip; a control that failed to add is null and skipped.
    const std::pair<QRTBaseControl*, const char*> hints[] = {
        {zoomButton, kZoomHint},   {saveButton, kSaveHint},   {nameControl, kNameHint}, {nudgeControl, kNudgeHint},
        {undoRedoControl, kUndoHint}, {copyButton, kCopyHint}, {pasteButton, kPasteHint}, {abSwitch, kABSwitchHint},
        {abCopy, kABCopyHint},     {configButton, kConfigHint}};
    for (const auto& [control, hint] : hints)
        if (control) control->setHint(hint);

    // The menus cover the product editor below the bar: with height 275 this is y 52..327.
    const QRTRect editorArea{0, kBarHeight, W, height + kBarHeight};
    mBrowserOverlay = createOverlayView(editorArea);
    if (mBrowserOverlay) {
        mBrowserOverlay->setBackgroundColor(kBrowserBackground);
        mBrowser = std::make_unique<PresetBarPresetMenu>(this);
        mBrowser->build(mBrowserOverlay, &mEngine, W, height);
        showOverlay(mBrowserOverlay, false);
    }
    mConfigOverlay = createOverlayView(editorArea);
    if (mConfigOverlay) {
        mConfigOverlay->setBackgroundColor(kConfigBackground);
        mConfig = std::make_unique<PresetBarConfigMenu>(this);
        mConfig->build(mConfigOverlay, W, height);
        showOverlay(mConfigOverlay, false);
    }
    // The corner's overlay covers only its square, so the panel under the rest of the
    // editor keeps its mouse while the corner shows.
    mCornerOverlay = createOverlayView({W - kCornerSize, height + kBarHeight - kCornerSize, W, height + kBarHeight});
    if (mCornerOverlay) {
        mCornerOverlay->setBackgroundColor(kCornerBackground);
        // The corner shares kTagZoom with the percentage button, so its changes also reach
        // applyZoomFromControls, which tells the two apart.
        zoomCorner = add(mCornerOverlay, new PresetBarScaleCornerControl(kTagZoom, {0, 0, kCornerSize, kCornerSize}));
        if (zoomCorner) zoomCorner->setHint(kCornerHint);
        showOverlay(mCornerOverlay, false);
    }
    // The message overlay spans bar and editor together, so a shown box blocks clicks on both.
    mMessageOverlay = createOverlayView({0, 0, W, height + kBarHeight});
    if (mMessageOverlay) {
        messagePanel = add(mMessageOverlay, new QRTMessagePanel(kTagMessage, {0, 0, W, height + kBarHeight}));
        // The panel reports whether its first button was chosen; dismissMessage runs the queued
        // answer.
        if (messagePanel) messagePanel->onDismiss = [this](bool first) { dismissMessage(first); };
        showOverlay(mMessageOverlay, false);
    }
    mBuilt = true;
    // Every overlay was just created hidden, so the flags are reset to match.
    mBrowserOpen = mConfigOpen = mCornerShown = mMessageShown = mDragging = false;
    refreshAll();
    // Messages queued while the bar was unbuilt were held back by nextMessage and appear now.
    if (!mPendingMessages.empty()) nextMessage();
}

// Only forgets pointers; the frame destroys the views. The browser and config helpers are
// released, while queued messages stay for the next build.
void QRTPresetBarEditor::destroyBar() {
    mBuilt = false;
    mBarView = mBrowserOverlay = mConfigOverlay = mCornerOverlay = mMessageOverlay = nullptr;
    zoomButton = nullptr;
    saveButton = copyButton = pasteButton = nullptr;
    nameControl = nullptr;
    nudgeControl = nullptr;
    undoRedoControl = nullptr;
    abSwitch = nullptr;
    abCopy = nullptr;
    configButton = nullptr;
    closeArea1 = closeArea2 = nullptr;
    zoomCorner = nullptr;
    messagePanel = nullptr;
    nameEdit = nullptr;
    mNameEdit = NameEdit::None;
    mBrowser.reset();
    mConfig.reset();
    mBrowserOpen = mConfigOpen = mCornerShown = mMessageShown = mDragging = false;
}

// Only width- or height-dependent rectangles move; the fixed-x controls keep their places. With W
// = 600 and height 275 the corner overlay becomes 580..600 by 307..327.
void QRTPresetBarEditor::relayout(double width, double height) {
    if (!mBuilt) return;
    mWidth = width;
    mHeight = height;
    const double W = width;
    if (mBarView) mBarView->setViewRect({0, 0, W, kBarHeight});
    if (configButton) configButton->setControlRect({W - 29, -1, W + 1, 27});
    if (closeArea1) closeArea1->setControlRect({367, -1, W - 30, 27});
    if (closeArea2) closeArea2->setControlRect({371, 25, W + 1, 53});
    const QRTRect editorArea{0, kBarHeight, W, height + kBarHeight};
    if (mBrowserOverlay) mBrowserOverlay->setViewRect(editorArea);
    if (mConfigOverlay) mConfigOverlay->setViewRect(editorArea);
    if (mCornerOverlay)
        mCornerOverlay->setViewRect({W - kCornerSize, height + kBarHeight - kCornerSize, W, height + kBarHeight});
    if (mMessageOverlay) mMessageOverlay->setViewRect({0, 0, W, height + kBarHeight});
    if (messagePanel) messagePanel->setControlRect({0, 0, W, height + kBarHeight});
    if (mBrowser) mBrowser->layout(W, height);
    if (mConfig) mConfig->layout(W, height);
}

// ============================================================================ refreshes

void QRTPresetBarEditor::refreshNameDisplay() {
    // Shows the manager's current name with its modified flag, or a placeholder "Current" without
    // a manager; the undo arrows follow because name changes come from history steps.
    if (nameControl) {
        if (mManager)
            nameControl->setName(mManager->current().name, mManager->currentModified());
        else
            nameControl->setName("Current", false);
    }
    refreshUndo();
}

void QRTPresetBarEditor::refreshUndo() {
    if (undoRedoControl && mManager) undoRedoControl->setAvailability(mManager->canUndo(), mManager->canRedo());
}

void QRTPresetBarEditor::refreshABDisplays() {
    if (!mManager) return;
    // abCopy shows the copy direction relative to the setup in use: from A while A is active.
    const bool b = mManager->isSetupB();
    if (abSwitch) abSwitch->setValue(b ? 1.0 : 0.0);
    if (abCopy) abCopy->setFromA(!b);
}

void QRTPresetBarEditor::refreshPercentTexts() {
    if (zoomButton) zoomButton->setZoom(mZoom);
    if (zoomCorner) zoomCorner->setZoom(mZoom);
}

void QRTPresetBarEditor::refreshZoomFromManager() {
    if (mManager) {
        // A stored 150 percent becomes factor 1.5 after limitZoom; setZoomFactor runs only on a
        // real change, so repeated refreshes do not resize the window.
        const double f = QRTPresetBarRules::limitZoom(mManager->zoomPercent() / 100.0);
        if (f != mZoom) setZoomFactor(f);
    }
    refreshPercentTexts();
}

void QRTPresetBarEditor::refreshAll() {
    refreshNameDisplay();
    if (mBrowser) mBrowser->refresh();
    refreshABDisplays();
    refreshZoomFromManager();
}

// Ignored until built. Ids inside the manager's parameter range change the setup, so only the name
// and its modified mark are refreshed.
void QRTPresetBarEditor::barUpdateParameter(int32_t id, double value) {
    if (!mBuilt) return;
    if (id >= 0 && id < QRTPresetManager::kParameterCount) {
        refreshNameDisplay();
    } else if (id == QRTControlCode::kHintsSwitch) {
        // The value is clamped and read as on above 0.5, both for the menu row and the wrapper's
        // hints state.
        const double v = std::clamp(value, 0.0, 1.0);
        if (mConfig && mConfig->hintsRow) mConfig->hintsRow->setValue(v);
        setHintsShown(v > 0.5);
    } else if (id == QRTControlCode::kZoomFactor) {
        refreshZoomFromManager();
    } else if (id == QRTControlCode::kPresetBarRefresh) {
        refreshAll();
    }
}

// ============================================================================ overlays

void QRTPresetBarEditor::openBrowser() {
    // Opening twice, or without an overlay, does nothing.
    if (mBrowserOpen || !mBrowserOverlay) return;
    // The lock first: the editor answers the code with a size request, which only
    // counts once the overlay is gone again.
    mEngine.setSizeLock(true);
    // Tells the host the browser opened through a control code.
    mEngine.sendParameter(QRTControlCode::kBrowserOpened, 1.0);
    mBrowserOpen = true;
    // "My presets" as the disk has it now: files may have come or gone meanwhile.
    if (mManager) mManager->rescanUserPresets();
    if (mBrowser) {
        mBrowser->refresh();
        mBrowser->focusPresets();
    }
    showOverlay(mBrowserOverlay, true);
    // The name control shows its pressed state while the browser is open.
    if (nameControl) nameControl->setValue(1.0);
}

// Steps run opposite to openBrowser, with the size lock released last, after the overlay is hidden
// and the close is announced.
void QRTPresetBarEditor::closeBrowser() {
    if (!mBrowserOpen) return;
    mBrowserOpen = false;
    showOverlay(mBrowserOverlay, false);
    if (nameControl) nameControl->setValue(0.0);
    mEngine.sendParameter(QRTControlCode::kBrowserClosed, 1.0);
    mEngine.setSizeLock(false);
}

void QRTPresetBarEditor::openConfigMenu() {
    if (mConfigOpen || !mConfigOverlay) return;
    // The two menus exclude each other: the browser closes before the config menu opens.
    closeBrowser();
    mEngine.setSizeLock(true);
    mEngine.sendParameter(QRTControlCode::kConfigMenuOpened, 1.0);
    mConfigOpen = true;
    showOverlay(mConfigOverlay, true);
    if (configButton) configButton->setValue(1.0);
    // The hints row shows the stored process setting, not the wrapper's current display.
    if (mManager && mConfig && mConfig->hintsRow) mConfig->hintsRow->setValue(QRTSettingsStore::processHints());
    if (mConfig) mConfig->clearFocus();
}

void QRTPresetBarEditor::closeConfigMenu() {
    if (!mConfigOpen) return;
    mConfigOpen = false;
    showOverlay(mConfigOverlay, false);
    if (configButton) configButton->setValue(0.0);
    mEngine.sendParameter(QRTControlCode::kConfigMenuClosed, 1.0);
    mEngine.setSizeLock(false);
}

// ============================================================================ dispatcher

void QRTPresetBarEditor::dispatch(int32_t tag, double value) {
    // Any other control of the bar ends the name field's edit without a change.
    if (mNameEdit != NameEdit::None && tag != kTagNameEdit && tag != kTagMessage) cancelNameEdit();
    switch (tag) {
        case kTagName:
            // A right click on the name starts a rename instead of toggling the browser.
            if (nameControl && nameControl->takeRightClick()) {
                beginRename();
                break;
            }
            closeConfigMenu();
            if (mBrowserOpen)
                closeBrowser();
            else
                openBrowser();
            break;
        case kTagNudge:
            if (!mManager) break;
            // Values up to 0.5 mean the left arrow and step back one preset; anything above steps
            // forward.
            mManager->stepPreset(value <= 0.5 ? -1 : 1);
            refreshNameDisplay();
            if (mBrowser && mBrowserOpen) mBrowser->refresh();
            break;
        case kTagSave:
            savePresetFile();
            break;
        case kTagCopy:
            if (mManager) mManager->copyToClipboard();
            break;
        case kTagPaste:
            if (mManager) mManager->pasteFromClipboard();
            // Refreshed even without a manager, so the placeholder name stays correct.
            refreshNameDisplay();
            break;
        case kTagManual:
            // Only the press (value above 0.5) opens the manual, not the release.
            if (value > 0.5) openManual();
            break;
        case kTagHints:
            setHintsFromMenu(value);
            break;
        case kTagZoom:
            applyZoomFromControls();
            break;
        case kTagConfig:
            closeBrowser();
            if (mConfigOpen)
                closeConfigMenu();
            else
                openConfigMenu();
            break;
        case kTagGroup:
        case kTagCategory:
        case kTagPreset:
        case kTagBottomInfo:
        case kTagDesigner:
            // Browser columns and rows are handled by the browser helper itself.
            if (mBrowser) mBrowser->dispatch(tag, value);
            // Tab and column changes are undo steps too.
            refreshUndo();
            break;
        case kTagUndoRedo:
            if (!mManager) break;
            if (value <= 0.5)
                mManager->undo();
            else
                mManager->redo();
            // Every display is re-read from the manager, since one history step may touch name,
            // setup, browser and zoom.
            refreshAll();
            break;
        case kTagABSwitch:
            if (!mManager) break;
            // The raw control value goes to the manager to pick the setup.
            mManager->switchSetup(value);
            refreshNameDisplay();
            if (mBrowser && mBrowserOpen) mBrowser->refresh();
            refreshABDisplays();
            break;
        case kTagABCopy:
            if (mManager) mManager->copySetup();
            refreshABDisplays();
            break;
        case kTagClose:
            closeBrowser();
            closeConfigMenu();
            break;
        default:
            break;
    }
}

// ============================================================================ zoom

void QRTPresetBarEditor::applyZoomFromControls() {
    // Button and corner share a tag. The button's changed flag is consumed first; the corner
    // counts only while it shows. Otherwise the current zoom is simply re-applied.
    double f = mZoom;
    if (zoomButton && zoomButton->takeChanged())
        f = zoomButton->getZoom();
    else if (zoomCorner && mCornerShown)
        f = zoomCorner->getZoom();
    applyZoom(f);
}

// The zoom is stored through the manager, or straight in the process settings when there is none,
// so it persists either way.
void QRTPresetBarEditor::applyZoom(double factor) {
    const double f = QRTPresetBarRules::limitZoom(factor);
    setZoomFactor(f);
    if (mManager)
        mManager->setZoomFactor(f);
    else
        QRTSettingsStore::setProcessZoomPercent(QRTSettingsStore::zoomPercentFromFactor(f));
    refreshPercentTexts();
}

// Polls the mouse each idle tick instead of taking mouse events. The corner square uses frame
// points: mWidth 400 and mHeight 275 give 380..400 by 307..327.
void QRTPresetBarEditor::barIdle() {
    if (!mBuilt) return;
    const QRTPoint p = mEngine.getMousePosition();
    const int32_t buttons = mEngine.getMouseButtons();
    const bool left = (buttons & QRTMouse::kLeft) != 0;
    const QRTRect square{mWidth - kCornerSize, mHeight + kBarHeight - kCornerSize, mWidth, mHeight + kBarHeight};

    if (mDragging) {
        if (!left) {
            mDragging = false;
        } else {
            // Window coordinates: the frame point times the zoom the frame runs at.
            const double wx = mEffectiveZoom * p.x;
            const double wy = mEffectiveZoom * p.y;
            // A zero or negative start point would make the ratios meaningless, so the drag waits
            // instead.
            if (mDragStart.x > 0 && mDragStart.y > 0) {
                // The pointer's distance from the window origin, relative to where the drag began,
                // scales the zoom the drag started from. If cornerRatio gives 1.2 at a start zoom
                // of 1.0, f is 1.2 before limiting.
                const double r = QRTPresetBarRules::cornerRatio(wx / mDragStart.x, wy / mDragStart.y);
                const double f = QRTPresetBarRules::limitZoom(r * mDragStartZoom);
                // Compares whole percents: 1.234 rounds to 123 and 1.236 to 124, so the window
                // resizes only when the shown percentage would change.
                if (static_cast<int>(f * 100.0 + 0.5) != static_cast<int>(mZoom * 100.0 + 0.5)) {
                    if (zoomCorner) zoomCorner->setZoom(f);
                    applyZoom(f);
                }
            }
        }
        // While a drag lasts, the corner's visibility is not re-evaluated.
        return;
    }
    // The corner appears only when no menu or message box covers the editor.
    const bool over = square.containsInclusive(p) && !mBrowserOpen && !mConfigOpen && !mMessageShown;
    if (over != mCornerShown) {
        mCornerShown = over;
        showOverlay(mCornerOverlay, over);
    }
    // A drag starts on any tick where the left button is down inside the shown square, with the
    // start point in window coordinates like the drag samples.
    if (over && left) {
        mDragging = true;
        mDragStartZoom = mZoom;
        mDragStart = {mEffectiveZoom * p.x, mEffectiveZoom * p.y};
    }
}

// ============================================================================ actions

void QRTPresetBarEditor::savePresetFile() {
    if (!mManager) return;
    QRTPresetLibrary* lib = mManager->library();
    // The setup's name may come from a session, the clipboard or a file: it is offered
    // only as a file name inside the folder.
    std::string name = QRTPresetFile::fileNameFor(mManager->current().name);
    while (name.size() >= 4 && name.compare(name.size() - 4, 4, ".qrt") == 0) name.resize(name.size() - 4);
    if (name.empty()) name = "current";
    name += ".qrt";
    std::string path;
    const std::string folder = lib ? lib->root() : std::string();
    // The dialog opens in the library root, or with no folder when there is no library.
    if (!runSaveFileDialog("Save preset", folder.c_str(), name.c_str(), "QRT Preset", "qrt", path) || path.empty()) {
        // No dialog on this desktop (no portal, say): the name is asked in the bar.
        if (fileDialogUnavailable()) beginSaveAs();
        return;  // cancelled: nothing is written
    }
    std::string error, written;
    bool saved = false;
    if (lib) saved = lib->savePresetFile(path, mManager->current(), mManager->extraState(), mManager->zoomPercent(),
                                         &written, &error);
    if (!saved) showMessage("Could not save the preset file: " + error, path);
    // The library may report the path it actually wrote; that path wins when present.
    if (saved) presetSaved(written.empty() ? path : written);
    // The browser is refreshed whatever the outcome, so a new file shows in "My presets".
    if (mBrowser) mBrowser->refresh();
}

// Relies on mManager being set; every caller checks it first.
void QRTPresetBarEditor::presetSaved(const std::string& path) {
    // The saved file is the current preset now: its name, no '*', selected in the
    // browser and suggested by the next Save.
    mManager->currentPresetSaved(path);
    refreshNameDisplay();
}

// ============================================================================ the name field

std::string QRTPresetBarEditor::userSaveFolder() const {
    const QRTPresetLibrary* lib = mManager ? mManager->library() : nullptr;
    if (!lib || lib->root().empty()) return {};
    if (mManager->group() == QRTPresetLibrary::kMyPresets) {
        const int32_t c = mManager->category();
        if (c > 0 && c < lib->categoryCount(QRTPresetLibrary::kMyPresets)) {
            const QRTPresetCategory& folder = lib->group(QRTPresetLibrary::kMyPresets).categories[static_cast<size_t>(c)];
            if (!folder.folderName.empty()) return lib->root() + "/" + folder.folderName;
        }
    }
    return lib->root();
}

void QRTPresetBarEditor::beginSaveAs() {
    if (!mManager || !nameEdit || !nameControl) return;
    closeBrowser();
    closeConfigMenu();
    // Typed names cannot hold '/', but the setup's name may come from a session, the
    // clipboard or a file: the field starts with the file name it would write.
    const std::string name = QRTPresetFile::fileNameFor(mManager->current().name);
    mNameEdit = NameEdit::SaveAs;
    // The edit field takes the name control's rectangle and lies over it, with a prompt and the
    // starting text.
    nameEdit->start(nameControl->getRect(), "Save as:", name);
}

void QRTPresetBarEditor::beginRename() {
    if (!mManager || !nameEdit || !nameControl) return;
    closeBrowser();
    closeConfigMenu();
    const QRTPresetLibrary* lib = mManager->library();
    const QRTPresetEntry* entry = lib ? lib->entry(mManager->group(), mManager->category(), mManager->index()) : nullptr;
    // Only user presets (factoryIndex negative) can be renamed; factory entries and positions
    // without an entry get a message instead.
    if (!entry || entry->factoryIndex >= 0) {
        showMessage(entry ? "Factory presets cannot be renamed. Save the setup as a preset of your own to give it a name."
                          : "Only a preset loaded from \"My presets\" can be renamed. Save the setup to give it a name.",
                    "Rename preset");
        return;
    }
    mNameEdit = NameEdit::Rename;
    nameEdit->start(nameControl->getRect(), "Rename:", entry->fileName);
}

void QRTPresetBarEditor::cancelNameEdit() {
    mNameEdit = NameEdit::None;
    if (nameEdit) nameEdit->stop();
}

namespace {
// Strips only spaces, not tabs: "  a b  " gives "a b", and a string of spaces gives an empty one.
std::string trimmed(const std::string& s) {
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}
}  // namespace

void QRTPresetBarEditor::commitNameEdit() {
    if (mNameEdit == NameEdit::None || !nameEdit) return;
    // "Vox.qrt" names the file "Vox.qrt", as the dialog's path would: the check for an
    // existing file must look at the name that will be written.
    std::string name = trimmed(nameEdit->getText());
    while (name.size() >= 4 && name.compare(name.size() - 4, 4, ".qrt") == 0) name = trimmed(name.substr(0, name.size() - 4));
    if (name.empty()) return;  // nothing to name it by: keep editing
    if (mNameEdit == NameEdit::SaveAs)
        saveNamed(name, false);
    else
        renameTo(name, false);
}

// First called with replace false. A clash asks the user, and "Replace" calls again with true,
// skipping the existence check.
void QRTPresetBarEditor::saveNamed(const std::string& typed, bool replace) {
    if (!mManager) return;
    // Whatever the name holds, the file lies in the folder.
    const std::string name = QRTPresetFile::fileNameFor(typed);
    QRTPresetLibrary* lib = mManager->library();
    const std::string folder = userSaveFolder();
    if (!lib || folder.empty()) {
        cancelNameEdit();
        showMessage("Could not save the preset file: the user preset folder is unknown (neither HOME nor USERPROFILE is set)",
                    "Save preset");
        return;
    }
    // With folder root/Drums and name "Vox" this is root/Drums/Vox.qrt.
    const std::string path = folder + "/" + name + ".qrt";
    if (!replace && QRTFiles::pathExists(path)) {
        showQuestion("A preset named \"" + name + "\" exists already. Replace it?", path, "Replace", "Cancel",
                     [this, name](bool yes) {
                         if (yes) saveNamed(name, true);  // "Cancel" goes back to the name
                     });
        return;
    }
    std::string error, written;
    if (!lib->savePresetFile(path, mManager->current(), mManager->extraState(), mManager->zoomPercent(), &written,
                             &error)) {
        // The name stays in the field, to be mended or cancelled.
        showMessage("Could not save the preset file: " + error, path);
        return;
    }
    // The field is closed only after a successful write, so a failure leaves the typed name for
    // another try.
    cancelNameEdit();
    presetSaved(written.empty() ? path : written);
    if (mBrowser) mBrowser->refresh();
}

void QRTPresetBarEditor::renameTo(const std::string& name, bool replace) {
    if (!mManager) return;
    QRTPresetLibrary* lib = mManager->library();
    // Group, category and index are read once, so the entry renamed is the one loaded when the
    // rename began.
    const int32_t g = mManager->group(), c = mManager->category(), i = mManager->index();
    const std::string from = lib ? lib->entryPath(g, c, i) : std::string();
    if (from.empty()) {
        cancelNameEdit();
        showMessage("The preset's file is no longer in the list: nothing was renamed.", "Rename preset");
        return;
    }
    std::string error;
    bool exists = false;
    // Returns the entry's new index, or a negative value on failure; exists reports a clash with a
    // file of the new name.
    const int32_t index = lib->renamePresetFile(g, c, i, name, replace, &error, &exists);
    if (exists) {
        showQuestion("A preset named \"" + name + "\" exists already. Replace it?",
                     from.substr(0, from.find_last_of('/') + 1) + name + ".qrt", "Replace", "Cancel",
                     [this, name](bool yes) {
                         if (yes) renameTo(name, true);
                     });
        return;
    }
    if (index < 0) {
        showMessage("Could not rename the preset file: " + error, from);
        return;
    }
    cancelNameEdit();
    // The manager learns the new name and the entry's new index, so name display and browser
    // selection follow the file.
    mManager->currentPresetRenamed(name, index);
    refreshNameDisplay();
    if (mBrowser) mBrowser->refresh();
}

// Priority runs message box, name field, browser, then config menu; each stage returns, so only
// one of them sees a key.
bool QRTPresetBarEditor::barKey(uint32_t key, const std::string& text, int32_t modifiers) {
    if (mMessageShown) {
        // Return takes the box's first button, Escape its second (or "OK").
        if (key == QRTBarKeys::kReturn || key == QRTBarKeys::kEscape) {
            // Return picks the first button. Escape picks the second of a question but the first
            // of a one-button message, whose only answer is its "OK".
            dismissMessage(key == QRTBarKeys::kReturn || !(messagePanel && messagePanel->isQuestion()));
            return true;
        }
        // Other keys are swallowed while a box shows only if the field or a menu is open behind
        // it; otherwise they go back to the host.
        return mNameEdit != NameEdit::None || mBrowserOpen || mConfigOpen;
    }
    if (mNameEdit != NameEdit::None && nameEdit) {
        if (key == QRTBarKeys::kReturn) {
            commitNameEdit();
            return true;
        }
        if (key == QRTBarKeys::kEscape) {
            cancelNameEdit();
            return true;
        }
        // With the field open every other key, modifiers included, is the field's, and the host
        // never sees it.
        nameEdit->edit(key, text, modifiers);
        return true;
    }
    // An open menu answers the keyboard; Escape closes it. Other keys stay with the host.
    if (mBrowserOpen) {
        if (key == QRTBarKeys::kEscape) {
            closeBrowser();
            return true;
        }
        const bool used = mBrowser && mBrowser->key(key, modifiers);
        // A browser key may load another preset or switch a column, both history steps, so the
        // arrows refresh.
        if (used) refreshUndo();
        return used;
    }
    if (mConfigOpen) {
        if (key == QRTBarKeys::kEscape) {
            closeConfigMenu();
            return true;
        }
        return mConfig && mConfig->key(key);
    }
    return false;
}

void QRTPresetBarEditor::openManual() {
    if (!mManager) return;
    std::string path;
    QRTSettingsStore::readManualPath(path);
    // A stored path at or over the byte limit is discarded as if unset.
    if (path.size() >= QRTSettingsStore::kManualPathMaxBytes) path.clear();
    // The setting decides when present; nothing on Linux writes it, so without it the
    // manual installed with this module is opened. No manual at all leaves the path
    // empty, which fails with the usual message.
    if (path.empty()) path = QRTPluginFormat::installedManual(QRTSettingsStore::kManualPackage);
    // The callback captures this, so it relies on the alive token to skip its work once the editor
    // is gone.
    shellOpen(path, aliveToken(), [this](int32_t result) {
        std::string text, caption;
        // manualFailureMessage decides from the code whether there is anything to tell; success
        // shows nothing.
        if (QRTPresetBarRules::manualFailureMessage(result, text, caption)) showMessage(text, caption);
    });
}

void QRTPresetBarEditor::setHintsFromMenu(double value) {
    if (!mManager) return;
    // The shown state is read back from the store rather than taken from value, so the display
    // follows whatever the store kept.
    QRTSettingsStore::setProcessHints(value);
    setHintsShown(QRTSettingsStore::processHints() != 0);
}

// ============================================================================ message box

void QRTPresetBarEditor::showMessage(const std::string& text, const std::string& caption) {
    // A plain message is a question with one "OK" button, no second button and no answer callback.
    showQuestion(text, caption, "OK", "", {});
}

void QRTPresetBarEditor::showQuestion(const std::string& text, const std::string& caption, const std::string& yes,
                                      const std::string& no, std::function<void(bool)> answered) {
    // Queued first, so a box asked for while another shows waits its turn; the messageShown hook
    // hears each at request time, not at display.
    mPendingMessages.push_back({text, caption, yes, no, std::move(answered)});
    messageShown(text, caption);
    // Shown at once only when no box is up; otherwise dismissMessage brings it later.
    if (!mMessageShown) nextMessage();
}

// Shows the oldest queued box. It does nothing until built or without a panel, leaving the queue
// for buildBar.
void QRTPresetBarEditor::nextMessage() {
    if (!mBuilt || !messagePanel || mPendingMessages.empty()) return;
    PendingMessage m = std::move(mPendingMessages.front());
    mPendingMessages.erase(mPendingMessages.begin());
    messagePanel->setQuestion(m.text, m.caption, m.yes, m.no);
    // The answer is kept until dismissal, when it hears which button was taken.
    mAnswered = std::move(m.answered);
    mMessageText = m.text;
    mMessageShown = true;
    // A visible zoom corner is hidden, since barIdle will not show it again while a box is up.
    if (mCornerShown) {
        mCornerShown = false;
        showOverlay(mCornerOverlay, false);
    }
    showOverlay(mMessageOverlay, true);
}

// State is cleared before the answer runs, so the answer can queue and show a new box itself.
void QRTPresetBarEditor::dismissMessage(bool first) {
    if (!mMessageShown) return;
    mMessageShown = false;
    mMessageText.clear();
    showOverlay(mMessageOverlay, false);
    // The answer may show the next box itself (a save that fails after "Replace").
    if (auto answered = std::move(mAnswered)) {
        // The moved-from slot is reset explicitly, so a box the answer opens can store its own
        // callback cleanly.
        mAnswered = {};
        answered(first);
    }
    // The next queued box follows only if the answer did not already open one.
    if (!mMessageShown) nextMessage();
}

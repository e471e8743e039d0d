/*
 * Adds the preset bar to the V2 editor host. Open builds the bar, routes the frame's keys to it
 * and pushes the editor onto a process-wide list. The newest entry presents the shell's message
 * boxes. Control edits whose tags the bar owns go to the bar, and host values go to both the
 * product editor and the bar. Zoom, size requests, overlays, clipboard and file dialogs are
 * carried out over the frame and the toolkit.
 */
#include "QRTVSTGUIEditorWrapperV4_PresetBar.h"

#include <algorithm>
#include <cmath>

#include "QRTShell.h"
#include "toolkit/FileDialog.h"

namespace Vantreel {

namespace {
// Open bar editors, oldest first; the newest presents message boxes.
std::vector<QRTVSTGUIEditorWrapperV4_PresetBar*>& openBarEditors() {
    static std::vector<QRTVSTGUIEditorWrapperV4_PresetBar*> editors;
    return editors;
}

void updatePresenter() {
    // An empty list clears the presenter. Otherwise the lambda looks up the newest editor at call
    // time, so later opens and closes need no new lambda.
    if (openBarEditors().empty()) {
        QRTShell::setMessageBoxPresenter({});
        return;
    }
    QRTShell::setMessageBoxPresenter([](const std::string& text, const std::string& caption) {
        if (auto* editor = QRTVSTGUIEditorWrapperV4_PresetBar::messagePresenter()) editor->showMessage(text, caption);
    });
}
}  // namespace

QRTVSTGUIEditorWrapperV4_PresetBar::QRTVSTGUIEditorWrapperV4_PresetBar(const EditorFactory& factory,
                                                                       QRTPresetManager* manager)
    : QRTVSTGUIEditorWrapperV2(factory), QRTPresetBarEditor(static_cast<QRTMasterGraphicalEngine&>(*this)) {
    setPresetManager(manager);
}

QRTVSTGUIEditorWrapperV4_PresetBar::~QRTVSTGUIEditorWrapperV4_PresetBar() {
    // Closes while the bar and overlays can still be torn down through this object.
    if (mFrame) QRTVSTGUIEditorWrapperV4_PresetBar::close();
}

QRTVSTGUIEditorWrapperV4_PresetBar* QRTVSTGUIEditorWrapperV4_PresetBar::messagePresenter() {
    return openBarEditors().empty() ? nullptr : openBarEditors().back();
}

bool QRTVSTGUIEditorWrapperV4_PresetBar::open(void* parent, int32_t platformType) {
    // Also keeps a second open from rebuilding the bar or adding this editor to the list twice.
    if (isOpen()) return true;
    if (!QRTVSTGUIEditorWrapperV2::open(parent, platformType)) return false;
    // mEditor is non-null here, because V1's open fails without an editor.
    const QRTRect editor = mEditor->getRect();
    // Every open starts at zoom 1.
    setAppliedZoom(1.0, 1.0);
    buildBar(editor.width(), editor.height());
    // The window's keys go to the bar (its name field); the bar's key codes are the
    // toolkit's.
    constexpr auto same = [](uint32_t bar, uint32_t toolkit) { return bar == toolkit; };
    // Compile-time checks that the key codes are identical, so the toolkit's codes pass to barKey
    // unchanged.
    static_assert(same(QRTBarKeys::kReturn, qtk::kKeyReturn) && same(QRTBarKeys::kEscape, qtk::kKeyEscape) &&
                  same(QRTBarKeys::kBackspace, qtk::kKeyBackspace) && same(QRTBarKeys::kDelete, qtk::kKeyDelete) &&
                  same(QRTBarKeys::kLeft, qtk::kKeyLeft) && same(QRTBarKeys::kEnd, qtk::kKeyEnd));
    static_assert(same(QRTBarKeys::kTab, qtk::kKeyTab) && same(QRTBarKeys::kUp, qtk::kKeyUp) &&
                  same(QRTBarKeys::kPageDown, qtk::kKeyPageDown) &&
                  same(QRTBarKeys::kModShift, qtk::kShift) && same(QRTBarKeys::kModControl, qtk::kControl));
    mFrame->setKeyHandler([this](const qtk::KeyEvent& event) {
        // Only the modifier bits under qtk::kModifierMask reach the bar.
        return barKey(event.key, event.text, static_cast<int32_t>(event.modifiers & qtk::kModifierMask));
    });
    openBarEditors().push_back(this);
    updatePresenter();
    return true;
}

void QRTVSTGUIEditorWrapperV4_PresetBar::close() {
    // Leaves the list before teardown, so a message raised meanwhile goes to another open editor
    // or to none.
    std::erase(openBarEditors(), this);
    updatePresenter();
    // The bar goes while the frame and its views still exist.
    destroyBar();
    QRTVSTGUIEditorWrapperV2::close();
    mOverlays.clear();  // after the frame let go of the views
}

QRTViewContainer* QRTVSTGUIEditorWrapperV4_PresetBar::createOverlayView(const QRTRect& rect) {
    if (!mFrame) return nullptr;
    auto* view = new CQRTViewContainer(toToolkit(rect));
    // Unlike createViewContainer, the overlay joins the frame at once, above the views added so
    // far.
    mFrame->addView(view);  // the frame takes the reference
    mOverlays.push_back(std::make_unique<CQRTViewContainerWrapper>(view, this, this));
    return mOverlays.back().get();
}

void QRTVSTGUIEditorWrapperV4_PresetBar::showOverlay(QRTViewContainer* overlay, bool shown) {
    auto* wrapper = dynamic_cast<CQRTViewContainerWrapper*>(overlay);
    // Containers that are not toolkit wrappers fall back to the bar's own handling.
    if (!wrapper || !wrapper->getToolkitContainer()) {
        QRTPresetBarEditor::showOverlay(overlay, shown);
        return;
    }
    qtk::ViewContainer* view = wrapper->getToolkitContainer();
    // An unchanged visibility skips the redraw and the mouse update.
    if (view->isVisible() == shown) return;
    view->setVisible(shown);
    if (mFrame) {
        mFrame->invalidFrameRect(view->getViewSize());
        // The views under the pointer change with the overlay.
        qtk::Point where;
        if (mFrame->getUnzoomedMouseLocation(where)) mFrame->updateMouseViews(where, 0);
    }
}

void QRTVSTGUIEditorWrapperV4_PresetBar::valueChanged(qtk::Control* control) {
    // Bar-owned tags never reach the product editor.
    if (control && ownsTag(control->getTag())) {
        dispatch(control->getTag(), static_cast<double>(control->getValue()));
        return;
    }
    QRTVSTGUIEditorWrapperV2::valueChanged(control);
}

void QRTVSTGUIEditorWrapperV4_PresetBar::updateParameter(int32_t tag, double value) {
    QRTVSTGUIEditorWrapperV2::updateParameter(tag, value);
    barUpdateParameter(tag, value);
}

void QRTVSTGUIEditorWrapperV4_PresetBar::idle() {
    QRTVSTGUIEditorWrapperV2::idle();
    // The bar's idle is skipped when the V2 idle closed the editor.
    if (!mFrame) return;
    barIdle();
}

bool QRTVSTGUIEditorWrapperV4_PresetBar::readClipboardText(std::string& text) {
    // Both clipboard calls fail when no frame is open.
    qtk::IPlatformFrame* platform = mFrame ? mFrame->getPlatformFrame() : nullptr;
    return platform && platform->getClipboardText(text);
}

bool QRTVSTGUIEditorWrapperV4_PresetBar::writeClipboardText(const std::string& text) {
    qtk::IPlatformFrame* platform = mFrame ? mFrame->getPlatformFrame() : nullptr;
    return platform && platform->setClipboardText(text);
}

void QRTVSTGUIEditorWrapperV4_PresetBar::setHintsShown(bool shown) {
    // The next idle tick compares this value with the process-wide setting. If they differ, the
    // setting goes out through updateParameter and then replaces this value.
    mHintsEnabled = shown ? 1 : 0;
    if (!shown) hideHint();
}

bool QRTVSTGUIEditorWrapperV4_PresetBar::runDialog(bool save, const char* title, const char* folder, const char* name,
                                                   const char* typeName, const char* extension, std::string& path) {
    qtk::FileDialogRequest request;
    request.save = save;
    // Null strings become empty in the request.
    request.title = title ? title : "";
    request.folder = folder ? folder : "";
    request.name = name ? name : "";
    request.typeName = typeName ? typeName : "";
    request.extension = extension ? extension : "";
    request.parentWindow = mNativeHandle;
    const qtk::FileDialogAnswer answer = qtk::runFileDialog(request);
    // Updated on every call and read through fileDialogUnavailable.
    mDialogUnavailable = answer.couldNotOpen;
    // A cancelled or empty answer returns false and leaves path untouched.
    if (!answer.path || answer.path->empty()) return false;
    path = *answer.path;
    return true;
}

bool QRTVSTGUIEditorWrapperV4_PresetBar::runOpenFileDialog(const char* title, const char* folder, const char* name,
                                                           const char* typeName, const char* extension,
                                                           std::string& path) {
    return runDialog(false, title, folder, name, typeName, extension, path);
}

bool QRTVSTGUIEditorWrapperV4_PresetBar::runSaveFileDialog(const char* title, const char* folder, const char* name,
                                                           const char* typeName, const char* extension,
                                                           std::string& path) {
    return runDialog(true, title, folder, name, typeName, extension, path);
}

namespace {
// Whole window pixels, as the frame measures its window: the small allowance keeps a
// product that lands a rounding step below a whole pixel at that pixel.
int32_t zoomedLength(double length, double zoom) { return static_cast<int32_t>(std::floor(length * zoom + 1e-6)); }
}  // namespace

void QRTVSTGUIEditorWrapperV4_PresetBar::setZoomFactor(double factor) {
    // Applied at once, also while an overlay is open: the size lock holds back only the
    // product editor's own size requests, not the zoom the user asks for.
    const double f = QRTPresetBarRules::limitZoom(factor);
    // The bar's size, not the product editor's: while a menu is open the editor asks for
    // a size of its own, which the lock holds back.
    const QRTRect r = isBarBuilt() ? QRTRect{0, 0, getEditorWidth(), getEditorHeight() + kBarHeight} : frameRect();
    const double effective = QRTPresetBarRules::effectiveZoom(f, r.height());
    setAppliedZoom(f, effective);
    // The zoom and percent texts update even while closed; the frame zoom and window size follow
    // only when open.
    refreshPercentTexts();
    if (!mFrame) return;
    mFrame->setZoom(effective);
    // For example, 400 by 352 at 1.5 gives a 600 by 528 window.
    resizeWindow(zoomedLength(r.width(), f), zoomedLength(r.height(), f));
}

void QRTVSTGUIEditorWrapperV4_PresetBar::resizeEditor(int32_t width, int32_t height) {
    // While locked, the request is only recorded through V1, and unlocking replays it here.
    if (mSizeLock) {
        QRTVSTGUIEditorWrapperV2::resizeEditor(width, height);
        return;
    }
    // The product editor's size: the window adds the band and takes the zoom.
    if (width > 0 && height > 0)
        resizeWindow(zoomedLength(width, getBarZoom()), zoomedLength(height + kBandHeight, getBarZoom()));
}

void QRTVSTGUIEditorWrapperV4_PresetBar::resizeWindow(int32_t width, int32_t height) {
    // Without an open frame the resize is dropped.
    if (mFrame) mFrame->setWindowSize(width, height);
}

// V1's unlock replays the recorded size through the virtual resizeEditor, so this class applies it
// with the band and the zoom.
void QRTVSTGUIEditorWrapperV4_PresetBar::setSizeLock(bool locked) { QRTVSTGUIEditorWrapperV2::setSizeLock(locked); }

}  // namespace Vantreel

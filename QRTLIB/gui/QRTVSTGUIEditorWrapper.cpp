/*
 * Hosts a product editor inside a toolkit frame. V1 builds the frame and a root container on open,
 * then lets the editor fill it through the engine callbacks, and tears everything down in reverse
 * on close. Its idle samples the mouse, runs the editor's idle work, syncs the process-wide hints
 * setting and drives a tooltip state machine. V2 moves the editor below a band and registers with
 * a lazily created handler. That handler's timer ticks all registered editors and dispatches shell
 * verdicts.
 */
#include "QRTVSTGUIEditorWrapper.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "QRTResources.h"
#include "QRTSettingsStore.h"
#include "QRTShell.h"
#include "toolkit/PlatformFactory.h"

namespace Vantreel {

namespace {
// A file static, so a mode set through one wrapper is what every wrapper reports.
int32_t gKnobMode = 0;

// The mouse buttons that stop a hint when held alone (left or right); other buttons and
// modifiers do not count.
constexpr int32_t kHintButtonBits = 0x30E;
}  // namespace

// ---------------------------------------------------------------------------- V1

QRTVSTGUIEditorWrapperV1::QRTVSTGUIEditorWrapperV1(const EditorFactory& factory) {
    // A null factory leaves mEditor empty: open then fails and both rects come back empty.
    if (factory) mEditor.reset(factory(this));
}

QRTVSTGUIEditorWrapperV1::~QRTVSTGUIEditorWrapperV1() {
    // Calls V1's close by name, because derived parts are already gone here. V2 and the bar layer
    // close themselves in their own destructors first.
    if (mFrame) QRTVSTGUIEditorWrapperV1::close();
    mEditor.reset();
}

QRTRect QRTVSTGUIEditorWrapperV1::frameRect() const { return mEditor ? mEditor->getRect() : QRTRect{}; }

QRTRect QRTVSTGUIEditorWrapperV1::rootRect() const { return mEditor ? mEditor->getRect() : QRTRect{}; }

bool QRTVSTGUIEditorWrapperV1::open(void* parent, int32_t platformType) {
    if (!mEditor) return false;
    // A second open is a no-op that neither rebuilds views nor calls the editor's open again.
    if (mFrame) return true;
    auto* frame = new QRTFrame(toToolkit(frameRect()));
    frame->setBackgroundColor(toToolkit(kFrameColor));
    if (!frame->open(parent, platformType)) {
        // The failed frame is released and mFrame stays null, so isOpen stays false.
        frame->forget();
        return false;
    }
    // mFrame and mRoot are set before mEditor->open, since createViewContainer and attachContainer
    // do nothing without them.
    mFrame = frame;
    auto* root = new CQRTViewContainer(toToolkit(rootRect()));
    mFrame->addView(root);  // the frame takes the reference
    mRoot = std::make_unique<CQRTViewContainerWrapper>(root, this, this);
    mEditor->open();
    // The handle stays 0 when the platform frame is not a native window.
    if (auto* native = dynamic_cast<qtk::INativeWindow*>(mFrame->getPlatformFrame()))
        mNativeHandle = native->getNativeWindowHandle();
    return true;
}

void QRTVSTGUIEditorWrapperV1::close() {
    mNativeHandle = 0;
    // The editor closes first, while its views still exist, and it closes even when no frame is
    // open.
    if (mEditor) mEditor->close();
    if (!mFrame) return;
    mFrame->close();
    mRoot.reset();
    // Containers the editor made but did not leave attached go with their views.
    mContainers.clear();
    mFrame->forget();
    mFrame = nullptr;
    // The hint and mouse state are reset, so a reopened editor starts with no stale view or count.
    mHintShown = false;
    mRestCounter = 0;
    mPreviousView = nullptr;
    mMouseInside = false;
    mButtons = 0;
}

void QRTVSTGUIEditorWrapperV1::setBackgroundBitmap(QRTBitmap* bitmap) {
    if (!mFrame || !mRoot) return;
    mFrame->setBackgroundColor(toToolkit(kFrameColor));
    mRoot->setBackground(bitmap);
}

void QRTVSTGUIEditorWrapperV1::setBackgroundBitmapById(int32_t id) {
    if (!mFrame || !mRoot) return;
    mFrame->setBackgroundColor(toToolkit(kFrameColor));
    mRoot->setBackgroundById(id);
}

void QRTVSTGUIEditorWrapperV1::attachContainer(QRTViewContainer* container) {
    if (mFrame && mRoot && container) mRoot->addContainer(container);
}

void QRTVSTGUIEditorWrapperV1::detachContainer(QRTViewContainer* container) {
    if (mRoot && container) mRoot->removeContainer(container);
}

QRTViewContainer* QRTVSTGUIEditorWrapperV1::createViewContainer(const QRTRect& rect) {
    if (!mFrame) return nullptr;
    auto* view = new CQRTViewContainer(toToolkit(rect));
    mContainers.push_back(std::make_unique<CQRTViewContainerWrapper>(view, this, this));
    // This drops the creation reference. The wrapper's reference, held in mContainers until close,
    // keeps the view alive.
    view->forget();  // the wrapper holds its own reference
    return mContainers.back().get();
}

bool QRTVSTGUIEditorWrapperV1::isContainerAttached(QRTViewContainer* container) {
    return mFrame && mRoot && container && mRoot->hasContainer(container);
}

QRTBitmap* QRTVSTGUIEditorWrapperV1::createBitmap(int32_t id, bool none) {
    if (none) return nullptr;
    // One wrapper per id, kept until the wrapper goes: bitmap wrappers ignore forget, so
    // a caller that forgets it early frees nothing another view still draws, and opening
    // the editor again does not pile up decoded copies.
    std::unique_ptr<CQRTBitmapWrapper>& bitmap = mBitmaps[id];
    if (!bitmap) bitmap = std::make_unique<CQRTBitmapWrapper>(id);
    return bitmap.get();
}

QRTPoint QRTVSTGUIEditorWrapperV1::getMousePosition() {
    return {mMousePosition.x * mPositionScale, mMousePosition.y * mPositionScale};
}

// Buttons read as 0 while the pointer is outside or paused by the size lock.
int32_t QRTVSTGUIEditorWrapperV1::getMouseButtons() { return mMouseInside ? (mButtons & QRTMouse::kControlMask) : 0; }

void QRTVSTGUIEditorWrapperV1::setKnobMode(int32_t mode) { gKnobMode = mode; }

int32_t QRTVSTGUIEditorWrapperV1::getKnobMode() { return gKnobMode; }

void QRTVSTGUIEditorWrapperV1::resizeEditor(int32_t width, int32_t height) {
    // Only records while locked; for example, 300 by 200 becomes the rect {0, 0, 300, 200}.
    // Unlocked, V1 itself does nothing.
    if (mSizeLock)
        mRecordedSize = {static_cast<double>(std::min(0, width)), static_cast<double>(std::min(0, height)),
                         static_cast<double>(std::max(0, width)), static_cast<double>(std::max(0, height))};
    // Unlocked: the preset-bar layer resizes the frame and the host window.
}

void QRTVSTGUIEditorWrapperV1::setSizeLock(bool locked) {
    if (locked) {
        mSizeLock = true;
        // Cleared on locking, so only requests made during this lock are replayed.
        mRecordedSize = {};
        return;
    }
    // The lock is dropped before the replay, so the virtual resizeEditor takes its unlocked path.
    // For example, {0, 0, 300, 200} becomes resizeEditor(300, 200).
    mSizeLock = false;
    const QRTRect request = mRecordedSize;
    if (request.width() > 0 && request.height() > 0)
        resizeEditor(static_cast<int32_t>(request.width()), static_cast<int32_t>(request.height()));
}

void QRTVSTGUIEditorWrapperV1::invalidateAll() {
    if (mFrame) mFrame->invalid();
}

void QRTVSTGUIEditorWrapperV1::updateParameter(int32_t tag, double value) {
    if (mEditor) mEditor->updateDisplay(tag, value);
}

void QRTVSTGUIEditorWrapperV1::valueChanged(qtk::Control* control) {
    if (mEditor && control) mEditor->controlChanged(control->getTag(), static_cast<double>(control->getValue()));
}

void QRTVSTGUIEditorWrapperV1::hideHint() {
    // The tooltip is hidden once, not on every tick.
    if (!mHintShown) return;
    mHintShown = false;
    if (mFrame) mFrame->hideTooltip();
}

void QRTVSTGUIEditorWrapperV1::idle() {
    if (!mFrame) return;
    // The pointer counts as outside while a pausing size lock is held, which also stops the hints
    // and the buttons.
    mMouseInside = mFrame->isMouseInside() && !(mSizeLock && hintsPausedBySizeLock());
    qtk::Point where;
    // The last position is kept when the frame cannot report one.
    if (mFrame->getUnzoomedMouseLocation(where)) mMousePosition = {where.x, where.y};
    mButtons = static_cast<int32_t>(mFrame->getCurrentMouseButtons());

    if (mEditor) mEditor->onIdle();
    if (!mFrame) return;  // the editor's idle work may have closed us

    const int32_t hints = QRTSettingsStore::processHints();
    // On a change, the setting reaches the editor as the kHintsSetting parameter before it is
    // stored here.
    if (hints != mHintsEnabled) {
        updateParameter(QRTSettingsStore::kHintsSetting, hints);
        // A layer that handles the code takes the value over itself; without one the
        // setting still decides whether hints show.
        mHintsEnabled = hints;
    }

    if (mHintsEnabled && mMouseInside) {
        const qtk::Point p(mMousePosition.x, mMousePosition.y);
        const qtk::View* view = mFrame->getViewAt(p, true);
        const int32_t held = mButtons & kHintButtonBits;
        // Movement of more than one point on either axis between ticks counts.
        const bool moved = std::fabs(mMousePosition.x - mPreviousPosition.x) > 1.0 ||
                           std::fabs(mMousePosition.y - mPreviousPosition.y) > 1.0;
        // Only the left or the right button held alone stops the hint; combinations pass this
        // test.
        if (held == QRTMouse::kLeft || held == QRTMouse::kRight || moved) {
            hideHint();
            mRestCounter = 0;
        } else if (view != mPreviousView) {
            hideHint();
            mRestCounter = 0;
        } else if (!mHintShown) {
            // With a delay of 29 and the shared 33 ms timer, a tooltip appears after roughly 0.96
            // s at rest over one view.
            if (++mRestCounter >= mHintDelay) {
                if (view && !view->getTooltip().empty())
                    mFrame->showTooltip(qtk::Rect(p.x, p.y, p.x + 25, p.y + 15), view->getTooltip());
                mHintShown = true;  // also without text, so it is not retried
            }
        }
        // Stored every tick, so movement and view changes are measured tick to tick.
        mPreviousView = view;
        mPreviousPosition = mMousePosition;
    } else {
        // Outside the frame or with hints off, all hint state resets, so the rest count starts
        // over on re-entry.
        hideHint();
        mRestCounter = 0;
        mPreviousView = nullptr;
        mPreviousPosition = mMousePosition;
    }
}

// ---------------------------------------------------------------------------- V2

QRTVSTGUIEditorWrapperV2::QRTVSTGUIEditorWrapperV2(const EditorFactory& factory) : QRTVSTGUIEditorWrapperV1(factory) {
    // The handler and its timer are created at construction, before any open; the result is null
    // during shutdown.
    IdleUpdate_QRT_Handler::get();
}

QRTVSTGUIEditorWrapperV2::~QRTVSTGUIEditorWrapperV2() {
    if (mFrame) QRTVSTGUIEditorWrapperV2::close();
    // Uses peek, so destruction never creates the handler.
    if (auto* handler = IdleUpdate_QRT_Handler::peek()) handler->remove(this);
}

QRTRect QRTVSTGUIEditorWrapperV2::frameRect() const {
    QRTRect r = QRTVSTGUIEditorWrapperV1::frameRect();
    // For example, an editor rect {0, 0, 400, 300} gives the frame {0, 0, 400, 352} and the root
    // {0, 52, 400, 352}.
    r.bottom += kBandHeight;
    return r;
}

QRTRect QRTVSTGUIEditorWrapperV2::rootRect() const {
    QRTRect r = QRTVSTGUIEditorWrapperV1::rootRect();
    r.top += kBandHeight;
    r.bottom += kBandHeight;
    return r;
}

bool QRTVSTGUIEditorWrapperV2::open(void* parent, int32_t platformType) {
    const bool wasOpen = isOpen();
    if (!QRTVSTGUIEditorWrapperV1::open(parent, platformType)) return false;
    // The editor registers only when it goes from closed to open.
    if (!wasOpen)
        if (auto* handler = IdleUpdate_QRT_Handler::get()) handler->add(this);
    return true;
}

void QRTVSTGUIEditorWrapperV2::close() {
    // The editor is unregistered first, so no tick reaches it while it tears down.
    if (auto* handler = IdleUpdate_QRT_Handler::peek()) handler->remove(this);
    QRTVSTGUIEditorWrapperV1::close();
}

// ---------------------------------------------------------------------------- idle handler

namespace {
struct HandlerHolder {
    std::unique_ptr<IdleUpdate_QRT_Handler> handler;
    bool shuttingDown = false;
    ~HandlerHolder() {
        // Set before the reset, so a get made during static destruction returns null instead of
        // building a new handler.
        shuttingDown = true;
        handler.reset();
    }
};

// Created when the module loads, released when it unloads.
HandlerHolder gHolder;
}  // namespace

IdleUpdate_QRT_Handler* IdleUpdate_QRT_Handler::get() {
    if (gHolder.shuttingDown) return nullptr;
    if (!gHolder.handler) gHolder.handler.reset(new IdleUpdate_QRT_Handler());
    return gHolder.handler.get();
}

IdleUpdate_QRT_Handler* IdleUpdate_QRT_Handler::peek() { return gHolder.handler.get(); }

IdleUpdate_QRT_Handler::IdleUpdate_QRT_Handler()
    : mTimer(std::make_unique<qtk::Timer>([this] { onTimer(); }, kIntervalMs)) {}

// The timer is destroyed explicitly before mEditors, which as the later-declared member would
// otherwise go first.
IdleUpdate_QRT_Handler::~IdleUpdate_QRT_Handler() { mTimer.reset(); }

bool IdleUpdate_QRT_Handler::isTypeOf(const char* name, bool askBaseClass) const {
    if (!name) return false;
    if (std::strcmp(name, getFClassName()) == 0) return true;
    return askBaseClass && std::strcmp(name, getFParentClassName()) == 0;
}

void IdleUpdate_QRT_Handler::add(QRTVSTGUIEditorWrapperV2* editor) {
    // Null and already-listed editors are ignored.
    if (editor && std::find(mEditors.begin(), mEditors.end(), editor) == mEditors.end()) mEditors.push_back(editor);
}

// Removes every occurrence; an editor that is absent is a no-op.
void IdleUpdate_QRT_Handler::remove(QRTVSTGUIEditorWrapperV2* editor) { std::erase(mEditors, editor); }

void IdleUpdate_QRT_Handler::onTimer() {
    // Verdicts of shell opens (and their failure message boxes) arrive here, once a tick
    // for the whole process, so no editor ever waits for an opener program.
    QRTShell::dispatchOpenVerdicts();
    // The index advances only when the same editor still sits at i. If [A, B, C] becomes [B, C]
    // during A's tick, B runs next at index 0.
    for (size_t i = 0; i < mEditors.size();) {
        QRTVSTGUIEditorWrapperV2* editor = mEditors[i];
        editor->idle();
        // When the editor left the list during its tick, the next one moved into its place.
        if (i < mEditors.size() && mEditors[i] == editor) ++i;
    }
}

}  // namespace Vantreel

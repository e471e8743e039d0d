#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "CQRTWrappers.h"
#include "QRTFrame.h"
#include "QRTMasterGraphicalEngine.h"
#include "toolkit/Timer.h"

namespace Vantreel {

// The editor host over our toolkit: it opens a frame in a window, builds the product's
// editor in it, carries edits from the controls to the editor, and on each idle tick
// samples the mouse, animates the editor and runs the hints (tooltips after a rest of
// `kHintDelayTicks` ticks over one view).
class QRTVSTGUIEditorWrapperV1 : public QRTMasterGraphicalEngine, public qtk::IControlListener {
public:
    using EditorFactory = std::function<QRTBaseEditor*(QRTMasterGraphicalEngine*)>;

    static constexpr int32_t kHintDelayTicks = 29;

    // Creates the product's editor through `factory`; it lives as long as the wrapper.
    explicit QRTVSTGUIEditorWrapperV1(const EditorFactory& factory);
    ~QRTVSTGUIEditorWrapperV1() override;
    QRTVSTGUIEditorWrapperV1(const QRTVSTGUIEditorWrapperV1&) = delete;
    QRTVSTGUIEditorWrapperV1& operator=(const QRTVSTGUIEditorWrapperV1&) = delete;

    // Opens the frame (top-level window when `parent` is null, else inside that window;
    // see qtk::PlatformType) and builds the editor's views. False without an editor or
    // when no window can be made.
    virtual bool open(void* parent, int32_t platformType = 0);
    // Destroys the views and the frame; the editor object stays.
    virtual void close();
    bool isOpen() const { return mFrame != nullptr; }

    // QRTMasterGraphicalEngine
    void setBackgroundBitmap(QRTBitmap* bitmap) override;
    void setBackgroundBitmapById(int32_t id) override;
    void attachContainer(QRTViewContainer* container) override;
    void detachContainer(QRTViewContainer* container) override;
    QRTViewContainer* createViewContainer(const QRTRect& rect) override;
    bool isContainerAttached(QRTViewContainer* container) override;
    QRTBitmap* createBitmap(int32_t id, bool none) override;
    QRTPoint getMousePosition() override;
    int32_t getMouseButtons() override;
    void setKnobMode(int32_t mode) override;
    void sendParameter(int32_t, double) override {}
    void resizeEditor(int32_t width, int32_t height) override;
    void setSizeLock(bool locked) override;
    void invalidateAll() override;
    void* getUserData() override { return mUserData; }
    void notifyControlMouseDown(int32_t, int32_t) override {}

    // One idle tick (the shared timer calls it for every open editor).
    virtual void idle();
    // A host-side value or control code for the editor.
    virtual void updateParameter(int32_t tag, double value);
    // Defined by the preset-bar layer.
    virtual void presetBarHook() {}
    virtual void setUserData(void* data) { mUserData = data; }
    virtual double getZoomFactor() { return 1.0; }

    // qtk::IControlListener: every control view reports its edits here.
    void valueChanged(qtk::Control* control) override;

    QRTBaseEditor* getEditor() const { return mEditor.get(); }
    QRTFrame* getFrame() const { return mFrame; }
    uintptr_t getNativeWindowHandle() const { return mNativeHandle; }
    bool isSizeLocked() const { return mSizeLock; }
    // Whether a held size lock (a pop-up panel over the editor) pauses the hints.
    virtual bool hintsPausedBySizeLock() const { return true; }
    const QRTRect& getRecordedSize() const { return mRecordedSize; }
    bool isHintShown() const { return mHintShown; }
    int32_t getHintsEnabled() const { return mHintsEnabled; }
    static int32_t getKnobMode();

protected:
    // The frame's rect and the product editor's place in it.
    virtual QRTRect frameRect() const;
    virtual QRTRect rootRect() const;
    void hideHint();

    std::unique_ptr<QRTBaseEditor> mEditor;
    QRTFrame* mFrame = nullptr;
    std::unique_ptr<CQRTViewContainerWrapper> mRoot;
    // Containers made for the editor; released when the frame closes.
    std::vector<std::unique_ptr<CQRTViewContainerWrapper>> mContainers;
    // Bitmaps handed out by createBitmap, by id; freed with the wrapper.
    std::map<int32_t, std::unique_ptr<CQRTBitmapWrapper>> mBitmaps;
    uintptr_t mNativeHandle = 0;

    bool mMouseInside = false;
    int32_t mButtons = 0;
    QRTPoint mMousePosition{-1, -1};
    QRTPoint mPreviousPosition{-1, -1};
    double mPositionScale = 1.0;

    bool mHintShown = false;
    int32_t mRestCounter = 0;
    int32_t mHintDelay = kHintDelayTicks;
    const qtk::View* mPreviousView = nullptr;  // compared, never followed
    int32_t mHintsEnabled = 1;

    bool mSizeLock = false;
    QRTRect mRecordedSize;
    void* mUserData = nullptr;
};

// Adds the 52-point band above the product's editor (the preset bar's place) and the
// shared idle timer.
class QRTVSTGUIEditorWrapperV2 : public QRTVSTGUIEditorWrapperV1 {
public:
    static constexpr double kBandHeight = 52.0;

    explicit QRTVSTGUIEditorWrapperV2(const EditorFactory& factory);
    ~QRTVSTGUIEditorWrapperV2() override;

    bool open(void* parent, int32_t platformType = 0) override;
    void close() override;

protected:
    QRTRect frameRect() const override;
    QRTRect rootRect() const override;
};

// The one idle timer of the process (33 ms): each tick calls `idle` on every open V2
// editor, in the order they opened.
class IdleUpdate_QRT_Handler {
public:
    static constexpr uint32_t kIntervalMs = 33;

    // The handler, created on first use (null once the module is shutting down).
    static IdleUpdate_QRT_Handler* get();
    // The handler if it exists, without creating it.
    static IdleUpdate_QRT_Handler* peek();

    static const char* getFClassName() { return "IdleUpdate_QRT_Handler"; }
    static const char* getFParentClassName() { return "FObject"; }
    const char* isA() const { return getFClassName(); }
    bool isTypeOf(const char* name, bool askBaseClass = true) const;

    void add(QRTVSTGUIEditorWrapperV2* editor);
    void remove(QRTVSTGUIEditorWrapperV2* editor);
    const std::vector<QRTVSTGUIEditorWrapperV2*>& openEditors() const { return mEditors; }
    bool hasTimer() const { return mTimer != nullptr; }

    // One tick: every open editor's idle, re-reading the list after each (an editor may
    // close during its tick).
    void onTimer();

    ~IdleUpdate_QRT_Handler();

private:
    IdleUpdate_QRT_Handler();
    std::unique_ptr<qtk::Timer> mTimer;
    std::vector<QRTVSTGUIEditorWrapperV2*> mEditors;
};

}  // namespace Vantreel

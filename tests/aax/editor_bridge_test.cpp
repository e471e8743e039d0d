// The editor bridge in-process: the effect-GUI object and QRT_AAX_EditorWrapper between a
// host (our aaxhost instance, behind a controller whose meters the test sets) and a
// product editor that records what it is shown. The view opens offscreen, so no display
// is needed.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "AAXHostInstance.h"
#include "AAXHostModule.h"
#include "QRTPresetManager.h"
#include "QRT_AAX_EditorWrapper.h"
#include "QRT_AAX_Registration.h"
#include "QRT_AAX_Tables.h"
#include "QRT_QVLM_2200_AAX_Parameters_Wrapper.h"
#include "QRT_QVLM_2200_QRT_AAXWrapper_GUI.h"
#include "VelmoraParameters.h"

using namespace aaxhost;

namespace {

using Shown = std::vector<std::pair<int32_t, double>>;

// A product editor with no views that records every value it is asked to show and
// reports edits the way the real one does.
class RecordingEditor final : public QRTBaseEditor {
public:
    // The recorder appends to a vector the fixture owns, so that vector must outlive the editor;
    // TearDown drops gui_ before the fixture's own members go.
    explicit RecordingEditor(QRTMasterGraphicalEngine* engine, Shown* shown) : QRTBaseEditor(engine), shown_(shown) {}
    bool open() override { return true; }
    void close() override {}
    // Every value shown is appended in call order, and tests compare whole sequences, so both
    // order and repeats count.
    void updateDisplay(int32_t tag, double value) override { shown_->emplace_back(tag, value); }
    // An edit goes out through the engine instead of being recorded here, so shown_ gains the
    // value only when the host sends it back.
    void controlChanged(int32_t tag, double value) override { mEngine->sendParameter(tag, value); }
    void onIdle() override {}

private:
    Shown* shown_;
};

// The host's side of the plug-in window: an offscreen view that records what the
// plug-in asks of it.
class RecordingView final : public AAX_IViewContainer, public AAX_IViewSurface {
public:
    // Returns the field instead of a constant so a test can pretend to be another kind of window.
    int32_t GetType() override { return type; }
    // The cast picks the AAX_IViewSurface base out of the two bases, so the pointer handed over
    // addresses the surface part of this object.
    void* GetPtr() override { return static_cast<AAX_IViewSurface*>(this); }
    // The host interface gives vertical first, but the pair is stored as (horizontal, vertical),
    // which is why the tests expect {800, 654} for an 800-wide view.
    AAX_Result SetViewSize(float vertical, float horizontal) override {
        sizes.emplace_back(horizontal, vertical);
        return AAX_SUCCESS;
    }
    // One entry per call, so a test can check that one click made exactly one host request.
    AAX_Result HandleParameterMouseDown(const char* id, uint32_t modifiers) override {
        clicks.emplace_back(id, modifiers);
        return AAX_SUCCESS;
    }
    // Only the picture's dimensions are kept; the pixels and stride are ignored.
    void Present(const unsigned char*, int32_t width, int32_t height, int32_t) override {
        pictures.emplace_back(width, height);
    }

    // Offscreen by default, so openView opens the editor without a display.
    int32_t type = kOffscreen;
    std::vector<std::pair<float, float>> sizes;  // horizontal, vertical
    std::vector<std::pair<std::string, uint32_t>> clicks;
    std::vector<std::pair<int32_t, int32_t>> pictures;
};

// The host's controller with meter values of the test's choosing; everything else is
// the instance's.
class MeterController final : public AAX_IController {
public:
    // Holds the instance by reference and forwards every call except the meter query to it.
    explicit MeterController(Instance& inst) : inst_(inst) {}
    AAX_IEffectParameters* GetEffectParameters() override { return inst_.GetEffectParameters(); }
    AAX_IAutomationDelegate* GetAutomationDelegate() override { return inst_.GetAutomationDelegate(); }
    AAX_ITransport* GetTransport() override { return inst_.GetTransport(); }
    AAX_Result GetSampleRate(float* rate) override { return inst_.GetSampleRate(rate); }
    AAX_Result GetSignalLatency(int32_t* samples) override { return inst_.GetSignalLatency(samples); }
    AAX_Result SetSignalLatency(int32_t samples) override { return inst_.SetSignalLatency(samples); }
    // Logs every meter asked for and answers customMeter only for the fourth listed meter ID, zero
    // for any other; the timer test relies on this to tell which meter reached the editor.
    AAX_Result GetCurrentMeterValue(AAX_CTypeID meter, float* value) override {
        asked.push_back(meter);
        *value = meter == QRT_AAX::kMeterIDs[3] ? customMeter : 0.0f;
        return AAX_SUCCESS;
    }
    AAX_Result PostPacket(AAX_CFieldIndex port, const void* data, uint32_t size) override {
        return inst_.PostPacket(port, data, size);
    }

    float customMeter = 0.0f;
    std::vector<AAX_CTypeID> asked;

private:
    Instance& inst_;
};

// heldKeys is handed over as a plain function pointer, which captures nothing, so the key state it
// reports lives in this global.
bool gHeld = false;
bool heldKeys() { return gHeld; }

class EditorBridge : public ::testing::Test {
protected:
    // Order matters: the module must be started and registered before an instance can be created,
    // the controller wraps that instance, and the GUI's Initialize needs the controller.
    void SetUp() override {
        EntryPoints e;
        e.registerPlugin = &QRT_AAX_RegisterPlugin;
        e.startup = &QRT_AAX_Startup;
        e.shutdown = &QRT_AAX_Shutdown;
        module_ = Module::inProcess(e);
        ASSERT_EQ(module_->startupAndRegister(), 0);
        std::string error;
        // On failure create returns null and fills error, which the next assertion prints.
        inst_ = Instance::create(module_->description(), AAX_FourChar("VLMs"), {}, &error);
        ASSERT_TRUE(inst_) << error;
        controller_ = std::make_unique<MeterController>(*inst_);
        // The GUI calls this factory whenever it needs a product editor; each editor gets the
        // engine and the fixture's record.
        gui_ = std::make_unique<QRT_QVLM_2200_QRT_AAXWrapper_GUI>(
            [this](QRTMasterGraphicalEngine* engine) { return new RecordingEditor(engine, &shown_); });
        ASSERT_EQ(gui_->Initialize(controller_.get()), 0);
        // The global outlives each test, so it is reset here before the query is installed.
        gHeld = false;
        QRT_AAX_EditorWrapper::setKeyStateQuery(&heldKeys);
    }
    // Tears down in reverse order of creation, GUI before instance before module; gui_ may already
    // be null, since one test destroys it itself.
    void TearDown() override {
        QRT_AAX_EditorWrapper::setKeyStateQuery(nullptr);
        if (gui_) gui_->Uninitialize();
        gui_.reset();
        inst_.reset();
        module_.reset();
    }

    // Opening through the offscreen view must both succeed and leave the editor open.
    void openView() {
        ASSERT_EQ(gui_->SetViewContainer(&view_), 0);
        ASSERT_TRUE(editor()->isOpen());
    }
    QRT_AAX_EditorWrapper* editor() { return gui_->editor(); }
    QRT_AAX_ControllerWrapper& controllerWrapper() {
        // A dynamic_cast on a reference throws std::bad_cast if the instance's parameters are not
        // this wrapper.
        return dynamic_cast<QRT_QVLM_2200_AAX_Parameters_Wrapper&>(inst_->parameters()).controllerWrapper();
    }
    // What the editor was shown for `tag`, in order.
    std::vector<double> shownFor(int32_t tag) const {
        // Filters the record by tag, keeping the original order, so shownFor(4) lists every value
        // shown for tag 4 in turn.
        std::vector<double> values;
        for (const auto& [t, v] : shown_)
            if (t == tag) values.push_back(v);
        return values;
    }
    AAX_Point viewSize() {
        AAX_Point size;
        // EXPECT rather than ASSERT, because a fatal gtest assertion can only sit in a function
        // returning void.
        EXPECT_EQ(gui_->GetViewSize(&size), 0);
        return size;
    }

    std::unique_ptr<Module> module_;
    std::unique_ptr<Instance> inst_;
    std::unique_ptr<MeterController> controller_;
    std::unique_ptr<QRT_QVLM_2200_QRT_AAXWrapper_GUI> gui_;
    RecordingView view_;
    Shown shown_;
};

}  // namespace

TEST_F(EditorBridge, ViewSizeFollowsTheFrameAndItsZoom) {
    AAX_Point size = viewSize();
    EXPECT_EQ(size.horz, 400.0f);
    EXPECT_EQ(size.vert, 327.0f) << "the product editor plus the 52-point band, before any opening";

    openView();
    // Cleared so that back() below can only be a request made by the zoom change.
    view_.sizes.clear();
    // A restored state brings the zoom to the manager, and code 59 tells the editor.
    QRTPresetManager* manager = controllerWrapper().getPresetManager();
    // The manager is updated first, mirroring a restored state, then the editor is told through
    // the zoom code.
    manager->setZoomFactor(2.0);
    editor()->updateParameter(QRTControlCode::kZoomFactor, 2.0);
    ASSERT_FALSE(view_.sizes.empty());
    // The unzoomed size of 400 by 327 at factor 2 gives 800 by 654.
    EXPECT_EQ(view_.sizes.back(), (std::pair<float, float>{800.0f, 654.0f})) << "the host is asked for twice the size";
    size = viewSize();
    EXPECT_EQ(size.horz, 800.0f);
    EXPECT_EQ(size.vert, 654.0f);
    // The editor's own reported rectangle must agree with what the host was told.
    const QRTRect reported = editor()->reportedSize();
    EXPECT_EQ(reported.width(), 800.0);

    // A timer tick presents the offscreen picture, which must already be drawn at the zoomed size.
    gui_->TimerWakeup();
    ASSERT_FALSE(view_.pictures.empty());
    EXPECT_EQ(view_.pictures.back(), (std::pair<int32_t, int32_t>{800, 654})) << "the offscreen picture at the zoom";

    // The zoom is also the process-wide setting the next editor opens at: put it back.
    manager->setZoomFactor(1.0);
    editor()->updateParameter(QRTControlCode::kZoomFactor, 1.0);
}

TEST_F(EditorBridge, HostParameterChangesReachTheEditorByIdentifier) {
    openView();
    // Puts 0.8 into the host's parameter first, so the update below has a value to read.
    inst_->automationPlayback("4: Time", 0.8);
    shown_.clear();
    // The tag comes from the number that leads the identifier: "4: Time" reaches the editor as tag
    // 4.
    EXPECT_EQ(gui_->ParameterUpdated("4: Time"), 0);
    EXPECT_EQ(shown_, (Shown{{4, 0.8}}));
    shown_.clear();
    // Each of these is either not a host parameter or not an exact, case-sensitive match ("4:
    // time", "Time", empty), so each is accepted with result 0 and shows nothing.
    for (const char* id : {"MasterBypassID", "13: Gain Reduction", "4: time", "", "Time"}) {
        EXPECT_EQ(gui_->ParameterUpdated(id), 0) << id;
        EXPECT_TRUE(shown_.empty()) << id;
    }
    // A null identifier is accepted as well and shows nothing.
    EXPECT_EQ(gui_->ParameterUpdated(nullptr), 0);
}

TEST_F(EditorBridge, OpeningShowsQueuedValuesThenEveryHostParameter) {
    // Set before any view exists, so these can only reach the editor through the controller's
    // queue when it opens.
    controllerWrapper().setParameter(13, 0.3);
    controllerWrapper().setParameter(20, 0.6);
    shown_.clear();
    openView();
    // 12..28 from the controller's cache in ascending order, then the host's parameters.
    ASSERT_GE(shown_.size(), 17u + 7u);
    // Codes 12 to 28 make 17 entries; entry k carries tag 12 + k, so tag 13 sits at index 1 and
    // tag 20 at index 8.
    for (size_t k = 0; k < 17; ++k) EXPECT_EQ(shown_[k].first, static_cast<int32_t>(12 + k));
    EXPECT_EQ(shown_[1], (std::pair<int32_t, double>{13, 0.3}));
    EXPECT_EQ(shown_[8], (std::pair<int32_t, double>{20, 0.6}));
    std::vector<int32_t> parameters;
    for (size_t k = 17; k < shown_.size(); ++k) parameters.push_back(shown_[k].first);
    // The host parameters follow in order, and 1 is not among them.
    EXPECT_EQ(parameters, (std::vector<int32_t>{0, 2, 3, 4, 5, 6, 7}));
}

TEST_F(EditorBridge, TimerShowsOnlyRealMeterValues) {
    openView();
    // Meters from 0.1 to 1.1 are shown; 0.05, zero, negatives and anything above 1.1 are not.
    const struct {
        float meter;
        bool shown;
    } cases[] = {{0.5f, true}, {0.1f, true}, {1.1f, true}, {0.05f, false}, {0.0f, false},
                 {1.2f, false}, {1.2345679f, false}, {-0.5f, false}};
    for (const auto& c : cases) {
        shown_.clear();
        controller_->asked.clear();
        controller_->customMeter = c.meter;
        EXPECT_EQ(gui_->TimerWakeup(), 0);
        // Each tick asks for exactly one meter, whatever its value.
        EXPECT_EQ(controller_->asked, (std::vector<AAX_CTypeID>{AAX_FourChar("mtcA")})) << "one listed meter";
        if (c.shown) {
            ASSERT_EQ(shownFor(13).size(), 1u) << c.meter;
            // The expected value is computed in float and then widened, so exact equality holds
            // only if the bridge also subtracts in float; 0.5f - 0.1f is not the double 0.4.
            EXPECT_EQ(shownFor(13)[0], static_cast<double>(c.meter - 0.1f)) << "subtracted in 32-bit float";
        } else {
            EXPECT_TRUE(shownFor(13).empty()) << c.meter;
        }
    }
    shown_.clear();
    controller_->customMeter = 0.5f;
    gui_->TimerWakeup();
    // EXPECT_FLOAT_EQ allows a few units in the last place, which the float subtraction needs.
    EXPECT_FLOAT_EQ(static_cast<float>(shownFor(13).at(0)), 0.4f);
}

TEST_F(EditorBridge, ClicksReachTheHostWithItsModifierSet) {
    openView();
    const struct {
        int32_t tag;
        int32_t buttons;
        bool keysHeld;
        const char* id;  // null: the host hears nothing
        uint32_t modifiers;
    } cases[] = {
        {4, QRTMouse::kLeft, true, "4: Time", 14},  // Ctrl+Alt+Windows held
        {4, QRTMouse::kRight, false, "4: Time", 16},
        {2, QRTMouse::kLeft | QRTMouse::kControl, false, "2: Ratio", 8},
        {2, QRTMouse::kLeft | QRTMouse::kAlt, false, "2: Ratio", 4},
        {2, QRTMouse::kLeft | QRTMouse::kCommand2, false, "2: Ratio", 2},
        {6, QRTMouse::kRight | QRTMouse::kControl | QRTMouse::kAlt, false, "6: Output", 28},
        {6, QRTMouse::kLeft | QRTMouse::kShift | QRTMouse::kDoubleClick, false, "6: Output", 0},
        {6, QRTMouse::kRight | QRTMouse::kControl, true, "6: Output", 14},  // the keyboard wins
        {13, QRTMouse::kLeft, true, nullptr, 0},  // gain reduction: not automatable
        {14, QRTMouse::kRight, false, nullptr, 0},  // the about opener
        {-1, QRTMouse::kLeft, false, nullptr, 0},
    };
    for (const auto& c : cases) {
        view_.clicks.clear();
        // heldKeys reports this value to the wrapper through the installed key query.
        gHeld = c.keysHeld;
        // When keys are held the result is 14 even with right and Control pressed, not 24, so the
        // button bits are not added then.
        editor()->notifyControlMouseDown(c.tag, c.buttons);
        // A null id marks a tag the host must not hear about at all.
        if (!c.id) {
            EXPECT_TRUE(view_.clicks.empty()) << c.tag;
            continue;
        }
        ASSERT_EQ(view_.clicks.size(), 1u) << c.tag;
        EXPECT_EQ(view_.clicks[0], (std::pair<std::string, uint32_t>{c.id, c.modifiers})) << c.tag << " " << c.buttons;
    }
    gHeld = false;
    // With no keys held, asking the host directly returns tag 13's flags as an int.
    EXPECT_EQ(editor()->offerMouseDownToHost(13, QRTMouse::kLeft), static_cast<int32_t>(Velmora::getParameterFlags(13)))
        << "the tag's flags come back";
}

TEST_F(EditorBridge, AnEditIsOneAutomationWriteAndOneManagerReport) {
    openView();
    QRTPresetManager* manager = controllerWrapper().getPresetManager();
    ASSERT_TRUE(manager);
    // The depth is read before the edit so that exactly one undo step can be checked.
    const int32_t depth = manager->undoDepth();
    inst_->automationLog.clear();
    shown_.clear();
    // The edit travels editor, engine, wrapper, host automation as a touch, set and release, and
    // the manager also records one undo step.
    editor()->getEditor()->controlChanged(2, 0.8);  // the Ratio knob turned in the editor
    EXPECT_EQ(inst_->automationLog,
              (std::vector<std::string>{"touch 2: Ratio", "set 2: Ratio 0.800000", "release 2: Ratio"}));
    EXPECT_EQ(manager->undoDepth(), depth + 1);
    EXPECT_FLOAT_EQ(manager->current().values[2], 0.8f);
    EXPECT_TRUE(shown_.empty()) << "the value comes back only through the host";

    // The host's echo, then the host telling the view.
    inst_->idle();
    gui_->ParameterUpdated("2: Ratio");
    EXPECT_EQ(shown_, (Shown{{2, 0.8}}));

    // Codes above the parameters are only echoed to the editor; 12..28 are queued too.
    shown_.clear();
    // Code 90 and code 13 are shown straight away, in the order they were sent; 13 is also queued
    // in the controller.
    editor()->sendParameter(90, 1.0);
    editor()->sendParameter(13, 0.25);
    EXPECT_EQ(shown_, (Shown{{90, 1.0}, {13, 0.25}}));
    EXPECT_TRUE(controllerWrapper().hasPending());
    // The log is still three entries long, so neither code reached host automation.
    EXPECT_EQ(inst_->automationLog.size(), 3u);
}

TEST_F(EditorBridge, ReopeningKeepsTheWrapperAndShowsCurrentValues) {
    openView();
    QRT_AAX_EditorWrapper* first = editor();
    EXPECT_EQ(controllerWrapper().editor(), first);
    // Closing the view must keep the same wrapper object, both in the GUI and in the controller.
    ASSERT_EQ(gui_->SetViewContainer(nullptr), 0);
    EXPECT_FALSE(first->isOpen());
    EXPECT_EQ(gui_->editor(), first);
    EXPECT_EQ(controllerWrapper().editor(), first) << "the link stays while the view is closed";

    // Edited while the view is closed, so only the reopening can show it.
    inst_->hostEdit("4: Time", 0.3);
    shown_.clear();
    openView();
    EXPECT_EQ(editor(), first);
    // Shown exactly once on reopening, with the host's current value.
    EXPECT_EQ(shownFor(4), (std::vector<double>{0.3}));
}

TEST_F(EditorBridge, ViewsOfOtherKindsOpenNothing) {
    for (int32_t type : {int32_t{AAX_IViewContainer::kNull}, int32_t{AAX_IViewContainer::kHWND},
                         int32_t{AAX_IViewContainer::kNSView}, int32_t{77}}) {
        view_.type = type;
        ASSERT_EQ(gui_->SetViewContainer(&view_), 0);
        EXPECT_FALSE(editor()->isOpen()) << type;
        // Closed again so the next type starts with no view.
        gui_->SetViewContainer(nullptr);
    }
}

TEST_F(EditorBridge, GoingAwayUnlinksTheControllerFromTheEditor) {
    openView();
    // Uninitialize comes before destruction, as in TearDown, which then skips the null gui_.
    gui_->Uninitialize();
    gui_.reset();
    // Once the GUI is gone, the controller must hold no editor pointer.
    EXPECT_EQ(controllerWrapper().editor(), nullptr);
    controllerWrapper().setParameter(29, 1.0);  // reaches no editor
}

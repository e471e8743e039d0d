#pragma once

// The DSP side of the DPF host adapter: one DISTRHO::Plugin per instance, built from the
// product's description (QRT_DPF_Product.h). The same class serves LV2, VST3, CLAP and
// the JACK standalone; DPF's format wrappers call it.
//
// Threads, as DPF's wrappers call it:
//  - audio thread: run(), and setParameterValue() for the host's parameter changes of a
//    block (LV2, VST3, CLAP deliver them there, just before run());
//  - main thread: the constructor, activate()/deactivate() (never during run()),
//    getState()/setState(), loadProgram(), getParameterValue() for display and the UI
//    (through direct access, always from the main/UI thread), the value texts.
// Values cross between the two only through atomics: the host-domain value of every
// parameter, the normalised value the processor is to receive, the values queued for
// ids above the stored set, and the meter outputs.
//
// Call order towards the processor per block, as in the AAX render procedure but for
// the sample rate: changed stored values in id order, on the first block after each
// activate() the sample rate and a reset (after the controls, so the processor starts at
// them, the order `velmora process` prepares it in; the reset so that nothing of the run
// before a deactivation, such as a detector still holding a loud passage, sounds in the
// next one), queued further values in id order, latency query, host information, then
// bypass or process, then the meter outputs.

#include <cairo.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "DistrhoPlugin.hpp"
#include "QRTHostInfo.h"
#include "QRTMasterAudioProcessor.h"
#include "QRT_DPF_Product.h"

class QRTPresetManager;

namespace QRT_DPF {

inline constexpr int32_t kMaxChannelIds = 64;
// The one state key: the controller's saved-state block, as base64.
inline constexpr const char* kStateKey = "state";
// The meter outputs' range: a reduction of 0 (none) to 60 dB. Hosts draw an output
// parameter as a bar from its minimum, so "none" must be the minimum: a generic meter
// then shows nothing when nothing is reduced, and grows with the reduction.
inline constexpr float kMeterRangeDb = 60.0f;

// Host domain <-> the product's normalised value.
double toNormalised(const QRT_DPF_Parameter& p, float hostValue);
float toHost(const QRT_DPF_Parameter& p, double normalised);
// A meter output of the processor (the fraction the gain is reduced by: 0 none, 0.5 the
// gain halved) as the host parameter's reduction in dB (0 none, 6.02 halved, at most
// 60) and back.
float reductionToMeterDb(double reduction);
double meterDbToReduction(float db);

class Plugin;

// The adapter's QRTMasterController: how the product controller and the preset manager
// reach the host. Main thread only.
class ControllerWrapper final : public QRTMasterController {
public:
    explicit ControllerWrapper(Plugin& plugin) : plugin_(plugin) {}
    ~ControllerWrapper() override;

    // Creates the product controller and, for real instances, the preset manager.
    void create(bool withPresetManager);
    void destroy();

    // Ids below the stored count become the instance's values (the processor takes them
    // on its next block, getParameterValue answers them); ids up to the channel count are
    // queued for the processor; everything else goes only to the editor.
    void setParameter(int32_t id, double value) override;
    int32_t writeSetting(int32_t settingId, double value) override;
    int32_t readSetting(int32_t settingId, double& value) override;
    QRTPresetManager* getPresetManager() override { return manager_.get(); }
    QRTBaseParametersController* getParametersController() override { return product_.get(); }

    // The editor's report of a user edit (stored ids: already sent to the host by the UI,
    // reported to the preset manager here) or of a control code.
    void editorParameter(int32_t tag, double value);

    // The open editor, for control codes and values above the stored set; null when none.
    using EditorSink = void (*)(void* context, int32_t tag, double value);
    void setEditor(EditorSink sink, void* context) {
        editorSink_ = sink;
        editorContext_ = context;
    }

private:
    void notifyProduct(int32_t id, double value);
    void toEditor(int32_t id, double value) {
        if (editorSink_) editorSink_(editorContext_, id, value);
    }

    Plugin& plugin_;
    std::unique_ptr<QRTBaseParametersController> product_;
    std::unique_ptr<QRTPresetManager> manager_;
    bool inParameterChanged_ = false;
    EditorSink editorSink_ = nullptr;
    void* editorContext_ = nullptr;
};

class Plugin final : public DISTRHO::Plugin, public QRTMasterAudioProcessor {
public:
    Plugin();
    ~Plugin() override;

    // For the UI (direct access), main/UI thread.
    ControllerWrapper& controller() { return controller_; }
    const QRT_DPF_Product& product() const { return product_; }
    // What getParameterValue answers the host (display domain).
    float hostValue(uint32_t index) const { return getParameterValue(index); }
    // The processor's meter output `productId` as last measured (0..1).
    double meterValue(int32_t productId) const;
    // Host value changes of stored ids not yet reported to the preset manager are reported
    // now (main thread: the UI's idle tick and before a state is saved). A factory preset
    // the host loaded (its program, or all of its values at once, as LV2 hosts apply a
    // preset) becomes the manager's current preset, undoable, instead of edits.
    void flushHostChangesToManager();
    // True while the manager takes a preset the host loaded (main thread): the values it
    // sends out are the host's own, not edits to report back to it.
    bool applyingHostPreset() const { return applyingHostPreset_; }

    // From the controller wrapper (main thread).
    void setProductValue(int32_t id, double normalised);
    void queueFurtherValue(int32_t id, double normalised);

    // QRTMasterAudioProcessor
    QRTHostInfo* getHostInfo() override { return &hostInfo_; }

    // The inline display (LV2 hosts that show one: Ardour's mixer strip). The image is
    // drawn on the host's drawing thread; after each block the audio thread says whether
    // the shown reduction has moved by a visible step, at most 30 times a second.
    const InlineDisplayImage* renderInlineDisplay(uint32_t width, uint32_t maxHeight) override;
    bool inlineDisplayChanged() override;

    // A preset a CLAP host's browser found (QRT_DPF_ClapPresets.cpp), loaded on the main
    // thread as a choice in the preset bar's browser: undoable, the setup named after it.
    bool loadPresetFromLocation(uint32_t locationKind, const char* location, const char* loadKey,
                                DISTRHO::String& error, int32_t& osError) override;

protected:
    const char* getLabel() const override { return QRT_DPF_LABEL; }
    const char* getMaker() const override { return product_.maker(); }
    const char* getHomePage() const override { return product_.homePage(); }
    const char* getLicense() const override { return product_.license(); }
    uint32_t getVersion() const override { return product_.version(); }
    int64_t getUniqueId() const override { return QRT_DPF_UNIQUE_ID; }

    void initAudioPort(bool input, uint32_t index, DISTRHO::AudioPort& port) override;
    void initParameter(uint32_t index, DISTRHO::Parameter& parameter) override;
    void initProgramName(uint32_t index, DISTRHO::String& name) override;
    void initState(uint32_t index, DISTRHO::State& state) override;

    float getParameterValue(uint32_t index) const override;
    void setParameterValue(uint32_t index, float value) override;
    // The product's texts of the controls, the meters' in dB (main thread, any time).
    bool getParameterText(uint32_t index, float value, DISTRHO::String& text) const override;
    bool getParameterValueForText(uint32_t index, const char* text, float& value) const override;
    void loadProgram(uint32_t index) override;
    DISTRHO::String getState(const char* key) const override;
    // Both check the state whole first (checkStateText, the check the AAX module's chunk
    // gets too); a refused state is logged with the reason and changes nothing.
    bool isStateAcceptable(const char* key, const char* value) const override;
    // kMaxStateTextSize for the state: the wrappers stop reading a longer one.
    uint32_t getStateMaxLength(const char* key) const override;
    void setState(const char* key, const char* value) override;

    void activate() override;
    void run(const float** inputs, float** outputs, uint32_t frames) override;

private:
    void readTransport();
    double normalisedFromHost(const QRT_DPF_Parameter& p, float hostValue) const;
    // The factory program whose stored values are exactly `values`, or -1.
    int32_t programWithValues(const float* values) const;
    // The number the panel's text of `normalised` shows, when it shows one, else the value
    // in host units.
    float shownHostValue(const QRT_DPF_Parameter& p, double normalised) const;
    // What the host is told for the product's value `normalised` of stored id `id`.
    float hostValueOf(int32_t id, const QRT_DPF_Parameter& p, double normalised) const;
    // When every stored host value is a program's as hosts are told them (an LV2 host
    // applying a factory preset), the processor gets that program's exact values.
    void takeProgramOfHostValues();

    const QRT_DPF_Product& product_;
    const std::vector<QRT_DPF_Parameter>& params_;
    std::unique_ptr<QRTBaseAudioProcessor> processor_;
    mutable ControllerWrapper controller_;
    int32_t storedCount_ = 0;
    int32_t channelCount_ = 0;
    int32_t bypassIndex_ = -1;
    // Host index of each stored product id, -1 when the host does not see it.
    std::array<int32_t, kMaxChannelIds> hostIndexOfId_{};

    // Per host parameter: the value the host set or was told (display domain).
    std::unique_ptr<std::atomic<float>[]> hostValues_;
    // Per product id: the normalised value the processor is to have; whether a host
    // change still has to reach the preset manager; queued further values (-1: none).
    std::array<std::atomic<float>, kMaxChannelIds> productValues_{};
    std::array<std::atomic<bool>, kMaxChannelIds> managerPending_{};
    std::array<std::atomic<float>, kMaxChannelIds> queued_{};
    // The factory program the host loaded and the manager has not heard of, -1 none.
    std::atomic<int32_t> hostProgram_{-1};
    bool applyingHostPreset_ = false;
    // Per product id: the processor's last meter output (gain).
    std::array<std::atomic<float>, kMaxChannelIds> meters_{};

    // The programs' normalised values (program-major, storedCount_ per program): a host
    // value that is a program's value in host units maps back to exactly that value,
    // which the division by the range alone would miss by a rounding step (hosts apply
    // LV2 presets as host-unit port values).
    std::vector<float> programValues_;
    // The same values as hosts are told them: the number the panel's text shows ("2.50"
    // for an Output of 2.49 dB), so that a host showing the value (LV2 hosts show the
    // port's number) shows what the editor does; the generated LV2 presets state them.
    std::vector<float> programHostValues_;

    // What run() asks of the product's parameter table every block, worked out once: the
    // stored ids a host may automate, and the product ids of the meter outputs.
    std::array<bool, kMaxChannelIds> automatable_{};
    std::array<int32_t, kMaxChannelIds> meterIds_{};
    int32_t meterCount_ = 0;

    // Audio thread only.
    std::array<float, kMaxChannelIds> renderCache_{};
    uint32_t lastActivation_ = 0;
    // Written by activate() (main thread, processing stopped), read by run().
    std::atomic<double> rate_{0.0};
    std::atomic<uint32_t> activation_{0};
    QRTHostInfo hostInfo_{};

    // Inline display. The image: the host's drawing thread only.
    cairo_surface_t* inlineSurface_ = nullptr;
    InlineDisplayImage inlineImage_{};
    // The smallest visible change at the last drawn width, written by each render.
    std::atomic<float> inlineStepDb_{0.5f};
    // Audio thread only: the reduction last asked to be shown, frames since that request
    // and the fewest frames between two requests (1/30 s).
    int32_t inlineMeterId_ = -1;
    float inlineRequestedDb_ = 0.0f;
    uint32_t framesSinceInlineRequest_ = 0;
    uint32_t inlineMinFrames_ = 1600;

    DISTRHO_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Plugin)
};

}  // namespace QRT_DPF

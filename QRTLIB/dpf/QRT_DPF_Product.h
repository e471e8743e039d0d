#pragma once

// What a product hands the DPF host adapter (LV2, VST3, CLAP, JACK standalone): its host
// parameters, its programs and the factories of its processor, controller and editor.
// The adapter knows nothing else of the product; the product knows nothing of DPF.
//
// Who calls what, on which thread, in which order:
//  - `QRT_DPF_GetProduct()` is called once per process, the first time an instance or a UI
//    is made, on the host's main thread; the product lives until the module unloads.
//  - `parameters()`, `programCount()`, `programName()`, `programValues()` and the flag and
//    default queries are called on the main thread while the host describes the plug-in,
//    and again per instance; they must answer the same each time.
//  - `createProcessor()` and `createController()` are called once per instance from the
//    instance's constructor (main thread); the processor is then driven only from the
//    audio thread, the controller only from the main thread.
//  - `createEditor()` is called on the UI thread each time the plug-in window opens.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "QRTBaseAudioProcessor.h"
#include "QRTBaseParametersController.h"
#include "QRTMasterController.h"

class QRTBaseEditor;
class QRTMasterGraphicalEngine;
class QRT_DPF_InlineDisplay;

// One host-visible parameter. Hosts see it in its display domain (`minimum`..`maximum`,
// e.g. 0..30 dB); the product sees the normalised value (value - minimum) / (maximum -
// minimum) on its parameter channel under `productId`.
struct QRT_DPF_Parameter {
    enum Kind {
        kControl,  // an automatable input
        kBypass,   // the host's bypass switch (no product id)
        kMeter,    // a reduction the processor reports (getOutputValue, 0..1), shown as gain in dB
    };
    Kind kind = kControl;
    int32_t productId = -1;
    std::string name;
    std::string symbol;  // LV2 port symbol: letters, digits and '_' only
    std::string unit;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float defaultValue = 0.0f;  // display domain
    bool integer = false;
    // Texts of the whole-number values minimum, minimum + 1, …; empty: no enumeration.
    std::vector<std::string> enumLabels;
};

class QRT_DPF_Product {
public:
    virtual ~QRT_DPF_Product() = default;

    // Identity as the hosts show it (the name, label and unique id of each variant come
    // from its DistrhoPluginInfo.h: DISTRHO_PLUGIN_NAME, QRT_DPF_LABEL, QRT_DPF_UNIQUE_ID).
    virtual const char* maker() const = 0;
    virtual const char* homePage() const = 0;
    virtual const char* license() const = 0;
    virtual uint32_t version() const = 0;          // d_version(major, minor, micro)

    // The host parameters in host order. Exactly one may be a kBypass, any number kMeter.
    virtual const std::vector<QRT_DPF_Parameter>& parameters() const = 0;
    // Ids 0 .. storedParameterCount()-1 form the product's stored set (what a program and
    // the processor's parameter ports carry); ids up to channelCount()-1 are further values
    // a controller may queue for the processor.
    virtual int32_t storedParameterCount() const = 0;
    virtual int32_t channelCount() const = 0;
    // Product flags of an id: whether the processor takes it from the host (automatable)
    // and whether the preset manager keeps it (stored).
    virtual bool isAutomatable(int32_t id) const = 0;
    virtual bool isStored(int32_t id) const = 0;
    // The normalised value a new instance starts with (the first program's, where it has one).
    virtual double initialValue(int32_t id) const = 0;

    // Host programs (factory presets): names and the normalised values of the stored ids.
    virtual uint32_t programCount() const = 0;
    virtual std::string programName(uint32_t index) const = 0;
    // Fills `values` (storedParameterCount() entries); ids the program leaves out keep
    // what the caller put there.
    virtual void programValues(uint32_t index, double* values) const = 0;

    // The texts hosts show for the values of a kControl parameter (VST3 and CLAP ask; any
    // thread but the audio thread, so these must be pure functions of their arguments).
    // The panel's text of the normalised value of `productId`, without the unit (the
    // adapter adds the parameter's unit where the host has no place for it); false: the
    // host formats the number itself.
    virtual bool valueText(int32_t productId, double normalised, std::string& text) const = 0;
    // The normalised value a text means: what valueText gave, or what a user types for it.
    // `text` comes without surrounding white space and without the parameter's unit.
    // False for a text that names no value of the control (garbage, out of range): the
    // host's request then fails.
    virtual bool valueFromText(int32_t productId, std::string_view text, double& normalised) const = 0;

    virtual std::unique_ptr<QRTBaseAudioProcessor> createProcessor() const = 0;
    virtual std::unique_ptr<QRTBaseParametersController> createController(QRTMasterController* master) const = 0;
    // The product's editor for one opening of the plug-in window; null when the product
    // has none.
    virtual QRTBaseEditor* createEditor(QRTMasterGraphicalEngine* engine) const = 0;
    // The code on which the editor takes the processor's output `meterProductId`.
    virtual int32_t meterEditorCode(int32_t meterProductId) const { return meterProductId; }
    // What hosts with an inline display (Ardour's mixer strip) show of the first kMeter
    // parameter; null: nothing. Lives as long as the product.
    virtual const QRT_DPF_InlineDisplay* inlineDisplay() const { return nullptr; }
};

// Defined by the product: its description, made on first use and kept for the process.
const QRT_DPF_Product& QRT_DPF_GetProduct();

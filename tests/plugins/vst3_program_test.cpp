// The VST3 module in a minimal host of our own (DPF's VST3 headers). A program change from
// the host must not ask the host to restart the component (Ardour holds a lock in that
// call and deadlocks); the values the program changed reach the host as edits instead,
// with the program's values. The host shows the panel's texts for the values and reads
// back what it showed or a user typed. Also a load test of the module: factory, classes,
// parameters.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <cstring>
#include <map>
#include <string>

#include "travesty/base.h"
#include "travesty/component.h"
#include "travesty/edit_controller.h"
#include "travesty/factory.h"
#include "travesty/host.h"

namespace {

struct HandlerVtable {
    v3_funknown unknown;
    v3_component_handler handler;
};

// The host's component handler: records what the plug-in tells the host.
struct Handler {
    const HandlerVtable* vtable = nullptr;
    int restarts = 0, begins = 0, ends = 0;
    std::map<v3_param_id, double> edits;

    static Handler* self(void* p) { return static_cast<Handler*>(p); }
    static v3_result V3_API query(void* p, const v3_tuid iid, void** out) {
        if (std::memcmp(iid, v3_component_handler_iid, sizeof(v3_tuid)) == 0 ||
            std::memcmp(iid, v3_funknown_iid, sizeof(v3_tuid)) == 0) {
            *out = p;
            return V3_OK;
        }
        *out = nullptr;
        return V3_NO_INTERFACE;
    }
    static uint32_t V3_API ref(void*) { return 1; }
    static v3_result V3_API begin(void* p, v3_param_id) { return ++self(p)->begins, V3_OK; }
    static v3_result V3_API perform(void* p, v3_param_id id, double v) { return self(p)->edits[id] = v, V3_OK; }
    static v3_result V3_API end(void* p, v3_param_id) { return ++self(p)->ends, V3_OK; }
    static v3_result V3_API restart(void* p, int32_t) { return ++self(p)->restarts, V3_OK; }
};
const HandlerVtable kHandlerVtable = {{&Handler::query, &Handler::ref, &Handler::ref},
                                      {&Handler::begin, &Handler::perform, &Handler::end, &Handler::restart}};

// The host application object every VST3 host hands to initialize().
struct HostVtable {
    v3_funknown unknown;
    v3_host_application app;
};
struct HostApp {
    const HostVtable* vtable = nullptr;
    static v3_result V3_API query(void* p, const v3_tuid iid, void** out) {
        if (std::memcmp(iid, v3_host_application_iid, sizeof(v3_tuid)) == 0 ||
            std::memcmp(iid, v3_funknown_iid, sizeof(v3_tuid)) == 0) {
            *out = p;
            return V3_OK;
        }
        *out = nullptr;
        return V3_NO_INTERFACE;
    }
    static uint32_t V3_API ref(void*) { return 1; }
    static v3_result V3_API name(void*, v3_str_128 out) {
        const char* n = "qrt-test";
        for (int i = 0; i < 9; ++i) out[i] = static_cast<int16_t>(n[i]);
        return V3_OK;
    }
    static v3_result V3_API create(void*, v3_tuid, v3_tuid, void** obj) {
        *obj = nullptr;
        return V3_NO_INTERFACE;
    }
};
const HostVtable kHostVtable = {{&HostApp::query, &HostApp::ref, &HostApp::ref}, {&HostApp::name, &HostApp::create}};

std::string title(const v3_str_128 s) {
    std::string out;
    for (int i = 0; i < 128 && s[i]; ++i) out += static_cast<char>(s[i]);
    return out;
}

// One instance of the stereo plug-in: its component and edit controller, initialised, with
// our component handler.
class Vst3Instance : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = dlopen(QRT_VST3_MODULE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module_, nullptr) << dlerror();
        auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(module_, "ModuleEntry"));
        auto getFactory = reinterpret_cast<void* (*)()>(dlsym(module_, "GetPluginFactory"));
        ASSERT_TRUE(entry && getFactory);
        ASSERT_TRUE(entry(module_));
        auto** factory = static_cast<v3_plugin_factory_cpp**>(getFactory());
        ASSERT_NE(factory, nullptr);

        const int32_t classes = (*factory)->v1.num_classes(factory);
        for (int32_t i = 0; i < classes && !controller_; ++i) {
            v3_class_info info{};
            (*factory)->v1.get_class_info(factory, i, &info);
            // DPF's single class is the component and, through it, the edit controller.
            void* obj = nullptr;
            if ((*factory)->v1.create_instance(factory, info.class_id, v3_component_iid, &obj) != V3_OK || !obj)
                continue;
            component_ = static_cast<v3_funknown**>(obj);
            void* ctrl = nullptr;
            if ((*component_)->query_interface(component_, v3_edit_controller_iid, &ctrl) == V3_OK && ctrl)
                controller_ = static_cast<v3_edit_controller_cpp**>(ctrl);
        }
        ASSERT_NE(controller_, nullptr) << "no edit controller among " << classes << " classes";
        host_.vtable = &kHostVtable;
        auto** comp = reinterpret_cast<v3_component_cpp**>(component_);
        ASSERT_EQ((*comp)->base.initialize(comp, reinterpret_cast<v3_funknown**>(&host_)), V3_OK);
        ASSERT_EQ((*controller_)->base.initialize(controller_, reinterpret_cast<v3_funknown**>(&host_)), V3_OK);
        initialised_ = true;
        handler_.vtable = &kHandlerVtable;
        ASSERT_EQ((*controller_)->ctrl.set_component_handler(controller_,
                                                             reinterpret_cast<v3_component_handler**>(&handler_)),
                  V3_OK);

        const int32_t count = (*controller_)->ctrl.get_parameter_count(controller_);
        for (int32_t i = 0; i < count; ++i) {
            v3_param_info info{};
            ASSERT_EQ((*controller_)->ctrl.get_parameter_info(controller_, i, &info), V3_OK);
            byTitle_[title(info.title)] = info;
        }
    }

    void TearDown() override {
        if (initialised_) {
            (*controller_)->base.terminate(controller_);
            auto** comp = reinterpret_cast<v3_component_cpp**>(component_);
            (*comp)->base.terminate(comp);
        }
        if (controller_) (*controller_)->unref(controller_);
        if (component_) (*component_)->unref(component_);
        if (module_) {
            auto exitFn = reinterpret_cast<bool (*)()>(dlsym(module_, "ModuleExit"));
            if (exitFn) exitFn();
            dlclose(module_);
        }
    }

    v3_param_id id(const std::string& name) const { return byTitle_.at(name).param_id; }
    // What the host shows for the plain value `plain` (in the parameter's units) of `name`.
    std::string text(const std::string& name, double plain) const {
        const double normalised = (*controller_)->ctrl.plain_parameter_to_normalised(controller_, id(name), plain);
        v3_str_128 out{};
        if ((*controller_)->ctrl.get_parameter_string_for_value(controller_, id(name), normalised, out) != V3_OK)
            return "(refused)";
        return title(out);
    }
    // The plain value the host gets for `typed`, or nothing when the plug-in refuses it.
    std::optional<double> value(const std::string& name, const std::string& typed) const {
        int16_t in[128] = {};
        for (size_t i = 0; i < typed.size() && i < 127; ++i) in[i] = static_cast<int16_t>(typed[i]);
        double normalised = -1.0;
        if ((*controller_)->ctrl.get_parameter_value_for_string(controller_, id(name), in, &normalised) != V3_OK)
            return std::nullopt;
        return (*controller_)->ctrl.normalised_parameter_to_plain(controller_, id(name), normalised);
    }

    void* module_ = nullptr;
    v3_funknown** component_ = nullptr;
    v3_edit_controller_cpp** controller_ = nullptr;
    bool initialised_ = false;
    HostApp host_;
    Handler handler_;
    std::map<std::string, v3_param_info> byTitle_;
};

TEST_F(Vst3Instance, ProgramChangeReportsEditsWithoutRestartingTheComponent) {
    // The parameters: the seven controls, the bypass (flagged), the program list.
    v3_param_info program{};
    bool hasProgram = false, hasBypass = false;
    for (const auto& [name, info] : byTitle_) {
        if (info.flags & V3_PARAM_PROGRAM_CHANGE) program = info, hasProgram = true;
        if (info.flags & V3_PARAM_IS_BYPASS) hasBypass = true;
    }
    ASSERT_TRUE(hasProgram);
    EXPECT_TRUE(hasBypass);
    EXPECT_EQ(program.step_count, 32);  // 33 programs
    for (const char* name : {"Process", "Ratio", "AttackRatio", "Time", "Compression", "Output", "ValveLevel"})
        EXPECT_TRUE(byTitle_.count(name)) << name;

    // Program 30, "Bus Comp 2": Ratio 6:1 (step 5 of 6), Compression 5.25 of 10.
    ASSERT_EQ((*controller_)->ctrl.set_parameter_normalised(controller_, program.param_id, 30.0 / 32.0), V3_OK);
    EXPECT_EQ(handler_.restarts, 0);
    EXPECT_EQ(handler_.begins, handler_.ends);
    EXPECT_EQ(static_cast<size_t>(handler_.begins), handler_.edits.size());
    const v3_param_id ratio = id("Ratio"), compression = id("Compression");
    ASSERT_TRUE(handler_.edits.count(ratio));
    ASSERT_TRUE(handler_.edits.count(compression));
    EXPECT_NEAR(handler_.edits[ratio], 5.0 / 6.0, 1e-6);
    EXPECT_NEAR(handler_.edits[compression], 0.525, 1e-6);
    EXPECT_NEAR((*controller_)->ctrl.get_parameter_normalised(controller_, ratio), 5.0 / 6.0, 1e-6);

    // The same program again changes nothing, so nothing is reported.
    const size_t edits = static_cast<size_t>(handler_.begins);
    ASSERT_EQ((*controller_)->ctrl.set_parameter_normalised(controller_, program.param_id, 30.0 / 32.0), V3_OK);
    EXPECT_EQ(static_cast<size_t>(handler_.begins), edits);
}

// The panel's texts, where DPF alone showed "3.500000" for Time 3.5. The unit goes in the
// parameter's units field, not in the text.
TEST_F(Vst3Instance, ShowsThePanelsTextsForValues) {
    struct Case {
        const char* name;
        double plain;
        const char* text;
    };
    const Case cases[] = {
        {"Process", 0, "Off"}, {"Process", 1, "Clear"}, {"Process", 2, "Valve"},
        {"Ratio", 0, "1.2:1"}, {"Ratio", 4, "4:1"}, {"Ratio", 6, "10:1"},
        {"AttackRatio", 1, "x0.4"}, {"AttackRatio", 6, "x4"},
        {"ValveLevel", 0, "-3"}, {"ValveLevel", 3, "0"}, {"ValveLevel", 4, "+1"},
        {"Time", 0, "0.00"}, {"Time", 3.5, "3.50"}, {"Time", 10, "10.00"},
        // The panel shows Time in half steps and Compression in quarter steps.
        {"Time", 3.6, "3.50"}, {"Time", 3.75, "4.00"}, {"Compression", 5.25, "5.25"},
        {"Compression", 6, "6.00"}, {"Compression", 6.1, "6.00"},
        {"Output", 12, "12.00"}, {"Output", 4.5, "4.50"}, {"Output", 30, "30.00"},
        {"Gain Reduction", -6.0206, "-6.02"}, {"Gain Reduction", -60, "-60.00"},
    };
    for (const Case& c : cases) EXPECT_EQ(text(c.name, c.plain), c.text) << c.name << " " << c.plain;
    EXPECT_EQ(title(byTitle_.at("Output").units), "dB");
    EXPECT_EQ(title(byTitle_.at("Time").units), "");
}

// What the host showed and what users type reach the value they name; anything else is
// refused (DPF alone read garbage as the minimum).
TEST_F(Vst3Instance, ReadsShownAndTypedTextsAndRefusesTheRest) {
    struct Case {
        const char* name;
        const char* typed;
        std::optional<double> plain;
    };
    const std::optional<double> refused;
    const Case cases[] = {
        {"Process", "Valve", 2}, {"Process", "clear", 1}, {"Process", "Loud", refused}, {"Process", "1", refused},
        {"Ratio", "4:1", 4}, {"Ratio", "4", 4}, {"Ratio", " 10:1 ", 6}, {"Ratio", "5", refused}, {"Ratio", "4:2", refused},
        {"AttackRatio", "x0.4", 1}, {"AttackRatio", "0.4", 1}, {"AttackRatio", "x0.5", refused},
        {"ValveLevel", "+1", 4}, {"ValveLevel", "1", 4}, {"ValveLevel", "-3", 0}, {"ValveLevel", "+4", refused},
        {"Time", "3.50", 3.5}, {"Time", "3.5", 3.5}, {"Time", "3,5", 3.5}, {"Time", "3.7", 3.7}, {"Time", "0", 0},
        {"Time", "10", 10}, {"Time", "10.5", refused}, {"Time", "-1", refused}, {"Time", "abc", refused},
        {"Time", "", refused}, {"Time", "3.5x", refused}, {"Time", "nan", refused}, {"Time", "1e1", refused},
        {"Output", "12.00", 12}, {"Output", "12 dB", 12}, {"Output", "12dB", 12}, {"Output", "30.5 dB", refused},
        {"Output", "dB", refused},
    };
    for (const Case& c : cases) {
        const std::optional<double> got = value(c.name, c.typed);
        ASSERT_EQ(got.has_value(), c.plain.has_value()) << c.name << " \"" << c.typed << "\"";
        if (got) {
            EXPECT_NEAR(*got, *c.plain, 1e-5) << c.name << " \"" << c.typed << "\"";
        }
    }
}

// Every position the panel shows reads back to a value with the same text, so a host that
// shows a value and takes the text back changes nothing the user sees.
TEST_F(Vst3Instance, EveryPanelPositionRoundTrips) {
    struct Control {
        const char* name;
        double maximum, step;
    };
    for (const Control& c : {Control{"Process", 2, 1}, Control{"Ratio", 6, 1}, Control{"AttackRatio", 6, 1},
                             Control{"ValveLevel", 6, 1}, Control{"Time", 10, 0.5}, Control{"Compression", 10, 0.25},
                             Control{"Output", 30, 0.5}}) {
        for (double v = 0.0; v <= c.maximum + 1e-9; v += c.step) {
            const std::string shown = text(c.name, v);
            const std::optional<double> back = value(c.name, shown);
            ASSERT_TRUE(back.has_value()) << c.name << " \"" << shown << "\"";
            EXPECT_NEAR(*back, v, 1e-5) << c.name << " \"" << shown << "\"";
            EXPECT_EQ(text(c.name, *back), shown) << c.name;
        }
    }
}

}  // namespace

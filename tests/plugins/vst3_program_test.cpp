// The VST3 module in a minimal host of our own (DPF's VST3 headers): a program change from
// the host must not ask the host to restart the component (Ardour holds a lock in that
// call and deadlocks); the values the program changed reach the host as edits instead,
// with the program's values. Also a load test of the module: factory, classes, parameters.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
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

TEST(Vst3Module, ProgramChangeReportsEditsWithoutRestartingTheComponent) {
    void* module = dlopen(QRT_VST3_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(module, "ModuleEntry"));
    auto getFactory = reinterpret_cast<void* (*)()>(dlsym(module, "GetPluginFactory"));
    ASSERT_TRUE(entry && getFactory);
    ASSERT_TRUE(entry(module));
    auto** factory = static_cast<v3_plugin_factory_cpp**>(getFactory());
    ASSERT_NE(factory, nullptr);

    v3_edit_controller_cpp** controller = nullptr;
    v3_funknown** component = nullptr;
    const int32_t classes = (*factory)->v1.num_classes(factory);
    for (int32_t i = 0; i < classes && !controller; ++i) {
        v3_class_info info{};
        (*factory)->v1.get_class_info(factory, i, &info);
        // DPF's single class is the component and, through it, the edit controller.
        void* obj = nullptr;
        if ((*factory)->v1.create_instance(factory, info.class_id, v3_component_iid, &obj) != V3_OK || !obj) continue;
        component = static_cast<v3_funknown**>(obj);
        void* ctrl = nullptr;
        if ((*component)->query_interface(component, v3_edit_controller_iid, &ctrl) == V3_OK && ctrl)
            controller = static_cast<v3_edit_controller_cpp**>(ctrl);
    }
    ASSERT_NE(controller, nullptr) << "no edit controller among " << classes << " classes";
    HostApp host;
    host.vtable = &kHostVtable;
    auto** comp = reinterpret_cast<v3_component_cpp**>(component);
    ASSERT_EQ((*comp)->base.initialize(comp, reinterpret_cast<v3_funknown**>(&host)), V3_OK);
    ASSERT_EQ((*controller)->base.initialize(controller, reinterpret_cast<v3_funknown**>(&host)), V3_OK);

    Handler handler;
    handler.vtable = &kHandlerVtable;
    ASSERT_EQ((*controller)->ctrl.set_component_handler(controller, reinterpret_cast<v3_component_handler**>(&handler)),
              V3_OK);

    // The parameters: the seven controls, the bypass (flagged), the program list.
    std::map<std::string, v3_param_info> byTitle;
    v3_param_info program{};
    bool hasProgram = false, hasBypass = false;
    const int32_t count = (*controller)->ctrl.get_parameter_count(controller);
    for (int32_t i = 0; i < count; ++i) {
        v3_param_info info{};
        ASSERT_EQ((*controller)->ctrl.get_parameter_info(controller, i, &info), V3_OK);
        byTitle[title(info.title)] = info;
        if (info.flags & V3_PARAM_PROGRAM_CHANGE) program = info, hasProgram = true;
        if (info.flags & V3_PARAM_IS_BYPASS) hasBypass = true;
    }
    ASSERT_TRUE(hasProgram);
    EXPECT_TRUE(hasBypass);
    EXPECT_EQ(program.step_count, 32);  // 33 programs
    for (const char* name : {"Process", "Ratio", "AttackRatio", "Time", "Compression", "Output", "ValveLevel"})
        EXPECT_TRUE(byTitle.count(name)) << name;

    // Program 30, "Bus Comp 2": Ratio 6:1 (step 5 of 6), Compression 5.25 of 10.
    ASSERT_EQ((*controller)->ctrl.set_parameter_normalised(controller, program.param_id, 30.0 / 32.0), V3_OK);
    EXPECT_EQ(handler.restarts, 0);
    EXPECT_EQ(handler.begins, handler.ends);
    EXPECT_EQ(static_cast<size_t>(handler.begins), handler.edits.size());
    const v3_param_id ratio = byTitle["Ratio"].param_id, compression = byTitle["Compression"].param_id;
    ASSERT_TRUE(handler.edits.count(ratio));
    ASSERT_TRUE(handler.edits.count(compression));
    EXPECT_NEAR(handler.edits[ratio], 5.0 / 6.0, 1e-6);
    EXPECT_NEAR(handler.edits[compression], 0.525, 1e-6);
    EXPECT_NEAR((*controller)->ctrl.get_parameter_normalised(controller, ratio), 5.0 / 6.0, 1e-6);

    // The same program again changes nothing, so nothing is reported.
    const size_t edits = static_cast<size_t>(handler.begins);
    ASSERT_EQ((*controller)->ctrl.set_parameter_normalised(controller, program.param_id, 30.0 / 32.0), V3_OK);
    EXPECT_EQ(static_cast<size_t>(handler.begins), edits);

    (*controller)->base.terminate(controller);
    (*comp)->base.terminate(comp);
    (*controller)->unref(controller);
    (*component)->unref(component);
    auto exitFn = reinterpret_cast<bool (*)()>(dlsym(module, "ModuleExit"));
    if (exitFn) exitFn();
    dlclose(module);
}

}  // namespace

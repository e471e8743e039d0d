// The VST3 module in a minimal host of our own (DPF's VST3 headers). A program change from
// the host must not ask the host to restart the component (Ardour holds a lock in that
// call and deadlocks), nor report its values as the user's edits; they reach the host as
// the processor's output changes of the next process call. A session restored after the
// host chose a program again comes back with the values it saved. The host shows the panel's texts for the values and reads
// back what it showed or a user typed. Also a load test of the module: factory, classes,
// parameters.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "EditorTraceCapture.h"

#include <cmath>
#include <optional>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "travesty/audio_processor.h"
#include "travesty/base.h"
#include "travesty/bstream.h"
#include "travesty/component.h"
#include "travesty/edit_controller.h"
#include "travesty/factory.h"
#include "travesty/host.h"
#include "travesty/message.h"
#include "travesty/view.h"

#include <X11/Xlib.h>

#include "Vst3TestHost.h"

namespace {

using namespace vst3_test_host;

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

// The window frame a host gives an editor, with the Linux run loop DPF's editor asks it
// for: the editor's idle timer is kept and fired by the test.
struct RunLoopVtable {
    v3_funknown unknown;
    v3_run_loop loop;
};
struct RunLoop {
    const RunLoopVtable* vtable = nullptr;
    v3_timer_handler** timer = nullptr;

    static RunLoop* self(void* p) { return static_cast<RunLoop*>(p); }
    static v3_result V3_API query(void*, const v3_tuid, void** out) { return *out = nullptr, V3_NO_INTERFACE; }
    static uint32_t V3_API ref(void*) { return 1; }
    static v3_result V3_API addEvents(void*, v3_event_handler**, int) { return V3_OK; }
    static v3_result V3_API removeEvents(void*, v3_event_handler**) { return V3_OK; }
    static v3_result V3_API addTimer(void* p, v3_timer_handler** timer, uint64_t) { return self(p)->timer = timer, V3_OK; }
    static v3_result V3_API removeTimer(void* p, v3_timer_handler**) { return self(p)->timer = nullptr, V3_OK; }
    void fire() const {
        if (timer) reinterpret_cast<v3_timer_handler_cpp**>(timer)[0]->timer.on_timer(timer);
    }
};
const RunLoopVtable kRunLoopVtable = {{&RunLoop::query, &RunLoop::ref, &RunLoop::ref},
                                      {&RunLoop::addEvents, &RunLoop::removeEvents, &RunLoop::addTimer,
                                       &RunLoop::removeTimer}};

struct FrameVtable {
    v3_funknown unknown;
    v3_plugin_frame frame;
};
struct Frame {
    const FrameVtable* vtable = nullptr;
    RunLoop loop;

    static v3_result V3_API query(void* p, const v3_tuid iid, void** out) {
        if (std::memcmp(iid, v3_run_loop_iid, sizeof(v3_tuid)) == 0) {
            *out = &static_cast<Frame*>(p)->loop;
            return V3_OK;
        }
        if (std::memcmp(iid, v3_plugin_frame_iid, sizeof(v3_tuid)) == 0 ||
            std::memcmp(iid, v3_funknown_iid, sizeof(v3_tuid)) == 0) {
            *out = p;
            return V3_OK;
        }
        *out = nullptr;
        return V3_NO_INTERFACE;
    }
    static uint32_t V3_API ref(void*) { return 1; }
    static v3_result V3_API resize(void*, v3_plugin_view**, v3_view_rect*) { return V3_OK; }
};
const FrameVtable kFrameVtable = {{&Frame::query, &Frame::ref, &Frame::ref}, {&Frame::resize}};

// The parameter changes of one process call, the host's (input) or the plug-in's (output):
// one value per parameter, at frame 0.
struct QueueVtable {
    v3_funknown unknown;
    v3_param_value_queue queue;
};
struct Queue {
    const QueueVtable* vtable = nullptr;
    v3_param_id id = 0;
    double value = 0.0;
    int32_t reads = 0;  // points the plug-in read

    static Queue* self(void* p) { return static_cast<Queue*>(p); }
    static v3_result V3_API query(void*, const v3_tuid, void** out) { return *out = nullptr, V3_NO_INTERFACE; }
    static uint32_t V3_API ref(void*) { return 1; }
    static v3_param_id V3_API paramId(void* p) { return self(p)->id; }
    static int32_t V3_API count(void*) { return 1; }
    static v3_result V3_API point(void* p, int32_t index, int32_t* offset, double* value) {
        if (index != 0) return V3_INVALID_ARG;
        ++self(p)->reads;
        *offset = 0;
        *value = self(p)->value;
        return V3_OK;
    }
    // The last point the plug-in adds is the value kept.
    static v3_result V3_API add(void* p, int32_t, double value, int32_t* index) {
        self(p)->value = value;
        if (index) *index = 0;
        return V3_OK;
    }
};
const QueueVtable kQueueVtable = {{&Queue::query, &Queue::ref, &Queue::ref},
                                  {&Queue::paramId, &Queue::count, &Queue::point, &Queue::add}};

struct ChangesVtable {
    v3_funknown unknown;
    v3_param_changes changes;
};
struct Changes {
    const ChangesVtable* vtable = nullptr;
    std::vector<Queue> queues;

    static Changes* self(void* p) { return static_cast<Changes*>(p); }
    static v3_result V3_API query(void*, const v3_tuid, void** out) { return *out = nullptr, V3_NO_INTERFACE; }
    static uint32_t V3_API ref(void*) { return 1; }
    static int32_t V3_API count(void* p) { return static_cast<int32_t>(self(p)->queues.size()); }
    static v3_param_value_queue** V3_API data(void* p, int32_t index) {
        auto& q = self(p)->queues;
        if (index < 0 || static_cast<size_t>(index) >= q.size()) return nullptr;
        return reinterpret_cast<v3_param_value_queue**>(&q[static_cast<size_t>(index)]);
    }
    static v3_param_value_queue** V3_API add(void* p, v3_param_id* id, int32_t* index);
    // The values as the host keeps them, by parameter id.
    std::map<v3_param_id, double> values() const {
        std::map<v3_param_id, double> out;
        for (const Queue& q : queues) out[q.id] = q.value;
        return out;
    }
};
const ChangesVtable kChangesVtable = {{&Changes::query, &Changes::ref, &Changes::ref},
                                      {&Changes::count, &Changes::data, &Changes::add}};
v3_param_value_queue** V3_API Changes::add(void* p, v3_param_id* id, int32_t* index) {
    auto& q = self(p)->queues;
    size_t at = 0;
    while (at < q.size() && q[at].id != *id) ++at;
    // Room for every parameter is kept, so that no queue handed out moves.
    if (at == q.size()) {
        if (q.size() == q.capacity()) return nullptr;
        q.push_back({&kQueueVtable, *id, 0.0, 0});
    }
    if (index) *index = static_cast<int32_t>(at);
    return reinterpret_cast<v3_param_value_queue**>(&q[at]);
}

// The plug-in's own state block in a saved state: the value of DPF's "state" key, base64.
std::string savedBlock(const std::string& state) {
    const std::string key = std::string("state") + '\0';
    const size_t at = state.find(std::string("__dpf_state_begin__") + '\0' + key);
    if (at == std::string::npos) return {};
    size_t p = at + std::strlen("__dpf_state_begin__") + 1 + key.size();
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (; p < state.size() && state[p] != '\0' && state[p] != '='; ++p) {
        const char c = state[p];
        const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const char* hit = std::strchr(table, c);
        if (!hit || c == '\0') return {};
        bits = (bits << 6) | static_cast<uint32_t>(hit - table);
        if ((count += 6) >= 8) out += static_cast<char>((bits >> (count -= 8)) & 0xff);
    }
    return out;
}

// The parameter values a saved state holds, by symbol (DPF's state: NUL-separated keys and
// values between its parameter markers).
std::map<std::string, double> savedParameters(const std::string& state) {
    std::vector<std::string> words;
    for (size_t p = 0; p < state.size();) {
        const size_t end = std::min(state.find('\0', p), state.size());
        words.push_back(state.substr(p, end - p));
        p = end + 1;
    }
    std::map<std::string, double> values;
    bool inside = false;
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "__dpf_parameters_begin__") inside = true;
        else if (words[i] == "__dpf_parameters_end__") inside = false;
        else if (inside && i + 1 < words.size()) values[words[i]] = std::atof(words[i + 1].c_str()), ++i;
    }
    return values;
}

// One instance of the stereo plug-in: its component and edit controller, initialised, with
// our component handler.
class Vst3Instance : public ::testing::Test {
protected:
    void SetUp() override {
        // Settings and preset folders of our own (the editor stores its zoom), never the user's.
        const std::string home = testing::TempDir() + "vst3-test-home";
        setenv("HOME", home.c_str(), 1);
        setenv("USERPROFILE", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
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
    v3_component_cpp** component() const { return reinterpret_cast<v3_component_cpp**>(component_); }
    double normalised(const std::string& name) const {
        return (*controller_)->ctrl.get_parameter_normalised(controller_, id(name));
    }
    // The saved state's raw bytes.
    std::string savedBytes() const {
        Stream stream;
        stream.vtable = &kStreamVtable;
        EXPECT_EQ((*component())->comp.get_state(component(), reinterpret_cast<v3_bstream**>(&stream)), V3_OK);
        return stream.data;
    }
    std::map<std::string, double> saved() const {
        Stream stream;
        stream.vtable = &kStreamVtable;
        EXPECT_EQ((*component())->comp.get_state(component(), reinterpret_cast<v3_bstream**>(&stream)), V3_OK);
        return savedParameters(stream.data);
    }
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

    // One process call without audio (how hosts flush changes while stopped) carrying
    // `inputs`; answers the plug-in's output changes of that call.
    std::map<v3_param_id, double> process(const std::map<v3_param_id, double>& inputs = {}) {
        void* proc = nullptr;
        EXPECT_EQ((*component_)->query_interface(component_, v3_audio_processor_iid, &proc), V3_OK);
        auto** processor = static_cast<v3_audio_processor_cpp**>(proc);
        v3_process_setup setup{V3_REALTIME, V3_SAMPLE_32, 512, 48000.0};
        EXPECT_EQ((*processor)->proc.setup_processing(processor, &setup), V3_OK);
        EXPECT_EQ((*component())->comp.set_active(component(), 1), V3_OK);
        EXPECT_EQ((*processor)->proc.set_processing(processor, 1), V3_OK);
        Changes in, out;
        in.vtable = out.vtable = &kChangesVtable;
        for (const auto& [pid, value] : inputs) in.queues.push_back({&kQueueVtable, pid, value, 0});
        out.queues.reserve(64);
        v3_process_data data{};
        data.process_mode = V3_REALTIME;
        data.symbolic_sample_size = V3_SAMPLE_32;
        data.nframes = 0;
        data.input_params = reinterpret_cast<v3_param_changes**>(&in);
        data.output_params = reinterpret_cast<v3_param_changes**>(&out);
        EXPECT_EQ((*processor)->proc.process(processor, &data), V3_OK);
        (*processor)->proc.set_processing(processor, 0);
        (*component())->comp.set_active(component(), 0);
        (*processor)->unref(processor);
        return out.values();
    }
    v3_param_id programId() const {
        for (const auto& [name, info] : byTitle_)
            if (info.flags & V3_PARAM_PROGRAM_CHANGE) return info.param_id;
        ADD_FAILURE() << "no program parameter";
        return 0;
    }
    void restore(const std::string& bytes) {
        Stream stream;
        stream.vtable = &kStreamVtable;
        stream.data = bytes;
        EXPECT_EQ((*component())->comp.set_state(component(), reinterpret_cast<v3_bstream**>(&stream)), V3_OK);
    }

    void* module_ = nullptr;
    v3_funknown** component_ = nullptr;
    v3_edit_controller_cpp** controller_ = nullptr;
    bool initialised_ = false;
    HostApp host_;
    Handler handler_;
    std::map<std::string, v3_param_info> byTitle_;
};

TEST_F(Vst3Instance, ProgramChangeReachesTheHostAsOutputChangesNotEdits) {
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

    // Program 30, "Bus Comp 2": Ratio 6:1 (step 5 of 6), Compression 5.25 of 10. No restart
    // (Ardour deadlocks in it) and no edits: a host takes those as the user's (an undo step
    // per value, its preset marked modified) and sends them back to the processor.
    ASSERT_EQ((*controller_)->ctrl.set_parameter_normalised(controller_, program.param_id, 30.0 / 32.0), V3_OK);
    EXPECT_EQ(handler_.restarts, 0);
    EXPECT_EQ(handler_.begins, 0);
    EXPECT_EQ(handler_.ends, 0);
    EXPECT_TRUE(handler_.edits.empty());
    const v3_param_id ratio = id("Ratio"), compression = id("Compression");
    EXPECT_NEAR((*controller_)->ctrl.get_parameter_normalised(controller_, ratio), 5.0 / 6.0, 1e-6);

    // The host hears the program's values from the processor.
    std::map<v3_param_id, double> out = process();
    ASSERT_TRUE(out.count(ratio));
    ASSERT_TRUE(out.count(compression));
    EXPECT_NEAR(out[ratio], 5.0 / 6.0, 1e-6);
    EXPECT_NEAR(out[compression], 0.525, 1e-6);
    EXPECT_FALSE(out.count(id("AttackRatio"))) << "a value the program left alone was reported";

    // The preset bar follows: the saved setup is the program, by name (a host's program
    // change read as edits of "Default" left the bar at "Default *").
    const std::string block = savedBlock(savedBytes());
    ASSERT_FALSE(block.empty());
    EXPECT_NE(block.find("Bus Comp 2"), std::string::npos);
    EXPECT_EQ(block.find("Default"), std::string::npos);

    // The same program again changes nothing, so nothing is reported.
    ASSERT_EQ((*controller_)->ctrl.set_parameter_normalised(controller_, program.param_id, 30.0 / 32.0), V3_OK);
    EXPECT_TRUE(process().empty());
}

// A session saved after a host program and later edits comes back as saved. Ardour, restoring
// it, chooses the session's last program again, then restores the saved state, then runs the
// processor with whatever the plug-in reported meanwhile: the program's values, reported as
// edits, arrived last and replaced the edits (Compression came back at the program's 5.75).
// A host restoring the state alone reads back the saved program number.
TEST_F(Vst3Instance, RestoredStateKeepsTheEditsAfterAHostProgram) {
    const v3_param_id program = programId(), compression = id("Compression"), output = id("Output");
    // Program 25, "Punchy Kick" (Compression 5.75, Output 4.5), then Compression 6.75 and
    // Output 2.5 turned in the host.
    ASSERT_EQ((*controller_)->ctrl.set_parameter_normalised(controller_, program, 25.0 / 32.0), V3_OK);
    process();
    ASSERT_EQ((*controller_)->ctrl.set_parameter_normalised(controller_, compression, 0.675), V3_OK);
    process({{compression, 0.675}, {output, 2.5 / 30.0}});
    const std::string session = savedBytes();
    ASSERT_NEAR(saved().at("compression"), 6.75, 1e-5);

    // Another program in between, then the restore as Ardour does it: program, state, and a
    // process call carrying the edits the plug-in reported to the host.
    ASSERT_EQ((*controller_)->ctrl.set_parameter_normalised(controller_, program, 0.0), V3_OK);
    process();
    handler_.edits.clear();
    ASSERT_EQ((*controller_)->ctrl.set_parameter_normalised(controller_, program, 25.0 / 32.0), V3_OK);
    restore(session);
    const std::map<v3_param_id, double> echoed = handler_.edits;
    const std::map<v3_param_id, double> out = process(echoed);
    EXPECT_NEAR(normalised("Compression"), 0.675, 1e-6);
    EXPECT_NEAR(normalised("Output"), 2.5 / 30.0, 1e-6);
    for (const auto& [pid, value] : out)
        EXPECT_NEAR(value, (*controller_)->ctrl.get_parameter_normalised(controller_, pid), 1e-6)
            << "the host was told another value of parameter " << pid;
    EXPECT_NEAR(saved().at("compression"), 6.75, 1e-5);
    EXPECT_NEAR(saved().at("output"), 2.5, 1e-5);

    // The state alone, after program 0: the saved values, and the saved program is current.
    ASSERT_EQ((*controller_)->ctrl.set_parameter_normalised(controller_, program, 0.0), V3_OK);
    process();
    restore(session);
    process();
    EXPECT_NEAR(normalised("Compression"), 0.675, 1e-6);
    EXPECT_NEAR((*controller_)->ctrl.get_parameter_normalised(controller_, program), 25.0 / 32.0, 1e-9);
}

// A host sets values on the controller and flushes changes through a process call without
// audio (a bypass switched while the transport stands, and the VST3 validator's bypass
// test): both must be what the controller answers and what the state saves. DPF as one
// object for controller and processor dropped the first and returned from the second
// before reading its changes.
TEST_F(Vst3Instance, ControllerChangesAndFlushesWithoutAudioPersist) {
    std::string bypassTitle;
    for (const auto& [name, info] : byTitle_)
        if (info.flags & V3_PARAM_IS_BYPASS) bypassTitle = name;
    ASSERT_FALSE(bypassTitle.empty());

    // Ratio 10:1 (6 of 6) set on the controller.
    ASSERT_EQ((*controller_)->ctrl.set_parameter_normalised(controller_, id("Ratio"), 1.0), V3_OK);
    EXPECT_NEAR(normalised("Ratio"), 1.0, 1e-9);
    EXPECT_EQ(saved().at("ratio"), 6.0);

    // The bypass and Time 8 arrive in a process call of zero frames.
    void* proc = nullptr;
    ASSERT_EQ((*component_)->query_interface(component_, v3_audio_processor_iid, &proc), V3_OK);
    auto** processor = static_cast<v3_audio_processor_cpp**>(proc);
    v3_process_setup setup{V3_REALTIME, V3_SAMPLE_32, 512, 48000.0};
    ASSERT_EQ((*processor)->proc.setup_processing(processor, &setup), V3_OK);
    ASSERT_EQ((*component())->comp.set_active(component(), 1), V3_OK);
    ASSERT_EQ((*processor)->proc.set_processing(processor, 1), V3_OK);
    Changes changes;
    changes.vtable = &kChangesVtable;
    changes.queues.push_back({&kQueueVtable, id(bypassTitle), 1.0, 0});
    changes.queues.push_back({&kQueueVtable, id("Time"), 0.8, 0});
    v3_process_data data{};
    data.process_mode = V3_REALTIME;
    data.symbolic_sample_size = V3_SAMPLE_32;
    data.nframes = 0;
    data.input_params = reinterpret_cast<v3_param_changes**>(&changes);
    EXPECT_EQ((*processor)->proc.process(processor, &data), V3_OK);
    (*processor)->proc.set_processing(processor, 0);
    (*component())->comp.set_active(component(), 0);
    (*processor)->unref(processor);

    EXPECT_GT(changes.queues[0].reads, 0) << "the flush's changes were not read";
    EXPECT_NEAR(normalised(bypassTitle), 1.0, 1e-9);
    EXPECT_NEAR(normalised("Time"), 0.8, 1e-6);
    const std::map<std::string, double> state = saved();
    EXPECT_EQ(state.at("dpf_bypass"), 1.0);
    EXPECT_NEAR(state.at("time"), 8.0, 1e-5);
    EXPECT_EQ(state.at("ratio"), 6.0);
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
        {"Gain Reduction", 0, "0.00"}, {"Gain Reduction", 6.0206, "6.02"}, {"Gain Reduction", 60, "60.00"},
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

// A program chosen in the host with the editor open: the editor is told the program's
// values on its next idle, as it is told any host change (its knobs stayed where they
// were while the sound and the host's controls changed). DPF's own editor in a window of
// ours, under a virtual X server; what the controller sends it is read from the host's
// messages.
TEST_F(Vst3Instance, ProgramChosenInTheHostReachesTheOpenEditor) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) GTEST_SKIP() << "no X display: run under xvfb-run (ctest: Plugins.Ui.vst3_program_editor)";
    const Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 800, 600, 0, 0, 0);
    XMapWindow(display, parent);
    XFlush(display);

    v3_param_id program = 0;
    for (const auto& [name, info] : byTitle_)
        if (info.flags & V3_PARAM_PROGRAM_CHANGE) program = info.param_id;
    auto** view = reinterpret_cast<v3_plugin_view_cpp**>((*controller_)->ctrl.create_view(controller_, "editor"));
    ASSERT_NE(view, nullptr);
    Frame frame;
    frame.vtable = &kFrameVtable;
    frame.loop.vtable = &kRunLoopVtable;
    EXPECT_EQ((*view)->view.set_frame(view, reinterpret_cast<v3_plugin_frame**>(&frame)), V3_OK);
    EditorTraceCapture trace;
    ASSERT_EQ((*view)->view.attached(view, reinterpret_cast<void*>(parent), V3_VIEW_PLATFORM_TYPE_X11), V3_OK);
    const std::string traced = trace.finish();
    // The texts that name the format say VST3 (about box, version, folder button).
    EXPECT_NE(traced.find(EditorTraceCapture::expectedLine("VST3 plug-in for Linux", "vst3")), std::string::npos)
        << traced;
    ASSERT_NE(frame.loop.timer, nullptr) << "the editor registered no idle timer";
    for (int i = 0; i < 3; ++i) frame.loop.fire();  // the editor has its first values
    ASSERT_FALSE(host_.sentToEditor(0).empty()) << "the editor was never given the values";

    // Program 30, "Bus Comp 2", chosen in the host. The editor shows it and reports no
    // edits to the host: it sent the preset bar's setup back as gestures, which Ardour took
    // for the user's (its preset marked modified, an undo step per value).
    const size_t mark = host_.messages.size();
    const int begins = handler_.begins;
    ASSERT_EQ((*controller_)->ctrl.set_parameter_normalised(controller_, program, 30.0 / 32.0), V3_OK);
    for (int i = 0; i < 3; ++i) frame.loop.fire();
    EXPECT_EQ(handler_.begins, begins) << "the editor reported the host's program as edits";
    EXPECT_TRUE(handler_.edits.empty());
    const std::map<int64_t, double> sent = host_.sentToEditor(mark);
    for (const char* name : {"Ratio", "Compression", "Time", "Output"}) {
        const v3_param_id pid = id(name);
        const double plain = (*controller_)->ctrl.normalised_parameter_to_plain(controller_, pid, normalised(name));
        const auto it = sent.find(pid);
        if (it == sent.end()) {
            ADD_FAILURE() << name << " of the program never reached the editor";
            continue;
        }
        EXPECT_NEAR(it->second, plain, 1e-5) << name;
    }

    EXPECT_EQ((*view)->view.removed(view), V3_OK);
    (*view)->unref(view);
    XDestroyWindow(display, parent);
    XCloseDisplay(display);
}

// What a session file or a host sends the plug-in, through each format's own route: the
// CLAP and VST3 modules in small hosts of our own, the LV2 bundle in lv2host. A saved state
// that is cut short, foreign, damaged or huge is refused whole, and the instance keeps the
// user's settings exactly (the state it saves afterwards is byte for byte the one before);
// a state with an odd zoom or name is repaired as it is taken; parameter events with ids the
// plug-in never gave, values outside a range, and value texts of non-finite values are
// ignored, brought into range or refused.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Lv2Host.h"
#include "QRT_DPF_StateText.h"
#include "clap/entry.h"
#include "clap/events.h"
#include "clap/ext/params.h"
#include "clap/ext/state.h"
#include "clap/host.h"
#include "clap/plugin-factory.h"
#include "clap/plugin.h"
#include "clap/process.h"
#include "travesty/base.h"
#include "travesty/bstream.h"
#include "travesty/component.h"
#include "travesty/edit_controller.h"
#include "travesty/factory.h"
#include "travesty/host.h"

#include "Vst3TestHost.h"

namespace fs = std::filesystem;

namespace {

using namespace vst3_test_host;

// ---------------------------------------------------------------- the fixtures

constexpr size_t kPrefix = 8;  // the state block's prefix before the container
constexpr size_t kZoom = kPrefix + 33;

void putInt(std::vector<uint8_t>& b, size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }

std::vector<uint8_t> decoded(const std::string& text) {
    std::vector<uint8_t> block;
    EXPECT_TRUE(QRT_DPF::decodeState(text.c_str(), block));
    return block;
}
std::string encoded(const std::vector<uint8_t>& block) { return QRT_DPF::encodeState(block.data(), block.size()); }

struct Fixture {
    std::string what;
    std::string text;
};

// States no route may take, made from a real one (`good`, as the plug-in saved it).
std::vector<Fixture> refusedStates(const std::string& good) {
    const std::vector<uint8_t> ours = decoded(good);
    EXPECT_EQ(ours.size(), 1225u);
    std::vector<Fixture> out;
    auto add = [&](const std::string& what, std::vector<uint8_t> block) { out.push_back({what, encoded(block)}); };

    add("cut to 282 bytes", {ours.begin(), ours.begin() + 282});
    add("cut inside the last record", {ours.begin(), ours.end() - 3});
    auto foreign = ours;
    std::memcpy(foreign.data() + 4, "XYZW", 4);
    add("another product's state", foreign);
    auto prefix = ours;
    putInt(prefix, 0, 0x01000000);
    add("a foreign prefix", prefix);
    auto single = ours;
    single[kPrefix + 4] = 34;
    add("a single preset, not an instance state", single);
    auto length = ours;
    putInt(length, kPrefix + 41 + 4, -1);  // the first record's payload length
    add("a record length of -1", length);
    auto count = ours;
    putInt(count, kPrefix + 13, -1);
    add("a negative record count", count);
    auto value = ours;
    const float tooBig = 1.5f;
    std::memcpy(value.data() + value.size() - 8, &tooBig, 4);  // the last parameter record's value
    putInt(value, kZoom, 250);                                   // with a zoom that must not be taken
    add("a parameter value of 1.5", value);
    std::mt19937 random(1225);
    std::vector<uint8_t> noise(1225);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
    add("1225 random bytes as valid base64", noise);
    std::vector<uint8_t> huge = ours;
    huge.resize(100000, 0);  // our state, padded far past anything real
    add("a 133 KB state text", huge);
    out.push_back({"text that is not base64", "this is not a saved state"});
    return out;
}

// The value of key `key` in a DPF state stream (CLAP and VST3 save the same one):
// NUL-separated words, "__dpf_state_begin__", key, value, ...
std::vector<std::string> words(const std::string& stream) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < stream.size()) {
        const size_t end = std::min(stream.find('\0', at), stream.size());
        out.push_back(stream.substr(at, end - at));
        at = end + 1;
    }
    return out;
}
std::string joined(const std::vector<std::string>& w) {
    std::string out;
    for (const std::string& s : w) out += s + '\0';
    return out;
}
std::string stateTextOf(const std::string& stream) {
    const auto w = words(stream);
    for (size_t i = 0; i + 1 < w.size(); ++i)
        if (w[i] == "state") return w[i + 1];
    ADD_FAILURE() << "no state in the stream";
    return {};
}
// `stream` with the state text replaced and every parameter value set to 0, so that a route
// that takes any part of it shows it.
std::string withState(const std::string& stream, const std::string& text) {
    auto w = words(stream);
    bool inParameters = false;
    for (size_t i = 0; i + 1 < w.size(); ++i) {
        if (w[i] == "state") w[i + 1] = text;
        if (w[i] == "__dpf_parameters_begin__") inParameters = true;
        if (w[i] == "__dpf_parameters_end__") inParameters = false;
        if (inParameters && w[i] != "__dpf_parameters_begin__") w[i + 1] = "0", ++i;
    }
    return joined(w);
}

// `stream` with the word after the first `key` replaced by `value`.
std::string withWord(const std::string& stream, const std::string& key, const std::string& value) {
    auto w = words(stream);
    for (size_t i = 0; i + 1 < w.size(); ++i)
        if (w[i] == key) {
            w[i + 1] = value;
            return joined(w);
        }
    ADD_FAILURE() << "no " << key << " in the stream";
    return stream;
}

// Streams whose own state text is fine (or absent) but whose other entries are not the
// plug-in's to take: the wrapper's own entries are checked as the state text is.
std::vector<std::pair<std::string, std::string>> refusedStreams(const std::string& good) {
    std::vector<std::pair<std::string, std::string>> out;
    // Another DPF plug-in's state: a program and parameters of the same symbols, no state text.
    auto w = words(good);
    std::vector<std::string> foreign;
    bool inStates = false;
    for (const std::string& word : w) {
        if (word == "__dpf_state_begin__") inStates = true;
        if (!inStates) foreign.push_back(word);
        if (word == "__dpf_state_end__") inStates = false;
    }
    out.emplace_back("another plug-in's state (no state text)", withWord(joined(foreign), "compression", "5"));
    out.emplace_back("noise with an early terminator", std::string("\x12\x34\x56\xfe", 4) + std::string(1, '\0'));
    out.emplace_back("program 99 of 33", withWord(good, "__dpf_program__", "99"));
    out.emplace_back("a program that is no number", withWord(good, "__dpf_program__", "one"));
    out.emplace_back("compression nan", withWord(good, "compression", "nan"));
    out.emplace_back("compression inf", withWord(good, "compression", "inf"));
    out.emplace_back("output 1000 (far past its range)", withWord(good, "output", "1000"));
    out.emplace_back("time -1 (below its range)", withWord(good, "time", "-1"));
    out.emplace_back("a value that is no number", withWord(good, "time", "fast"));
    return out;
}

// The settings every route sets before a state is saved: far from the defaults (5, 5, 4.5).
const std::map<std::string, double> kSettings = {{"Time", 7.5}, {"Compression", 8.0}, {"Output", 10.0}};

// `stream` with these parameter values (by symbol), as a host that set them would have saved it.
std::string withValues(const std::string& stream) {
    const std::map<std::string, std::string> values = {{"time", "7.5"}, {"compression", "8"}, {"output", "10"}};
    auto w = words(stream);
    bool inParameters = false;
    for (size_t i = 0; i + 1 < w.size(); ++i) {
        if (w[i] == "__dpf_parameters_begin__") inParameters = true;
        if (w[i] == "__dpf_parameters_end__") inParameters = false;
        if (inParameters && values.count(w[i])) w[i + 1] = values.at(w[i]), ++i;
    }
    return joined(w);
}

// ---------------------------------------------------------------- CLAP

const void* noExtension(const clap_host_t*, const char*) { return nullptr; }
void noRequest(const clap_host_t*) {}
const clap_host_t kClapHost = {CLAP_VERSION, nullptr, "test", "", "", "1", &noExtension, &noRequest, &noRequest,
                               &noRequest};

struct ClapEvents {
    std::vector<clap_event_param_value_t> list;
    clap_input_events_t in{this, &size, &get};
    static uint32_t size(const clap_input_events_t* l) {
        return static_cast<uint32_t>(static_cast<const ClapEvents*>(l->ctx)->list.size());
    }
    static const clap_event_header_t* get(const clap_input_events_t* l, uint32_t i) {
        return &static_cast<const ClapEvents*>(l->ctx)->list[i].header;
    }
    void add(clap_id id, double value) {
        clap_event_param_value_t e{};
        e.header = {sizeof e, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
        e.param_id = id;
        e.note_id = e.port_index = e.channel = e.key = -1;
        e.value = value;
        list.push_back(e);
    }
};
bool discard(const clap_output_events_t*, const clap_event_header_t*) { return true; }

int64_t writeTo(const clap_ostream_t* s, const void* buffer, uint64_t size) {
    static_cast<std::string*>(s->ctx)->append(static_cast<const char*>(buffer), size);
    return static_cast<int64_t>(size);
}
struct Reading {
    std::string data;
    size_t at = 0;
};
int64_t readFrom(const clap_istream_t* s, void* buffer, uint64_t size) {
    auto* r = static_cast<Reading*>(s->ctx);
    const size_t n = std::min<size_t>(size, r->data.size() - r->at);
    std::memcpy(buffer, r->data.data() + r->at, n);
    r->at += n;
    return static_cast<int64_t>(n);
}

class ClapModule {
public:
    static ClapModule& get() {
        static ClapModule module;
        return module;
    }
    const clap_plugin_factory_t* factory = nullptr;

private:
    ClapModule() {
        handle_ = dlopen(QRT_CLAP_MODULE, RTLD_NOW | RTLD_LOCAL);
        if (!handle_) return;
        entry_ = static_cast<const clap_plugin_entry_t*>(dlsym(handle_, "clap_entry"));
        if (entry_ && entry_->init(QRT_CLAP_MODULE))
            factory = static_cast<const clap_plugin_factory_t*>(entry_->get_factory(CLAP_PLUGIN_FACTORY_ID));
    }
    ~ClapModule() {
        if (factory) entry_->deinit();
        if (handle_) dlclose(handle_);
    }
    void* handle_ = nullptr;
    const clap_plugin_entry_t* entry_ = nullptr;
};

// One activated instance of the stereo plug-in.
class ClapInstance {
public:
    ClapInstance() {
        const clap_plugin_factory_t* f = ClapModule::get().factory;
        if (!f) return;
        p_ = f->create_plugin(f, &kClapHost, f->get_plugin_descriptor(f, 0)->id);
        if (!p_ || !p_->init(p_)) return;
        params_ = static_cast<const clap_plugin_params_t*>(p_->get_extension(p_, CLAP_EXT_PARAMS));
        state_ = static_cast<const clap_plugin_state_t*>(p_->get_extension(p_, CLAP_EXT_STATE));
        for (uint32_t i = 0; params_ && i < params_->count(p_); ++i) {
            clap_param_info_t info{};
            params_->get_info(p_, i, &info);
            ids_[info.name] = info.id;
        }
        if (!p_->activate(p_, 48000.0, 1, 256) || !p_->start_processing(p_)) return;
        ok_ = true;
    }
    ~ClapInstance() {
        if (!p_) return;
        if (ok_) {
            p_->stop_processing(p_);
            p_->deactivate(p_);
        }
        p_->destroy(p_);
    }
    bool ok() const { return ok_ && params_ && state_; }
    clap_id id(const std::string& name) const { return ids_.at(name); }
    const clap_plugin_t* plugin() const { return p_; }
    const clap_plugin_params_t* params() const { return params_; }

    // One block with these events.
    void process(const ClapEvents& events) {
        std::vector<float> l(64, 0.1f), r(64, 0.1f), ol(64), orr(64);
        float* in[2] = {l.data(), r.data()};
        float* out[2] = {ol.data(), orr.data()};
        clap_audio_buffer_t inBuf{in, nullptr, 2, 0, 0};
        clap_audio_buffer_t outBuf{out, nullptr, 2, 0, 0};
        clap_output_events_t outEvents{nullptr, &discard};
        clap_process_t proc{};
        proc.frames_count = 64;
        proc.audio_inputs = &inBuf;
        proc.audio_outputs = &outBuf;
        proc.audio_inputs_count = proc.audio_outputs_count = 1;
        proc.in_events = &events.in;
        proc.out_events = &outEvents;
        EXPECT_NE(p_->process(p_, &proc), CLAP_PROCESS_ERROR);
    }
    void set(const std::map<std::string, double>& values) {
        ClapEvents events;
        for (const auto& [name, value] : values) events.add(id(name), value);
        process(events);
    }
    double value(const std::string& name) const { return valueOf(id(name)); }
    double valueOf(clap_id id) const {
        double v = std::numeric_limits<double>::quiet_NaN();
        EXPECT_TRUE(params_->get_value(p_, id, &v));
        return v;
    }
    std::string save() const {
        std::string data;
        clap_ostream_t os{&data, &writeTo};
        EXPECT_TRUE(state_->save(p_, &os));
        return data;
    }
    bool load(const std::string& data) const {
        Reading r{data, 0};
        clap_istream_t is{&r, &readFrom};
        return state_->load(p_, &is);
    }
    std::optional<std::string> text(const std::string& name, double value) const {
        char out[256] = {};
        if (!params_->value_to_text(p_, id(name), value, out, sizeof out)) return std::nullopt;
        return std::string(out);
    }
    std::optional<double> valueFor(const std::string& name, const char* typed) const {
        double v = 0.0;
        if (!params_->text_to_value(p_, id(name), typed, &v)) return std::nullopt;
        return v;
    }

private:
    const clap_plugin_t* p_ = nullptr;
    const clap_plugin_params_t* params_ = nullptr;
    const clap_plugin_state_t* state_ = nullptr;
    std::map<std::string, clap_id> ids_;
    bool ok_ = false;
};

TEST(ClapState, RefusedStatesChangeNothing) {
    ClapInstance a;
    ASSERT_TRUE(a.ok());
    a.set(kSettings);
    const std::string good = a.save();
    const std::string goodText = stateTextOf(good);

    ClapInstance b;
    ASSERT_TRUE(b.ok());
    ASSERT_TRUE(b.load(good));
    for (const auto& [name, value] : kSettings) EXPECT_DOUBLE_EQ(b.value(name), value) << name;
    ASSERT_EQ(b.save(), good);

    std::vector<std::pair<std::string, std::string>> streams;
    for (const Fixture& f : refusedStates(goodText)) streams.emplace_back(f.what, withState(good, f.text));
    streams.emplace_back("the saved stream cut to 282 bytes", good.substr(0, 282));
    streams.emplace_back("the saved stream without its terminator", good.substr(0, good.size() - 2));
    for (auto& refused : refusedStreams(good)) streams.push_back(std::move(refused));
    for (const auto& [what, stream] : streams) {
        EXPECT_FALSE(b.load(stream)) << what << ": refused";
        for (const auto& [name, value] : kSettings) EXPECT_DOUBLE_EQ(b.value(name), value) << what << ": " << name;
        EXPECT_EQ(b.save(), good) << what << ": the instance is exactly as it was";
    }
}

// A state the plug-in takes is taken as its own rules allow: a zoom outside what the editor
// can show is brought to its nearest end, and a setup name that is not UTF-8 text is
// repaired, so neither comes back in the next save. The extra-state word is the state's own
// business and comes back as it was.
TEST(ClapState, OddZoomAndNameAreRepairedAsTheyAreTaken) {
    ClapInstance a;
    ASSERT_TRUE(a.ok());
    a.set(kSettings);
    const std::string good = a.save();
    const std::vector<uint8_t> ours = decoded(stateTextOf(good));
    const size_t name = kPrefix + 41 + 12;  // the first setup record's name

    struct Case {
        const char* what;
        int32_t zoom;
        const char* nameBytes;
        int32_t savedZoom;
        const char* savedName;
    };
    const Case cases[] = {
        {"zoom 10^9", 1000000000, nullptr, 400, nullptr},
        {"zoom 2^31-1", 2147483647, nullptr, 400, nullptr},
        {"zoom 1", 1, nullptr, 100, nullptr},
        {"zoom 69", 69, nullptr, 70, nullptr},
        {"zoom 250", 250, nullptr, 250, nullptr},
        {"a name with a stray byte", 150, "Mix\xff" "Bus", 150, "Mix?Bus"},
        {"a name with a surrogate", 150, "A\xed\xa0\x80Z", 150, "A???Z"},
        {"a name with a tab", 150, "Two\tWords", 150, "Two?Words"},
        {"a name in UTF-8", 150, "Caf\xc3\xa9 \xe2\x82\xac", 150, "Caf\xc3\xa9 \xe2\x82\xac"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> block = ours;
        putInt(block, kZoom, c.zoom);
        putInt(block, kPrefix + 29, 123456789);  // extra-state word
        if (c.nameBytes) {
            std::memset(block.data() + name, 0, 24);
            std::memcpy(block.data() + name, c.nameBytes, std::strlen(c.nameBytes));
        }
        ClapInstance b;
        ASSERT_TRUE(b.ok());
        ASSERT_TRUE(b.load(withState(good, encoded(block)))) << c.what;
        const std::vector<uint8_t> saved = decoded(stateTextOf(b.save()));
        ASSERT_EQ(saved.size(), ours.size()) << c.what;
        int32_t zoom = 0, extra = 0;
        std::memcpy(&zoom, saved.data() + kZoom, 4);
        std::memcpy(&extra, saved.data() + kPrefix + 29, 4);
        EXPECT_EQ(zoom, c.savedZoom) << c.what;
        EXPECT_EQ(extra, 123456789) << c.what;
        if (c.savedName) {
            EXPECT_STREQ(reinterpret_cast<const char*>(saved.data() + name), c.savedName) << c.what;
        }
    }
}

// Ids the plug-in never gave, in a block and in a flush outside processing: ignored (they
// wrote out of bounds, and crashed at 10^8 and CLAP_INVALID_ID). Values outside a range
// are taken as its nearest end; NaN is ignored.
TEST(ClapEvents, UnknownIdsAreIgnoredAndValuesBroughtIntoRange) {
    ClapInstance a;
    ASSERT_TRUE(a.ok());
    a.set(kSettings);
    const uint32_t count = a.params()->count(a.plugin());
    ASSERT_EQ(count, 9u);
    std::vector<double> before;
    for (clap_id id = 0; id < count; ++id) before.push_back(a.valueOf(id));

    ClapEvents unknown;
    for (clap_id id : {clap_id{9}, clap_id{12345}, clap_id{100000000}, CLAP_INVALID_ID}) unknown.add(id, 0.5);
    a.process(unknown);
    clap_output_events_t out{nullptr, &discard};
    a.params()->flush(a.plugin(), &unknown.in, &out);
    a.process(ClapEvents{});
    for (clap_id id = 0; id + 1 < count; ++id) EXPECT_EQ(a.valueOf(id), before[id]) << "id " << id;

    struct Case {
        const char* name;
        double sent, taken;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"Time", inf, 10.0},        {"Time", -5.0, 0.0},         {"Compression", 100.0, 10.0},
        {"Output", -inf, 0.0},      {"Output", 1e300, 30.0},     {"Ratio", 99.0, 6.0},
        {"Process", -1e300, 0.0},   {"Bypass", 7.0, 1.0},        {"Bypass", -3.0, 0.0},
        {"Time", std::nan(""), 0.0} /* ignored: stays at the -5 case's 0 */,
    };
    for (const Case& c : cases) {
        ClapEvents e;
        e.add(a.id(c.name), c.sent);
        a.process(e);
        EXPECT_EQ(a.value(c.name), c.taken) << c.name << " " << c.sent;
        a.params()->flush(a.plugin(), &e.in, &out);
        EXPECT_EQ(a.value(c.name), c.taken) << c.name << " " << c.sent << " (flush)";
    }
}

// Texts of values no control can have: none for non-finite ones (they were undefined
// behaviour, "-2147483648"), the range's end for huge ones. The host bypass switch has
// texts of its own and takes no others.
TEST(ClapTexts, NonFiniteValuesHaveNoTextAndBypassHasItsOwn) {
    ClapInstance a;
    ASSERT_TRUE(a.ok());
    const double inf = std::numeric_limits<double>::infinity();
    for (const char* name : {"Process", "Ratio", "AttackRatio", "ValveLevel", "Time", "Compression", "Output",
                             "Bypass", "Gain Reduction"})
        for (double v : {std::nan(""), inf, -inf}) EXPECT_EQ(a.text(name, v), std::nullopt) << name << " " << v;

    struct Shown {
        const char* name;
        double value;
        const char* text;
    };
    for (const Shown& s : {Shown{"Time", 1e300, "10.00"}, Shown{"Time", -1e300, "0.00"},
                           Shown{"Process", 1e300, "Valve"}, Shown{"Ratio", -1e300, "1.2:1"},
                           Shown{"AttackRatio", 1e300, "x4"}, Shown{"ValveLevel", -1e300, "-3"},
                           Shown{"Output", 1e300, "30.00 dB"}, Shown{"Bypass", 1.0, "On"}, Shown{"Bypass", 0.0, "Off"},
                           Shown{"Bypass", 1e300, "On"}})
        EXPECT_EQ(a.text(s.name, s.value), std::optional<std::string>(s.text)) << s.name << " " << s.value;

    struct Typed {
        const char* text;
        std::optional<double> value;
    };
    const std::optional<double> refused;
    for (const Typed& t : {Typed{"On", 1.0}, Typed{"off", 0.0}, Typed{" OFF ", 0.0}, Typed{"1", 1.0}, Typed{"0", 0.0},
                           Typed{"Valve", refused}, Typed{"-60", refused}, Typed{"12 dB", refused}, Typed{"", refused},
                           Typed{"nan", refused}, Typed{"0x10", refused}, Typed{"4:1", refused}, Typed{"0.5", refused},
                           Typed{"2", refused}, Typed{"Onn", refused}})
        EXPECT_EQ(a.valueFor("Bypass", t.text), t.value) << "\"" << t.text << "\"";
}

// ---------------------------------------------------------------- VST3

// The component and edit controller of one stereo instance, initialised.
class Vst3Instance {
public:
    Vst3Instance() {
        module_ = dlopen(QRT_VST3_MODULE, RTLD_NOW | RTLD_LOCAL);
        if (!module_) return;
        auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(module_, "ModuleEntry"));
        auto getFactory = reinterpret_cast<void* (*)()>(dlsym(module_, "GetPluginFactory"));
        if (!entry || !getFactory || !entry(module_)) return;
        auto** factory = static_cast<v3_plugin_factory_cpp**>(getFactory());
        v3_class_info info{};
        (*factory)->v1.get_class_info(factory, 0, &info);
        void* obj = nullptr;
        if ((*factory)->v1.create_instance(factory, info.class_id, v3_component_iid, &obj) != V3_OK || !obj) return;
        component_ = static_cast<v3_component_cpp**>(obj);
        void* ctrl = nullptr;
        if ((*component_)->query_interface(component_, v3_edit_controller_iid, &ctrl) != V3_OK || !ctrl) return;
        controller_ = static_cast<v3_edit_controller_cpp**>(ctrl);
        host_.vtable = &kHostVtable;
        auto* host = reinterpret_cast<v3_funknown**>(&host_);
        if ((*component_)->base.initialize(component_, host) != V3_OK ||
            (*controller_)->base.initialize(controller_, host) != V3_OK)
            return;
        initialised_ = true;
        for (int32_t i = 0, n = (*controller_)->ctrl.get_parameter_count(controller_); i < n; ++i) {
            v3_param_info p{};
            (*controller_)->ctrl.get_parameter_info(controller_, i, &p);
            ids_[title(p.title)] = p.param_id;
        }
    }
    ~Vst3Instance() {
        if (initialised_) {
            (*controller_)->base.terminate(controller_);
            (*component_)->base.terminate(component_);
        }
        if (controller_) (*controller_)->unref(controller_);
        if (component_) (*component_)->unref(component_);
        if (module_) {
            if (auto exitFn = reinterpret_cast<bool (*)()>(dlsym(module_, "ModuleExit"))) exitFn();
            dlclose(module_);
        }
    }
    bool ok() const { return initialised_; }

    double value(const std::string& name) const {
        const v3_param_id id = ids_.at(name);
        return (*controller_)->ctrl.normalised_parameter_to_plain(
            controller_, id, (*controller_)->ctrl.get_parameter_normalised(controller_, id));
    }
    std::string save() const {
        Stream s{&kStreamVtable, {}, 0};
        EXPECT_EQ((*component_)->comp.get_state(component_, reinterpret_cast<v3_bstream**>(&s)), V3_OK);
        return s.data;
    }
    v3_result load(const std::string& data) const {
        Stream s{&kStreamVtable, data, 0};
        return (*component_)->comp.set_state(component_, reinterpret_cast<v3_bstream**>(&s));
    }
    // What the host gets for a typed text of `name`, as a plain value; nothing when refused.
    std::optional<double> valueFor(const std::string& name, const std::string& typed) const {
        int16_t in[128] = {};
        for (size_t i = 0; i < typed.size() && i < 127; ++i) in[i] = static_cast<int16_t>(typed[i]);
        double n = -1.0;
        const v3_param_id id = ids_.at(name);
        if ((*controller_)->ctrl.get_parameter_value_for_string(controller_, id, in, &n) != V3_OK) return std::nullopt;
        return (*controller_)->ctrl.normalised_parameter_to_plain(controller_, id, n);
    }
    std::optional<std::string> text(const std::string& name, double normalised) const {
        v3_str_128 out{};
        if ((*controller_)->ctrl.get_parameter_string_for_value(controller_, ids_.at(name), normalised, out) != V3_OK)
            return std::nullopt;
        return title(out);
    }

private:
    void* module_ = nullptr;
    v3_component_cpp** component_ = nullptr;
    v3_edit_controller_cpp** controller_ = nullptr;
    bool initialised_ = false;
    HostApp host_;
    std::map<std::string, v3_param_id> ids_;
};

TEST(Vst3State, RefusedStatesChangeNothing) {
    // The values as a session that set them holds them (a VST3 host sets values through the
    // audio processor), then saved again: the setups hold them too.
    Vst3Instance a;
    ASSERT_TRUE(a.ok());
    ASSERT_EQ(a.load(withValues(a.save())), V3_OK);
    const std::string good = a.save();
    const std::string goodText = stateTextOf(good);

    Vst3Instance b;
    ASSERT_TRUE(b.ok());
    ASSERT_EQ(b.load(good), V3_OK);
    for (const auto& [name, value] : kSettings) EXPECT_NEAR(b.value(name), value, 1e-5) << name;
    ASSERT_EQ(b.save(), good);

    std::vector<std::pair<std::string, std::string>> streams;
    for (const Fixture& f : refusedStates(goodText)) streams.emplace_back(f.what, withState(good, f.text));
    streams.emplace_back("the saved stream cut to 282 bytes", good.substr(0, 282));
    for (auto& refused : refusedStreams(good)) streams.push_back(std::move(refused));
    for (const auto& [what, stream] : streams) {
        EXPECT_NE(b.load(stream), V3_OK) << what << ": refused";
        for (const auto& [name, value] : kSettings) EXPECT_NEAR(b.value(name), value, 1e-5) << what << ": " << name;
        EXPECT_EQ(b.save(), good) << what << ": the instance is exactly as it was";
    }
}

TEST(Vst3Texts, BypassHasItsOwnTexts) {
    Vst3Instance a;
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(a.text("Bypass", 1.0), std::optional<std::string>("On"));
    EXPECT_EQ(a.text("Bypass", 0.0), std::optional<std::string>("Off"));
    const std::optional<double> refused;
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"On", 1.0},       {"off", 0.0},     {"1", 1.0},       {"0", 0.0},       {"", refused},
        {"nan", refused},  {"0x10", refused}, {"4:1", refused}, {"Valve", refused}, {"-60", refused},
        {"12 dB", refused}, {"0.7", refused},
    };
    for (const auto& [typed, plain] : cases) EXPECT_EQ(a.valueFor("Bypass", typed), plain) << "\"" << typed << "\"";
}

// ---------------------------------------------------------------- LV2

constexpr const char* kLv2Uri = "https://www.vantreel.example/plugins/qrt-velmora";

class Lv2State : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("qrt_host_input_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    static std::string read(const fs::path& p) {
        std::ifstream f(p, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // The state text in a saved state.ttl: the string after the state key.
    static std::string textIn(const std::string& ttl, size_t* begin = nullptr, size_t* end = nullptr) {
        const size_t key = ttl.find("urn:distrho:state");
        EXPECT_NE(key, std::string::npos);
        const size_t open = ttl.find('"', key);
        const size_t close = ttl.find('"', open + 1);
        if (begin) *begin = open + 1;
        if (end) *end = close;
        return ttl.substr(open + 1, close - open - 1);
    }
    // A few blocks, in which the plug-in takes the host's control port values.
    static void run(lv2host::Instance& inst) {
        inst.begin();
        std::vector<float> l(256, 0.1f), r(256, 0.1f), ol(256), orr(256);
        const float* in[2] = {l.data(), r.data()};
        float* out[2] = {ol.data(), orr.data()};
        for (int k = 0; k < 8; ++k) inst.process(in, out, 256);
        inst.end();
    }
    fs::path dir_;
};

TEST_F(Lv2State, RefusedStatesChangeNothingAndNothingIsPrintedWhileRunning) {
    lv2host::World world({QRT_LV2_BUNDLE});
    lv2host::BlockPlan plan(256);
    lv2host::Instance a(world, kLv2Uri, 48000, plan, 2);
    a.setControl("time", 7.5f);
    a.setControl("compression", 8.0f);
    a.setControl("output", 10.0f);
    // A state of its own that differs from a fresh instance's: the first setup's name.
    a.applyPreset("Bus Comp 2");
    run(a);
    a.saveState((dir_ / "good.ttl").string());
    const std::string goodTtl = read(dir_ / "good.ttl");
    const std::string goodText = textIn(goodTtl);
    ASSERT_GT(goodText.size(), 1000u);

    lv2host::Instance b(world, kLv2Uri, 48000, plan, 2);
    b.restoreState((dir_ / "good.ttl").string());
    run(b);
    b.saveState((dir_ / "again.ttl").string());
    ASSERT_EQ(textIn(read(dir_ / "again.ttl")), goodText);

    for (const Fixture& f : refusedStates(goodText)) {
        size_t begin = 0, end = 0;
        textIn(goodTtl, &begin, &end);
        std::string ttl = goodTtl.substr(0, begin) + f.text + goodTtl.substr(end);
        const size_t subject = ttl.find("<good.ttl>");
        ASSERT_NE(subject, std::string::npos);
        ttl.replace(subject, 10, "<fixture.ttl>");  // lilv reads the state whose subject is the file
        const fs::path file = dir_ / "fixture.ttl";
        std::ofstream(file, std::ios::binary) << ttl;
        b.restoreState(file.string());

        // Running blocks after it: the plug-in prints nothing (DPF printed "out of space" on
        // every block for a state text over the host's buffer).
        testing::internal::CaptureStdout();
        run(b);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << f.what;

        b.saveState((dir_ / "after.ttl").string());
        EXPECT_EQ(textIn(read(dir_ / "after.ttl")), goodText) << f.what << ": the setups and zoom are as they were";
    }
}

}  // namespace

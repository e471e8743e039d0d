// The LV2 plug-ins in hosts that connect audio and control ports only and offer few host
// features (lv2apply: none; GStreamer: the URID map; PipeWire's filter-chain: map, options
// and a worker): what their descriptions promise such hosts, and that an instance made
// with each host's feature set, its events ports left unconnected, sounds exactly as one
// in a full host with every port connected.
#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kStereoUri = "https://www.vantreel.example/plugins/qrt-velmora";
constexpr const char* kMonoUri = "https://www.vantreel.example/plugins/qrt-velmora-mono";
constexpr double kRate = 48000.0;

// The host's URID map (single-threaded: these hosts map nothing from other threads).
struct Urids {
    std::map<std::string, LV2_URID> ids;
    std::deque<std::string> uris;
    LV2_URID_Map map{this, [](LV2_URID_Map_Handle h, const char* uri) -> LV2_URID {
                         auto* self = static_cast<Urids*>(h);
                         auto it = self->ids.find(uri);
                         if (it != self->ids.end()) return it->second;
                         self->uris.emplace_back(uri);
                         return self->ids[uri] = static_cast<LV2_URID>(self->uris.size());
                     }};
    LV2_URID_Unmap unmap{this, [](LV2_URID_Unmap_Handle h, LV2_URID id) -> const char* {
                             auto* self = static_cast<Urids*>(h);
                             return id >= 1 && id <= self->uris.size() ? self->uris[id - 1].c_str() : nullptr;
                         }};
    LV2_URID get(const char* uri) { return map.map(map.handle, uri); }
};

class World {
public:
    World() : world_(lilv_world_new()) {
        for (const char* bundle : {QRT_LV2_BUNDLE, QRT_LV2_MONO_BUNDLE}) {
            LilvNode* b = lilv_new_file_uri(world_, nullptr, bundle);
            lilv_world_load_bundle(world_, b);
            lilv_node_free(b);
        }
    }
    ~World() {
        for (LilvNode* n : nodes_) lilv_node_free(n);
        lilv_world_free(world_);
    }
    const LilvPlugin* plugin(const char* uri) {
        const LilvPlugin* p = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), node(uri));
        EXPECT_NE(p, nullptr) << uri;
        return p;
    }
    const LilvNode* node(const char* uri) {
        nodes_.push_back(lilv_new_uri(world_, uri));
        return nodes_.back();
    }
    LilvWorld* get() { return world_; }

private:
    LilvWorld* world_;
    std::vector<LilvNode*> nodes_;
};

// What a host offers: which features, and whether it connects the events ports.
struct HostKind {
    const char* name;
    bool map, options, worker, connectEvents;
};

// One plug-in instance run the way the host kind runs it.
class Host {
public:
    Host(World& world, const char* uri, const HostKind& kind) : world_(world), kind_(kind) {
        plugin_ = world.plugin(uri);
        if (!plugin_) return;
        options_[0] = {LV2_OPTIONS_INSTANCE, 0, urids_.get(LV2_BUF_SIZE__minBlockLength), sizeof(int32_t),
                       urids_.get(LV2_ATOM__Int), &minBlock_};
        options_[1] = {LV2_OPTIONS_INSTANCE, 0, urids_.get(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t),
                       urids_.get(LV2_ATOM__Int), &maxBlock_};
        options_[2] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
        mapFeature_ = {LV2_URID__map, &urids_.map};
        unmapFeature_ = {LV2_URID__unmap, &urids_.unmap};
        optionsFeature_ = {LV2_OPTIONS__options, options_};
        schedule_ = {this, [](LV2_Worker_Schedule_Handle, uint32_t, const void*) { return LV2_WORKER_SUCCESS; }};
        workerFeature_ = {LV2_WORKER__schedule, &schedule_};
        if (kind.map) {
            features_.push_back(&mapFeature_);
            features_.push_back(&unmapFeature_);
        }
        if (kind.options) features_.push_back(&optionsFeature_);
        if (kind.worker) features_.push_back(&workerFeature_);
        features_.push_back(nullptr);
        instance_ = lilv_plugin_instantiate(plugin_, kRate, features_.data());
        if (!instance_) return;

        const uint32_t n = lilv_plugin_get_num_ports(plugin_);
        values_.assign(n, 0.0f);
        lilv_plugin_get_port_ranges_float(plugin_, nullptr, nullptr, values_.data());
        for (uint32_t i = 0; i < n; ++i) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin_, i);
            const bool input = lilv_port_is_a(plugin_, port, world.node(LV2_CORE__InputPort));
            if (lilv_port_is_a(plugin_, port, world.node(LV2_CORE__AudioPort))) {
                (input ? audioIn_ : audioOut_).push_back(i);
            } else if (lilv_port_is_a(plugin_, port, world.node(LV2_CORE__ControlPort))) {
                if (std::isnan(values_[i])) values_[i] = 0.0f;
                lilv_instance_connect_port(instance_, i, &values_[i]);
                symbols_[lilv_node_as_string(lilv_port_get_symbol(plugin_, port))] = i;
            } else if (lilv_port_is_a(plugin_, port, world.node(LV2_ATOM__AtomPort))) {
                (input ? eventsIn_ : eventsOut_) = i;
            }
        }
    }
    ~Host() {
        if (instance_) lilv_instance_free(instance_);
    }
    bool ok() const { return instance_ != nullptr; }
    LilvInstance* instance() { return instance_; }
    Urids& urids() { return urids_; }
    void set(const char* symbol, float value) { values_.at(symbols_.at(symbol)) = value; }

    // Runs `in` (one vector per plug-in input) through the plug-in in blocks of `block`.
    std::vector<std::vector<float>> render(const std::vector<std::vector<float>>& in, uint32_t block) {
        std::vector<std::vector<float>> out(audioOut_.size(), std::vector<float>(in[0].size()));
        std::vector<uint64_t> seqIn(64), seqOut(512);  // 8-byte aligned atom buffers
        lilv_instance_activate(instance_);
        for (size_t at = 0; at < in[0].size(); at += block) {
            const auto n = static_cast<uint32_t>(std::min<size_t>(block, in[0].size() - at));
            for (size_t c = 0; c < audioIn_.size(); ++c)
                lilv_instance_connect_port(instance_, audioIn_[c], const_cast<float*>(in[c].data() + at));
            for (size_t c = 0; c < audioOut_.size(); ++c)
                lilv_instance_connect_port(instance_, audioOut_[c], out[c].data() + at);
            if (kind_.connectEvents) {
                // An empty input sequence and an output buffer the plug-in fills, each block.
                auto* sIn = reinterpret_cast<LV2_Atom_Sequence*>(seqIn.data());
                sIn->atom.size = sizeof(LV2_Atom_Sequence_Body);
                sIn->atom.type = urids_.get(LV2_ATOM__Sequence);
                sIn->body.unit = sIn->body.pad = 0;
                auto* sOut = reinterpret_cast<LV2_Atom_Sequence*>(seqOut.data());
                sOut->atom.size = static_cast<uint32_t>(seqOut.size() * sizeof(uint64_t) - sizeof(LV2_Atom));
                sOut->atom.type = urids_.get(LV2_ATOM__Chunk);
                lilv_instance_connect_port(instance_, eventsIn_, sIn);
                lilv_instance_connect_port(instance_, eventsOut_, sOut);
            }
            lilv_instance_run(instance_, n);
        }
        lilv_instance_deactivate(instance_);
        return out;
    }

private:
    World& world_;
    HostKind kind_;
    const LilvPlugin* plugin_ = nullptr;
    LilvInstance* instance_ = nullptr;
    Urids urids_;
    int32_t minBlock_ = 1, maxBlock_ = 8192;  // the longest block render() is given
    LV2_Options_Option options_[3]{};
    LV2_Worker_Schedule schedule_{};
    LV2_Feature mapFeature_{}, unmapFeature_{}, optionsFeature_{}, workerFeature_{};
    std::vector<const LV2_Feature*> features_;
    std::vector<float> values_;
    std::map<std::string, uint32_t> symbols_;
    std::vector<uint32_t> audioIn_, audioOut_;
    uint32_t eventsIn_ = 0, eventsOut_ = 0;
};

// Two seconds of a plucked, swelling tone: loud enough to be compressed.
std::vector<std::vector<float>> material(size_t channels) {
    std::vector<std::vector<float>> in(channels, std::vector<float>(96000));
    for (size_t c = 0; c < channels; ++c)
        for (size_t i = 0; i < in[c].size(); ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double envelope = std::exp(-3.0 * std::fmod(t, 0.5)) * (0.5 + 0.5 * std::sin(6.0 * t));
            in[c][i] = static_cast<float>(0.9 * envelope * std::sin(2.0 * M_PI * (130.8 + 200.0 * c) * t));
        }
    return in;
}

class Lv2BareHost : public ::testing::Test {
protected:
    void SetUp() override {
        // The plug-in makes its user preset folder under HOME: keep it out of the real one.
        home_ = std::filesystem::temp_directory_path() / ("lv2_bare_host_test_" + std::to_string(getpid()));
        std::filesystem::create_directories(home_);
        setenv("HOME", home_.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(home_); }

    World world_;
    std::filesystem::path home_;
};

// Hosts that connect no atom port may leave the events ports unconnected.
TEST_F(Lv2BareHost, EventsPortsAreConnectionOptional) {
    for (const char* uri : {kStereoUri, kMonoUri}) {
        const LilvPlugin* p = world_.plugin(uri);
        ASSERT_NE(p, nullptr);
        int atomPorts = 0;
        for (uint32_t i = 0; i < lilv_plugin_get_num_ports(p); ++i) {
            const LilvPort* port = lilv_plugin_get_port_by_index(p, i);
            if (!lilv_port_is_a(p, port, world_.node(LV2_ATOM__AtomPort))) continue;
            ++atomPorts;
            EXPECT_TRUE(lilv_port_has_property(p, port, world_.node(LV2_CORE__connectionOptional)))
                << uri << " port " << i;
        }
        EXPECT_EQ(atomPorts, 2) << uri;
    }
}

// Hosts that check the required features (GStreamer) find only the URID map required;
// options and worker stay offered as optional, so hosts that have them still pass them.
TEST_F(Lv2BareHost, OnlyTheUridMapIsRequired) {
    for (const char* uri : {kStereoUri, kMonoUri}) {
        const LilvPlugin* p = world_.plugin(uri);
        ASSERT_NE(p, nullptr);
        std::set<std::string> required, optional;
        LilvNodes* r = lilv_plugin_get_required_features(p);
        LILV_FOREACH (nodes, i, r) required.insert(lilv_node_as_uri(lilv_nodes_get(r, i)));
        lilv_nodes_free(r);
        LilvNodes* o = lilv_plugin_get_optional_features(p);
        LILV_FOREACH (nodes, i, o) optional.insert(lilv_node_as_uri(lilv_nodes_get(o, i)));
        lilv_nodes_free(o);
        EXPECT_EQ(required, std::set<std::string>{LV2_URID__map}) << uri;
        EXPECT_TRUE(optional.count(LV2_OPTIONS__options)) << uri;
        EXPECT_TRUE(optional.count(LV2_WORKER__schedule)) << uri;
    }
}

// Port groups have one direction: inputs in an input group, outputs in an output group
// whose source it is, each a stereo (left, right) or mono (center) group. GStreamer makes
// one pad of each group and wraps only plug-ins with one input pad and one output pad.
TEST_F(Lv2BareHost, AudioPortsAreGroupedByDirection) {
    struct Case {
        const char* uri;
        const char* channelsClass;
        std::vector<const char*> designations;
    };
    for (const Case& c : {Case{kStereoUri, LV2_PORT_GROUPS__StereoGroup, {LV2_PORT_GROUPS__left, LV2_PORT_GROUPS__right}},
                          Case{kMonoUri, LV2_PORT_GROUPS__MonoGroup, {LV2_PORT_GROUPS__center}}}) {
        SCOPED_TRACE(c.uri);
        const LilvPlugin* p = world_.plugin(c.uri);
        ASSERT_NE(p, nullptr);
        std::map<bool, std::set<std::string>> groups;  // by direction (true: input)
        std::map<bool, std::vector<std::string>> designations;
        for (uint32_t i = 0; i < lilv_plugin_get_num_ports(p); ++i) {
            const LilvPort* port = lilv_plugin_get_port_by_index(p, i);
            if (!lilv_port_is_a(p, port, world_.node(LV2_CORE__AudioPort))) continue;
            const bool input = lilv_port_is_a(p, port, world_.node(LV2_CORE__InputPort));
            LilvNodes* g = lilv_port_get_value(p, port, world_.node(LV2_PORT_GROUPS__group));
            ASSERT_EQ(lilv_nodes_size(g), 1u) << "port " << i;
            groups[input].insert(lilv_node_as_uri(lilv_nodes_get_first(g)));
            lilv_nodes_free(g);
            LilvNodes* d = lilv_port_get_value(p, port, world_.node(LV2_CORE__designation));
            designations[input].push_back(lilv_nodes_size(d) ? lilv_node_as_uri(lilv_nodes_get_first(d)) : "");
            lilv_nodes_free(d);
        }
        ASSERT_EQ(groups[true].size(), 1u);
        ASSERT_EQ(groups[false].size(), 1u);
        const std::string in = *groups[true].begin(), out = *groups[false].begin();
        EXPECT_NE(in, out);
        const std::vector<std::string> want(c.designations.begin(), c.designations.end());
        EXPECT_EQ(designations[true], want);
        EXPECT_EQ(designations[false], want);
        LilvWorld* w = world_.get();
        LilvNode* inNode = lilv_new_uri(w, in.c_str());
        LilvNode* outNode = lilv_new_uri(w, out.c_str());
        const LilvNode* type = world_.node(LILV_NS_RDF "type");
        EXPECT_TRUE(lilv_world_ask(w, inNode, type, world_.node(LV2_PORT_GROUPS__InputGroup)));
        EXPECT_TRUE(lilv_world_ask(w, inNode, type, world_.node(c.channelsClass)));
        EXPECT_TRUE(lilv_world_ask(w, outNode, type, world_.node(LV2_PORT_GROUPS__OutputGroup)));
        EXPECT_TRUE(lilv_world_ask(w, outNode, type, world_.node(c.channelsClass)));
        EXPECT_TRUE(lilv_world_ask(w, outNode, world_.node(LV2_PORT_GROUPS__source), inNode));
        lilv_node_free(inNode);
        lilv_node_free(outNode);
    }
}

// Every host's feature set instantiates, and with the events ports unconnected the
// plug-in sounds sample for sample as in a full host that connects them, with a control
// set through its port, at lv2apply's block of one frame and at blocks longer than the
// 2048 frames the plug-in assumes when no options tell it the bounds.
TEST_F(Lv2BareHost, RunsWithEachHostsFeaturesAndNoEventsPorts) {
    const HostKind full{"full host (jalv, Ardour)", true, true, true, true};
    const HostKind kinds[] = {
        {"PipeWire filter-chain (map, options, worker; no events ports)", true, true, true, false},
        {"map and worker, no options", true, false, true, false},
        {"map and options, no worker", true, true, false, false},
        {"GStreamer (map only)", true, false, false, false},
        {"lv2apply (no features)", false, false, false, false},
    };
    for (const char* uri : {kStereoUri, kMonoUri}) {
        const auto in = material(uri == kStereoUri ? 2 : 1);
        Host reference(world_, uri, full);
        ASSERT_TRUE(reference.ok());
        reference.set("compression", 7.0f);
        reference.set("ratio", 6.0f);
        const auto want = reference.render(in, 512);
        float peakIn = 0.0f, peakOut = 0.0f;
        for (size_t i = 0; i < in[0].size(); ++i) {
            peakIn = std::max(peakIn, std::fabs(in[0][i]));
            peakOut = std::max(peakOut, std::fabs(want[0][i]));
        }
        ASSERT_GT(peakOut, 0.01f) << "the reference render is silent";
        ASSERT_NE(want[0], in[0]) << "the reference render is not processed";
        for (const HostKind& kind : kinds) {
            for (uint32_t block : {512u, 1u, 8192u}) {
                SCOPED_TRACE(std::string(uri) + ", " + kind.name + ", blocks of " + std::to_string(block));
                Host host(world_, uri, kind);
                ASSERT_TRUE(host.ok()) << "not instantiated";
                host.set("compression", 7.0f);
                host.set("ratio", 6.0f);
                const auto got = host.render(in, block);
                ASSERT_EQ(got.size(), want.size());
                for (size_t c = 0; c < got.size(); ++c) EXPECT_TRUE(got[c] == want[c]) << "channel " << c << " differs";
            }
        }
    }
}

// The state needs no worker: GStreamer saves and restores presets with the URID map
// alone. A state saved from one such instance restores into another, and saved again it
// is the same state.
TEST_F(Lv2BareHost, StateSavesAndRestoresWithoutAWorker) {
    const HostKind gstreamer{"GStreamer", true, false, false, false};
    const auto in = material(2);
    Host a(world_, kStereoUri, gstreamer);
    ASSERT_TRUE(a.ok());
    a.set("compression", 8.0f);
    a.set("output", 9.0f);
    a.render(in, 4096);  // the controls reach the plug-in's setup in run()
    const LilvPlugin* p = world_.plugin(kStereoUri);
    auto noPorts = [](const char*, void*, uint32_t* size, uint32_t* type) -> const void* {
        *size = *type = 0;
        return nullptr;
    };
    const std::string dir = (home_ / "state").string();
    LilvState* saved = lilv_state_new_from_instance(p, a.instance(), &a.urids().map, nullptr, dir.c_str(), dir.c_str(),
                                                    dir.c_str(), noPorts, nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                                    nullptr);
    ASSERT_NE(saved, nullptr);
    char* text = lilv_state_to_string(world_.get(), &a.urids().map, &a.urids().unmap, saved, "urn:test:a", nullptr);
    ASSERT_NE(text, nullptr);
    const std::string savedText = text;
    lilv_free(text);
    EXPECT_NE(savedText.find("urn:distrho:state"), std::string::npos) << savedText;

    Host b(world_, kStereoUri, gstreamer);
    ASSERT_TRUE(b.ok());
    auto textOf = [&](Host& h) {
        LilvState* s = lilv_state_new_from_instance(p, h.instance(), &h.urids().map, nullptr, dir.c_str(), dir.c_str(),
                                                    dir.c_str(), noPorts, nullptr,
                                                    LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
        char* t = lilv_state_to_string(world_.get(), &h.urids().map, &h.urids().unmap, s, "urn:test:a", nullptr);
        std::string result = t ? t : "";
        lilv_free(t);
        lilv_state_free(s);
        return result;
    };
    ASSERT_NE(textOf(b), savedText) << "a fresh instance already has the saved state";
    // Through text, as a preset file goes: the state's URIDs become b's.
    LilvState* loaded = lilv_state_new_from_string(world_.get(), &b.urids().map, savedText.c_str());
    ASSERT_NE(loaded, nullptr);
    lilv_state_restore(loaded, b.instance(), nullptr, nullptr, 0, nullptr);
    lilv_state_free(loaded);
    EXPECT_EQ(textOf(b), savedText);
    lilv_state_free(saved);
}

}  // namespace

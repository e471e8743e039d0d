// The plug-in's audio path allocates nothing: the CLAP module, driven as a host drives it,
// while this program counts every malloc, calloc and realloc of the process (the module's
// calls and operator new land here too). Parameter changes arrive as events in the blocks
// (some past their range, one with an id the plug-in never gave), the bypass toggles, and
// the block sizes vary from 1 to 4096 frames; DPF's CLAP wrapper and our plug-in's run()
// share the audio path of every format. The LV2 module is driven too, with the host's
// inline-display redraw feature: its wrapper asks the plug-in after every block whether the
// mixer strip's meter needs drawing again.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "clap/entry.h"
#include "clap/events.h"
#include "clap/ext/params.h"
#include "clap/host.h"
#include "clap/plugin-factory.h"
#include "clap/plugin.h"
#include "clap/process.h"

#ifdef QRT_LV2_MODULE
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <cmath>
#include <string>
#endif

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
}

namespace {
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};
void count() {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

extern "C" {
void* malloc(size_t n) {
    count();
    return __libc_malloc(n);
}
void* calloc(size_t a, size_t b) {
    count();
    return __libc_calloc(a, b);
}
void* realloc(void* p, size_t n) {
    count();
    return __libc_realloc(p, n);
}
}
// operator new of libstdc++ takes its memory from malloc, so it is counted too.

namespace {

const void* noExtension(const clap_host_t*, const char*) { return nullptr; }
void noRequest(const clap_host_t*) {}
const clap_host_t kHost = {CLAP_VERSION, nullptr, "test", "", "", "1", &noExtension, &noRequest, &noRequest, &noRequest};

struct Events {
    std::vector<clap_event_param_value_t> list;
    clap_input_events_t in{this, &size, &get};
    static uint32_t size(const clap_input_events_t* l) {
        return static_cast<uint32_t>(static_cast<const Events*>(l->ctx)->list.size());
    }
    static const clap_event_header_t* get(const clap_input_events_t* l, uint32_t i) {
        return &static_cast<const Events*>(l->ctx)->list[i].header;
    }
};
bool discard(const clap_output_events_t*, const clap_event_header_t*) { return true; }

TEST(PluginAudioThread, ProcessAllocatesNothing) {
    void* module = dlopen(QRT_CLAP_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto* entry = static_cast<const clap_plugin_entry_t*>(dlsym(module, "clap_entry"));
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry->init(QRT_CLAP_MODULE));
    auto* factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    const clap_plugin_t* plugin =
        factory->create_plugin(factory, &kHost, factory->get_plugin_descriptor(factory, 0)->id);
    ASSERT_TRUE(plugin && plugin->init(plugin));
    auto* params = static_cast<const clap_plugin_params_t*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
    ASSERT_NE(params, nullptr);
    ASSERT_TRUE(plugin->activate(plugin, 48000.0, 1, 4096));
    ASSERT_TRUE(plugin->start_processing(plugin));

    std::vector<float> l(4096), r(4096), ol(4096), orr(4096);
    for (size_t i = 0; i < l.size(); ++i) l[i] = r[i] = static_cast<float>((i % 97) / 97.0 - 0.5);
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {ol.data(), orr.data()};
    clap_audio_buffer_t inBuf{in, nullptr, 2, 0, 0};
    clap_audio_buffer_t outBuf{out, nullptr, 2, 0, 0};
    clap_output_events_t outEvents{nullptr, &discard};
    Events events;
    events.list.reserve(16);  // the host's memory, before counting starts (at most 10 events)

    const uint32_t count = params->count(plugin);
    const uint32_t blocks[] = {1, 7, 512, 4096, 3, 64};
    gAllocations = 0;
    gCounting = true;
    for (int round = 0; round < 24; ++round) {
        events.list.clear();
        for (uint32_t k = 0; k < count; ++k) {
            clap_param_info_t info{};
            params->get_info(plugin, k, &info);
            if (info.flags & CLAP_PARAM_IS_READONLY) continue;
            clap_event_param_value_t e{};
            e.header = {sizeof e, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
            e.param_id = info.id;
            e.note_id = e.port_index = e.channel = e.key = -1;
            // Every value across the range, the bypass on in every third round.
            e.value = info.min_value + (info.max_value - info.min_value) * ((round * 7 + k) % 11) / 10.0;
            if (info.flags & CLAP_PARAM_IS_BYPASS) e.value = round % 3 == 2 ? 1.0 : 0.0;
            // Every fifth round past the top of the range: taken as its end.
            if (round % 5 == 4) e.value = info.max_value * 3.0 + 1.0;
            events.list.push_back(e);
        }
        // An id the plug-in never gave: ignored, on the same path.
        clap_event_param_value_t unknown = events.list.front();
        unknown.param_id = 12345;
        events.list.push_back(unknown);
        clap_process_t p{};
        p.frames_count = blocks[round % 6];
        p.audio_inputs = &inBuf;
        p.audio_outputs = &outBuf;
        p.audio_inputs_count = p.audio_outputs_count = 1;
        p.in_events = &events.in;
        p.out_events = &outEvents;
        ASSERT_NE(plugin->process(plugin, &p), CLAP_PROCESS_ERROR);
        double value = 0.0;
        params->get_value(plugin, count - 1, &value);  // the meter, as a host polls it
    }
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 0);

    // The counter sees the module's allocations: a second instance allocates.
    gCounting = true;
    const clap_plugin_t* second =
        factory->create_plugin(factory, &kHost, factory->get_plugin_descriptor(factory, 0)->id);
    gCounting = false;
    EXPECT_GT(gAllocations.load(), 0);
    if (second) second->destroy(second);

    plugin->stop_processing(plugin);
    plugin->deactivate(plugin);
    plugin->destroy(plugin);
    entry->deinit();
    dlclose(module);
}

#ifdef QRT_LV2_MODULE
// A bare LV2 host for the stereo module: URID map, options, worker and Ardour's queue_draw,
// with the port layout of the plug-in's description (checked by the LV2 tests).
struct Lv2Driver {
    std::vector<std::string> uris;
    LV2_URID_Map map{this, [](LV2_URID_Map_Handle h, const char* uri) -> LV2_URID {
                         auto& list = static_cast<Lv2Driver*>(h)->uris;
                         for (size_t i = 0; i < list.size(); ++i)
                             if (list[i] == uri) return static_cast<LV2_URID>(i + 1);
                         list.emplace_back(uri);
                         return static_cast<LV2_URID>(list.size());
                     }};
    LV2_Worker_Schedule worker{this, [](LV2_Worker_Schedule_Handle, uint32_t, const void*) {
                                   return LV2_WORKER_SUCCESS;
                               }};
    struct QueueDraw {
        void* handle;
        void (*queue_draw)(void*);
    } queueDraw{this, [](void* h) { static_cast<Lv2Driver*>(h)->onQueueDraw(); }};
    int32_t minBlock = 1, maxBlock = 4096;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> featureList;
    std::vector<const LV2_Feature*> features;
    // Frame positions (ends of blocks) at which the plug-in asked for a redraw.
    std::vector<uint64_t> requests;
    uint64_t position = 0;
    void onQueueDraw() { requests.push_back(position); }

    Lv2Driver() {
        const LV2_URID atomInt = map.map(map.handle, LV2_ATOM__Int);
        options = {{LV2_OPTIONS_INSTANCE, 0, map.map(map.handle, LV2_BUF_SIZE__minBlockLength), sizeof(int32_t), atomInt, &minBlock},
                   {LV2_OPTIONS_INSTANCE, 0, map.map(map.handle, LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), atomInt, &maxBlock},
                   {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
        featureList = {{LV2_URID__map, &map},
                       {LV2_OPTIONS__options, options.data()},
                       {LV2_WORKER__schedule, &worker},
                       {"http://harrisonconsoles.com/lv2/inlinedisplay#queue_draw", &queueDraw}};
        for (const LV2_Feature& f : featureList) features.push_back(&f);
        features.push_back(nullptr);
        requests.reserve(4096);  // the host's memory, before counting starts
    }
};

struct InlineSurface {
    unsigned char* data;
    int width, height, stride;
};
struct InlineDisplayInterface {
    InlineSurface* (*render)(LV2_Handle, uint32_t, uint32_t);
};

TEST(PluginAudioThread, Lv2RunAllocatesNothingAndAsksForRedrawsAtMostThirtyTimesASecond) {
    void* module = dlopen(QRT_LV2_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto descriptorOf = reinterpret_cast<LV2_Descriptor_Function>(dlsym(module, "lv2_descriptor"));
    ASSERT_NE(descriptorOf, nullptr);
    const LV2_Descriptor* d = descriptorOf(0);
    ASSERT_NE(d, nullptr);
    Lv2Driver host;
    LV2_Handle plugin = d->instantiate(d, 48000.0, QRT_LV2_BUNDLE, host.features.data());
    ASSERT_NE(plugin, nullptr);
    auto* display = static_cast<const InlineDisplayInterface*>(d->extension_data("http://harrisonconsoles.com/lv2/inlinedisplay#interface"));
    ASSERT_TRUE(display && display->render);

    // Ports: 0-1 audio in, 2-3 audio out, 4-5 atom in/out, 6-12 the controls, 13 enabled,
    // 14 the gain reduction.
    constexpr uint32_t kMax = 4096;
    std::vector<float> l(kMax), r(kMax), ol(kMax), orr(kMax);
    std::vector<uint64_t> atomIn(64), atomOut(1024);
    float controls[9] = {2.0f, 3.0f, 3.0f, 5.0f, 7.0f, 4.5f, 3.0f, 1.0f, 0.0f};
    d->connect_port(plugin, 0, l.data());
    d->connect_port(plugin, 1, r.data());
    d->connect_port(plugin, 2, ol.data());
    d->connect_port(plugin, 3, orr.data());
    d->connect_port(plugin, 4, atomIn.data());
    d->connect_port(plugin, 5, atomOut.data());
    for (uint32_t k = 0; k < 9; ++k) d->connect_port(plugin, 6 + k, &controls[k]);
    const LV2_URID sequence = host.map.map(host.map.handle, LV2_ATOM__Sequence);
    const LV2_URID chunk = host.map.map(host.map.handle, LV2_ATOM__Chunk);
    d->activate(plugin);
    // One render first, as the host does when the strip appears: it sets the visible step.
    ASSERT_NE(display->render(plugin, 60, 80), nullptr);

    // 12 s at 48 kHz: a 220 Hz tone whose level steps between -40 and -3 dBFS every
    // 1.5 s, then holds at -12 dBFS for the last 4.5 s.
    constexpr uint64_t kTotal = 48000 * 12, kSteadyFrom = 48000 * 75 / 10;
    const uint32_t blocks[] = {64, 512, 4096, 7, 1024, 256, 1};
    uint64_t steadyRequestsFrom = 0;
    gAllocations = 0;
    gCounting = true;
    for (size_t b = 0; host.position < kTotal; ++b) {
        const auto n = static_cast<uint32_t>(std::min<uint64_t>(blocks[b % 7], kTotal - host.position));
        for (uint32_t i = 0; i < n; ++i) {
            const uint64_t t = host.position + i;
            const double level = t >= kSteadyFrom ? 0.25 : ((t / 72000) % 2 ? 0.7 : 0.01);
            l[i] = r[i] = static_cast<float>(level * std::sin(2.0 * 3.14159265358979 * 220.0 * static_cast<double>(t) / 48000.0));
        }
        auto* in = reinterpret_cast<LV2_Atom_Sequence*>(atomIn.data());
        in->atom = {sizeof(LV2_Atom_Sequence_Body), sequence};
        in->body = {0, 0};
        auto* out = reinterpret_cast<LV2_Atom*>(atomOut.data());
        *out = {static_cast<uint32_t>(atomOut.size() * 8 - sizeof(LV2_Atom)), chunk};
        host.position += n;  // requests count from the end of the block that made them
        d->run(plugin, n);
        if (host.position >= kSteadyFrom + 48000 * 2 && steadyRequestsFrom == 0) steadyRequestsFrom = host.requests.size();
    }
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 0);

    // The level changes ask for redraws, never two within 1/30 s; once the meter has
    // settled on the steady tone (2 s after it starts) nothing visible changes.
    EXPECT_GE(host.requests.size(), 10u);
    EXPECT_LE(host.requests.size(), kTotal / 1600 + 1);
    for (size_t k = 1; k < host.requests.size(); ++k)
        EXPECT_GE(host.requests[k] - host.requests[k - 1], 1600u) << "requests " << k - 1 << " and " << k;
    EXPECT_EQ(host.requests.size(), steadyRequestsFrom) << "redraws asked for while the meter stood still";
    EXPECT_GT(controls[8], 3.0f);  // the steady tone is being compressed (dB of reduction)

    d->deactivate(plugin);
    d->cleanup(plugin);
    dlclose(module);
}

// lv2apply's way: no host features at all and only audio and control ports connected (the
// events ports stay null), blocks of one frame and longer ones. run() still allocates
// nothing: the URIs the plug-in maps for itself without a host map are mapped while it is
// instantiated.
TEST(PluginAudioThread, Lv2RunWithNoFeaturesAndNoEventsPortsAllocatesNothing) {
    void* module = dlopen(QRT_LV2_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto descriptorOf = reinterpret_cast<LV2_Descriptor_Function>(dlsym(module, "lv2_descriptor"));
    ASSERT_NE(descriptorOf, nullptr);
    const LV2_Descriptor* d = descriptorOf(0);
    ASSERT_NE(d, nullptr);
    const LV2_Feature* none[] = {nullptr};
    LV2_Handle plugin = d->instantiate(d, 48000.0, QRT_LV2_BUNDLE, none);
    ASSERT_NE(plugin, nullptr);
    constexpr uint32_t kMax = 4096;
    std::vector<float> l(kMax), r(kMax), ol(kMax), orr(kMax);
    float controls[9] = {2.0f, 3.0f, 3.0f, 5.0f, 7.0f, 4.5f, 3.0f, 1.0f, 0.0f};
    d->connect_port(plugin, 0, l.data());
    d->connect_port(plugin, 1, r.data());
    d->connect_port(plugin, 2, ol.data());
    d->connect_port(plugin, 3, orr.data());
    for (uint32_t k = 0; k < 9; ++k) d->connect_port(plugin, 6 + k, &controls[k]);
    d->activate(plugin);
    uint64_t position = 0;
    gAllocations = 0;
    gCounting = true;
    for (const uint32_t n : {1u, 1u, 512u, 4096u, 7u, 1u}) {
        for (int round = 0; round < 20; ++round) {
            for (uint32_t i = 0; i < n; ++i, ++position)
                l[i] = r[i] = static_cast<float>(0.7 * std::sin(2.0 * 3.14159265358979 * 220.0 * static_cast<double>(position) / 48000.0));
            d->run(plugin, n);
        }
    }
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 0);
    EXPECT_GT(controls[8], 1.0f);  // it compresses: dB of reduction
    d->deactivate(plugin);
    d->cleanup(plugin);
    dlclose(module);
}
#endif

}  // namespace

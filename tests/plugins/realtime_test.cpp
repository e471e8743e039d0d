// The plug-in's audio path allocates nothing: the CLAP module, driven as a host drives it,
// while this program counts every malloc, calloc and realloc of the process (the module's
// calls and operator new land here too). Parameter changes arrive as events in the blocks
// (some past their range, one with an id the plug-in never gave), the bypass toggles, and
// the block sizes vary from 1 to 4096 frames; DPF's CLAP wrapper
// and our plug-in's run() share the audio path of every format.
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

}  // namespace

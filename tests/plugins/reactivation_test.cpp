// What a host sees when it deactivates the plug-in and activates it again, the way every
// format changes the sample rate (and many hosts do on stopping the transport): the
// plug-in then sounds like a new instance at the new rate, with nothing of the
// previous run left in its detector, filters or gain glides.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "clap/entry.h"
#include "clap/events.h"
#include "clap/host.h"
#include "clap/plugin-factory.h"
#include "clap/plugin.h"
#include "clap/process.h"

namespace {

const void* noExtension(const clap_host_t*, const char*) { return nullptr; }
void noRequest(const clap_host_t*) {}
const clap_host_t kHost = {CLAP_VERSION, nullptr, "test", "", "", "1", &noExtension, &noRequest, &noRequest, &noRequest};

uint32_t noEvents(const clap_input_events_t*) { return 0; }
const clap_event_header_t* noEvent(const clap_input_events_t*, uint32_t) { return nullptr; }
bool discard(const clap_output_events_t*, const clap_event_header_t*) { return true; }

// The stereo module, loaded once for the program.
class Module {
public:
    Module() {
        handle_ = dlopen(QRT_CLAP_MODULE, RTLD_NOW | RTLD_LOCAL);
        if (!handle_) return;
        entry_ = static_cast<const clap_plugin_entry_t*>(dlsym(handle_, "clap_entry"));
        if (!entry_ || !entry_->init(QRT_CLAP_MODULE)) {
            entry_ = nullptr;
            return;
        }
        factory_ = static_cast<const clap_plugin_factory_t*>(entry_->get_factory(CLAP_PLUGIN_FACTORY_ID));
    }
    ~Module() {
        if (entry_) entry_->deinit();
        if (handle_) dlclose(handle_);
    }
    const clap_plugin_t* create() const {
        if (!factory_) return nullptr;
        const clap_plugin_t* p = factory_->create_plugin(factory_, &kHost, factory_->get_plugin_descriptor(factory_, 0)->id);
        if (p && !p->init(p)) {
            p->destroy(p);
            return nullptr;
        }
        return p;
    }

private:
    void* handle_ = nullptr;
    const clap_plugin_entry_t* entry_ = nullptr;
    const clap_plugin_factory_t* factory_ = nullptr;
};

// Two seconds of a 110 Hz tone swelling from silence to full scale and back: loud enough to
// load the detector and the valve stage, so anything left over from it would show.
std::vector<float> swell(double rate) {
    std::vector<float> s(static_cast<size_t>(2.0 * rate));
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        s[i] = static_cast<float>(std::sin(3.14159265358979 * t / 2.0) * std::sin(2.0 * 3.14159265358979 * 110.0 * t));
    }
    return s;
}

// Runs `input` through the active plug-in in 512-frame blocks, the same signal on both
// channels; returns the left output.
std::vector<float> render(const clap_plugin_t* plugin, const std::vector<float>& input) {
    std::vector<float> out(input.size()), right(input.size()), inRight(input);
    clap_input_events_t events{nullptr, &noEvents, &noEvent};
    clap_output_events_t outEvents{nullptr, &discard};
    for (size_t at = 0; at < input.size(); at += 512) {
        const auto n = static_cast<uint32_t>(std::min<size_t>(512, input.size() - at));
        float* in[2] = {const_cast<float*>(input.data()) + at, inRight.data() + at};
        float* o[2] = {out.data() + at, right.data() + at};
        clap_audio_buffer_t inBuf{in, nullptr, 2, 0, 0};
        clap_audio_buffer_t outBuf{o, nullptr, 2, 0, 0};
        clap_process_t p{};
        p.frames_count = n;
        p.audio_inputs = &inBuf;
        p.audio_outputs = &outBuf;
        p.audio_inputs_count = p.audio_outputs_count = 1;
        p.in_events = &events;
        p.out_events = &outEvents;
        if (plugin->process(plugin, &p) == CLAP_PROCESS_ERROR) return {};
    }
    return out;
}

struct RateChange {
    double from, to;
};

class Reactivation : public ::testing::TestWithParam<RateChange> {
protected:
    static Module* module;
    static void SetUpTestSuite() { module = new Module; }
    static void TearDownTestSuite() {
        delete module;
        module = nullptr;
    }
};
Module* Reactivation::module = nullptr;

TEST_P(Reactivation, SoundsLikeANewInstanceAtTheNewRate) {
    const auto [from, to] = GetParam();
    const clap_plugin_t* used = module->create();
    const clap_plugin_t* fresh = module->create();
    ASSERT_TRUE(used && fresh);

    ASSERT_TRUE(used->activate(used, from, 1, 512));
    ASSERT_TRUE(used->start_processing(used));
    ASSERT_FALSE(render(used, swell(from)).empty());
    used->stop_processing(used);
    used->deactivate(used);

    ASSERT_TRUE(used->activate(used, to, 1, 512));
    ASSERT_TRUE(used->start_processing(used));
    ASSERT_TRUE(fresh->activate(fresh, to, 1, 512));
    ASSERT_TRUE(fresh->start_processing(fresh));
    const std::vector<float> input = swell(to);
    const std::vector<float> a = render(used, input);
    const std::vector<float> b = render(fresh, input);
    ASSERT_EQ(a.size(), b.size());
    // Not bit for bit: the processor's anti-denormal noise (around 1e-10) runs on through a
    // reset, which can move the last bit of a sample. What the previous run leaves in the
    // detector is of the order of the signal (0.07 for this swell at the same rate).
    double worst = 0.0;
    size_t at = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = std::fabs(static_cast<double>(a[i]) - b[i]);
        if (!(d <= worst)) {
            worst = d;
            at = i;
        }
    }
    EXPECT_LT(worst, 1e-6) << "frame " << at << ": " << a[at] << " after reactivation, " << b[at] << " new";

    for (const clap_plugin_t* p : {used, fresh}) {
        p->stop_processing(p);
        p->deactivate(p);
        p->destroy(p);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, Reactivation,
                         ::testing::Values(RateChange{48000, 48000}, RateChange{44100, 96000}, RateChange{96000, 44100},
                                           RateChange{48000, 192000}));

}  // namespace

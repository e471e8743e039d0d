#pragma once

// A small LV2 host over lilv, for offline renders and timing: one plug-in instance fed
// from memory, block by block, with the host features plug-ins commonly require (URID
// map/unmap, options with the block-length bounds and sample rate, a worker, log, state).
//
// Threads: everything here runs on the caller's thread, except the worker in
// WorkerMode::Thread, which runs the plug-in's work() on a thread of its own. The caller
// must not call anything but process() between begin() and end().

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <semaphore.h>

#include "BlockLoop.h"

namespace lv2host {

// URIs to integers and back, for the plug-in and for lilv. Thread-safe: plug-ins may map
// from their worker.
class UridMap {
public:
    UridMap();
    LV2_URID map(const char* uri);
    const char* unmap(LV2_URID urid);
    LV2_URID_Map* mapFeature() { return &map_; }
    LV2_URID_Unmap* unmapFeature() { return &unmap_; }

private:
    std::mutex mutex_;
    std::unordered_map<std::string, LV2_URID> ids_;
    std::deque<std::string> uris_;  // deque: unmap hands out pointers that must stay valid
    LV2_URID_Map map_{};
    LV2_URID_Unmap unmap_{};
};

// The lilv world: every installed bundle, or only the bundles named.
class World {
public:
    // With no bundles, loads what LV2_PATH (or lilv's default path) holds; otherwise only
    // the given bundle folders, so a freshly built bundle cannot be shadowed by an
    // installed copy with the same URI.
    explicit World(const std::vector<std::string>& bundles = {});
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    LilvWorld* get() const { return world_; }
    UridMap& urids() { return urids_; }
    const LilvPlugin* findPlugin(const std::string& uri) const;  // throws Error
    // Every plug-in as "URI<TAB>name", sorted.
    std::vector<std::string> listPlugins() const;
    // A readable description: ports with symbol, direction, type and range; presets;
    // required features.
    std::string describe(const LilvPlugin* plugin) const;
    // The preset URI for `uriOrLabel`: a URI of one of the plug-in's presets as given, or
    // the URI of the preset whose label matches exactly. Throws Error.
    std::string resolvePreset(const LilvPlugin* plugin, const std::string& uriOrLabel) const;

private:
    LilvWorld* world_ = nullptr;
    UridMap urids_;
};

// An image a plug-in drew for Ardour's inline-display extension, copied out of the
// plug-in: premultiplied native-endian ARGB32, rows `stride` bytes apart.
struct InlineImage {
    int width = 0, height = 0, stride = 0;
    std::vector<uint8_t> pixels;
    // The pixel at (x, y) as 0xAARRGGBB.
    uint32_t at(int x, int y) const;
    // Writes it as a PNG file (through Cairo).
    void writePng(const std::string& path) const;
};

enum class WorkerMode {
    Sync,    // work() runs inside run(), responses after run(): repeatable renders
    Thread,  // work() runs on its own thread, as in a live host
};

class Instance final : public BlockProcessor {
public:
    // `plan` bounds the block sizes declared in the options (min, max and, for a fixed
    // size, the nominal length). `inputChannels` is the channel count of the material:
    // the plug-in's main audio inputs take those channels in order, or all take channel 0
    // when the material is mono; side-chain inputs get silence. Throws Error when the
    // plug-in cannot be instantiated or needs a feature this host lacks.
    Instance(World& world, const std::string& uri, double rate, const BlockPlan& plan, uint32_t inputChannels,
             WorkerMode worker = WorkerMode::Sync);
    ~Instance() override;
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // Settings, while the instance is not processing. Each throws Error with the reason.
    void setControl(const std::string& symbol, float value);
    // Sets a control to the value of its scale point labelled `label` (an enumeration's
    // entry, such as "Valve" or "6:1").
    void setControlByLabel(const std::string& symbol, const std::string& label);
    float control(const std::string& symbol) const;
    void applyPreset(const std::string& uriOrLabel);
    // Restores a state saved by saveState (or by jalv, Ardour ...): a .ttl file, or a
    // folder holding state.ttl.
    void restoreState(const std::string& path);
    // Saves the plug-in's state and control values: `path` ending in ".ttl" names the
    // file (its folder gets the manifest), otherwise a folder with state.ttl. The folder
    // is written under a temporary name and renamed into place when complete.
    void saveState(const std::string& path);

    // BlockProcessor: begin() activates, end() deactivates after the worker has finished.
    void begin() override;
    void process(const float* const* in, float* const* out, uint32_t frames) override;
    void end() override;
    uint32_t outputChannels() const override { return static_cast<uint32_t>(audioOut_.size()); }
    // The bytes this host holds for the instance (port buffers, worker queues), so that a
    // measurement of many instances can tell the host's memory from the plug-in's.
    size_t hostBufferBytes() const;

    // "symbol=value" of every output control port, as the plug-in left them after the last
    // block (meters, gain reduction, latency).
    std::vector<std::string> outputControls() const;
    // Latency the plug-in reports through its lv2:reportsLatency port after the last
    // run, or -1 when it has none.
    int latency() const;
    // Waits until the worker has run every request and the responses are delivered.
    void drainWorker();

    // Ardour's inline display (http://harrisonconsoles.com/lv2/inlinedisplay): whether the
    // plug-in offers it, its image for a strip `width` pixels wide and at most `maxHeight`
    // high (empty when it draws nothing; Error when it has no such interface), and how
    // many times its run() asked for a redraw (the queue_draw feature this host offers).
    bool hasInlineDisplay() const;
    std::optional<InlineImage> renderInlineDisplay(uint32_t width, uint32_t maxHeight);
    uint32_t drawRequests() const { return drawRequests_.load(); }

private:
    struct Port {
        const LilvPort* port = nullptr;
        std::string symbol;
        enum Kind { Audio, Control, CV, Atom, Other } kind = Other;
        bool input = false;
        bool sideChain = false;
        bool optional = false;
        float value = 0.0f;                 // control ports
        std::vector<float> samples;         // CV ports, side-chain inputs
        std::vector<uint64_t> atomStorage;  // atom ports (uint64_t: 8-byte alignment)
    };

    // A single-producer, single-consumer byte queue of size-prefixed messages, used both
    // ways between run() and the worker thread without locks.
    class MessageRing {
    public:
        // Empty until reserved: a ring that is never used takes no memory.
        void reserve(size_t capacity) { bytes_.assign(capacity, 0); }
        size_t capacity() const { return bytes_.size(); }
        bool push(uint32_t size, const void* data);
        // Copies the next message into `out` (resized only when too small); false if empty.
        bool pop(std::vector<uint8_t>& out, uint32_t& size);
        bool empty() const { return read_.load(std::memory_order_acquire) == write_.load(std::memory_order_acquire); }

    private:
        void copyIn(size_t at, const void* data, size_t n);
        void copyOut(size_t at, void* data, size_t n) const;
        std::vector<uint8_t> bytes_;
        std::atomic<size_t> read_{0}, write_{0};
    };

    static LV2_Worker_Status scheduleWork(LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data);
    static LV2_Worker_Status respond(LV2_Worker_Respond_Handle handle, uint32_t size, const void* data);
    static void setPortValue(const char* symbol, void* user, const void* value, uint32_t size, uint32_t type);
    static const void* getPortValue(const char* symbol, void* user, uint32_t* size, uint32_t* type);
    void workerLoop();
    void deliverResponses();
    Port& controlPort(const std::string& symbol);
    void restore(LilvState* state, const std::string& what);

    World& world_;
    const LilvPlugin* plugin_;
    LilvInstance* instance_ = nullptr;
    std::vector<Port> ports_;
    std::vector<uint32_t> audioIn_, audioOut_;  // port indices of main inputs and outputs
    std::vector<uint32_t> atomIn_, atomOut_;
    // atom:Sequence and atom:Chunk, mapped once: a host maps nothing in its audio callback.
    uint32_t sequenceUrid_ = 0, chunkUrid_ = 0;
    std::vector<uint32_t> inputChannel_;        // file channel of each main input
    int latencyPort_ = -1;
    bool active_ = false;

    // Features. The options array ends with a zeroed entry.
    int32_t minBlock_, maxBlock_, nominalBlock_, sequenceSize_;
    float sampleRate_;
    std::vector<LV2_Options_Option> options_;
    LV2_Log_Log log_{};
    LV2_Worker_Schedule schedule_{};
    struct QueueDraw {
        void* handle;
        void (*queue_draw)(void* handle);
    } queueDraw_{};
    std::atomic<uint32_t> drawRequests_{0};
    std::vector<LV2_Feature> featureStorage_;
    std::vector<const LV2_Feature*> features_;

    // Worker.
    WorkerMode workerMode_;
    const LV2_Worker_Interface* workerInterface_ = nullptr;
    MessageRing requests_, responses_;
    std::vector<uint8_t> workerScratch_, responseScratch_;
    std::thread workerThread_;
    sem_t workerWake_{};
    std::atomic<bool> workerStop_{false};
    std::atomic<int> workerBusy_{0};  // requests taken but not yet answered
};

}  // namespace lv2host

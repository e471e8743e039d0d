#pragma once

// One plug-in instance as a host runs it: the objects from the module's factories, the
// render context laid out from the variant's description, the host's controller,
// automation and transport, and an optional real audio thread.
//
// Threads. Everything public is called from one main thread. The render procedure runs
// either on the calling thread (render) or on the instance's audio thread
// (startAudioThread). The main thread and the audio thread share only:
//  - a single-producer queue of port packets, each tagged with the block from which it
//    applies, drained by the audio thread before that block and, while it waits for an
//    allowance, before the block it waits to render (so an idle thread keeps the queue
//    moving and a full queue never blocks the main thread for good);
//  - one private-data request slot: the main thread fills it and waits, the audio thread
//    serves it between blocks (ReadPortDirect / WritePortDirect);
//  - atomics for the block counters, the published meters and the transport.
// The render procedure itself sees plain memory and takes no lock.

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "AAXHostDescription.h"
#include "AAX_Interfaces.h"

namespace aaxhost {

class Transport final : public AAX_ITransport {
public:
    AAX_Result GetCurrentTempo(double* bpm) const override;
    AAX_Result IsTransportPlaying(bool* playing) const override;
    AAX_Result GetCurrentNativeSampleLocation(int64_t* sample) const override;
    AAX_Result GetCurrentTickPosition(int64_t* ticks) const override;

    void setTempo(double bpm) { tempo_.store(bpm); }
    void setPlaying(bool playing) { playing_.store(playing); }
    void locate(int64_t sample, int64_t tick) {
        sample_.store(sample);
        tick_.store(tick);
    }
    // Moves the play position on by a block while playing (audio thread).
    void advance(int32_t frames, double sampleRate);

private:
    std::atomic<double> tempo_{120.0};
    std::atomic<bool> playing_{false};
    std::atomic<int64_t> sample_{0};
    std::atomic<int64_t> tick_{0};
};

struct InstanceOptions {
    float sampleRate = 48000.0f;
    int32_t maxBlock = 512;
    int32_t initialHostLatency = 0;
};

class Instance final : public AAX_IController, public AAX_IAutomationDelegate, public AAX_IPrivateDataAccess {
public:
    // Null (and a message) when the description has no such variant or the module's
    // factories fail.
    static std::unique_ptr<Instance> create(const Description& description, AAX_CTypeID plugInID,
                                            const InstanceOptions& options, std::string* error);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    int32_t channels() const { return channels_; }
    float sampleRate() const { return options_.sampleRate; }
    AAX_IEffectParameters& parameters() { return *parameters_; }
    AAX_IEffectDirectData* directData() { return directData_.get(); }
    AAX_IEffectGUI* gui() { return gui_.get(); }
    const ComponentData& component() const { return *component_; }
    Transport& transport() { return transport_; }

    // --- main thread: what a user or the host's automation does
    // A user edit in the host: touch, value (source unspecified), release.
    AAX_Result hostEdit(const std::string& id, double value);
    // Automation playback: the value alone, parameter not touched.
    AAX_Result automationPlayback(const std::string& id, double value);
    // Delivers queued set-value echoes and posts the packets of changed parameters.
    void idle();
    // The host's timer: the direct-data object (with private-data access) and the
    // effect-parameters object, then idle.
    AAX_Result timer();
    // A chunk as the host would store it: the data of GetChunk (fSize bytes).
    AAX_Result getChunk(AAX_CTypeID id, std::vector<uint8_t>* data, AAX_SPlugInChunkHeader* header = nullptr);
    AAX_Result setChunk(AAX_CTypeID id, const uint8_t* data, size_t size);
    AAX_Result compareChunk(AAX_CTypeID id, const uint8_t* data, size_t size, bool* equal);

    // --- rendering
    // One block on the calling thread (only while no audio thread runs). Channel
    // arrays hold channels() pointers; n <= maxBlock.
    void render(const float* const* in, float* const* out, int32_t n);
    // Renders planar buffers of `frames` frames in blocks of `block` on a new audio
    // thread, one block per allowance (allowBlocks). The buffers must outlive the thread.
    // With `loop` the job starts over at its end (a shorter block ends each pass) and
    // never finishes: blockCount() is then INT64_MAX.
    void startAudioThread(std::vector<const float*> in, std::vector<float*> out, int64_t frames, int32_t block,
                          bool loop = false);
    // The same for a stream of unknown length: the buffers hold `ringBlocks` blocks, block b
    // renders in slot b % ringBlocks. Before allowing block b the main thread fills its
    // slot and names its length (setStreamBlockLength); before refilling a slot it waits
    // for the block that used it (waitRendered).
    void startStreamingThread(std::vector<const float*> in, std::vector<float*> out, int32_t block,
                              int32_t ringBlocks);
    void setStreamBlockLength(int64_t block, int32_t frames);
    int64_t blockCount() const { return blockCount_; }
    // Lets the audio thread render blocks up to (not including) `count`.
    void allowBlocks(int64_t count);
    void waitRendered(int64_t count);
    int64_t blocksRendered() const { return rendered_.load(std::memory_order_acquire); }
    void stopAudioThread();
    bool audioThreadRunning() const { return audio_.joinable(); }

    // --- what the host shows
    // The value of meter k as last published after a block; the peak meters (0, 1) hold
    // their largest value since the start.
    float meter(int32_t k) const;
    int32_t meterCount() const { return static_cast<int32_t>(published_.size()); }
    int32_t hostLatency() const { return hostLatency_; }
    int32_t latencyChanges() const { return latencyChanges_; }
    // "touch <id>", "set <id> <value>", "release <id>" for every automation request.
    std::vector<std::string> automationLog;

    // --- AAX_IController
    AAX_IEffectParameters* GetEffectParameters() override { return parameters_.get(); }
    AAX_IAutomationDelegate* GetAutomationDelegate() override { return this; }
    AAX_ITransport* GetTransport() override { return &transport_; }
    AAX_Result GetSampleRate(float* rate) override;
    AAX_Result GetSignalLatency(int32_t* samples) override;
    AAX_Result SetSignalLatency(int32_t samples) override;
    AAX_Result GetCurrentMeterValue(AAX_CTypeID meter, float* value) override;
    AAX_Result PostPacket(AAX_CFieldIndex port, const void* data, uint32_t size) override;

    // --- AAX_IAutomationDelegate
    AAX_Result RegisterParameter(const char* id) override;
    AAX_Result UnregisterParameter(const char* id) override;
    AAX_Result PostSetValueRequest(const char* id, double normalised) override;
    AAX_Result PostTouchRequest(const char* id) override;
    AAX_Result PostReleaseRequest(const char* id) override;
    AAX_Result GetTouchState(const char* id, bool* touched) override;

    // --- AAX_IPrivateDataAccess (main thread; a hand-over with the audio thread)
    AAX_Result ReadPortDirect(AAX_CFieldIndex field, uint32_t offset, uint32_t size, void* out) override;
    AAX_Result WritePortDirect(AAX_CFieldIndex field, uint32_t offset, uint32_t size, const void* in) override;

    // The render context's private field, for tests that look inside (no audio thread).
    void* privateField(AAX_CFieldIndex field) const;

private:
    struct MidiNode final : AAX_IMIDINode {
        AAX_ITransport* transport = nullptr;
        AAX_ITransport* GetTransport() override { return transport; }
    };
    struct PrivateField {
        AAX_CFieldIndex index = 0;
        uint32_t size = 0;
        void* memory = nullptr;
        bool live = false;  // ResetFieldData succeeded
    };
    struct Packet {
        int64_t block = 0;
        AAX_CFieldIndex port = 0;
        uint32_t size = 0;
        unsigned char data[8] = {};
    };
    static constexpr size_t kQueueSize = 1u << 12;
    struct Request {
        std::atomic<int> state{0};  // 0 idle, 1 pending, 2 done
        AAX_CFieldIndex field = 0;
        uint32_t offset = 0, size = 0;
        void* buffer = nullptr;
        bool write = false;
        AAX_Result result = AAX_SUCCESS;
    };

    Instance() = default;
    bool layOut(std::string* error);
    void applyPackets(int64_t block);
    void applyPacket(const Packet& p);
    void renderBlock(const float* const* in, float* const* out, int32_t n);
    void serveRequest();
    AAX_Result accessPrivate(AAX_CFieldIndex field, uint32_t offset, uint32_t size, void* buffer, bool write);
    void launch(std::vector<const float*> in, std::vector<float*> out);
    void audioThreadMain();
    PrivateField* findPrivate(AAX_CFieldIndex field);
    const PrivateField* findPrivate(AAX_CFieldIndex field) const;

    InstanceOptions options_;
    const ComponentData* component_ = nullptr;
    AAX_CProcessProc proc_ = nullptr;
    int32_t channels_ = 1;
    std::unique_ptr<AAX_IEffectParameters> parameters_;
    std::unique_ptr<AAX_IEffectDirectData> directData_;
    std::unique_ptr<AAX_IEffectGUI> gui_;

    // Render context and what its slots point at (owned by whichever thread renders).
    std::vector<void*> slots_;
    std::map<AAX_CFieldIndex, std::array<unsigned char, 8>> ports_;
    std::array<float*, 8> inPtrs_{}, outPtrs_{};
    std::vector<float> silence_;
    int32_t bufferLength_ = 0;
    float rate_ = 0.0f;
    std::vector<AAX_CTypeID> meterIDs_;
    std::vector<float> taps_;
    std::vector<float*> tapPtrs_;
    MidiNode localNode_, transportNode_;
    std::vector<PrivateField> private_;
    Transport transport_;

    // Shared with the audio thread.
    std::array<Packet, kQueueSize> queue_{};
    std::atomic<uint64_t> queueHead_{0}, queueTail_{0};
    Request request_;
    std::atomic<int64_t> allowed_{0}, rendered_{0};
    std::atomic<bool> stop_{false};
    std::vector<std::atomic<float>> published_;

    // Audio thread job.
    std::thread audio_;
    std::vector<const float*> jobIn_;
    std::vector<float*> jobOut_;
    int64_t jobFrames_ = 0;
    int32_t jobBlock_ = 0;
    bool jobLoop_ = false;
    int64_t blockCount_ = 0;
    int32_t jobRing_ = 0;                // 0: whole buffers; else slots of a stream
    std::vector<int32_t> ringLengths_;   // written by the main thread before allowBlocks

    // Main thread only.
    std::set<std::string> registered_;
    std::map<std::string, int> touches_;
    std::set<std::string> hostTouches_;
    std::deque<std::pair<std::string, double>> echoes_;
    bool inIdle_ = false;
    int32_t hostLatency_ = 0;
    int32_t latencyChanges_ = 0;
};

}  // namespace aaxhost

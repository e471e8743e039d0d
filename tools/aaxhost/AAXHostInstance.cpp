/*
 * Hosts one AAX plug-in instance. Instance::create builds the effect-parameters, direct-data and
 * GUI objects of a described variant, then layOut wires the context block of field slots that the
 * algorithm callback reads in each renderBlock. Blocks render either on the caller through render
 * or on a worker started by startAudioThread or startStreamingThread, which goes only as far as
 * allowBlocks permits; the counters rendered_ and allowed_ pace the two threads. Data-in packets
 * and direct private-data access reach the worker through a ring queue and a one-slot request, so
 * the worker alone touches port and private memory while it runs. Set requests from the plug-in
 * are logged and echoed back as parameter updates in idle.
 */
#include "AAXHostInstance.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace aaxhost {

// --- Transport ---------------------------------------------------------------------

AAX_Result Transport::GetCurrentTempo(double* bpm) const {
    // Each getter rejects a null out-pointer before storing; every value is its own atomic, so
    // relaxed loads suffice.
    if (!bpm) return AAX_ERROR_NULL_OBJECT;
    *bpm = tempo_.load(std::memory_order_relaxed);
    return AAX_SUCCESS;
}
AAX_Result Transport::IsTransportPlaying(bool* playing) const {
    if (!playing) return AAX_ERROR_NULL_OBJECT;
    *playing = playing_.load(std::memory_order_relaxed);
    return AAX_SUCCESS;
}
AAX_Result Transport::GetCurrentNativeSampleLocation(int64_t* sample) const {
    if (!sample) return AAX_ERROR_NULL_OBJECT;
    *sample = sample_.load(std::memory_order_relaxed);
    return AAX_SUCCESS;
}
AAX_Result Transport::GetCurrentTickPosition(int64_t* ticks) const {
    if (!ticks) return AAX_ERROR_NULL_OBJECT;
    *ticks = tick_.load(std::memory_order_relaxed);
    return AAX_SUCCESS;
}
// Ticks count 960000 per quarter note. Example: 480 frames at 48000 Hz and 120 bpm is 0.01 s, or
// 0.02 quarters, so the tick position grows by 19200.
void Transport::advance(int32_t frames, double sampleRate) {
    // A stopped transport or a rate of zero or less leaves sample and tick unchanged, which also
    // keeps the division below from running with a zero rate.
    if (!playing_.load(std::memory_order_relaxed) || sampleRate <= 0.0) return;
    sample_.fetch_add(frames, std::memory_order_relaxed);
    const double quarters = frames / sampleRate * tempo_.load(std::memory_order_relaxed) / 60.0;
    tick_.fetch_add(static_cast<int64_t>(std::llround(quarters * 960000.0)), std::memory_order_relaxed);
}

// --- creation and layout -------------------------------------------------------------

std::unique_ptr<Instance> Instance::create(const Description& description, AAX_CTypeID plugInID,
                                           const InstanceOptions& options, std::string* error) {
    // The variant needs both a component and its processing proc; either missing ends creation.
    auto [component, proc] = description.findVariant(plugInID);
    if (!component || !proc) {
        if (error) *error = "the module describes no variant " + fourChar(plugInID);
        return nullptr;
    }
    // The owning effect is found by comparing component addresses; if several matched, the last
    // one would win.
    const EffectData* effect = nullptr;
    for (const EffectData* e : description.effects)
        for (const ComponentData& c : e->components)
            if (&c == component) effect = e;

    std::unique_ptr<Instance> inst(new Instance());
    inst->options_ = options;
    // A maxBlock of zero or less becomes 1, so silence_ has at least one sample and the later
    // clamps to 1..maxBlock keep a valid range.
    inst->options_.maxBlock = std::max<int32_t>(1, options.maxBlock);
    inst->component_ = component;
    inst->proc_ = proc->proc;
    // The input stem format decides the channel count, 1 when the property is absent, kept within
    // 1..8.
    inst->channels_ =
        std::clamp(AAX_StemChannelCount(proc->properties->get(AAX_eProperty_InputStemFormat).value_or(1)), 1, 8);
    inst->hostLatency_ = options.initialHostLatency;

    // Factories are looked up by proc-pointer ID; only the effect-parameters factory is required,
    // direct data and GUI are optional.
    auto createParameters =
        reinterpret_cast<AAX_CreateEffectParametersProc>(effect->factory(AAX_eProcPtrID_Create_EffectParameters));
    auto createDirectData =
        reinterpret_cast<AAX_CreateEffectDirectDataProc>(effect->factory(AAX_eProcPtrID_Create_EffectDirectData));
    auto createGUI = reinterpret_cast<AAX_CreateEffectGUIProc>(effect->factory(AAX_eProcPtrID_Create_EffectGUI));
    if (!createParameters) {
        if (error) *error = "the module registers no effect-parameters factory";
        return nullptr;
    }
    inst->parameters_.reset(createParameters());
    if (!inst->parameters_) {
        if (error) *error = "the effect-parameters factory gave nothing";
        return nullptr;
    }
    if (createDirectData) inst->directData_.reset(createDirectData());
    if (createGUI) inst->gui_.reset(createGUI());

    // Parameters initialise first because layOut calls ResetFieldData on them; every object gets
    // this instance as its controller.
    if (inst->parameters_->Initialize(inst.get()) != AAX_SUCCESS) {
        if (error) *error = "the effect-parameters object failed to initialise";
        return nullptr;
    }
    if (inst->directData_) inst->directData_->Initialize(inst.get());
    if (inst->gui_) inst->gui_->Initialize(inst.get());
    if (!inst->layOut(error)) return nullptr;
    // Delivers set requests made during initialisation and generates the first coefficients.
    inst->idle();
    return inst;
}

// Builds the context block: one slot per field index from 0 to the highest used. Example: fields
// 0, 2 and 5 give six slots, with 1, 3 and 4 left null.
bool Instance::layOut(std::string* error) {
    AAX_CFieldIndex top = 0;
    for (const FieldDescription& f : component_->fields) top = std::max(top, f.index);
    slots_.assign(top + 1, nullptr);
    // Stands in for any missing input channel, one maxBlock long, so a null input never reaches
    // the algorithm.
    silence_.assign(static_cast<size_t>(options_.maxBlock), 0.0f);
    transportNode_.transport = &transport_;
    std::set<AAX_CFieldIndex> seen;
    for (const FieldDescription& f : component_->fields) {
        // A component described twice repeats its fields; the first description counts.
        if (!seen.insert(f.index).second) continue;
        void*& slot = slots_[f.index];
        switch (f.kind) {
            // Audio slots point at the pointer arrays that renderBlock refills before each block.
            case FieldKind::AudioIn: slot = inPtrs_.data(); break;
            case FieldKind::AudioOut: slot = outPtrs_.data(); break;
            case FieldKind::BufferLength: slot = &bufferLength_; break;
            case FieldKind::SampleRate: slot = &rate_; break;
            // The algorithm writes meter values through tapPtrs_ into taps_; renderBlock copies
            // them into the atomic published_ values that the main thread reads.
            case FieldKind::Meters:
                meterIDs_ = f.meters;
                taps_.assign(f.meters.size(), 0.0f);
                tapPtrs_.resize(f.meters.size());
                for (size_t k = 0; k < taps_.size(); ++k) tapPtrs_[k] = &taps_[k];
                // Atomics cannot be copied or moved, so a freshly sized vector replaces the old
                // one instead of a resize.
                published_ = std::vector<std::atomic<float>>(f.meters.size());
                slot = tapPtrs_.data();
                break;
            // Only the transport node type gets the transport-backed node; every other MIDI node
            // type shares localNode_.
            case FieldKind::MidiNode:
                slot = f.type == AAX_eMIDINodeType_Transport ? static_cast<AAX_IMIDINode*>(&transportNode_)
                                                             : static_cast<AAX_IMIDINode*>(&localNode_);
                break;
            // Data-in ports hold at most 8 bytes; the slot is pointed at the port storage after
            // the loop, once ports_ has all its entries.
            case FieldKind::DataInPort:
                if (f.size < 0 || f.size > 8) {
                    if (error) *error = "data-in port larger than 8 bytes";
                    return false;
                }
                ports_[f.index] = {};
                break;
            case FieldKind::PrivateData: {
                PrivateField p;
                p.index = f.index;
                p.size = static_cast<uint32_t>(f.size);
                // aligned_alloc wants a size that is a multiple of the alignment, so the field
                // size is rounded up: with alignment A, a field of A+1 bytes takes 2A.
                const size_t rounded = (p.size + AAX_kPrivateDataAlignment - 1) / AAX_kPrivateDataAlignment *
                                       AAX_kPrivateDataAlignment;
                p.memory = std::aligned_alloc(AAX_kPrivateDataAlignment, rounded);
                if (!p.memory) {
                    if (error) *error = "out of memory";
                    return false;
                }
                // Zeroed so ResetFieldData and the algorithm never see undefined bytes.
                std::memset(p.memory, 0, rounded);
                slot = p.memory;
                private_.push_back(p);
                break;
            }
        }
    }
    // The port map is complete now; its storage no longer moves.
    for (auto& [index, storage] : ports_) slots_[index] = storage.data();
    // live marks the blocks the destructor must hand to ReleaseFieldData; on failure the blocks
    // reset before it stay live and are released when the half-built instance is destroyed.
    for (PrivateField& p : private_) {
        const AAX_Result r = parameters_->ResetFieldData(p.index, p.memory, p.size);
        p.live = r == AAX_SUCCESS;
        if (!p.live) {
            if (error) *error = "ResetFieldData failed for field " + std::to_string(p.index);
            return false;
        }
    }
    return true;
}

Instance::~Instance() {
    // The worker must stop first, so no block runs while private memory is released and freed.
    stopAudioThread();
    if (parameters_)
        for (auto it = private_.rbegin(); it != private_.rend(); ++it)
            if (it->live) parameters_->ReleaseFieldData(it->index, it->memory, it->size);
    // Memory is freed only after every ReleaseFieldData call, which run in reverse order of reset;
    // the objects then uninitialise in reverse order of creation.
    for (PrivateField& p : private_) std::free(p.memory);
    if (gui_) gui_->Uninitialize();
    gui_.reset();
    if (directData_) directData_->Uninitialize();
    directData_.reset();
    if (parameters_) parameters_->Uninitialize();
    parameters_.reset();
}

// --- main thread actions ------------------------------------------------------------

AAX_Result Instance::hostEdit(const std::string& id, double value) {
    // While the update runs, GetTouchState reports the parameter as touched by the host.
    hostTouches_.insert(id);
    const AAX_Result r = parameters_->UpdateParameterNormalizedValue(id.c_str(), value, AAX_eUpdateSource_Unspecified);
    hostTouches_.erase(id);
    if (r == AAX_SUCCESS && gui_) gui_->ParameterUpdated(id.c_str());
    idle();
    return r;
}

// Playback applies a value like an edit but marks no touch.
AAX_Result Instance::automationPlayback(const std::string& id, double value) {
    const AAX_Result r = parameters_->UpdateParameterNormalizedValue(id.c_str(), value, AAX_eUpdateSource_Unspecified);
    if (r == AAX_SUCCESS && gui_) gui_->ParameterUpdated(id.c_str());
    idle();
    return r;
}

void Instance::idle() {
    // inIdle_ stops a nested idle, for instance from an update that calls back into the host, from
    // draining the echo queue twice.
    if (inIdle_) return;
    inIdle_ = true;
    while (!echoes_.empty()) {
        // Copied out before pop_front destroys the entry; entries added while draining are handled
        // in the same loop.
        const auto [id, value] = echoes_.front();
        echoes_.pop_front();
        // The host shows the new value in the plug-in's view, as after any change.
        if (parameters_->UpdateParameterNormalizedValue(id.c_str(), value, AAX_eUpdateSource_Parameter) ==
                AAX_SUCCESS &&
            gui_)
            gui_->ParameterUpdated(id.c_str());
    }
    // Runs after every echo, so coefficients reflect all updates delivered in this pass.
    parameters_->GenerateCoefficients();
    inIdle_ = false;
}

// Only the direct-data wakeup decides the result; the parameters and GUI wakeups and idle run
// whatever it returned.
AAX_Result Instance::timer() {
    AAX_Result r = AAX_SUCCESS;
    if (directData_) r = directData_->TimerWakeup(this);
    parameters_->TimerWakeup();
    if (gui_) gui_->TimerWakeup();
    idle();
    return r;
}

// Asks for the size first, then lets the plug-in fill a header-plus-data block of that size.
AAX_Result Instance::getChunk(AAX_CTypeID id, std::vector<uint8_t>* data, AAX_SPlugInChunkHeader* header) {
    uint32_t size = 0;
    AAX_Result r = parameters_->GetChunkSize(id, &size);
    if (r != AAX_SUCCESS) return r;
    // Header and data in one block, as a host keeps a chunk; 8-byte aligned.
    std::vector<uint64_t> storage((sizeof(AAX_SPlugInChunkHeader) + size + 7) / 8 + 1, 0);
    // The block lives in uint64_t words for 8-byte alignment, plus one spare word. Example: with a
    // 16-byte header and 10 data bytes that is (16+10+7)/8+1 = 5 words.
    auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(storage.data());
    chunk->fChunkID = id;
    r = parameters_->GetChunk(id, chunk);
    if (r != AAX_SUCCESS) return r;
    // A negative reported size yields no data, and one above the announced size is cut to it.
    const uint32_t written = chunk->fSize < 0 ? 0 : std::min<uint32_t>(static_cast<uint32_t>(chunk->fSize), size);
    if (data) data->assign(chunk->Data(), chunk->Data() + written);
    if (header) *header = *chunk;
    return AAX_SUCCESS;
}

AAX_Result Instance::setChunk(AAX_CTypeID id, const uint8_t* data, size_t size) {
    // Capped so the size fits the signed 32-bit fSize field.
    if (size > 0x7FFFFFF0u) return AAX_ERROR_INCORRECT_CHUNK_SIZE;
    std::vector<uint64_t> storage((sizeof(AAX_SPlugInChunkHeader) + size + 7) / 8 + 1, 0);
    auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(storage.data());
    chunk->fSize = static_cast<int32_t>(size);
    chunk->fChunkID = id;
    if (size) std::memcpy(chunk->Data(), data, size);
    const AAX_Result r = parameters_->SetChunk(id, chunk);
    idle();
    return r;
}

AAX_Result Instance::compareChunk(AAX_CTypeID id, const uint8_t* data, size_t size, bool* equal) {
    std::vector<uint64_t> storage((sizeof(AAX_SPlugInChunkHeader) + size + 7) / 8 + 1, 0);
    auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(storage.data());
    chunk->fSize = static_cast<int32_t>(size);
    chunk->fChunkID = id;
    if (size) std::memcpy(chunk->Data(), data, size);
    return parameters_->CompareActiveChunk(chunk, equal);
}

// --- rendering --------------------------------------------------------------------

void Instance::applyPacket(const Packet& p) {
    // Packets for unknown ports are dropped; at most 8 bytes are copied.
    auto it = ports_.find(p.port);
    if (it != ports_.end()) std::memcpy(it->second.data(), p.data, std::min<uint32_t>(p.size, 8));
}

// Consumes queued packets in order while their block tag is no later than block; the first later
// one stops the loop, so order is kept.
void Instance::applyPackets(int64_t block) {
    uint64_t head = queueHead_.load(std::memory_order_relaxed);
    const uint64_t tail = queueTail_.load(std::memory_order_acquire);
    while (head != tail) {
        const Packet& p = queue_[head % kQueueSize];
        if (p.block > block) break;
        applyPacket(p);
        ++head;
        // The head is published after each packet so a producer waiting on a full queue can
        // continue.
        queueHead_.store(head, std::memory_order_release);
    }
}

// Fills the context slots for one block of n frames and runs the algorithm once.
void Instance::renderBlock(const float* const* in, float* const* out, int32_t n) {
    for (int32_t c = 0; c < channels_; ++c) {
        // A null input channel reads the silence buffer.
        inPtrs_[static_cast<size_t>(c)] = const_cast<float*>(in[c] ? in[c] : silence_.data());
        outPtrs_[static_cast<size_t>(c)] = out[c];
    }
    bufferLength_ = n;
    rate_ = options_.sampleRate;
    if (taps_.size() >= 2) taps_[0] = taps_[1] = 0.0f;  // peak taps measure one block
    // One context, pointing at the slot array, is handed to the algorithm as a begin/end range.
    void* contexts[1] = {slots_.data()};
    proc_(contexts, contexts + 1);
    // The first two taps publish a running maximum that only grows; the rest publish the latest
    // value.
    for (size_t k = 0; k < taps_.size(); ++k) {
        if (k < 2)
            published_[k].store(std::max(published_[k].load(std::memory_order_relaxed), taps_[k]),
                                std::memory_order_relaxed);
        else
            published_[k].store(taps_[k], std::memory_order_relaxed);
    }
    transport_.advance(n, options_.sampleRate);
}

// Renders on the caller; ignored while a worker runs, so only one thread ever renders.
void Instance::render(const float* const* in, float* const* out, int32_t n) {
    if (audioThreadRunning()) return;
    // n is cut to 0..maxBlock because every buffer, silence_ included, holds at most maxBlock
    // frames.
    n = std::clamp(n, 0, options_.maxBlock);
    const int64_t block = rendered_.load(std::memory_order_relaxed);
    // allowed_ stays one ahead of rendered_, so a packet posted meanwhile is tagged for the next
    // block.
    allowed_.store(block + 1, std::memory_order_relaxed);
    applyPackets(block);
    renderBlock(in, out, n);
    rendered_.store(block + 1, std::memory_order_release);
}

// Renders a fixed span in blocks. Example: 1000 frames in blocks of 256 give blockCount_ 4, the
// last block 232 frames long.
void Instance::startAudioThread(std::vector<const float*> in, std::vector<float*> out, int64_t frames,
                                int32_t block, bool loop) {
    if (audioThreadRunning()) return;
    jobFrames_ = std::max<int64_t>(0, frames);
    jobBlock_ = std::clamp(block, 1, options_.maxBlock);
    jobRing_ = 0;
    ringLengths_.clear();
    jobLoop_ = loop && jobFrames_ > 0;
    // A looping job has no block limit; looping needs at least one frame, or no block could
    // advance.
    blockCount_ = jobLoop_ ? INT64_MAX : (jobFrames_ + jobBlock_ - 1) / jobBlock_;
    launch(std::move(in), std::move(out));
}

// Renders from a ring of ringBlocks slots of block frames each; block b uses slot b % ringBlocks,
// whose length setStreamBlockLength sets before the block is allowed.
void Instance::startStreamingThread(std::vector<const float*> in, std::vector<float*> out, int32_t block,
                                    int32_t ringBlocks) {
    if (audioThreadRunning()) return;
    jobBlock_ = std::clamp(block, 1, options_.maxBlock);
    jobRing_ = std::max(1, ringBlocks);
    jobLoop_ = false;
    ringLengths_.assign(static_cast<size_t>(jobRing_), 0);
    jobFrames_ = INT64_MAX;
    blockCount_ = INT64_MAX;  // the stream ends where the main thread stops allowing blocks
    launch(std::move(in), std::move(out));
}

// Ignored outside streaming or for a negative block; the length is kept within 0..jobBlock_.
void Instance::setStreamBlockLength(int64_t block, int32_t frames) {
    if (jobRing_ > 0 && block >= 0)
        ringLengths_[static_cast<size_t>(block % jobRing_)] = std::clamp(frames, 0, jobBlock_);
}

// Pads the channel lists to channels_ with nulls; a null input then reads silence in renderBlock.
void Instance::launch(std::vector<const float*> in, std::vector<float*> out) {
    jobIn_ = std::move(in);
    jobOut_ = std::move(out);
    jobIn_.resize(static_cast<size_t>(channels_), nullptr);
    jobOut_.resize(static_cast<size_t>(channels_), nullptr);
    // Whatever an earlier job left queued belongs before this job's first block; its block
    // numbers count from the old job's start and would hold the queue up otherwise.
    applyPackets(INT64_MAX);
    // The counters restart at zero before the thread starts, so block numbers count from this job.
    rendered_.store(0);
    allowed_.store(0);
    stop_.store(false);
    audio_ = std::thread([this] { audioThreadMain(); });
}

// Worker loop: each pass serves a pending direct-access request, renders the next block if
// allowed, or else drains packets and waits.
void Instance::audioThreadMain() {
    std::vector<const float*> in(jobIn_.size());
    std::vector<float*> out(jobOut_.size());
    int64_t position = 0;  // frame of the job where the next block starts
    for (;;) {
        serveRequest();
        const int64_t b = rendered_.load(std::memory_order_relaxed);
        if (b < blockCount_ && b < allowed_.load(std::memory_order_acquire)) {
            int64_t offset = 0;
            int32_t n = 0;
            // Streaming takes offset and length from the ring slot; otherwise the position walks
            // the job span.
            if (jobRing_ > 0) {
                const auto slot = static_cast<size_t>(b % jobRing_);
                offset = static_cast<int64_t>(slot) * jobBlock_;
                n = ringLengths_[slot];
            } else {
                // A loop wraps at the end of the span. Example with 1000 frames in blocks of 256:
                // offsets 0, 256, 512, 768, then back to 0.
                if (jobLoop_ && position >= jobFrames_) position = 0;
                offset = position;
                n = static_cast<int32_t>(std::min<int64_t>(jobBlock_, jobFrames_ - offset));
                position += n;
            }
            for (size_t c = 0; c < in.size(); ++c) {
                in[c] = jobIn_[c] ? jobIn_[c] + offset : nullptr;
                out[c] = jobOut_[c] + offset;
            }
            // Packets tagged up to this block land before it renders.
            applyPackets(b);
            renderBlock(in.data(), out.data(), n);
            rendered_.store(b + 1, std::memory_order_release);
            continue;
        }
        // Waiting: packets posted meanwhile are tagged with a block no later than the one
        // this thread renders next (or, once the job is done, with one it never renders),
        // so they can be taken now. Without this an idle thread would leave them queued
        // and the main thread would stall on a full queue.
        applyPackets(b < blockCount_ ? b : INT64_MAX);
        if (stop_.load(std::memory_order_acquire)) break;
        // A looping job runs for as long as a person listens: rest between allowances
        // instead of spinning a core.
        if (jobLoop_)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        else
            std::this_thread::yield();
    }
}

// Sets an absolute count, not an increment; the release store pairs with the worker's acquire
// load.
void Instance::allowBlocks(int64_t count) { allowed_.store(count, std::memory_order_release); }

void Instance::waitRendered(int64_t count) {
    // The wait target is cut to the job's block count while a worker runs, and to the blocks
    // already rendered otherwise, so it never waits for blocks that will not come.
    count = std::min(count, audioThreadRunning() ? blockCount_ : rendered_.load());
    while (rendered_.load(std::memory_order_acquire) < count) std::this_thread::yield();
}

void Instance::stopAudioThread() {
    if (!audio_.joinable()) return;
    stop_.store(true, std::memory_order_release);
    audio_.join();
    // Back on one thread: blocks rendered from here on run on the caller, and the ports
    // take every packet still queued.
    applyPackets(INT64_MAX);
    // allowed_ matches rendered_ again, as render expects when it takes over.
    allowed_.store(rendered_.load());
}

// An index out of range reads as silence.
float Instance::meter(int32_t k) const {
    if (k < 0 || k >= meterCount()) return 0.0f;
    return published_[static_cast<size_t>(k)].load(std::memory_order_relaxed);
}

// --- AAX_IController --------------------------------------------------------------

AAX_Result Instance::GetSampleRate(float* rate) {
    if (!rate) return AAX_ERROR_NULL_OBJECT;
    *rate = options_.sampleRate;
    return AAX_SUCCESS;
}

AAX_Result Instance::GetSignalLatency(int32_t* samples) {
    if (!samples) return AAX_ERROR_NULL_OBJECT;
    *samples = hostLatency_;
    return AAX_SUCCESS;
}

AAX_Result Instance::SetSignalLatency(int32_t samples) {
    hostLatency_ = samples;
    // Counts latency reports so a caller can see how often the plug-in changed its latency.
    ++latencyChanges_;
    return AAX_SUCCESS;
}

// Finds the meter by ID in declaration order and returns its published value.
AAX_Result Instance::GetCurrentMeterValue(AAX_CTypeID id, float* value) {
    if (!value) return AAX_ERROR_NULL_OBJECT;
    for (size_t k = 0; k < meterIDs_.size(); ++k)
        if (meterIDs_[k] == id) {
            *value = published_[k].load(std::memory_order_relaxed);
            return AAX_SUCCESS;
        }
    return AAX_ERROR_INVALID_METER_INDEX;
}

// Accepts at most 8 bytes, only for a described data-in port.
AAX_Result Instance::PostPacket(AAX_CFieldIndex port, const void* data, uint32_t size) {
    if (!data || size > 8 || ports_.find(port) == ports_.end()) return AAX_ERROR_PORT_ID_OUT_OF_RANGE;
    Packet p;
    // Tagged with the first block not yet allowed, so the worker applies it before rendering that
    // block.
    p.block = allowed_.load(std::memory_order_relaxed);
    p.port = port;
    p.size = size;
    std::memcpy(p.data, data, size);
    if (!audioThreadRunning()) {
        // Only this thread renders: the port can take the value at once.
        applyPackets(INT64_MAX);
        applyPacket(p);
        return AAX_SUCCESS;
    }
    const uint64_t tail = queueTail_.load(std::memory_order_relaxed);
    while (tail - queueHead_.load(std::memory_order_acquire) >= kQueueSize) std::this_thread::yield();
    // Written only once the wait above leaves a free slot; the worker's waiting path keeps
    // draining the queue.
    queue_[tail % kQueueSize] = p;
    queueTail_.store(tail + 1, std::memory_order_release);
    return AAX_SUCCESS;
}

// --- AAX_IAutomationDelegate --------------------------------------------------------

AAX_Result Instance::RegisterParameter(const char* id) {
    // Only registered parameters may post set, touch and release requests.
    if (!id) return AAX_ERROR_NULL_OBJECT;
    registered_.insert(id);
    return AAX_SUCCESS;
}

AAX_Result Instance::UnregisterParameter(const char* id) {
    if (!id) return AAX_ERROR_NULL_OBJECT;
    registered_.erase(id);
    touches_.erase(id);
    return AAX_SUCCESS;
}

AAX_Result Instance::PostSetValueRequest(const char* id, double normalised) {
    // Logged, then queued for idle, which applies it with the parameter as update source.
    if (!id || !registered_.count(id)) return AAX_ERROR_INVALID_PARAMETER_ID;
    automationLog.push_back(std::string("set ") + id + " " + std::to_string(normalised));
    echoes_.emplace_back(id, normalised);
    return AAX_SUCCESS;
}

AAX_Result Instance::PostTouchRequest(const char* id) {
    if (!id || !registered_.count(id)) return AAX_ERROR_INVALID_PARAMETER_ID;
    automationLog.push_back(std::string("touch ") + id);
    // Touches are counted, so nested touch and release pairs balance.
    ++touches_[id];
    return AAX_SUCCESS;
}

AAX_Result Instance::PostReleaseRequest(const char* id) {
    if (!id || !registered_.count(id)) return AAX_ERROR_INVALID_PARAMETER_ID;
    automationLog.push_back(std::string("release ") + id);
    // A release without a matching touch leaves the count at zero.
    int& n = touches_[id];
    if (n > 0) --n;
    return AAX_SUCCESS;
}

AAX_Result Instance::GetTouchState(const char* id, bool* touched) {
    if (!id || !touched) return AAX_ERROR_NULL_OBJECT;
    if (!registered_.count(id)) return AAX_ERROR_INVALID_PARAMETER_ID;
    // Touched while the plug-in holds a touch or the host is editing the parameter.
    const auto it = touches_.find(id);
    *touched = (it != touches_.end() && it->second > 0) || hostTouches_.count(id) > 0;
    return AAX_SUCCESS;
}

// --- private data -------------------------------------------------------------------

Instance::PrivateField* Instance::findPrivate(AAX_CFieldIndex field) {
    // Linear search; the first field with the index wins.
    for (PrivateField& p : private_)
        if (p.index == field) return &p;
    return nullptr;
}

const Instance::PrivateField* Instance::findPrivate(AAX_CFieldIndex field) const {
    for (const PrivateField& p : private_)
        if (p.index == field) return &p;
    return nullptr;
}

void* Instance::privateField(AAX_CFieldIndex field) const {
    const PrivateField* p = findPrivate(field);
    return p ? p->memory : nullptr;
}

// Request states: 0 idle, 1 posted, 2 served. accessPrivate checked the field and range before
// posting, so p is not null here.
void Instance::serveRequest() {
    if (request_.state.load(std::memory_order_acquire) != 1) return;
    PrivateField* p = findPrivate(request_.field);
    auto* base = static_cast<unsigned char*>(p->memory) + request_.offset;
    if (request_.write)
        std::memcpy(base, request_.buffer, request_.size);
    else
        std::memcpy(request_.buffer, base, request_.size);
    request_.result = AAX_SUCCESS;
    request_.state.store(2, std::memory_order_release);
}

// Reads or writes a byte range of a private data block, always on the thread that renders.
AAX_Result Instance::accessPrivate(AAX_CFieldIndex field, uint32_t offset, uint32_t size, void* buffer, bool write) {
    const PrivateField* p = findPrivate(field);
    if (!p) return AAX_ERROR_FIELD_TYPE_DOES_NOT_SUPPORT_DIRECT_ACCESS;
    // The bound is checked in 64 bits so offset plus size cannot wrap. Example: offset 0xFFFFFFF0
    // and size 0x20 wrap in 32 bits but exceed any field size in 64.
    if (!buffer || static_cast<uint64_t>(offset) + size > p->size) return AAX_ERROR_DIRECT_ACCESS_OUT_OF_BOUNDS;
    request_.field = field;
    request_.offset = offset;
    request_.size = size;
    request_.buffer = buffer;
    request_.write = write;
    // Without a worker the request is served at once; with one the caller waits until the worker's
    // next pass serves it.
    if (!audioThreadRunning()) {
        request_.state.store(1, std::memory_order_relaxed);
        serveRequest();
    } else {
        request_.state.store(1, std::memory_order_release);
        while (request_.state.load(std::memory_order_acquire) != 2) std::this_thread::yield();
    }
    // Back to idle, so the worker takes no request again until the next access.
    request_.state.store(0, std::memory_order_relaxed);
    return request_.result;
}

AAX_Result Instance::ReadPortDirect(AAX_CFieldIndex field, uint32_t offset, uint32_t size, void* out) {
    // Reads and writes share one path and differ only in copy direction.
    return accessPrivate(field, offset, size, out, false);
}

AAX_Result Instance::WritePortDirect(AAX_CFieldIndex field, uint32_t offset, uint32_t size, const void* in) {
    return accessPrivate(field, offset, size, const_cast<void*>(in), true);
}

}  // namespace aaxhost

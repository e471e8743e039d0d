#pragma once

// The render side of the host adapter: the render-context layout both variants ask
// for, the render-side block kept in private field 21, and the render procedures.
// Everything here runs on the host's audio thread and allocates, locks and calls
// nothing but the transport queries and the processor.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "AAX_Interfaces.h"
#include "QRTBaseAudioProcessor.h"
#include "QRTHostInfo.h"
#include "QRTMasterAudioProcessor.h"
#include "QRT_AAX_Tables.h"

// The processor's way to the host information of its block.
class QRT_AAX_MasterAudioEffectWrapper final : public QRTMasterAudioProcessor {
public:
    QRTHostInfo* getHostInfo() override { return &hostInfo; }
    QRTHostInfo hostInfo{};
};

// Private field 21. The direct-data timer copies it as a whole (read, change, write
// back), so it holds nothing that owns memory.
struct QRT_AAX_RenderBlock {
    // 0..11: last port value passed on; 12..28: queued value, negative when none.
    float cache[QRT_AAX::kIdentifierCount];
    QRT_AAX_MasterAudioEffectWrapper master;
};

// One instance's render context: pointer slot i holds field i.
struct QRT_AAX_RenderContext {
    const int32_t* bypass;                  // 0
    const float* ports[QRT_AAX::kPortCount];  // 1..12
    float* const* audioIn;                  // 13
    float* const* audioOut;                 // 14
    const int32_t* bufferLength;            // 15
    const float* sampleRate;                // 16
    float* const* meters;                   // 17
    AAX_IMIDINode* midiIn;                  // 18
    void* unused19;                         // 19
    AAX_IMIDINode* transport;               // 20
    QRT_AAX_RenderBlock* block;             // 21
    int32_t* latency;                       // 22
    float* lastSampleRate;                  // 23
    void* effect;                           // 24
};
static_assert(offsetof(QRT_AAX_RenderContext, ports) == QRT_AAX::kFieldFirstPort * sizeof(void*));
static_assert(offsetof(QRT_AAX_RenderContext, audioIn) == QRT_AAX::kFieldAudioIn * sizeof(void*));
static_assert(offsetof(QRT_AAX_RenderContext, meters) == QRT_AAX::kFieldMeters * sizeof(void*));
static_assert(offsetof(QRT_AAX_RenderContext, transport) == QRT_AAX::kFieldTransport * sizeof(void*));
static_assert(offsetof(QRT_AAX_RenderContext, effect) == QRT_AAX::kFieldEffect * sizeof(void*));
static_assert(sizeof(QRT_AAX_RenderContext) == QRT_AAX::kFieldCount * sizeof(void*));

namespace QRT_AAX {

inline constexpr float kNoMeterValue = 1.2345679f;
inline constexpr double kMeterOffset = 0.1;
inline constexpr double kTicksPerQuarter = 960000.0;
inline constexpr uint32_t kGainReductionIndex = 13;  // the processor's gain-reduction value

// Fills the host information from the transport node's transport, if there is one.
inline void readTransport(const QRT_AAX_RenderContext& ctx) {
    if (!ctx.transport || !ctx.block) return;
    const AAX_ITransport* t = ctx.transport->GetTransport();
    if (!t) return;
    QRTHostInfo& info = ctx.block->master.hostInfo;
    double tempo = 0.0;
    t->GetCurrentTempo(&tempo);
    info.tempo = tempo;
    info.flags |= QRTHostInfo::kTempoValid;
    int64_t sample = 0;
    t->GetCurrentNativeSampleLocation(&sample);
    info.samplePosition = static_cast<double>(sample);
    int64_t tick = 0;
    t->GetCurrentTickPosition(&tick);
    info.musicalPosition = static_cast<double>(static_cast<float>(tick) / static_cast<float>(kTicksPerQuarter));
    if (tick != 0)
        info.flags |= QRTHostInfo::kMusicalPositionValid;
    else
        info.flags &= ~QRTHostInfo::kMusicalPositionValid;
    bool playing = false;
    t->IsTransportPlaying(&playing);
    const bool wasPlaying = (info.flags & QRTHostInfo::kPlaying) != 0;
    if (playing != wasPlaying) {
        info.flags |= QRTHostInfo::kPlayStateChanged;
        if (playing)
            info.flags |= QRTHostInfo::kPlaying;
        else
            info.flags &= ~QRTHostInfo::kPlaying;
    }
}

inline float peak(const float* samples, int32_t n) {
    float p = 0.0f;
    if (!samples) return p;
    for (int32_t i = 0; i < n; ++i) p = std::fmax(p, std::fabs(samples[i]));
    return p;
}

// One block of one context. `Processor` is the type constructed in field 24;
// `channels` is 1 or 2.
template <typename Processor>
void renderContext(QRT_AAX_RenderContext& ctx, int channels) {
    const int32_t bypass = *ctx.bypass;
    const int32_t n = *ctx.bufferLength;
    float* in[8] = {};
    float* out[8] = {};
    for (int c = 0; c < channels; ++c) {
        in[c] = ctx.audioIn[c];
        out[c] = ctx.audioOut[c];
    }
    const float rate = *ctx.sampleRate;
    float* taps = ctx.meters[0];
    auto& effect = *static_cast<Processor*>(ctx.effect);
    QRTBaseAudioProcessor& processor = effect;
    QRT_AAX_RenderBlock& block = *ctx.block;

    readTransport(ctx);

    if (rate != *ctx.lastSampleRate) {  // also true when either is NaN
        *ctx.lastSampleRate = rate;
        processor.setSampleRate(rate);
    }
    for (int32_t id = 0; id < kPortCount; ++id) {
        if (!isPortParameter(id)) continue;
        const float v = *ctx.ports[id];
        if (v != block.cache[id]) {
            block.cache[id] = v;
            processor.setParameterValue(static_cast<uint32_t>(id), v);
        }
    }
    for (int32_t i = kPortCount; i < kIdentifierCount; ++i) {
        if (block.cache[i] >= 0.0f) {
            processor.setParameterValue(static_cast<uint32_t>(i), block.cache[i]);
            block.cache[i] = -1.0f;
        }
    }
    *ctx.latency = processor.getLatencySamples();
    processor.hostInfo = &block.master;

    if (bypass != 0)
        processor.bypassFloat(in, out, n);
    else
        processor.processFloat(in, out, n);

    taps[0] = std::fmax(taps[0], peak(in[0], n));
    taps[1] = std::fmax(taps[1], peak(out[0], n));
    double gr = 0.0;
    processor.getOutputValue(kGainReductionIndex, gr);
    taps[2] = static_cast<float>(gr);
    const int32_t* list = customMeterList();
    for (int32_t k = 0; k < kCustomMeterCount && list[k] != -1; ++k) {
        double v = 0.0;
        taps[3 + k] = processor.getOutputValue(static_cast<uint32_t>(list[k]), v)
                          ? static_cast<float>(v + kMeterOffset)
                          : kNoMeterValue;
    }
}

template <typename Processor, int Channels>
void renderProcedure(void* const begin[], const void* end) {
    for (void* const* p = begin; static_cast<const void*>(p) < end; ++p)
        renderContext<Processor>(*static_cast<QRT_AAX_RenderContext*>(*p), Channels);
}

}  // namespace QRT_AAX

// The two native render procedures of the product (mono, stereo).
void QRT_AAX_RenderMono(void* const begin[], const void* end);
void QRT_AAX_RenderStereo(void* const begin[], const void* end);

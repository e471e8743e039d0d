#pragma once

#include <cstdint>

#include "QRTChannelBuffers.h"

class QRTMasterAudioProcessor;

// The whole contract between a host adapter and a product's signal processing. The
// adapter calls everything after construction from its render thread, one call at a
// time; the block operations must not allocate, lock or make system calls.
class QRTBaseAudioProcessor {
public:
    virtual ~QRTBaseAudioProcessor() = default;

    virtual void processFloat(QRT::ChannelBuffers<float> in, QRT::ChannelBuffers<float> out,
                              int32_t sampleCount) = 0;
    virtual void processDouble(QRT::ChannelBuffers<double> in, QRT::ChannelBuffers<double> out,
                               int32_t sampleCount) = 0;
    virtual void bypassFloat(QRT::ChannelBuffers<float> in, QRT::ChannelBuffers<float> out,
                             int32_t sampleCount) = 0;
    virtual void bypassDouble(QRT::ChannelBuffers<double> in, QRT::ChannelBuffers<double> out,
                              int32_t sampleCount) = 0;
    virtual int32_t getLatencySamples() = 0;
    virtual int32_t getLatencySamplesDouble() = 0;
    virtual bool setSampleRate(double rate) = 0;
    virtual void reset() = 0;
    virtual bool canProcessFloat() = 0;
    virtual bool canProcessDouble() = 0;
    virtual void setParameterValue(uint32_t id, double normalisedValue) = 0;
    virtual bool getOutputValue(uint32_t id, double& value) = 0;

    // Set by the host adapter before every block.
    QRTMasterAudioProcessor* hostInfo = nullptr;
};

#pragma once

#include <cstdint>
#include <memory>

#include "BiquadFilter.h"
#include "BlockMath.h"
#include "BlockScratch.h"
#include "NoiseGenerator.h"
#include "QRTBaseAudioProcessor.h"

namespace Velmora {

// The opto-style compressor. Everything after construction runs on the render thread;
// the block operations allocate nothing and take no lock.
class VelmoraEffect final : public QRTBaseAudioProcessor {
public:
    VelmoraEffect();
    ~VelmoraEffect() override;  // frees the six filters
    VelmoraEffect(const VelmoraEffect&) = delete;
    VelmoraEffect& operator=(const VelmoraEffect&) = delete;

    void processFloat(QRT::ChannelBuffers<float> in, QRT::ChannelBuffers<float> out, int32_t n) override;
    void processDouble(QRT::ChannelBuffers<double> in, QRT::ChannelBuffers<double> out, int32_t n) override;
    void bypassFloat(QRT::ChannelBuffers<float> in, QRT::ChannelBuffers<float> out, int32_t n) override;
    void bypassDouble(QRT::ChannelBuffers<double> in, QRT::ChannelBuffers<double> out, int32_t n) override;
    int32_t getLatencySamples() override { return 0; }
    int32_t getLatencySamplesDouble() override { return 0; }
    bool setSampleRate(double rate) override;
    void reset() override;
    bool canProcessFloat() override { return true; }
    bool canProcessDouble() override { return true; }
    void setParameterValue(uint32_t id, double value) override;
    bool getOutputValue(uint32_t id, double& value) override;

    // Read-only views for tests and tools.
    double getSampleRate() const { return sampleRate_; }
    int32_t getMode() const { return mode_; }
    double getDriveTarget() const { return driveTarget_; }
    double getOutputGainTarget() const { return outputGainTarget_; }
    double getTimeConstant() const { return timeConstant_; }
    double getValveDriveFactor() const { return valveDriveFactor_; }
    double getValveCeilingFactor() const { return valveCeilingFactor_; }
    int32_t getRatioIndex() const { return ratioIndex_; }
    int32_t getAttackRatioIndex() const { return attackRatioIndex_; }
    int32_t getValveLevelIndex() const { return valveLevelIndex_; }
    double getEnvelope() const { return envelope_; }
    double getMeterGain() const { return meterGain_; }
    const BiquadFilter& sidechainFilter(int channel) const {
        return channel == 0 ? *sidechainLeft_ : *sidechainRight_;
    }
    const BiquadFilter& fastDetectorFilter() const { return *fastDetector_; }
    const BiquadFilter& slowDetectorFilter() const { return *slowDetector_; }
    const BiquadFilter& envelopeFilter() const { return *envelopeFilter_; }
    const BiquadFilter& meterFilter() const { return *meterFilter_; }

    // The gain of curve `ratioIndex` at level g (square root of the envelope).
    static double curveGain(int32_t ratioIndex, double g);

    // The dispatch level the block routine runs at (see BlockMath.h): the highest this
    // processor supports unless the environment variable VELMORA_DISPATCH named a lower one
    // when the library loaded.
    static BlockMath::Level dispatchLevel();
    // For tests and benchmarks: run at `level`, or at the highest level the processor
    // supports if that is lower. Returns the level now in effect. Not while audio runs.
    static BlockMath::Level useDispatchLevel(BlockMath::Level level);

private:
    template <typename Sample>
    struct Buffers {
        Sample* ptr[4] = {};
        void set(QRT::ChannelBuffers<Sample> b) {
            ptr[0] = b[0];
            ptr[1] = b[1] ? b[1] : b[0];
            ptr[2] = ptr[3] = nullptr;
        }
        void clear() { ptr[0] = ptr[1] = ptr[2] = ptr[3] = nullptr; }
    };

    template <typename Sample>
    void dispatch(QRT::ChannelBuffers<Sample> in, QRT::ChannelBuffers<Sample> out, int32_t n,
                  Buffers<Sample>& inCopy, Buffers<Sample>& outCopy);
    // The one- and two-channel processing routines: processBlock picks the build of the
    // block routine (runBlock) that suits the processor it runs on.
    template <typename Sample, int Channels>
    void processBlock(const Buffers<Sample>& in, const Buffers<Sample>& out, int32_t n);
    template <typename Sample, int Channels>
    void processBlockModern(const Buffers<Sample>& in, const Buffers<Sample>& out, int32_t n);
    template <typename Sample, int Channels, typename Build>
    void runBlock(const Buffers<Sample>& in, const Buffers<Sample>& out, int32_t n);
    template <typename Sample>
    void passThrough(QRT::ChannelBuffers<Sample> in, QRT::ChannelBuffers<Sample> out, int32_t n);

    void clearState();
    void prepareForSampleRate();

    double sampleRate_ = 44100.0;
    Buffers<float> floatIn_, floatOut_;
    Buffers<double> doubleIn_, doubleOut_;
    int32_t mode_ = 2;
    double driveTarget_ = 1.0, drive_ = 1.0, inverseDrive_ = 1.0;
    int32_t ratioIndex_ = 3;
    double outputGainTarget_ = 1.0, outputGain_ = 1.0;
    int32_t valveLevelIndex_ = 3;
    double valveDriveFactor_ = 1.0, valveCeilingFactor_ = 1.0;
    NoiseGenerator noise_;
    std::unique_ptr<BiquadFilter> fastDetector_;
    std::unique_ptr<BiquadFilter> slowDetector_;
    std::unique_ptr<BiquadFilter> envelopeFilter_;
    std::unique_ptr<BiquadFilter> meterFilter_;
    std::unique_ptr<BiquadFilter> sidechainLeft_;
    std::unique_ptr<BiquadFilter> sidechainRight_;
    int32_t attackRatioIndex_ = 3;
    double envelope_ = 0.0001;
    double meterGain_ = 1.0;
    double timeConstant_ = 0.05;
    BlockScratch scratch_;  // the block routine's work arrays
    // Whether the next chunk's recursive passes try without the filters' subnormal guard
    // first (VelmoraSignalPath.cpp). A guess from the last chunk: either way the output is
    // the guarded one, only the work differs.
    bool guardFreeFront_ = true, guardFreeEnvelope_ = true;
};

}  // namespace Velmora

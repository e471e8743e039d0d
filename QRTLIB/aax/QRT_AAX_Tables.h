#pragma once

// Process-wide tables of the host adapter, built when the module loads and read-only
// afterwards: the identifier of every parameter index as the host knows it, which ids
// the render procedure takes from the data-in ports, the custom meter list, and the
// plug-in's identity and render-context layout.

#include <cstdint>

#include "AAX.h"

namespace QRT_AAX {

inline constexpr int32_t kIdentifierCount = 29;  // parameter indices 0..28
inline constexpr int32_t kPortCount = 12;        // stored ids 0..11
inline constexpr int32_t kCustomMeterCount = 64;
inline constexpr int32_t kMeterCount = 3 + kCustomMeterCount;

// "%d: %s" of the index and its name ("2: Ratio", "1:  "); "" outside 0..28.
const char* identifier(int32_t index);
// The index whose identifier equals `id` exactly (the last one if several do), or -1.
int32_t findIdentifier(const char* id);
// True for the ids whose value the render procedure takes from their data-in port.
bool isPortParameter(int32_t id);
// Up to 64 parameter indices whose values travel through the custom meters, ended by -1
// (65 entries).
const int32_t* customMeterList();

// The 67 meter identifiers in description order: input, output, gain reduction, then
// the 64 custom meters.
extern const AAX_CTypeID kMeterIDs[kMeterCount];

// Identity.
inline constexpr const char* kManufacturerName = "Vantreel";
inline constexpr const char* kPackageNames[3] = {"QRT Velmora - opto compressor", "QRT Velmora", "QRT Velmora"};
inline constexpr uint32_t kPackageVersion = 2200;
inline constexpr const char* kEffectIdentifier = "com.vantreel.aax.velmora";
inline constexpr const char* kEffectName = "QRT Velmora";
inline constexpr AAX_CTypeID kManufacturerID = AAX_FourChar("QRTa");
inline constexpr AAX_CTypeID kProductID = AAX_FourChar("QVLM");
inline constexpr AAX_CTypeID kPlugInIDMono = AAX_FourChar("VLMm");
inline constexpr AAX_CTypeID kPlugInIDStereo = AAX_FourChar("VLMs");
inline constexpr AAX_CTypeID kPlugInIDAudioSuite = AAX_FourChar("VLMa");
inline constexpr const char* kPageTableFile = "QRTVelmoraPageTables.xml";
inline constexpr const char* kMidiNodeName = "QRT Velmora";
inline constexpr const char* kTransportNodeName = "Transport";

// Render-context fields.
enum Field : AAX_CFieldIndex {
    kFieldBypass = 0,
    kFieldFirstPort = 1,  // id i at 1 + i
    kFieldAudioIn = 13,
    kFieldAudioOut = 14,
    kFieldBufferLength = 15,
    kFieldSampleRate = 16,
    kFieldMeters = 17,
    kFieldMidiIn = 18,
    kFieldTransport = 20,
    kFieldRenderBlock = 21,
    kFieldLatency = 22,
    kFieldLastSampleRate = 23,
    kFieldEffect = 24,
    kFieldCount = 25,
};

// Chunks.
inline constexpr AAX_CTypeID kFullStateChunkID = 0x416C6C20;  // 'All '
inline constexpr uint32_t kChunkTrailerWord = 0x00300000;

// Float bits 0xBFD53F7D (-1.666): "no value yet" in the render-side caches.
float unsetSentinel();

}  // namespace QRT_AAX

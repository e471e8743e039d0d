#pragma once

// Basic vocabulary of our AAX platform layer: result codes, four-character
// identifiers, field indices and the numbered constants the description uses.
// The host side (tools/aaxhost) and the plug-in side share these headers; both are
// built by the same compiler, so interfaces cross the module boundary as plain C++
// abstract classes.

#include <cstdint>

using AAX_Result = int32_t;
using AAX_CTypeID = uint32_t;      // four characters, first in the most significant byte
using AAX_CFieldIndex = uint32_t;  // pointer slot of a render context
using AAX_CPropertyValue = int32_t;

// Result codes. 0 is success; the negative ones are what callers test for.
enum AAX_EError : AAX_Result {
    AAX_SUCCESS = 0,
    AAX_ERROR_INVALID_PARAMETER_ID = -20001,
    AAX_ERROR_INVALID_STRING_CONVERSION = -20002,
    AAX_ERROR_INVALID_METER_INDEX = -20003,
    AAX_ERROR_NULL_OBJECT = -20004,
    AAX_ERROR_OLDER_VERSION = -20005,
    AAX_ERROR_INVALID_CHUNK_INDEX = -20006,
    AAX_ERROR_INVALID_CHUNK_ID = -20007,
    AAX_ERROR_INCORRECT_CHUNK_SIZE = -20008,
    AAX_ERROR_UNIMPLEMENTED = -20009,
    AAX_ERROR_INVALID_PARAMETER_INDEX = -20010,
    AAX_ERROR_NOT_INITIALIZED = -20011,  // also: a chunk too short to hold its data
    AAX_ERROR_ACF_ERROR = -20012,
    AAX_ERROR_INVALID_METER_TYPE = -20013,
    AAX_ERROR_CONTEXT_ALREADY_HAS_METERS = -20014,
    AAX_ERROR_NULL_COMPONENT = -20015,
    AAX_ERROR_PORT_ID_OUT_OF_RANGE = -20016,  // private field: null, misplaced or wrong size
    AAX_ERROR_FIELD_TYPE_DOES_NOT_SUPPORT_DIRECT_ACCESS = -20017,
    AAX_ERROR_DIRECT_ACCESS_OUT_OF_BOUNDS = -20018,
};

// An exception that escapes an entry point is answered with this code.
inline constexpr AAX_Result AAX_RESULT_UNEXPECTED = static_cast<AAX_Result>(0x8000FFFFu);
// A chunk whose size field is below this cannot hold a state (see SetChunk).
inline constexpr AAX_Result AAX_ERROR_CHUNK_TOO_SHORT = AAX_ERROR_NOT_INITIALIZED;

// 'abcd' as a 32-bit value with 'a' in the most significant byte.
constexpr AAX_CTypeID AAX_FourChar(const char (&s)[5]) {
    return (static_cast<uint32_t>(static_cast<unsigned char>(s[0])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(s[1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(s[2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(s[3]));
}
// The four characters of an identifier, first character first, NUL-terminated.
struct AAX_FourCharText {
    char text[5];
};
constexpr AAX_FourCharText AAX_FourCharToText(AAX_CTypeID id) {
    return {{static_cast<char>(id >> 24), static_cast<char>((id >> 16) & 0xFF),
             static_cast<char>((id >> 8) & 0xFF), static_cast<char>(id & 0xFF), '\0'}};
}

// Where a parameter value change comes from.
enum AAX_EUpdateSource : int32_t {
    AAX_eUpdateSource_Unspecified = 0,  // the host's own edits and automation playback
    AAX_eUpdateSource_Parameter = 1,    // the host's echo of the plug-in's own set request
    AAX_eUpdateSource_Chunk = 2,        // a restored controls chunk
    AAX_eUpdateSource_Delay = 3,        // a deferred update
};

enum AAX_EParameterType : int32_t {
    AAX_eParameterType_Discrete = 0,
    AAX_eParameterType_Continuous = 1,
};
inline constexpr int32_t AAX_kDefaultContinuousSteps = 128;

// Data-in port kinds.
enum AAX_EDataInPortType : int32_t {
    AAX_eDataInPortType_Unbuffered = 0,
    AAX_eDataInPortType_Buffered = 1,
};

// MIDI node kinds.
enum AAX_EMIDINodeType : int32_t {
    AAX_eMIDINodeType_LocalInput = 0,
    AAX_eMIDINodeType_LocalOutput = 1,
    AAX_eMIDINodeType_Global = 2,
    AAX_eMIDINodeType_Transport = 3,
};

// Factory (procedure-pointer) identifiers on an effect descriptor.
enum AAX_EProcPtrID : int32_t {
    AAX_eProcPtrID_Create_EffectParameters = 0,
    AAX_eProcPtrID_Create_EffectGUI = 1,
    AAX_eProcPtrID_Create_EffectDirectData = 5,
};

enum AAX_EResourceType : int32_t {
    AAX_eResourceType_PageTable = 1,
};

// Property numbers of a property map.
enum AAX_EProperty : int32_t {
    AAX_eProperty_ManufacturerID = 11,
    AAX_eProperty_ProductID = 12,
    AAX_eProperty_PlugInID_Native = 13,
    AAX_eProperty_PlugInID_AudioSuite = 14,
    AAX_eProperty_InputStemFormat = 51,
    AAX_eProperty_OutputStemFormat = 52,
    AAX_eProperty_UsesClientGUI = 60,  // platform flag; the host only records it
    AAX_eProperty_Meter_Type = 200,
    AAX_eProperty_Meter_Orientation = 201,
    AAX_eProperty_Meter_Ballistics = 202,
};

// Stem formats: (format index << 16) | channel count.
enum AAX_EStemFormat : int32_t {
    AAX_eStemFormat_Mono = 0x00000001,
    AAX_eStemFormat_Stereo = 0x00010002,
};
constexpr int32_t AAX_StemChannelCount(int32_t stem) { return stem & 0xFFFF; }

enum AAX_EMeterType : int32_t {
    AAX_eMeterType_Input = 0,
    AAX_eMeterType_Output = 1,
    AAX_eMeterType_CLGain = 2,
    AAX_eMeterType_Other = 5,
};

enum AAX_EEffectCategory : int32_t {
    AAX_ePlugInCategory_Dynamics = 2,
};

// Value written by ACFGetSDKVersion.
inline constexpr uint64_t AAX_SDK_VERSION = 0x20200B45B38ull;

// Interface identifiers asked of the host's unknown interface.
inline constexpr AAX_CTypeID AAX_IID_DescriptionHost = AAX_FourChar("dsch");
inline constexpr AAX_CTypeID AAX_IID_HostServices = AAX_FourChar("hsvc");

// A 16-byte class or interface identifier (only ACFGetClassFactory takes them).
struct AAX_UID {
    uint8_t bytes[16];
};

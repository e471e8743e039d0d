#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "QRTPresetRecord.h"

// Reading and writing single-setup containers as user preset files and as the shared
// clipboard value.
namespace QRTPresetFile {

// File rules: the container must be a single setup (marker 34) in either byte order
// with a complete header. The walk covers at most the header's records length of the
// bytes held; a setup record sets the name, a parameter record with id 0..11 sets that
// slot, a NaN or out-of-range value becoming the parameter's default. False when the
// bytes are not such a container; `target` may then be partly written only if the
// header was complete.
bool readFileRules(const uint8_t* data, size_t size, QRTPresetRecord& target);

enum class PasteOutcome {
    NotAContainer,  // absent, shorter than 5 bytes, or the magic reads neither way
    OtherMarker,    // a container, but not a single setup
    Incomplete,     // a single setup cut short (header or records): `target` is as it was
    Rejected,       // a value outside 0..1: `target` is as it was before the call
    Read,           // walked; `target` holds the name and values found
};

// Paste rules: as the file rules, except that the walk covers every byte held, a NaN
// counts as 0, and a value outside 0..1 or records running past the bytes reject the
// whole container.
PasteOutcome readPasteRules(const uint8_t* data, size_t size, QRTPresetRecord& target);

// "Mix.qrt.qrt" -> "Mix.qrt", "Mix" -> "Mix.qrt": every trailing ".qrt" (exact case)
// is removed, then one is appended. Works on names and whole paths alike.
std::string normaliseExtension(std::string name);

// Whether `name` (a file name without ".qrt") may name a preset: not blank, and free of
// control characters, which would break every list that shows it one name a line.
bool isAcceptableName(std::string_view name);

// A name from anywhere (a restored session, the clipboard, a preset file, a host) as a
// file name inside one folder: '/' becomes '-', so no name reaches another folder; bytes
// that are not UTF-8 text and control characters become '?', as a restored name is
// repaired. A blank result is "current". The name the user sees in the name field is this
// one, so what is shown is what is written.
std::string fileNameFor(std::string_view name);

// Writes `record` as a single-setup container to `path` (extension normalised first)
// without ever leaving a half-written file: the old file stays intact unless the whole
// new content was written. A file name that isAcceptableName() refuses is not written.
// `writtenPath` (when given) receives the normalised path and
// `error` a reason on failure.
bool save(const std::string& path, const QRTPresetRecord& record, int32_t extraState, int32_t zoomPercent,
          std::string* writtenPath = nullptr, std::string* error = nullptr);

// Largest file the library reads as a preset; real ones are 433 bytes.
inline constexpr size_t kMaxFileSize = 1u << 16;

}  // namespace QRTPresetFile

/*
 * Reads and writes single-setup preset containers. Both readers check the byte order and the
 * marker, read the header, and then share one record walk. That walk copies the setup name and the
 * decoded parameter values into a QRTPresetRecord. The file reader is lenient: it limits the walk
 * to the declared length and replaces bad values with parameter defaults. The paste reader instead
 * rejects bad or truncated input and restores the target. Saving normalises the extension, checks
 * the name, builds the block and writes it atomically.
 */
#include "QRTPresetFile.h"

#include <cmath>

#include "QRTFiles.h"
#include "QRTVelmoraState.h"
#include "VelmoraParameters.h"

namespace QRTPresetFile {
namespace S = QRTVelmoraState;
namespace {

// FileRules swaps a NaN or out-of-range value for the parameter's default; PasteRules turns NaN
// into 0 and fails on anything else outside 0..1.
enum class ValueRule { FileRules, PasteRules };

// Shared walk of both rule sets; false only when the paste rules reject a value.
// `truncated` tells whether the records ran past the bytes held.
bool walkSingleSetup(const uint8_t* records, size_t size, int32_t recordCount, bool swapped, ValueRule rule,
                     QRTPresetRecord& target, bool* truncated = nullptr) {
    S::Walker walker(records, size, recordCount, swapped);
    S::QRTStateRecord record;
    while (walker.next(record)) {
        if (record.type == S::kSetupRecord) {
            record.setupName(target.name);
        } else if (record.type == S::kParameterRecord) {
            uint32_t id = 0;
            float value = 0.0f;
            // Parameters that fail to decode, or whose id lies past the record's value array, are
            // skipped without failing the walk.
            if (!record.parameter(id, value, swapped) || id >= static_cast<uint32_t>(QRTPresetRecord::kValueCount))
                continue;
            if (rule == ValueRule::FileRules) {
                if (std::isnan(value) || value < 0.0f || value > 1.0f)
                    value = static_cast<float>(Velmora::getParameterDefault(id));
            } else {
                if (std::isnan(value)) value = 0.0f;
                if (value < 0.0f || value > 1.0f) return false;
            }
            target.values[id] = value;
        }
    }
    if (truncated) *truncated = walker.truncated();
    return true;
}

}  // namespace

bool readFileRules(const uint8_t* data, size_t size, QRTPresetRecord& target) {
    // At least five bytes are needed because the marker is read at offset 4.
    if (!data || size < 5) return false;
    const S::ByteOrder order = S::detectByteOrder(data, size);
    if (order == S::ByteOrder::Unknown || data[4] != S::kMarkerSingleSetup) return false;
    const bool swapped = order == S::ByteOrder::Swapped;
    S::QRTStateContainerHeader header;
    if (!S::readHeader(data, size, swapped, header)) return false;
    // The walk covers the smaller of the bytes held after the header and the declared records
    // length; for example, 100 held and 60 declared walks 60.
    size_t held = size - S::kHeaderSize;
    const auto declared = static_cast<uint32_t>(header.recordsLength);
    if (declared < held) held = declared;
    // The walk's result is ignored because FileRules never rejects, so any readable header returns
    // true, even when fewer records were read.
    walkSingleSetup(data + S::kHeaderSize, held, header.recordCount, swapped, ValueRule::FileRules, target);
    return true;
}

PasteOutcome readPasteRules(const uint8_t* data, size_t size, QRTPresetRecord& target) {
    if (!data || size < 5) return PasteOutcome::NotAContainer;
    const S::ByteOrder order = S::detectByteOrder(data, size);
    if (order == S::ByteOrder::Unknown) return PasteOutcome::NotAContainer;
    if (data[4] != S::kMarkerSingleSetup) return PasteOutcome::OtherMarker;
    const bool swapped = order == S::ByteOrder::Swapped;
    S::QRTStateContainerHeader header;
    if (!S::readHeader(data, size, swapped, header)) return PasteOutcome::Incomplete;
    // Values are written into the target during the walk, so this copy lets a rejected or
    // truncated paste leave the target unchanged.
    const QRTPresetRecord before = target;
    bool truncated = false;
    if (!walkSingleSetup(data + S::kHeaderSize, size - S::kHeaderSize, header.recordCount, swapped,
                         ValueRule::PasteRules, target, &truncated)) {
        target = before;
        return PasteOutcome::Rejected;
    }
    // A value cut short (by a failed or foreign writer) is not pasted half.
    if (truncated) {
        target = before;
        return PasteOutcome::Incomplete;
    }
    return PasteOutcome::Read;
}

std::string normaliseExtension(std::string name) {
    static constexpr std::string_view kExtension = ".qrt";
    // Every trailing ".qrt" is stripped before one is appended, so "Pad.qrt.qrt" and "Pad" both
    // become "Pad.qrt".
    while (name.size() >= kExtension.size() && name.compare(name.size() - kExtension.size(), kExtension.size(),
                                                             kExtension) == 0)
        name.resize(name.size() - kExtension.size());
    return name + std::string(kExtension);
}

bool isAcceptableName(std::string_view name) {
    // A name fails if it holds a control byte (below 0x20 or 0x7F) or is only spaces; an empty
    // name counts as blank.
    bool blank = true;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return false;
        if (byte != ' ') blank = false;
    }
    return !blank;
}

std::string fileNameFor(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        const size_t n = qrtUtf8SequenceLength(name.substr(i));
        const auto b = static_cast<unsigned char>(name[i]);
        // Bytes that don't start a valid UTF-8 sequence, and control bytes, each become one '?'
        // and advance a single byte; '/' becomes '-' so the name names no subfolder.
        if (n == 0 || b < 0x20 || b == 0x7F) {
            out += '?';
            ++i;
        } else if (b == '/') {
            out += '-';
            ++i;
        } else {
            out.append(name.substr(i, n));
            i += n;
        }
    }
    // A result that is blank, such as "" or "   ", falls back to "current".
    if (!isAcceptableName(out)) return "current";
    return out;
}

bool save(const std::string& path, const QRTPresetRecord& record, int32_t extraState, int32_t zoomPercent,
          std::string* writtenPath, std::string* error) {
    const std::string target = normaliseExtension(path);
    if (writtenPath) *writtenPath = target;
    const auto slash = target.find_last_of('/');
    const std::string_view fileName = std::string_view(target).substr(slash == std::string::npos ? 0 : slash + 1);
    // The last four characters are the ".qrt" appended above, so only the bare name is checked;
    // writtenPath is already set even if this fails.
    if (!isAcceptableName(fileName.substr(0, fileName.size() - 4))) {
        if (error) *error = "a preset name may not be blank or hold control characters";
        return false;
    }
    const std::vector<uint8_t> block = S::buildSingleSetup(record, extraState, zoomPercent);
    if (block.empty()) {
        if (error) *error = "out of memory";
        return false;
    }
    return QRTFiles::writeAtomically(target, block.data(), block.size(), error);
}

}  // namespace QRTPresetFile

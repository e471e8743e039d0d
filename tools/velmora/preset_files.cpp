/*
 * Reads, saves, lists and dumps preset files for the command line. loadPresetFile and
 * showPresetCommand both read through readPresetBytes; the first copies a file's stored values
 * into ControlSettings, the second prints every header field and record of a container.
 * savePresetCommand takes the same preset and control options as processing, builds a single-setup
 * block and writes it into the user preset folder, replacing an existing file only with --force.
 * listUserPresets prints the categories of the My presets group with each entry.
 */
#include "preset_files.h"

#include <dirent.h>

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <vector>

#include "QRTFiles.h"
#include "QRTPresetFile.h"
#include "QRTPresetLibrary.h"
#include "QRTSettingsStore.h"
#include "QRTVelmoraState.h"
#include "VelmoraFactoryBank.h"
#include "VelmoraParameters.h"
#include "cli.h"

namespace velmora_cli {

namespace {

namespace S = QRTVelmoraState;

// stat first, so that folders and devices get a clear message before any read; readWhole is capped
// at the preset size limit.
std::vector<uint8_t> readPresetBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) throw IoError("cannot open '" + path + "': " + std::strerror(errno));
    if (!S_ISREG(info.st_mode)) throw IoError("'" + path + "' is not a file");
    if (!QRTFiles::readWhole(path, bytes, QRTPresetFile::kMaxFileSize))
        throw IoError("cannot read '" + path + "' (unreadable, or too large for a preset file)");
    return bytes;
}

std::string baseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Only a lowercase ".qrt" is removed, and only when a name remains: "x.qrt" becomes "x", while
    // ".qrt" stays as it is.
    if (name.size() > 4 && name.ends_with(".qrt")) name.resize(name.size() - 4);
    return name;
}

std::string parameterName(uint32_t id) {
    // The buffer starts zeroed, so the string is empty if nothing is written into it.
    char name[Velmora::kParameterTextSize] = {};
    Velmora::getParameterName(id, name);
    return name;
}

std::string displayFor(uint32_t id, float value) {
    // The negated test also catches NaN; only values in 0..1 reach getParameterDisplay.
    if (!(value >= 0.0f && value <= 1.0f)) return "(outside 0..1)";
    char text[Velmora::kParameterTextSize] = "?";
    Velmora::getParameterDisplay(id, value, text);
    return text;
}

// A name as one line of a listing: control characters in names that other programs
// made (the plug-in refuses them) show as '?'.
std::string printable(std::string text) {
    // The cast to unsigned char keeps bytes of 0x80 and above, such as UTF-8, unchanged.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return text;
}

const char* markerName(uint8_t marker) {
    switch (marker) {
        case S::kMarkerFullState: return "full state";
        case S::kMarkerSingleSetup: return "single setup";
        default: return "unknown form";
    }
}

}  // namespace

void loadPresetFile(ControlSettings& settings, const std::string& path) {
    const std::vector<uint8_t> bytes = readPresetBytes(path);
    QRTPresetRecord record;
    // -1 marks Process as unset: if the file supplies no Process value it stays negative and the
    // load is refused.
    record.values[Velmora::Process] = -1.0f;
    if (!QRTPresetFile::readFileRules(bytes.data(), bytes.size(), record))
        throw IoError("'" + path + "' is not a preset file (no single-setup container)");
    // The negated test also rejects NaN.
    if (!(record.values[Velmora::Process] >= 0.0f))
        throw IoError("'" + path + "' holds no Process value; the plug-in would not load it either");
    // Values not flagged kParamStored are left at 0 rather than taken from the file.
    settings.presetValues.fill(0.0);
    for (uint32_t id = 0; id < static_cast<uint32_t>(Velmora::kStoredParameterCount); ++id)
        if (Velmora::getParameterFlags(id) & Velmora::kParamStored) settings.presetValues[id] = record.values[id];
    // The name is cut to fit the record's name field less one byte.
    settings.presetName = std::string(qrtCutUtf8(baseName(path), QRTPresetRecord::kNameSize - 1));
}

void listUserPresets() {
    const std::string root = QRTPresetLibrary::defaultRoot(false);
    if (root.empty()) {
        // An empty root means no home folder could be found.
        std::printf("\nUser presets: no home folder (set HOME or USERPROFILE)\n");
        return;
    }
    std::printf("\nUser presets (My presets) in %s\n", root.c_str());
    struct stat info {};
    // Any stat failure is reported as a folder not yet created.
    if (::stat(root.c_str(), &info) != 0) {
        std::printf("  (folder not created yet; 'velmora presets save NAME' creates it)\n");
        return;
    }
    if (!S_ISDIR(info.st_mode)) {
        std::printf("  (not a folder: a file of that name is in the way)\n");
        std::fprintf(stderr, "velmora presets: warning: '%s' is a file, not a folder; no user presets can be listed or saved\n",
                     root.c_str());
        return;
    }
    // An unreadable folder would list as empty; say why instead of showing "All (0)" alone.
    if (DIR* dir = ::opendir(root.c_str())) {
        ::closedir(dir);
    } else {
        // errno is saved before printf can change it.
        const int error = errno;
        std::printf("  (cannot be read)\n");
        std::fprintf(stderr, "velmora presets: warning: cannot read '%s': %s\n", root.c_str(), std::strerror(error));
        return;
    }
    const QRTPresetLibrary library(root);
    const QRTPresetGroup& group = library.group(QRTPresetLibrary::kMyPresets);
    for (const QRTPresetCategory& category : group.categories) {
        std::printf("%s (%zu)\n", printable(category.name).c_str(), category.entries.size());
        for (const QRTPresetEntry& entry : category.entries) {
            // Under "All", name the folder a preset lies in, as two can share a name.
            const bool inSubfolder = &category == &group.categories[0] && entry.folderCategory > 0;
            if (inSubfolder)
                std::printf("  %s  [%s]\n", printable(entry.name).c_str(),
                            printable(group.categories[static_cast<size_t>(entry.folderCategory)].name).c_str());
            else
                std::printf("  %s\n", printable(entry.name).c_str());
        }
    }
}

int savePresetCommand(std::span<const std::string> args) {
    ControlSettings settings;
    // Settings start from factory preset 0, and the options then apply in command-line order.
    settings.loadFactoryPreset(0);
    std::optional<std::string> name;
    bool force = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        // Any argument not starting with "--" is the name, and "--" makes the next one the name as
        // it stands, so "save -- --loud" names the preset "--loud".
        if (!arg.starts_with("--") || arg == "--") {
            if (arg == "--" && i + 1 < args.size()) arg = args[++i];
            if (name) throw UsageError("'presets save' takes one NAME ('" + arg + "' is a second)");
            name = arg;
            continue;
        }
        std::string option = arg.substr(2);
        std::optional<std::string> value;
        // "--param=X" splits at the first '='; without '=' the value comes from the following
        // argument through optionValue.
        if (const auto eq = option.find('='); eq != std::string::npos) {
            value = option.substr(eq + 1);
            option.resize(eq);
        }
        if (option == "force") {
            // "--force=yes" is refused, not read as true.
            if (value) throw UsageError("--force takes no value");
            force = true;
            continue;
        }
        const bool known =
            option == "preset" || option == "preset-file" || option == "param" || isPanelOption(option);
        if (!known) throw UsageError("unknown option '--" + option + "'; 'velmora presets --help' lists them");
        if (!value) value = optionValue(args, i, "--" + option);
        if (option == "preset")
            settings.loadFactoryPreset(resolveFactoryPreset(*value));
        else if (option == "preset-file")
            loadPresetFile(settings, *value);
        else if (option == "param")
            settings.overrides.push_back(parseParamOverride(*value));
        else
            settings.overrides.push_back(parsePanelOption(option, *value));
    }
    if (!name || name->empty()) throw UsageError("needs a preset name: velmora presets save NAME [options]");
    // The name becomes a file in the user folder, nothing else.
    if (name->find('/') != std::string::npos || (*name)[0] == '.')
        throw UsageError("preset name '" + *name + "' may not contain '/' or begin with '.'");
    const std::string fileName = QRTPresetFile::normaliseExtension(*name);
    // The last four characters of the file name are dropped to give the name stored in the preset.
    const std::string setupName = fileName.substr(0, fileName.size() - 4);
    if (!QRTPresetFile::isAcceptableName(setupName))
        throw UsageError("a preset name may not be blank or hold control characters (tab, newline, ...)");
    if (fileName.size() > 255) throw UsageError("preset name is too long for a file name");

    const std::string root = QRTPresetLibrary::defaultRoot(true);
    if (root.empty() || !QRTFiles::isDirectory(root))
        throw IoError("cannot create the user preset folder" + (root.empty() ? std::string() : " '" + root + "'"));
    const std::string path = root + "/" + fileName;
    const std::string exists = "'" + path + "' exists; add --force to replace it";
    struct stat info {};
    // lstat also counts a dangling symbolic link as existing; this early check refuses before any
    // block is built.
    if (!force && ::lstat(path.c_str(), &info) == 0) throw IoError(exists);

    QRTPresetRecord record;
    qrtSetRecordName(record, setupName);
    for (uint32_t id = 0; id < static_cast<uint32_t>(Velmora::kStoredParameterCount); ++id)
        record.values[id] = static_cast<float>(settings.finalValue(id));
    const std::vector<uint8_t> block =
        QRTVelmoraState::buildSingleSetup(record, 0, QRTSettingsStore::processZoomPercent());
    if (block.empty()) throw IoError("cannot save '" + path + "': out of memory");
    // Without --force the final step itself refuses to replace: another save of the
    // same new name between the check above and here must not be overwritten.
    QRTFiles::OutputFile file;
    std::string error;
    const auto existing = force ? QRTFiles::OutputFile::Existing::Replace : QRTFiles::OutputFile::Existing::Keep;
    if (!file.open(path, &error, existing) || !file.write(block.data(), block.size(), &error) ||
        !file.commit(&error)) {
        // A failure on a file that turned out to exist is reported as the same "exists" error as
        // the early check.
        if (file.existed()) throw IoError(exists);
        throw IoError("cannot save '" + path + "': " + error);
    }
    // The describeControls line then shows the name as saved in the record.
    settings.presetName = record.name;
    std::printf("saved %s\n  %s\n", path.c_str(), describeControls(settings).c_str());
    return kExitOk;
}

int showPresetCommand(std::span<const std::string> args) {
    if (args.size() != 1) throw UsageError("needs one file: velmora presets show FILE.qrt");
    const std::string& path = args[0];
    return showPresetBytes(path, readPresetBytes(path));
}

int showPresetBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    size_t start = 0;
    // A saved host state carries 8 bytes (0x02000000, 'QVLM') before its container.
    if (bytes.size() >= 8 + S::kHeaderSize && S::detectByteOrder(bytes.data() + 4, 4) == S::ByteOrder::Native &&
        S::detectByteOrder(bytes.data(), 4) == S::ByteOrder::Unknown)
        start = 8;
    const uint8_t* data = bytes.data() + start;
    const size_t size = bytes.size() - start;
    // The tag decides the byte order; without a tag in either order the file is refused.
    const S::ByteOrder order = S::detectByteOrder(data, size);
    if (order == S::ByteOrder::Unknown) throw IoError("'" + path + "' is not a preset container (no 'MLVQ' or 'QVLM')");
    const bool swapped = order == S::ByteOrder::Swapped;
    S::QRTStateContainerHeader h;
    if (!S::readHeader(data, size, swapped, h))
        throw IoError("'" + path + "' is cut short: " + std::to_string(size) + " bytes, the header alone needs 41");

    // The byte count includes any skipped prefix.
    std::printf("%s: %zu bytes%s\n", path.c_str(), bytes.size(), start ? " (host state: 8-byte prefix skipped)" : "");
    std::printf("byte order      %s\n", swapped ? "big-endian (\"QVLM\")" : "little-endian (\"MLVQ\")");
    std::printf("form            %u (%s)\n", h.marker, markerName(h.marker));
    std::printf("version         0x%08" PRIX32 "\n", static_cast<uint32_t>(h.version));
    std::printf("values/setup    %" PRId32 "\n", h.valuesPerSetup);
    std::printf("records         %" PRId32 " (%" PRId32 " bytes)\n", h.recordCount, h.recordsLength);
    std::printf("current slot    %" PRId32 "\n", h.currentSlot);
    std::printf("extra state     %" PRId32 "\n", h.extraState);
    std::printf("zoom            %" PRId32 " %%\n", h.zoom);

    // The walker starts right after the header and reads at most recordCount records, swapping
    // bytes if needed.
    S::Walker walker(data + S::kHeaderSize, size - S::kHeaderSize, h.recordCount, swapped);
    S::QRTStateRecord r;
    int32_t n = 0;
    while (walker.next(r)) {
        if (r.type == S::kSetupRecord) {
            char name[QRTPresetRecord::kNameSize];
            r.setupName(name);
            std::printf("[%2" PRId32 "] slot %-2" PRId32 " setup      \"%s\"\n", n, r.slot, name);
        } else if (uint32_t id; r.type == S::kParameterRecord) {
            float value = 0.0f;
            if (!r.parameter(id, value, swapped)) {
                std::printf("[%2" PRId32 "] slot %-2" PRId32 " parameter  (payload too short)\n", n, r.slot);
            } else {
                const std::string pname = id < 29 ? parameterName(id) : "?";
                std::printf("[%2" PRId32 "] slot %-2" PRId32 " parameter  %2" PRIu32 " %-12s %.4f  %s\n", n, r.slot,
                            id, pname.c_str(), static_cast<double>(value),
                            id < static_cast<uint32_t>(Velmora::kStoredParameterCount) ? displayFor(id, value).c_str()
                                                                                        : "(ignored id)");
            }
        } else {
            std::printf("[%2" PRId32 "] slot %-2" PRId32 " type %" PRId32 "     %" PRId32 " bytes (skipped)\n", n,
                        r.slot, r.type, r.payloadLength);
        }
        // n counts every record, including skipped types, so it matches the index column.
        ++n;
    }
    if (walker.truncated())
        std::printf("(the records run past the end of the file after %" PRId32 " of %" PRId32 ")\n", n,
                    h.recordCount);
    // The load preview is shown only for a single-setup container without the host prefix. It
    // parses the same bytes again, and the Process sentinel, not the return value, decides the
    // result.
    if (h.marker == S::kMarkerSingleSetup && start == 0) {
        QRTPresetRecord loaded;
        loaded.values[Velmora::Process] = -1.0f;
        QRTPresetFile::readFileRules(data, size, loaded);
        if (loaded.values[Velmora::Process] >= 0.0f) {
            ControlSettings settings;
            // Unlike loadPresetFile, every id below the stored count is copied, with no check of
            // kParamStored.
            for (uint32_t id = 0; id < static_cast<uint32_t>(Velmora::kStoredParameterCount); ++id)
                settings.presetValues[id] = loaded.values[id];
            std::printf("loads as        %s\n", describeControls(settings).c_str());
        } else {
            std::printf("loads as        nothing: no Process value, the plug-in reports \"error loading preset\"\n");
        }
    }
    return kExitOk;
}

}  // namespace velmora_cli

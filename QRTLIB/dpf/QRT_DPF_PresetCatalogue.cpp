#include "QRT_DPF_PresetCatalogue.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "QRTFiles.h"
#include "QRTPresetFile.h"
#include "QRTPresetLibrary.h"
#include "QRTPresetManager.h"

namespace QRT_DPF {

namespace {

constexpr std::string_view kFactoryKeyPrefix = "factory:";

// The path with ".", ".." and repeated separators resolved (and links, where it exists),
// so that two spellings of one file compare equal.
std::string normalPath(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
    if (ec) p = std::filesystem::path(path).lexically_normal();
    return p.string();
}

// "factory:N" -> N, or -1.
int32_t factoryIndexOf(const char* key) {
    if (!key || std::strncmp(key, kFactoryKeyPrefix.data(), kFactoryKeyPrefix.size()) != 0) return -1;
    const char* digits = key + kFactoryKeyPrefix.size();
    if (*digits < '0' || *digits > '9') return -1;
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(digits, &end, 10);
    if (errno != 0 || *end != '\0' || n < 0 || n > 100000) return -1;
    return static_cast<int32_t>(n);
}

}  // namespace

std::vector<CataloguedPreset> factoryPresets() {
    // A library without a user folder: the factory groups alone.
    const QRTPresetLibrary library{std::string()};
    const int32_t group = QRTPresetLibrary::kApplication;
    std::vector<CataloguedPreset> presets;
    const int32_t all = library.entryCount(group, 0);
    for (int32_t i = 0; i < all; ++i) {
        const QRTPresetEntry* e = library.entry(group, 0, i);
        if (!e || e->factoryIndex < 0) continue;
        CataloguedPreset p;
        p.name = e->name;
        p.loadKey = std::string(kFactoryKeyPrefix) + std::to_string(e->factoryIndex);
        for (int32_t c = 1; c < library.categoryCount(group); ++c)
            for (int32_t k = 0; k < library.entryCount(group, c); ++k)
                if (const QRTPresetEntry* f = library.entry(group, c, k); f && f->factoryIndex == e->factoryIndex) {
                    p.categories.push_back(library.group(group).categories[static_cast<size_t>(c)].name);
                    break;
                }
        presets.push_back(std::move(p));
    }
    return presets;
}

std::string userPresetFolder() { return QRTPresetLibrary::defaultRoot(true); }

bool userPresetInfo(const std::string& path, CataloguedPreset& preset, int32_t& osError, std::string& error) {
    osError = 0;
    std::vector<uint8_t> bytes;
    errno = 0;
    if (!QRTFiles::readWhole(path, bytes, QRTPresetFile::kMaxFileSize)) {
        osError = errno;
        error = "cannot read the preset file " + path + (errno ? std::string(": ") + std::strerror(errno) : "");
        return false;
    }
    QRTPresetRecord record;
    record.values[0] = -1.0f;  // stays negative unless the file holds a Process record, as the library reads it
    if (!QRTPresetFile::readFileRules(bytes.data(), bytes.size(), record) || !(record.values[0] >= 0.0f)) {
        error = "not a preset file: " + path;
        return false;
    }
    const std::filesystem::path p(path);
    std::string name = p.filename().string();
    const std::string ext = std::string(".") + kPresetFileExtension;
    if (name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0)
        name.resize(name.size() - ext.size());
    preset = {};
    preset.name = std::string(qrtCutUtf8(name, QRTPresetLibrary::kMaxNameLength));
    // A file in a folder of the user preset folder is filed under that folder's name.
    const std::string root = normalPath(QRTPresetLibrary::defaultRoot(false));
    const std::filesystem::path folder = std::filesystem::path(normalPath(path)).parent_path();
    if (!root.empty() && folder.parent_path() == std::filesystem::path(root))
        preset.categories.push_back(folder.filename().string());
    return true;
}

bool loadPreset(QRTPresetManager& manager, PresetLocation where, const char* location, const char* loadKey,
                int32_t& osError, std::string& error) {
    osError = 0;
    QRTPresetLibrary* library = manager.library();
    if (!library) {
        error = "no preset library";
        return false;
    }
    if (where == PresetLocation::Plugin) {
        const int32_t index = factoryIndexOf(loadKey);
        // The column of the preset's category, as the browser files it, else "All".
        const int32_t group = QRTPresetLibrary::kApplication;
        for (int32_t c = library->categoryCount(group) - 1; c >= 0 && index >= 0; --c)
            for (int32_t k = 0; k < library->entryCount(group, c); ++k)
                if (const QRTPresetEntry* e = library->entry(group, c, k); e && e->factoryIndex == index) {
                    manager.selectPreset(group, c, k);
                    return true;
                }
        error = std::string("no factory preset '") + (loadKey ? loadKey : "") + "'";
        return false;
    }
    if (where != PresetLocation::File || !location || !*location) {
        error = "unknown preset location";
        return false;
    }
    const std::string path = normalPath(location);
    if (!QRTFiles::isRegularFile(path)) {
        osError = ENOENT;
        error = std::string("no preset file ") + location;
        return false;
    }
    CataloguedPreset info;
    if (!userPresetInfo(path, info, osError, error)) return false;
    library->rescanUserPresets();
    const int32_t group = QRTPresetLibrary::kMyPresets;
    for (int32_t c = 0; c < library->categoryCount(group); ++c)
        for (int32_t k = 0; k < library->entryCount(group, c); ++k) {
            const QRTPresetEntry* e = library->entry(group, c, k);
            // Its own folder's column; files in the root only appear under "All".
            if (!e || (c != e->folderCategory && !(c == 0 && e->folderCategory == 0))) continue;
            if (normalPath(library->entryPath(group, c, k)) != path) continue;
            manager.selectPreset(group, c, k);
            if (std::strcmp(manager.current().name, QRTPresetManager::kLoadErrorName) == 0) {
                error = "cannot read the preset file " + path;
                return false;
            }
            return true;
        }
    error = "the preset file is not in the user preset folder (" + library->root() + "): " + path;
    return false;
}

}  // namespace QRT_DPF

/*
 * Lists the product's factory presets and the user's preset files for a host's preset browser, and
 * loads a chosen one through the preset manager. Factory presets get the load key "factory:N" from
 * their factory index and are filed under each category that holds them. User files pass through
 * readUserPreset, which places the file in the user folder and parses its values from one read.
 * loadPreset then selects the matching library entry, so the manager applies exactly those checked
 * values.
 */
#include "QRT_DPF_PresetCatalogue.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "QRTFiles.h"
#include "QRTPresetFile.h"
#include "QRTPresetLibrary.h"
#include "QRTPresetManager.h"

namespace QRT_DPF {

namespace {

constexpr std::string_view kFactoryKeyPrefix = "factory:";

// "factory:N" -> N, or -1.
int32_t factoryIndexOf(const char* key) {
    if (!key || std::strncmp(key, kFactoryKeyPrefix.data(), kFactoryKeyPrefix.size()) != 0) return -1;
    const char* digits = key + kFactoryKeyPrefix.size();
    // Requiring a digit right after the prefix stops strtol from accepting a sign or leading
    // space, so "factory:-1" and "factory: 3" both give -1.
    if (*digits < '0' || *digits > '9') return -1;
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(digits, &end, 10);
    // The end pointer and the range check reject "factory:12x" and anything above 100000, while
    // "factory:7" gives 7.
    if (errno != 0 || *end != '\0' || n < 0 || n > 100000) return -1;
    return static_cast<int32_t>(n);
}

}  // namespace

std::vector<CataloguedPreset> factoryPresets() {
    // A library without a user folder: the factory groups alone.
    const QRTPresetLibrary library{std::string()};
    const int32_t group = QRTPresetLibrary::kApplication;
    std::vector<CataloguedPreset> presets;
    // Column 0 of the application group is the full list, so each factory preset is visited once
    // here.
    const int32_t all = library.entryCount(group, 0);
    for (int32_t i = 0; i < all; ++i) {
        const QRTPresetEntry* e = library.entry(group, 0, i);
        if (!e || e->factoryIndex < 0) continue;
        CataloguedPreset p;
        p.name = e->name;
        p.loadKey = std::string(kFactoryKeyPrefix) + std::to_string(e->factoryIndex);
        // Starting at 1 skips the full list, and the break records a category at most once even
        // when it holds the preset twice.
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

namespace {

// Reads a user preset file the browser lists, once: its place in "My presets", its bytes
// and its values. False with the system error and the true reason otherwise.
bool readUserPreset(const std::string& root, const std::string& path, QRTPresetLibrary::UserFile& where,
                    double (&values)[12], int32_t& osError, std::string& error) {
    // Cleared first, so a file that reads fine but does not parse returns false with osError 0.
    osError = 0;
    if (!QRTPresetLibrary::findUserFile(root, path, where)) {
        osError = where.osError;
        error = where.reason;
        return false;
    }
    std::vector<uint8_t> bytes;
    // Clearing errno lets the size check below run only when the read failed without a system
    // error.
    errno = 0;
    if (!QRTFiles::readWhole(path, bytes, QRTPresetFile::kMaxFileSize)) {
        struct stat info {};
        // A failed read of a regular file larger than kMaxFileSize is reported as EFBIG with its
        // size, not as a generic read error.
        if (errno == 0 && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            static_cast<uint64_t>(info.st_size) > QRTPresetFile::kMaxFileSize) {
            osError = EFBIG;
            error = path + " is " + std::to_string(info.st_size) + " bytes, larger than any preset file (at most " +
                    std::to_string(QRTPresetFile::kMaxFileSize) + ")";
            return false;
        }
        osError = errno;
        error = "cannot read the preset file " + path + (errno ? std::string(": ") + std::strerror(errno) : "");
        return false;
    }
    if (!QRTPresetLibrary::userFileValues(bytes.data(), bytes.size(), values)) {
        error = "not a preset file: " + path;
        return false;
    }
    return true;
}

// A name or folder as hosts get it: UTF-8 text without control characters.
std::string hostText(std::string text) {
    qrtRepairName(text.data());
    return text;
}

}  // namespace

bool userPresetInfo(const std::string& path, CataloguedPreset& preset, int32_t& osError, std::string& error) {
    QRTPresetLibrary::UserFile where;
    double values[12] = {};
    if (!readUserPreset(QRTPresetLibrary::defaultRoot(false), path, where, values, osError, error)) return false;
    preset = {};
    // The shown name is the repaired file name, cut to kMaxNameLength on a UTF-8 boundary.
    preset.name = std::string(qrtCutUtf8(hostText(where.fileName), QRTPresetLibrary::kMaxNameLength));
    // A file in a folder of the user preset folder is filed under that folder's name.
    if (!where.folderName.empty()) preset.categories.push_back(hostText(where.folderName));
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
        // Scanning from the last category down selects the preset in its own category's column,
        // falling back to column 0 only when no other column holds it; an index of -1 skips the
        // loop and reports an error.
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
    // Read once: what was checked is what is applied, whatever happens to the file after.
    QRTPresetLibrary::UserFile file;
    double values[12] = {};
    // The values come from this single read, so a change to the file after the check cannot reach
    // the manager.
    if (!readUserPreset(library->root(), location, file, values, osError, error)) return false;
    // Rescanning lists a file saved since the last scan, so a newly found file can still be
    // matched.
    library->rescanUserPresets();
    const int32_t group = QRTPresetLibrary::kMyPresets;
    // Its own folder's column; files in the root only appear under "All".
    for (int32_t c = 0; c < library->categoryCount(group); ++c) {
        const bool root = file.folderName.empty();
        // Root files match only in column 0, and files in a folder only in a column whose
        // folderName is theirs.
        if (root != (c == 0)) continue;
        if (!root && library->group(group).categories[static_cast<size_t>(c)].folderName != file.folderName) continue;
        for (int32_t k = 0; k < library->entryCount(group, c); ++k) {
            const QRTPresetEntry* e = library->entry(group, c, k);
            // In column 0 a root file must also have folderCategory 0, so that a file with the
            // same name inside a folder is not taken for it.
            if (!e || e->fileName != file.fileName || (root && e->folderCategory != 0)) continue;
            manager.selectPreset(group, c, k, values);
            return true;
        }
    }
    error = "the preset file is no longer listed in the user preset folder (" + library->root() + "): " + location;
    return false;
}

}  // namespace QRT_DPF

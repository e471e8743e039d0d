#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "QRTPresetRecord.h"

// One preset in a browser column: a factory preset by bank index, or a user file.
struct QRTPresetEntry {
    int32_t factoryIndex = -1;   // -1 for a user file
    std::string name;            // user files: file name without ".qrt", at most 63 characters
    int32_t folderCategory = 0;  // user files: category of the folder it lies in, 0 the root
    std::string fileName;        // user files: the file's own name without ".qrt", uncut
};

struct QRTPresetCategory {
    std::string name;        // at most 63 characters
    std::string folderName;  // "My presets" folder categories: the folder's own name, uncut
    std::vector<QRTPresetEntry> entries;
};

struct QRTPresetGroup {
    std::string name;
    std::vector<QRTPresetCategory> categories;
};

// The process-wide lists of factory and user presets the browser shows and the preset
// managers load from. The first preset manager of the process builds it (acquire) and
// the last one frees it (release); everything runs on the host's UI thread.
class QRTPresetLibrary {
public:
    enum GroupIndex : int32_t { kApplication = 0, kDesigner = 1, kMyPresets = 2 };
    static constexpr int32_t kGroupCount = 3;
    static constexpr int32_t kMaxCategories = 128;
    static constexpr int32_t kMaxEntries = 512;
    static constexpr size_t kMaxNameLength = 63;
    // Root folder entries examined per scan, "." and ".." included.
    static constexpr int32_t kScanLimit = 127;
    static constexpr const char* kAllName = "All";
    static constexpr const char* kMainFolderName = "#MAIN FOLDER";
    static constexpr const char* kOpenFolderFailure = "Could not open user's preset folder";

    // Builds the library for `root` ("" for none): creates the root's folders when
    // missing, lists the factory bank and scans the user folder.
    explicit QRTPresetLibrary(std::string root);

    // The process-wide library: acquire() builds it on the first call (rooted at
    // defaultRoot()) and counts instances; release() frees it with the last one.
    static QRTPresetLibrary* acquire();
    static void release();
    static QRTPresetLibrary* instance();
    static int32_t instanceCount();

    // USERPROFILE (HOME when unset) + "/Documents/Vantreel/User Presets/QRT Velmora";
    // "" when neither variable is set. Missing levels are created unless `createFolders`
    // is false.
    static std::string defaultRoot(bool createFolders = true);
    const std::string& root() const { return root_; }

    // Rebuilds "My presets" from the disk.
    void rescanUserPresets();

    const QRTPresetGroup& group(int32_t group) const;
    int32_t categoryCount(int32_t group) const;
    int32_t entryCount(int32_t group, int32_t category) const;
    // Null when there is no such entry.
    const QRTPresetEntry* entry(int32_t group, int32_t category, int32_t index) const;
    // The root folder's own category, kept outside the listed ones.
    const QRTPresetCategory& mainFolder() const { return mainFolder_; }

    // Twelve normalised values of an entry (ids 0..11). A user file's parameters that
    // the file does not mention come out as 0; a file without a usable Process record,
    // or that cannot be read, fails.
    bool fetchEntryValues(int32_t group, int32_t category, int32_t index, double (&values)[12]) const;
    // Factory name or user file name; "" when there is no such entry.
    std::string entryName(int32_t group, int32_t category, int32_t index) const;
    // Full path of a user entry's file; "" for factory or missing entries.
    std::string entryPath(int32_t group, int32_t category, int32_t index) const;

    // The values of a user preset file's bytes, as fetchEntryValues reads them.
    static bool userFileValues(const uint8_t* bytes, size_t size, double (&values)[12]);

    // Where a user preset file lies in "My presets", when the browser lists it at all.
    struct UserFile {
        std::string folderName;  // the folder category's folder, "" for the root
        std::string fileName;    // the file's name without ".qrt"
        std::string reason;      // why not, when not listed
        int osError = 0;         // the system's error behind the reason, 0 when none
    };
    // Whether the browser of a library rooted at `root` lists the file at `path` (the root
    // and its first-level folders, no hidden ones, within the scan's limits, no link to
    // anything outside the root); false with a reason saying why not otherwise.
    static bool findUserFile(const std::string& root, const std::string& path, UserFile& found);

    // Saves `record` as a .qrt file at `path` (extension normalised, written atomically:
    // an existing file survives any failure) and rescans "My presets".
    bool savePresetFile(const std::string& path, const QRTPresetRecord& record, int32_t extraState,
                        int32_t zoomPercent, std::string* writtenPath = nullptr, std::string* error = nullptr);

    // Renames the file of user entry (group, category, index) to `newName` (+ ".qrt") in
    // the same folder and rescans "My presets". An existing file of that name is kept
    // (the call fails with `exists` set) unless `replace`. Returns the entry's new index
    // in the same group and category, -1 on failure with `error` saying why.
    int32_t renamePresetFile(int32_t group, int32_t category, int32_t index, const std::string& newName,
                             bool replace, std::string* error = nullptr, bool* exists = nullptr);

    // Opens the user preset root with the desktop's file manager without waiting for it.
    // A failure shows the message box (and logs the reason) when its verdict arrives,
    // from QRTShell::dispatchOpenVerdicts() on a later idle tick. Returns whether the
    // opener started.
    bool openPresetFolder() const;

    // Case-insensitive name order the lists use ("Alpha" < "beta" < "gamma", a prefix first).
    static bool nameLess(const std::string& a, const std::string& b);

private:
    void buildFactoryGroups();

    std::string root_;
    QRTPresetGroup groups_[kGroupCount];
    QRTPresetCategory mainFolder_;
};

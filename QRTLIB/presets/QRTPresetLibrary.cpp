#include "QRTPresetLibrary.h"

#include <algorithm>
#include <cctype>

#include "QRTDebugOutput.h"
#include "QRTFiles.h"
#include "QRTPresetFile.h"
#include "QRTShell.h"
#include "VelmoraFactoryBank.h"

namespace {

QRTPresetLibrary* gLibrary = nullptr;
int32_t gInstanceCount = 0;

constexpr std::string_view kExtension = ".qrt";

// Cuts to at most `limit` bytes without splitting a UTF-8 sequence.
std::string cutName(const std::string& name, size_t limit) { return std::string(qrtCutUtf8(name, limit)); }

bool isPresetFileName(const std::string& name) {
    return name.size() > kExtension.size() &&
           name.compare(name.size() - kExtension.size(), kExtension.size(), kExtension) == 0;
}

// Only regular files (or links to them) are presets: a FIFO or device named *.qrt would
// list an entry that can never load.
void scanFolder(const std::string& folder, int32_t categoryIndex, QRTPresetCategory& category) {
    QRTFiles::listFolder(folder, [&](const std::string& name, QRTFiles::EntryKind kind) {
        if (static_cast<int32_t>(category.entries.size()) >= QRTPresetLibrary::kMaxEntries) return false;
        if (!isPresetFileName(name) || kind != QRTFiles::EntryKind::File) return true;
        QRTPresetEntry entry;
        entry.fileName = name.substr(0, name.size() - kExtension.size());
        entry.name = cutName(entry.fileName, QRTPresetLibrary::kMaxNameLength);
        entry.folderCategory = categoryIndex;
        category.entries.push_back(std::move(entry));
        return true;
    });
}

}  // namespace

bool QRTPresetLibrary::nameLess(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int ca = std::toupper(static_cast<unsigned char>(a[i]));
        const int cb = std::toupper(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb;
    }
    return a.size() < b.size();
}

QRTPresetLibrary::QRTPresetLibrary(std::string root) : root_(std::move(root)) {
    buildFactoryGroups();
    rescanUserPresets();
}

std::string QRTPresetLibrary::defaultRoot(bool createFolders) {
    std::string path = QRTFiles::documentsFolder();
    if (path.empty()) return {};
    // Each level is created when missing; failures only mean an empty "My presets".
    path += "/Vantreel";
    if (createFolders) QRTFiles::makeDirectories(path);
    path += "/User Presets";
    if (createFolders) QRTFiles::makeDirectory(path);
    path += "/QRT Velmora";
    if (createFolders) QRTFiles::makeDirectory(path);
    return path;
}

QRTPresetLibrary* QRTPresetLibrary::acquire() {
    if (gInstanceCount++ == 0) gLibrary = new QRTPresetLibrary(defaultRoot());
    return gLibrary;
}

void QRTPresetLibrary::release() {
    if (gInstanceCount <= 0) return;
    if (--gInstanceCount == 0) {
        delete gLibrary;
        gLibrary = nullptr;
    }
}

QRTPresetLibrary* QRTPresetLibrary::instance() { return gLibrary; }

int32_t QRTPresetLibrary::instanceCount() { return gInstanceCount; }

void QRTPresetLibrary::buildFactoryGroups() {
    QRTPresetGroup& application = groups_[kApplication];
    application.name = "Application";
    application.categories.assign(1 + Velmora::kFactoryCategoryCount, {});
    application.categories[0].name = kAllName;
    for (int32_t c = 0; c < Velmora::kFactoryCategoryCount; ++c)
        application.categories[c + 1].name = Velmora::getFactoryCategoryName(c);

    QRTPresetGroup& designer = groups_[kDesigner];
    designer.name = "Designer";
    designer.categories.assign(1, {});
    designer.categories[0].name = kAllName;

    for (uint32_t index = 0; index < Velmora::kFactoryPresetCount; ++index) {
        char name[QRTPresetRecord::kNameSize + 1] = {};
        Velmora::PresetGrouping grouping;
        Velmora::getFactoryPreset(index, nullptr, name, &grouping);
        QRTPresetEntry entry;
        entry.factoryIndex = static_cast<int32_t>(index);
        entry.name = name;
        if (name[0]) application.categories[0].entries.push_back(entry);
        if (grouping.category >= 0 && grouping.category < Velmora::kFactoryCategoryCount)
            application.categories[grouping.category + 1].entries.push_back(entry);
        // The product's only designer has no name, so it gets no column of its own.
        designer.categories[0].entries.push_back(entry);
    }
    groups_[kMyPresets].name = "My presets";
}

void QRTPresetLibrary::rescanUserPresets() {
    QRTPresetGroup& user = groups_[kMyPresets];
    user.categories.clear();
    mainFolder_ = {};
    if (root_.empty()) {
        user.categories.push_back({kAllName, {}, {}});
        return;
    }

    // Category 0 stands for the root; every visible subfolder among the first entries
    // becomes the next one.
    std::vector<QRTPresetCategory> folders(1);
    folders[0].name = kMainFolderName;
    int32_t examined = 0;
    QRTFiles::listFolder(root_, [&](const std::string& name, QRTFiles::EntryKind kind) {
        if (++examined > kScanLimit) return false;
        if (name.empty() || name[0] == '.' || kind != QRTFiles::EntryKind::Folder) return true;
        if (static_cast<int32_t>(folders.size()) >= kMaxCategories) return true;
        QRTPresetCategory category;
        category.name = cutName(name, kMaxNameLength);
        category.folderName = name;
        folders.push_back(std::move(category));
        return true;
    });

    for (size_t c = 0; c < folders.size(); ++c) {
        const std::string folder = c == 0 ? root_ : root_ + "/" + folders[c].folderName;
        QRTDebug::output("\nPlugin's Main Preset Folder:" + root_);
        QRTDebug::output("\nLooking for *.qrt files in:" + folder);
        scanFolder(folder, static_cast<int32_t>(c), folders[c]);
    }

    QRTPresetCategory all;
    all.name = kAllName;
    for (const QRTPresetCategory& category : folders)
        for (const QRTPresetEntry& entry : category.entries) {
            if (static_cast<int32_t>(all.entries.size()) >= kMaxEntries) break;
            all.entries.push_back(entry);
        }
    mainFolder_ = std::move(folders[0]);
    folders[0] = std::move(all);

    // Subfolders by name; entries follow their folder's new number.
    std::vector<int32_t> order(folders.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int32_t>(i);
    std::stable_sort(order.begin() + 1, order.end(),
                     [&](int32_t a, int32_t b) { return nameLess(folders[a].name, folders[b].name); });
    std::vector<int32_t> newNumber(folders.size());
    for (size_t i = 0; i < order.size(); ++i) newNumber[order[i]] = static_cast<int32_t>(i);
    for (size_t i = 0; i < order.size(); ++i) user.categories.push_back(std::move(folders[order[i]]));
    // Names equal but for case, or the same name in several folders ("All"), keep one
    // order whatever order the disk lists them in: the root's file first, then by folder,
    // then by the bytes of the file's name. A restored session that names a user preset
    // takes the first of those that do not match it exactly, so the order must not vary.
    for (QRTPresetCategory& category : user.categories) {
        for (QRTPresetEntry& entry : category.entries) entry.folderCategory = newNumber[entry.folderCategory];
        std::sort(category.entries.begin(), category.entries.end(), [](const QRTPresetEntry& a, const QRTPresetEntry& b) {
            if (nameLess(a.name, b.name)) return true;
            if (nameLess(b.name, a.name)) return false;
            if (a.folderCategory != b.folderCategory) return a.folderCategory < b.folderCategory;
            return a.fileName < b.fileName;
        });
    }
    for (QRTPresetEntry& entry : mainFolder_.entries) entry.folderCategory = 0;
}

const QRTPresetGroup& QRTPresetLibrary::group(int32_t group) const {
    static const QRTPresetGroup kEmpty;
    return group >= 0 && group < kGroupCount ? groups_[group] : kEmpty;
}

int32_t QRTPresetLibrary::categoryCount(int32_t g) const {
    return static_cast<int32_t>(group(g).categories.size());
}

int32_t QRTPresetLibrary::entryCount(int32_t g, int32_t category) const {
    const auto& categories = group(g).categories;
    if (category < 0 || category >= static_cast<int32_t>(categories.size())) return 0;
    return static_cast<int32_t>(categories[category].entries.size());
}

const QRTPresetEntry* QRTPresetLibrary::entry(int32_t g, int32_t category, int32_t index) const {
    if (category < 0 || category >= kMaxCategories || index < 0 || index >= kMaxEntries) return nullptr;
    const auto& categories = group(g).categories;
    if (category >= static_cast<int32_t>(categories.size())) return nullptr;
    const auto& entries = categories[category].entries;
    if (index >= static_cast<int32_t>(entries.size())) return nullptr;
    return &entries[index];
}

std::string QRTPresetLibrary::entryPath(int32_t g, int32_t category, int32_t index) const {
    const QRTPresetEntry* e = entry(g, category, index);
    if (!e || e->factoryIndex >= 0 || root_.empty()) return {};
    std::string path = root_ + "/";
    const auto& folders = groups_[kMyPresets].categories;
    if (e->folderCategory >= 1 && e->folderCategory < static_cast<int32_t>(folders.size()))
        path += folders[e->folderCategory].folderName + "/";
    return path + e->fileName + std::string(kExtension);
}

bool QRTPresetLibrary::fetchEntryValues(int32_t g, int32_t category, int32_t index, double (&values)[12]) const {
    const QRTPresetEntry* e = entry(g, category, index);
    if (!e) return false;
    if (e->factoryIndex >= 0) {
        std::fill(std::begin(values), std::end(values), 0.0);
        Velmora::getFactoryPreset(static_cast<uint32_t>(e->factoryIndex), values, nullptr, nullptr);
        return true;
    }
    std::vector<uint8_t> bytes;
    if (!QRTFiles::readWhole(entryPath(g, category, index), bytes, QRTPresetFile::kMaxFileSize)) return false;
    QRTPresetRecord record;
    record.values[0] = -1.0f;  // stays negative unless the file holds a Process record
    QRTPresetFile::readFileRules(bytes.data(), bytes.size(), record);
    if (!(record.values[0] >= 0.0f)) return false;
    for (int i = 0; i < QRTPresetRecord::kValueCount; ++i) values[i] = record.values[i];
    return true;
}

std::string QRTPresetLibrary::entryName(int32_t g, int32_t category, int32_t index) const {
    const QRTPresetEntry* e = entry(g, category, index);
    return e ? e->name : std::string();
}

bool QRTPresetLibrary::savePresetFile(const std::string& path, const QRTPresetRecord& record, int32_t extraState,
                                      int32_t zoomPercent, std::string* writtenPath, std::string* error) {
    std::string reason;
    const bool saved = QRTPresetFile::save(path, record, extraState, zoomPercent, writtenPath, &reason);
    if (!saved) QRTDebug::logError("could not save preset " + QRTPresetFile::normaliseExtension(path) + ": " + reason);
    if (error) *error = reason;
    rescanUserPresets();
    return saved;
}

int32_t QRTPresetLibrary::renamePresetFile(int32_t g, int32_t category, int32_t index, const std::string& newName,
                                          bool replace, std::string* error, bool* exists) {
    if (exists) *exists = false;
    const auto fail = [error](const std::string& reason) {
        if (error) *error = reason;
        return -1;
    };
    const std::string from = entryPath(g, category, index);
    if (from.empty()) return fail("factory presets cannot be renamed");
    if (!QRTPresetFile::isAcceptableName(newName) || newName.find('/') != std::string::npos)
        return fail("a preset name may not be blank or hold \"/\" or control characters");
    const std::string to = from.substr(0, from.find_last_of('/') + 1) + newName + std::string(kExtension);
    if (to == from) return index;
    // Without the user's word an existing file stays: the system refuses to replace it,
    // so no file that appears meanwhile is lost either.
    std::string reason;
    if (!QRTFiles::renameFile(from, to, replace, &reason, exists)) {
        QRTDebug::logError("could not rename preset " + from + " to " + to + ": " + reason);
        return fail(reason);
    }
    rescanUserPresets();
    const int32_t count = entryCount(g, category);
    for (int32_t i = 0; i < count; ++i)
        if (entryPath(g, category, i) == to) return i;
    return -1;
}

bool QRTPresetLibrary::openPresetFolder() const {
    // The verdict comes on a later idle tick; the library may be gone by then, so the
    // callback keeps its own copy of the path.
    return QRTShell::open(root_, [root = root_](QRTShell::OpenResult result) {
        if (result == QRTShell::OpenResult::Opened) return;
        QRTDebug::logError(std::string(kOpenFolderFailure) + ": " + root);
        QRTShell::showMessageBox(kOpenFolderFailure, root);
    });
}

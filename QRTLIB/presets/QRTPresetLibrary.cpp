#include "QRTPresetLibrary.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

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

// Whether a link's target lies inside the real root: a link to a file or folder outside
// the user preset folder is not listed (nor loaded), as no outside file is.
bool linkStaysInside(const std::string& realRoot, const std::string& path) {
    const std::string target = QRTFiles::realPath(path);
    return !target.empty() && !realRoot.empty() && target.size() > realRoot.size() &&
           target.compare(0, realRoot.size(), realRoot) == 0 && target[realRoot.size()] == '/';
}

// Whether a listed entry of the wanted kind counts: links count by their target (the
// listing follows them), and only when it lies inside the root. A FIFO or device named
// *.qrt would list an entry that can never load, so only files and folders are asked for.
bool entryCounts(const std::string& folder, const std::string& name, QRTFiles::EntryKind kind,
                 QRTFiles::EntryKind wanted, const std::string& realRoot) {
    if (kind != wanted) return false;
    const std::string path = folder + "/" + name;
    return QRTFiles::nodeKind(path, false) != QRTFiles::NodeKind::Link || linkStaysInside(realRoot, path);
}

bool isPresetFileName(const std::string& name) {
    return name.size() > kExtension.size() &&
           name.compare(name.size() - kExtension.size(), kExtension.size(), kExtension) == 0;
}

// The preset files a folder lists, in the disk's order, at most kMaxEntries. False when
// the folder cannot be read (errno set where the system gives a reason).
bool scanFolder(const std::string& folder, int32_t categoryIndex, QRTPresetCategory& category,
                const std::string& realRoot) {
    return QRTFiles::listFolder(folder, [&](const std::string& name, QRTFiles::EntryKind kind) {
        if (static_cast<int32_t>(category.entries.size()) >= QRTPresetLibrary::kMaxEntries) return false;
        if (!isPresetFileName(name) || !entryCounts(folder, name, kind, QRTFiles::EntryKind::File, realRoot))
            return true;
        QRTPresetEntry entry;
        entry.fileName = name.substr(0, name.size() - kExtension.size());
        entry.name = cutName(entry.fileName, QRTPresetLibrary::kMaxNameLength);
        entry.folderCategory = categoryIndex;
        category.entries.push_back(std::move(entry));
        return true;
    });
}

// The root's folders that become categories, in the disk's order: among the first
// kScanLimit entries, not hidden, at most kMaxCategories - 1. False when the root cannot
// be read (errno set where the system gives a reason).
bool listFolders(const std::string& root, const std::string& realRoot, std::vector<std::string>& folders) {
    int32_t examined = 0;
    return QRTFiles::listFolder(root, [&](const std::string& name, QRTFiles::EntryKind kind) {
        if (++examined > QRTPresetLibrary::kScanLimit) return false;
        if (name.empty() || name[0] == '.' || !entryCounts(root, name, kind, QRTFiles::EntryKind::Folder, realRoot))
            return true;
        if (static_cast<int32_t>(folders.size()) + 1 >= QRTPresetLibrary::kMaxCategories) return true;
        folders.push_back(name);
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
    const std::string realRoot = QRTFiles::realPath(root_);
    std::vector<std::string> names;
    listFolders(root_, realRoot, names);
    for (const std::string& name : names) {
        QRTPresetCategory category;
        category.name = cutName(name, kMaxNameLength);
        category.folderName = name;
        folders.push_back(std::move(category));
    }

    for (size_t c = 0; c < folders.size(); ++c) {
        const std::string folder = c == 0 ? root_ : root_ + "/" + folders[c].folderName;
        QRTDebug::output("\nPlugin's Main Preset Folder:" + root_);
        QRTDebug::output("\nLooking for *.qrt files in:" + folder);
        scanFolder(folder, static_cast<int32_t>(c), folders[c], realRoot);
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
    return userFileValues(bytes.data(), bytes.size(), values);
}

bool QRTPresetLibrary::userFileValues(const uint8_t* bytes, size_t size, double (&values)[12]) {
    QRTPresetRecord record;
    record.values[0] = -1.0f;  // stays negative unless the file holds a Process record
    QRTPresetFile::readFileRules(bytes, size, record);
    if (!(record.values[0] >= 0.0f)) return false;
    for (int i = 0; i < QRTPresetRecord::kValueCount; ++i) values[i] = record.values[i];
    return true;
}

bool QRTPresetLibrary::findUserFile(const std::string& root, const std::string& path, UserFile& found) {
    found = {};
    const auto fail = [&found](const std::string& reason, int osError = 0) {
        found.reason = reason;
        found.osError = osError;
        return false;
    };
    if (root.empty()) return fail("there is no user preset folder (neither HOME nor USERPROFILE is set)");
    using QRTFiles::NodeKind;
    const NodeKind kind = QRTFiles::nodeKind(path, true);
    if (kind == NodeKind::Missing) {
        const int code = errno;
        return fail("no preset file " + path + ": " + std::strerror(code), code);
    }
    if (kind == NodeKind::Folder) return fail(path + " is a folder, not a preset file");
    if (kind != NodeKind::File)
        return fail(path + " is not a file but " +
                    (kind == NodeKind::Fifo ? "a FIFO" : kind == NodeKind::Socket ? "a socket" : "a device"));
    const std::string realRoot = QRTFiles::realPath(root);
    if (realRoot.empty()) {
        const int code = errno;
        return fail("the user preset folder " + root + " cannot be reached: " + std::strerror(code), code);
    }
    // Where the file lies: its folder with every link resolved, the file's own name as given.
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string folder = QRTFiles::realPath(slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash));
    std::string folderName;
    if (folder != realRoot) {
        const size_t up = folder.find_last_of('/');
        const std::string parent = folder.substr(0, up);
        if (folder.compare(0, realRoot.size() + 1, realRoot + "/") != 0)
            return fail(path + " is outside the user preset folder (" + root + ")");
        if (parent != realRoot)
            return fail(path + " lies deeper than the first level of folders in the user preset folder (" + root +
                        "), where no preset is listed");
        folderName = folder.substr(up + 1);
        if (folderName[0] == '.') return fail(path + " lies in a hidden folder, where no preset is listed");
    }
    if (!isPresetFileName(name)) return fail(path + " does not end in \".qrt\"");
    const std::string fileName = name.substr(0, name.size() - kExtension.size());
    if (!folderName.empty()) {
        std::vector<std::string> folders;
        if (!listFolders(realRoot, realRoot, folders)) {
            const int code = errno;
            return fail("the user preset folder " + root + " cannot be read: " + std::strerror(code), code);
        }
        const auto at = std::find(folders.begin(), folders.end(), folderName);
        if (at == folders.end())
            return fail("the folder of " + path + " is beyond the " + std::to_string(kMaxCategories - 1) +
                        " folders the user preset folder lists");
    }
    QRTPresetCategory listed;
    if (!scanFolder(folder, 0, listed, realRoot)) {
        const int code = errno;
        return fail("the folder of " + path + " cannot be read: " + std::strerror(code), code);
    }
    const bool there = std::any_of(listed.entries.begin(), listed.entries.end(),
                                   [&](const QRTPresetEntry& e) { return e.fileName == fileName; });
    if (!there) {
        if (QRTFiles::nodeKind(path, false) == NodeKind::Link && !linkStaysInside(realRoot, path))
            return fail(path + " is a link to a file outside the user preset folder (" + root + ")");
        return fail(path + " is beyond the " + std::to_string(kMaxEntries) + " presets a folder lists");
    }
    found.folderName = folderName;
    found.fileName = fileName;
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

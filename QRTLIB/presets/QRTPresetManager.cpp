#include "QRTPresetManager.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <sys/stat.h>

#include "QRTMasterController.h"
#include "QRTPresetFile.h"
#include "QRTPresetLibrary.h"
#include "QRTSettingsStore.h"
#include "QRTVelmoraState.h"
#include "VelmoraFactoryBank.h"
#include "VelmoraParameters.h"

namespace {

constexpr int32_t kRingMask = QRTPresetManager::kUndoSlots - 1;
static_assert((QRTPresetManager::kUndoSlots & kRingMask) == 0, "the ring size must be a power of two");

uint32_t steadyMilliseconds() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

constexpr int32_t kFactoryGroup = QRTPresetLibrary::kApplication;

// The value compared at 1/10000 resolution, rounding half up.
int64_t tenThousandths(double value) { return static_cast<int64_t>(value * 10000.0 + 0.5); }

void setName(QRTPresetRecord& record, const std::string& name) { qrtSetRecordName(record, name); }

bool isStored(uint32_t id) { return (Velmora::getParameterFlags(id) & Velmora::kParamStored) != 0; }

// Which preset an entry is, whatever list shows it: a factory preset by its bank index,
// a user preset by its file.
struct EntryIdentity {
    bool known = false;
    int32_t factoryIndex = -1;
    std::string path;
};

EntryIdentity identify(const QRTPresetLibrary* library, int32_t group, int32_t category, int32_t index) {
    EntryIdentity id;
    const QRTPresetEntry* e = library ? library->entry(group, category, index) : nullptr;
    if (!e) return id;
    id.known = true;
    id.factoryIndex = e->factoryIndex;
    if (e->factoryIndex < 0) id.path = library->entryPath(group, category, index);
    return id;
}

// The place of that preset in a list, or -1 when the list does not hold it.
int32_t placeOf(const QRTPresetLibrary* library, const EntryIdentity& id, int32_t group, int32_t category) {
    if (!library || !id.known) return -1;
    const int32_t count = library->entryCount(group, category);
    for (int32_t i = 0; i < count; ++i) {
        const QRTPresetEntry* e = library->entry(group, category, i);
        if (!e || e->factoryIndex != id.factoryIndex) continue;
        if (id.factoryIndex >= 0 || library->entryPath(group, category, i) == id.path) return i;
    }
    return -1;
}

}  // namespace

QRTPresetManager::QRTPresetManager(QRTMasterController* controller, TickSource ticks)
    : chunkBuffer_(new (std::nothrow) uint8_t[kChunkBufferSize]),
      controller_(controller),
      ticks_(std::move(ticks)) {
    if (!ticks_) ticks_ = steadyMilliseconds;
    library_ = QRTPresetLibrary::acquire();
    for (int32_t i = 0; i < kBankSize; ++i) workingBank_[i] = Velmora::makeFactoryRecord(static_cast<uint32_t>(i));
    defaultRecord_ = workingBank_[0];
    clipboardRecord_ = Velmora::makeFactoryRecord(0);
    zoomPercent_ = QRTSettingsStore::processZoomPercent();

    loadPresetInto(QRTPresetLibrary::kApplication, 0, 0, setupA_, false);
    setLoaded(QRTPresetLibrary::kApplication, 0, 0);
    setupARef_ = setupA_;
    setupB_ = setupA_;
    setupBRef_ = setupA_;
    lastChangeTick_ = ticks_();
}

QRTPresetManager::~QRTPresetManager() {
    const double hints = QRTSettingsStore::processHints() ? 1.0 : 0.0;
    const double zoom = QRTSettingsStore::storedFromZoomPercent(QRTSettingsStore::processZoomPercent());
    if (controller_) {
        controller_->writeSetting(QRTSettingsStore::kHintsSetting, hints);
        controller_->writeSetting(QRTSettingsStore::kZoomSetting, zoom);
    } else {
        QRTSettingsStore::writeSetting(QRTSettingsStore::kHintsSetting, hints);
        QRTSettingsStore::writeSetting(QRTSettingsStore::kZoomSetting, zoom);
    }
    QRTPresetLibrary::release();
}

void QRTPresetManager::setTickSource(TickSource ticks) { ticks_ = ticks ? std::move(ticks) : steadyMilliseconds; }

// ---------------------------------------------------------------- loading

bool QRTPresetManager::loadPresetInto(int32_t group, int32_t category, int32_t index, QRTPresetRecord& target,
                                      bool userInitiated) {
    double values[QRTPresetRecord::kValueCount] = {};
    if (!library_ || !library_->fetchEntryValues(group, category, index, values)) {
        setName(target, kLoadErrorName);
        return false;
    }
    takeValues(group, category, index, values, target, userInitiated);
    return true;
}

void QRTPresetManager::takeValues(int32_t group, int32_t category, int32_t index, const double (&values)[12],
                                  QRTPresetRecord& target, bool userInitiated) {
    const bool factoryGroup = group == QRTPresetLibrary::kApplication || group == QRTPresetLibrary::kDesigner;
    for (uint32_t id = 0; id < static_cast<uint32_t>(kParameterCount); ++id) {
        const uint32_t flags = Velmora::getParameterFlags(id);
        if (!(flags & Velmora::kParamStored)) continue;
        if ((flags & Velmora::kParamKeepOnRecall) && userInitiated && factoryGroup) continue;
        target.values[id] = static_cast<float>(values[id]);
    }
    setName(target, library_ ? library_->entryName(group, category, index) : std::string());
}

void QRTPresetManager::selectPreset(int32_t index) { selectPreset(group_, category_, index); }

void QRTPresetManager::selectPreset(int32_t group, int32_t category, int32_t index) {
    beginPresetChange();
    group_ = group;
    category_ = category;
    index_ = index;
    loadPresetInto(group_, category_, index_, *current_, true);
    setLoaded(group_, category_, index_);
    *currentRef_ = *current_;
    *currentModified_ = false;
    applySetup(*current_);
    endPresetChange();
}

void QRTPresetManager::selectPreset(int32_t group, int32_t category, int32_t index, const double (&values)[12]) {
    beginPresetChange();
    group_ = group;
    category_ = category;
    index_ = index;
    takeValues(group_, category_, index_, values, *current_, true);
    setLoaded(group_, category_, index_);
    *currentRef_ = *current_;
    *currentModified_ = false;
    applySetup(*current_);
    endPresetChange();
}

void QRTPresetManager::hostLoadedFactoryPreset(int32_t index) {
    constexpr int32_t group = QRTPresetLibrary::kApplication, all = 0;
    if (!library_ || index < 0 || index >= library_->entryCount(group, all)) return;
    beginPresetChange();
    group_ = group;
    category_ = all;
    index_ = index;
    loadPresetInto(group_, category_, index_, *current_, false);
    setLoaded(group_, category_, index_);
    *currentRef_ = *current_;
    *currentModified_ = false;
    applySetup(*current_);
    endPresetChange();
}

void QRTPresetManager::referToPresetByName() {
    if (!library_ || !current_->name[0]) return;
    // A candidate's name as a loaded setup would carry it (cut to the record's size).
    const auto sameName = [this](const std::string& entryName) {
        QRTPresetRecord named;
        setName(named, entryName);
        return std::strcmp(named.name, current_->name) == 0;
    };
    // The reference a load of the entry would have given the setup; false when it cannot load.
    const auto referenceOf = [this](int32_t group, int32_t index, QRTPresetRecord& reference) {
        reference = *current_;
        return loadPresetInto(group, 0, index, reference, false);
    };
    const auto sameValues = [this](const QRTPresetRecord& reference) {
        return std::memcmp(reference.values, current_->values, sizeof reference.values) == 0;
    };
    struct Match {
        int32_t group = -1, index = -1;
        QRTPresetRecord reference;
    };
    constexpr int32_t all = 0;

    Match factory;
    QRTPresetRecord candidate;
    for (int32_t i = 0, n = library_->entryCount(kFactoryGroup, all); i < n; ++i) {
        if (!sameName(library_->entryName(kFactoryGroup, all, i)) || !referenceOf(kFactoryGroup, i, candidate)) continue;
        factory = Match{kFactoryGroup, i, candidate};
        break;
    }
    if (factory.index >= 0 && sameValues(factory.reference)) {
        adoptReference(factory.group, factory.index, factory.reference);
        return;
    }

    // The user's files of that name, in the order "All" lists them: the one the setup
    // equals is the one it came from; otherwise the first stands for the preset edited.
    Match firstUser;
    for (int32_t i = 0, n = library_->entryCount(QRTPresetLibrary::kMyPresets, all); i < n; ++i) {
        if (!sameName(library_->entryName(QRTPresetLibrary::kMyPresets, all, i)) ||
            !referenceOf(QRTPresetLibrary::kMyPresets, i, candidate))
            continue;
        if (sameValues(candidate)) {
            adoptReference(QRTPresetLibrary::kMyPresets, i, candidate);
            return;
        }
        if (firstUser.index < 0) firstUser = Match{QRTPresetLibrary::kMyPresets, i, candidate};
    }
    // An edited factory preset (a factory name wins over a user file that differs too).
    const Match& edited = factory.index >= 0 ? factory : firstUser;
    if (edited.index >= 0) adoptReference(edited.group, edited.index, edited.reference);
    // No preset of that name (a pasted setup, a file since renamed or deleted, another
    // machine's session): nothing to compare with, so the name alone, unmodified, and no
    // place in the lists.
}

void QRTPresetManager::adoptReference(int32_t group, int32_t index, const QRTPresetRecord& reference) {
    *currentRef_ = reference;
    recomputeModified();
    // The lists show the preset the bar names: in the column open now when it holds it,
    // otherwise in its own (a factory preset under "All", a user file in its folder).
    const EntryIdentity id = identify(library_, group, 0, index);
    const int32_t here = placeOf(library_, id, group_, category_);
    if (here >= 0) {
        index_ = here;
    } else {
        const QRTPresetEntry* e = library_->entry(group, 0, index);
        group_ = group;
        category_ = group == QRTPresetLibrary::kMyPresets && e ? e->folderCategory : 0;
        index_ = placeOf(library_, id, group_, category_);
    }
    setLoaded(group_, category_, index_);
    // A restore leaves both setups the same; B compares against the same preset.
    QRTPresetRecord* other = isSetupB() ? &setupA_ : &setupB_;
    if (std::memcmp(other, current_, sizeof *other) == 0) {
        (isSetupB() ? setupARef_ : setupBRef_) = *currentRef_;
        (isSetupB() ? setupAModified_ : setupBModified_) = *currentModified_;
    }
}

void QRTPresetManager::setLoaded(int32_t group, int32_t category, int32_t index) {
    const EntryIdentity id = identify(library_, group, category, index);
    loaded_ = {};
    if (!id.known) return;
    loaded_.group = group;
    loaded_.category = category;
    loaded_.factoryIndex = id.factoryIndex;
    loaded_.path = id.path;
}

void QRTPresetManager::stepPreset(int32_t direction) {
    int32_t group = group_, category = category_, place = index_;
    if (loaded_.group >= 0) {
        group = loaded_.group;
        category = loaded_.category;
        const EntryIdentity id{true, loaded_.factoryIndex, loaded_.path};
        place = placeOf(library_, id, group, category);
    }
    const int32_t count = library_ ? library_->entryCount(group, category) : 0;
    if (count <= 0) return;
    const int32_t index = place >= 0 && place < count ? std::clamp(place + (direction < 0 ? -1 : 1), 0, count - 1) : 0;
    selectPreset(group, category, index);
}

void QRTPresetManager::changeGroup(int32_t group) {
    if (group == group_) return;
    const EntryIdentity loaded = identify(library_, group_, category_, index_);
    beginPresetChange();
    takeGroup(group);
    category_ = 0;
    index_ = placeOf(library_, loaded, group_, category_);
    endPresetChange();
}

void QRTPresetManager::rescanUserPresets() {
    if (!library_) return;
    library_->rescanUserPresets();
    constexpr int32_t mine = QRTPresetLibrary::kMyPresets;
    const int32_t categories = library_->categoryCount(mine);
    if (loaded_.group == mine && loaded_.category >= categories) loaded_.category = 0;
    if (group_ != mine) return;
    if (category_ >= categories) category_ = 0;
    const EntryIdentity id{loaded_.group >= 0, loaded_.factoryIndex, loaded_.path};
    index_ = placeOf(library_, id, group_, category_);
}

void QRTPresetManager::changeCategory(int32_t category) {
    const EntryIdentity loaded = identify(library_, group_, category_, index_);
    beginPresetChange();
    category_ = category;
    index_ = placeOf(library_, loaded, group_, category_);
    endPresetChange();
}

void QRTPresetManager::currentPresetRenamed(const std::string& name, int32_t index) {
    const std::string oldName = current_->name;
    const std::string oldPath = loaded_.path;
    const int32_t oldIndex = index_;
    QRTPresetRecord renamed;
    setName(renamed, name);
    // The history's records of that preset: the name it showed becomes the new one, and
    // a position on its old place points at its new place.
    for (QRTUndoEntry& entry : ring_) {
        const bool mineBefore = entry.groupBefore == QRTPresetLibrary::kMyPresets;
        const bool mineAfter = entry.isPresetChange ? entry.groupAfter == QRTPresetLibrary::kMyPresets : mineBefore;
        const auto rename = [&](QRTPresetRecord& r, bool mine) {
            if (mine && oldName == r.name) std::memcpy(r.name, renamed.name, sizeof r.name);
        };
        rename(entry.before, mineBefore);
        rename(entry.beforeRef, mineBefore);
        rename(entry.after, mineAfter);
        rename(entry.afterRef, mineAfter);
        if (mineBefore && entry.categoryBefore == category_ && entry.indexBefore == oldIndex) entry.indexBefore = index;
        if (entry.isPresetChange && mineAfter && entry.categoryAfter == category_ && entry.indexAfter == oldIndex)
            entry.indexAfter = index;
        for (QRTLoadedList* l : {&entry.loadedBefore, &entry.loadedAfter})
            if (!oldPath.empty() && l->path == oldPath) l->path = library_ ? library_->entryPath(group_, category_, index) : "";
    }
    setName(*current_, name);
    setName(*currentRef_, name);
    index_ = index;
    setLoaded(group_, category_, index_);
}

void QRTPresetManager::currentPresetSaved(const std::string& path) {
    std::string stem = path.substr(path.find_last_of('/') + 1);
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".qrt") == 0) stem.resize(stem.size() - 4);
    setName(*current_, stem);
    *currentRef_ = *current_;
    *currentModified_ = false;
    loaded_ = {};
    // Outside "My presets" (a dialog can save anywhere) the file has no place in the lists.
    index_ = -1;
    if (!library_) return;
    // The file's place in "My presets": by its identity on disk, so any spelling of the
    // same path finds it.
    struct stat saved {};
    if (::stat(path.c_str(), &saved) != 0) return;
    const auto sameFile = [&saved](const std::string& p) {
        struct stat info {};
        return !p.empty() && ::stat(p.c_str(), &info) == 0 && info.st_dev == saved.st_dev && info.st_ino == saved.st_ino;
    };
    constexpr int32_t mine = QRTPresetLibrary::kMyPresets;
    const int32_t all = library_->entryCount(mine, 0);
    for (int32_t i = 0; i < all; ++i) {
        if (!sameFile(library_->entryPath(mine, 0, i))) continue;
        const QRTPresetEntry* e = library_->entry(mine, 0, i);
        // In the folder the browser shows when it holds the file, else in its own folder
        // ("All" for the root's files).
        int32_t category = e ? e->folderCategory : 0;
        if (group_ == mine && category_ == 0) category = 0;
        const EntryIdentity id{true, -1, library_->entryPath(mine, 0, i)};
        group_ = mine;
        category_ = category;
        index_ = placeOf(library_, id, mine, category);
        setLoaded(group_, category_, index_);
        return;
    }
}

// ---------------------------------------------------------------- setups

void QRTPresetManager::applySetup(const QRTPresetRecord& record) {
    applying_ = true;
    // Copy first: the record may be the current setup, which reports may not change,
    // but a caller could pass a ring entry that a report path rewrites.
    const QRTPresetRecord values = record;
    if (controller_) {
        controller_->setParameter(QRTControlCode::kSetupApplyBegin, 1.0);
        for (uint32_t id = 0; id < static_cast<uint32_t>(kParameterCount); ++id)
            if (isStored(id)) controller_->setParameter(static_cast<int32_t>(id), values.values[id]);
        controller_->setParameter(QRTControlCode::kSetupApplyEnd, 1.0);
    }
    applying_ = false;
}

void QRTPresetManager::onParameterChanged(int32_t id, double value) {
    if (id < 0 || id >= kParameterCount || std::isnan(value)) return;
    value = std::clamp(value, 0.0, 1.0);
    const double old = current_->values[id];

    if (!undoSuspended_ && !applying_ && tenThousandths(old) != tenThousandths(value)) {
        const uint32_t now = ticks_();
        const uint32_t elapsed = now - lastChangeTick_;
        lastChangeTick_ = now;
        // Only a parameter step that is still the newest, undoable entry can absorb the
        // change; anything else (an empty ring, a preset load, a position after undo)
        // gets a step of its own so no edit slips out of the history.
        const QRTUndoEntry& newest = ring_[static_cast<size_t>(ringEnd_)];
        const bool canMerge = elapsed <= kMergeWindowMs && ringEnd_ != ringStart_ && ringPos_ == ringEnd_ &&
                              !newest.isPresetChange && newest.onSetupB == isSetupB();
        if (!canMerge) {
            const int32_t slot = (ringPos_ + 1) & kRingMask;
            ringPos_ = ringEnd_ = slot;
            QRTUndoEntry& entry = ring_[static_cast<size_t>(slot)];
            entry = QRTUndoEntry{};
            entry.isPresetChange = false;
            entry.onSetupB = isSetupB();
            entry.before = *current_;
            entry.after = *current_;
            entry.after.values[id] = static_cast<float>(value);
            entry.groupBefore = group_;
            entry.categoryBefore = category_;
            entry.indexBefore = index_;
            if (slot == ringStart_) ringStart_ = (ringStart_ + 1) & kRingMask;
        } else {
            ring_[static_cast<size_t>(ringEnd_)].after.values[id] = static_cast<float>(value);
        }
        updateUndoAvailability();
    }
    if (applying_) return;

    const auto newValue = static_cast<float>(value);
    current_->values[id] = newValue;
    if (newValue != currentRef_->values[id] || std::isnan(currentRef_->values[id]))
        *currentModified_ = true;
    else
        recomputeModified();
}

void QRTPresetManager::recomputeModified() {
    *currentModified_ = std::memcmp(current_->values, currentRef_->values, sizeof current_->values) != 0;
}

void QRTPresetManager::setActive(bool toB) {
    current_ = toB ? &setupB_ : &setupA_;
    currentRef_ = toB ? &setupBRef_ : &setupARef_;
    currentModified_ = toB ? &setupBModified_ : &setupAModified_;
}

void QRTPresetManager::switchSetup(double toB) {
    setActive(toB >= 0.5);
    applySetup(*current_);
}

void QRTPresetManager::copySetup() {
    if (current_ == &setupA_) {
        setupB_ = setupA_;
        setupBRef_ = setupARef_;
        setupBModified_ = setupAModified_;
    } else {
        setupA_ = setupB_;
        setupARef_ = setupBRef_;
        setupAModified_ = setupBModified_;
    }
}

// ---------------------------------------------------------------- undo

void QRTPresetManager::beginPresetChange() {
    if (undoSuspended_) return;
    const int32_t slot = (ringEnd_ + 1) & kRingMask;
    pending_.ringStart = ringStart_;
    pending_.ringEnd = ringEnd_;
    pending_.ringPos = ringPos_;
    pending_.overwritten = ring_[static_cast<size_t>(slot)];
    ringEnd_ = ringPos_ = slot;
    QRTUndoEntry& entry = ring_[static_cast<size_t>(slot)];
    entry = QRTUndoEntry{};
    entry.isPresetChange = true;
    entry.onSetupB = isSetupB();
    entry.beforeRef = *currentRef_;
    entry.groupBefore = group_;
    entry.categoryBefore = category_;
    entry.indexBefore = index_;
    entry.before = *current_;
    entry.after = *current_;
    entry.groupAfter = entry.categoryAfter = entry.indexAfter = -1;
    entry.loadedBefore = loaded_;
    if (slot == ringStart_) ringStart_ = (ringStart_ + 1) & kRingMask;
}

void QRTPresetManager::endPresetChange() {
    if (undoSuspended_) return;
    QRTUndoEntry& entry = ring_[static_cast<size_t>(ringEnd_)];
    entry.groupAfter = group_;
    entry.categoryAfter = category_;
    entry.indexAfter = index_;
    entry.after = *current_;
    entry.afterRef = *currentRef_;
    entry.loadedAfter = loaded_;
    if (entry.groupAfter == entry.groupBefore && entry.categoryAfter == entry.categoryBefore &&
        entry.indexAfter == entry.indexBefore) {
        // Nothing to record: put the ring back as it was, oldest step and position included.
        entry = pending_.overwritten;
        ringStart_ = pending_.ringStart;
        ringEnd_ = pending_.ringEnd;
        ringPos_ = pending_.ringPos;
    }
    updateUndoAvailability();
}

void QRTPresetManager::updateUndoAvailability() {
    if (ringEnd_ > ringStart_) {
        canUndo_ = ringPos_ > ringStart_;
        canRedo_ = ringPos_ < ringEnd_;
    } else if (ringEnd_ < ringStart_) {
        canUndo_ = ringPos_ != ringStart_;
        canRedo_ = ringPos_ != ringEnd_;
    } else {
        canUndo_ = canRedo_ = false;
    }
}

int32_t QRTPresetManager::undoDepth() const { return (ringPos_ - ringStart_) & kRingMask; }

void QRTPresetManager::takeGroup(int32_t group) {
    if (group == group_) return;
    group_ = group;
    if (group_ == QRTPresetLibrary::kMyPresets && library_) library_->rescanUserPresets();
}

// Undo and redo also bring the manager's own copy of the setup in line with what they
// send, so the saved state, the name display and later edits start from what the
// processor runs with.
void QRTPresetManager::restoreIntoCurrent(const QRTPresetRecord& record) {
    *current_ = record;
    recomputeModified();
}

// A step belongs to the setup it was made on. Undo and redo make that setup current
// before changing it, so what the user hears (the processor, the host) is always the
// setup the editor shows, and the other setup keeps its own edits.
void QRTPresetManager::undo() {
    undoSuspended_ = true;
    if (ringPos_ != ringStart_) {
        const QRTUndoEntry entry = ring_[static_cast<size_t>(ringPos_)];
        setActive(entry.onSetupB);
        if (entry.isPresetChange) {
            // Back to the old position with the setup and its reference as they were,
            // rather than reloading the old entry: the setup may have come from the
            // clipboard or a restored state (index -1), or the file may be gone.
            takeGroup(entry.groupBefore);
            category_ = entry.categoryBefore;
            index_ = entry.indexBefore;
            loaded_ = entry.loadedBefore;
            *currentRef_ = entry.beforeRef;
        }
        restoreIntoCurrent(entry.before);
        applySetup(*current_);
        ringPos_ = (ringPos_ - 1) & kRingMask;
    }
    updateUndoAvailability();
    undoSuspended_ = false;
}

void QRTPresetManager::redo() {
    undoSuspended_ = true;
    if (ringPos_ != ringEnd_) {
        ringPos_ = (ringPos_ + 1) & kRingMask;
        const QRTUndoEntry entry = ring_[static_cast<size_t>(ringPos_)];
        setActive(entry.onSetupB);
        if (entry.isPresetChange) {
            // The position and the setup as the step left them, as undo does the other
            // way: reloading the entry at the step's index would load a preset the user
            // never chose after a mere column change, or fail when the file has gone.
            takeGroup(entry.groupAfter);
            category_ = entry.categoryAfter;
            index_ = entry.indexAfter;
            loaded_ = entry.loadedAfter;
            *currentRef_ = entry.afterRef;
        }
        restoreIntoCurrent(entry.after);
        applySetup(*current_);
    }
    updateUndoAvailability();
    undoSuspended_ = false;
}

// ---------------------------------------------------------------- clipboard

bool QRTPresetManager::copyToClipboard() {
    clipboardRecord_ = *current_;
    char name[QRTPresetRecord::kNameSize] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    const bool known = ::localtime_s(&local, &now) == 0;
#else
    const bool known = ::localtime_r(&now, &local) != nullptr;
#endif
    if (known) std::strftime(name, sizeof name, "clipboard %H:%M:%S", &local);
    setName(clipboardRecord_, name);
    const std::vector<uint8_t> block =
        QRTVelmoraState::buildSingleSetup(clipboardRecord_, extraState_, zoomPercent_);
    if (block.empty()) return false;
    return QRTSettingsStore::writeClipboard(block.data(), block.size()) == 0;
}

bool QRTPresetManager::pasteFromClipboard() {
    std::vector<uint8_t> bytes;
    if (!QRTSettingsStore::readClipboard(bytes)) return false;
    // Only a readable single setup replaces the current one; anything else (foreign
    // bytes, another form, a rejected value) leaves the user's setup alone rather
    // than bringing back an older clipboard record.
    if (QRTPresetFile::readPasteRules(bytes.data(), bytes.size(), clipboardRecord_) !=
        QRTPresetFile::PasteOutcome::Read)
        return false;
    *current_ = clipboardRecord_;
    *currentRef_ = clipboardRecord_;
    *currentModified_ = false;
    applySetup(*current_);
    index_ = -1;
    loaded_ = {};
    return true;
}

// ---------------------------------------------------------------- zoom

void QRTPresetManager::setZoomFactor(double factor) {
    const int32_t percent = QRTSettingsStore::zoomPercentFromFactor(factor);
    zoomPercent_ = percent;
    QRTSettingsStore::setProcessZoomPercent(percent);
    const double stored = QRTSettingsStore::storedFromZoomPercent(percent);
    if (controller_)
        controller_->writeSetting(QRTSettingsStore::kZoomSetting, stored);
    else
        QRTSettingsStore::writeSetting(QRTSettingsStore::kZoomSetting, stored);
}

// ---------------------------------------------------------------- host state

std::vector<uint8_t> QRTPresetManager::writeChunk() {
    workingBank_[0] = *current_;
    const QRTPresetRecord programs[QRTVelmoraState::kFullStateSlots] = {workingBank_[0], workingBank_[1],
                                                                         workingBank_[2]};
    return QRTVelmoraState::buildFullState(programs, extraState_, zoomPercent_);
}

QRTPresetManager::ChunkResult QRTPresetManager::readChunk(const uint8_t* container, size_t size) {
    const QRTVelmoraState::RestoreResult result =
        QRTVelmoraState::restoreFullState(container, size, workingBank_.data(), kBankSize, defaultRecord_);
    switch (result.outcome) {
        case QRTVelmoraState::RestoreOutcome::NoHeader:
            return ChunkResult::NoHeader;
        case QRTVelmoraState::RestoreOutcome::NegativeCount:
            return ChunkResult::NegativeCount;
        case QRTVelmoraState::RestoreOutcome::RejectedValue:
            return ChunkResult::Rejected;
        case QRTVelmoraState::RestoreOutcome::Applied:
            break;
    }
    if (result.extraStateSet) extraState_ = result.extraState;
    if (result.zoomPercent > 0) zoomPercent_ = QRTSettingsStore::zoomPercentFromFactor(result.zoomPercent * 0.01);
    const QRTPresetRecord& program = workingBank_[static_cast<size_t>(result.currentSlot)];
    setupA_ = setupARef_ = setupB_ = setupBRef_ = program;
    setupAModified_ = setupBModified_ = false;
    setActive(false);
    index_ = -1;
    loaded_ = {};
    return ChunkResult::Applied;
}

int32_t QRTPresetManager::writeStateBlock(void** block) {
    if (block) *block = nullptr;
    if (!chunkBuffer_) return 0;
    std::memset(chunkBuffer_.get(), 0, kChunkBufferSize);
    const std::vector<uint8_t> container = writeChunk();
    if (container.empty() || container.size() > kChunkBufferSize - kStatePrefixSize) return 0;
    const uint32_t prefix[2] = {kStatePrefixWord, QRTVelmoraState::kMagic};
    std::memcpy(chunkBuffer_.get(), prefix, sizeof prefix);
    std::memcpy(chunkBuffer_.get() + kStatePrefixSize, container.data(), container.size());
    if (block) *block = chunkBuffer_.get();
    return static_cast<int32_t>(container.size() + kStatePrefixSize);
}

void QRTPresetManager::applyStateBlock(const void* block, size_t size) {
    if (block) {
        if (size > kStatePrefixSize)
            readChunk(static_cast<const uint8_t*>(block) + kStatePrefixSize, size - kStatePrefixSize);
        if (controller_) {
            controller_->setParameter(QRTControlCode::kExtraState, static_cast<double>(extraState_));
            controller_->setParameter(QRTControlCode::kZoomFactor,
                                      QRTSettingsStore::limitZoomFactor(zoomPercent_ * 0.01));
        }
    }
    if (controller_)
        for (int32_t id = 0; id < kParameterCount; ++id)
            controller_->setParameter(id, static_cast<double>(current_->values[id]));
}

QRTPresetManager::StateCheck QRTPresetManager::checkStateBlock(const void* block, size_t size) {
    using namespace QRTVelmoraState;
    const auto* bytes = static_cast<const uint8_t*>(block);
    if (!bytes || size < kStatePrefixSize + kHeaderSize) return StateCheck::TooShort;
    uint32_t prefix[2];
    std::memcpy(prefix, bytes, sizeof prefix);
    if (prefix[0] != kStatePrefixWord) return StateCheck::ForeignPrefix;
    if (prefix[1] != kMagic) return StateCheck::OtherProduct;
    const uint8_t* container = bytes + kStatePrefixSize;
    const size_t containerSize = size - kStatePrefixSize;
    switch (detectByteOrder(container, containerSize)) {
        case ByteOrder::Native: break;
        case ByteOrder::Swapped: return StateCheck::OtherByteOrder;
        case ByteOrder::Unknown: return StateCheck::OtherProduct;
    }
    QRTStateContainerHeader header;
    if (!readHeader(container, containerSize, false, header)) return StateCheck::TooShort;
    if (header.marker != kMarkerFullState) return StateCheck::NotFullState;
    // A negative count would apply nothing; our writer never makes one.
    if (header.recordCount < 0) return StateCheck::NegativeCount;
    // Any record that would reach past the bytes means the state was cut. The values are
    // judged as restoreFullState judges them (records it skips are not looked at), so a
    // block that passes here is one the restore applies.
    Walker walker(container + kHeaderSize, containerSize - kHeaderSize, header.recordCount, false);
    QRTStateRecord record;
    bool badValue = false;
    while (walker.next(record)) {
        if (record.type != kParameterRecord || record.slot < 0 || record.slot >= kBankSize) continue;
        uint32_t id = 0;
        float value = 0.0f;
        if (!record.parameter(id, value, false) || id >= static_cast<uint32_t>(kParameterCount)) continue;
        if (value < 0.0f || value > 1.0f) badValue = true;  // NaN counts as 0
    }
    if (walker.truncated()) return StateCheck::CutShort;
    return badValue ? StateCheck::BadValue : StateCheck::Ok;
}

const char* QRTPresetManager::describe(StateCheck check) {
    switch (check) {
        case StateCheck::Ok: return "";
        case StateCheck::TooShort: return "too short to hold a saved state";
        case StateCheck::ForeignPrefix: return "it does not begin like a saved state of this plug-in";
        case StateCheck::OtherProduct: return "it is the saved state of another product";
        case StateCheck::OtherByteOrder: return "it was written in the other byte order";
        case StateCheck::NotFullState: return "it holds a single preset, not a saved instance state";
        case StateCheck::NegativeCount: return "its record count is negative";
        case StateCheck::CutShort: return "it is cut short: its records run past its end";
        case StateCheck::BadValue: return "a parameter value in it lies outside 0..1";
    }
    return "";
}

#pragma once

// QRTPresetManager — one per plug-in instance; what the user works on.
//
// What it offers:
//  * setups A and B, each with the preset it came from (reference) and a modified flag;
//    switchSetup / copySetup; current() is the active one;
//  * the library position (group, category, index) with selectPreset / stepPreset;
//  * a 32-slot undo ring (undo / redo) fed by onParameterChanged, merging changes that
//    come within 50 ms of each other (the tick source can be replaced for tests);
//  * applySetup: sends the stored values to the controller between control codes
//    70 and 71;
//  * copyToClipboard / pasteFromClipboard through the shared "MemoA" settings value;
//  * the host state:
//      writeChunk()  -> the full-state container (marker 56, programs 0..2 of the
//                       working bank, program 0 taking the active setup first);
//      readChunk(container, size) -> restores programs, setups, zoom and extra-state
//                       word from a container (the bytes after the 8-byte prefix);
//      writeStateBlock(&block) / applyStateBlock(block, size) do the whole
//                       getState / setState of the product controller: prefix
//                       0x02000000 'QVLM' + container in the manager's 18649-byte
//                       state buffer, and on restore the notifications (code 29,
//                       code 59, ids 0..11) through the controller.
//  * construction counts instances of the process-wide QRTPresetLibrary (the first
//    builds it, the last frees it); destruction writes the hints and zoom settings.
//
// It reaches the outside only through the QRTMasterController it is given (and the
// settings store for the clipboard). Not thread-safe: callers take turns on the UI thread.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QRTPresetRecord.h"

class QRTMasterController;
class QRTPresetLibrary;

// The list a loaded preset came from and which preset it is there (a factory preset by
// bank index, a user preset by its file): previous/next step through that list, whatever
// column the browser shows meanwhile. group -1: no list (a pasted or restored setup).
struct QRTLoadedList {
    int32_t group = -1, category = -1;
    int32_t factoryIndex = -1;
    std::string path;
};

struct QRTUndoEntry {
    QRTPresetRecord after;   // parameter changes: the setup after the change
    QRTPresetRecord before;  // the setup before the change
    // Preset changes: the reference the setup had before, so undo brings back the
    // setup and the preset it compares against together (after a paste or a restored
    // state there is no library entry to reload it from).
    QRTPresetRecord beforeRef;
    // Preset changes: the setup and its reference as the change left them, so redo
    // brings back what the user had rather than reloading an entry (a column change
    // loads nothing, and a loaded file may have gone since).
    QRTPresetRecord afterRef;
    bool isPresetChange = false;
    // The setup the step was made on: undo and redo change only that one (making it
    // current), so undoing an edit of A never writes A's values into B.
    bool onSetupB = false;
    int32_t groupBefore = 0, categoryBefore = 0, indexBefore = 0;
    int32_t groupAfter = -1, categoryAfter = -1, indexAfter = -1;
    // Preset changes: the loaded preset's list before and after.
    QRTLoadedList loadedBefore, loadedAfter;
};

class QRTPresetManager {
public:
    static constexpr int32_t kUndoSlots = 32;
    static constexpr int32_t kBankSize = 33;
    static constexpr int32_t kChunkBufferSize = 18649;
    static constexpr uint32_t kMergeWindowMs = 50;
    static constexpr int32_t kParameterCount = QRTPresetRecord::kValueCount;
    static constexpr const char* kLoadErrorName = "error loading preset";
    // The 8 bytes before the container in the host state: 0x02000000 and 'QVLM'.
    static constexpr uint32_t kStatePrefixWord = 0x02000000u;
    static constexpr size_t kStatePrefixSize = 8;

    // Milliseconds from any monotonic counter; wrap-around is fine.
    using TickSource = std::function<uint32_t()>;

    // `controller` may be null (nothing is sent then). `ticks` empty: the steady clock.
    explicit QRTPresetManager(QRTMasterController* controller, TickSource ticks = {});
    ~QRTPresetManager();
    QRTPresetManager(const QRTPresetManager&) = delete;
    QRTPresetManager& operator=(const QRTPresetManager&) = delete;

    // --- library position and loading
    int32_t group() const { return group_; }
    int32_t category() const { return category_; }
    int32_t index() const { return index_; }
    QRTPresetLibrary* library() const { return library_; }

    // Fetches a library entry into `target`: stored values and name; on failure the
    // values stay and the name becomes "error loading preset". Returns success.
    bool loadPresetInto(int32_t group, int32_t category, int32_t index, QRTPresetRecord& target,
                        bool userInitiated);
    // Loads entry `index` of the current group and category as one undoable step.
    void selectPreset(int32_t index);
    // The same after moving to another group and category, still one undoable step
    // (so undo returns to the old column too). The browser uses this one.
    void selectPreset(int32_t group, int32_t category, int32_t index);
    // The same with the entry's values read and checked already by the caller (a host's
    // preset load applies exactly what it checked, without reading the file again).
    void selectPreset(int32_t group, int32_t category, int32_t index, const double (&values)[12]);
    // direction < 0 previous, otherwise next, within the list the loaded preset came
    // from (looking at another column in the browser changes nothing here): from the
    // preset's place in that list, or its first entry when it is no longer in it;
    // clamped, no wrap-around; nothing happens in an empty list. A setup without such a
    // list (pasted, restored) steps through the current group and category.
    void stepPreset(int32_t direction);
    const QRTLoadedList& loadedList() const { return loaded_; }
    // The host loaded factory preset `index` (its program, or its preset's values): the
    // current setup becomes that preset, unmodified, as one undoable step like a load from
    // the bar. Every stored value is the preset's, as the host set them (none is kept as
    // a load from the bar keeps some); they are sent again so everything agrees.
    void hostLoadedFactoryPreset(int32_t index);
    // After a host state was restored (applyStateBlock), which keeps the current setup and
    // its name but neither whether it differed from the preset of that name nor which file
    // it came from: the preset of that name becomes the setup's reference again, so the
    // setup shows as modified when its values differ from it, and the lists' position
    // (group, category, index) moves to that preset. Which preset: the factory preset of
    // that name when the setup equals it; else a user preset file of that name (any
    // folder, "My presets"' "All" order) the setup equals; else the factory preset of that
    // name, else the first such user file (both then show as modified). A name no preset
    // has leaves the setup unmodified and the position alone. Both setups are the same
    // after a restore; the other one, when still equal to the current, follows. The user
    // folders are not rescanned.
    void referToPresetByName();
    // The browser's column changes, each one undoable step that leaves the setup alone
    // (a step that changes nothing records nothing). "My presets" is rescanned. A group
    // change starts at its first category, as the browser shows it; the index follows
    // the current preset to its place in the new list (-1 when it is not in it).
    void changeGroup(int32_t group);
    // Rebuilds "My presets" from the disk (files added, renamed or deleted outside the
    // editor); the position follows the loaded preset to its new place, -1 when it has
    // gone, and a folder category that is gone becomes "All".
    void rescanUserPresets();
    void changeCategory(int32_t category);
    // The file of the current user preset was renamed (the library rescanned): the setup
    // and its reference take the new name and the position the file's new place. No undo
    // step: the file changed, not the setup.
    // The steps of the undo history that show that file's old name take the new one, so
    // undo and redo never bring back a name the file no longer has.
    void currentPresetRenamed(const std::string& name, int32_t index);
    // The current setup was saved as the file at `path` (the library rescanned): the
    // setup is that preset now, as if loaded from it: its name is the file's, it is
    // unmodified against what was saved, and the lists' position is the file's place
    // in "My presets" (the folder the browser is in when it holds the file). No undo
    // step: the file changed, not the setup.
    void currentPresetSaved(const std::string& path);

    // --- setups
    const QRTPresetRecord& current() const { return *current_; }
    const QRTPresetRecord& currentRef() const { return *currentRef_; }
    bool currentModified() const { return *currentModified_; }
    bool isSetupB() const { return current_ == &setupB_; }
    const QRTPresetRecord& setupA() const { return setupA_; }
    const QRTPresetRecord& setupARef() const { return setupARef_; }
    bool setupAModified() const { return setupAModified_; }
    const QRTPresetRecord& setupB() const { return setupB_; }
    const QRTPresetRecord& setupBRef() const { return setupBRef_; }
    bool setupBModified() const { return setupBModified_; }

    // Sends ids 0 and 2..7 of `record` between control codes 70 and 71.
    void applySetup(const QRTPresetRecord& record);
    // The host adapter reports every change of a stored parameter here.
    void onParameterChanged(int32_t id, double value);
    // value >= 0.5 selects B, otherwise A; the chosen setup is applied.
    void switchSetup(double toB);
    void copySetup();

    // --- undo
    bool canUndo() const { return canUndo_; }
    bool canRedo() const { return canRedo_; }
    void undo();
    void redo();
    // Number of steps undo can currently take.
    int32_t undoDepth() const;
    const QRTUndoEntry& undoEntry(int32_t slot) const { return ring_[static_cast<size_t>(slot & (kUndoSlots - 1))]; }
    int32_t ringStart() const { return ringStart_; }
    int32_t ringEnd() const { return ringEnd_; }
    int32_t ringPos() const { return ringPos_; }

    // --- clipboard
    const QRTPresetRecord& clipboardRecord() const { return clipboardRecord_; }
    // False when the value could not be stored.
    bool copyToClipboard();
    // True when the clipboard held a usable preset and it became the current setup.
    bool pasteFromClipboard();

    // --- zoom and extra-state word
    int32_t zoomPercent() const { return zoomPercent_; }
    // The editor's zoom change: limits the factor, updates this manager and the
    // process-wide zoom, and stores the setting at once.
    void setZoomFactor(double factor);
    int32_t extraState() const { return extraState_; }

    // --- host state
    // The full-state container; empty only when it cannot be built.
    std::vector<uint8_t> writeChunk();
    enum class ChunkResult { Applied, NoHeader, NegativeCount, Rejected };
    // Restores from a container of `size` bytes (never read past). Programs named by
    // the records are replaced (a setup record resets its program to "Default" first);
    // a value outside 0..1 rejects the container (the bank is restored, the setups,
    // zoom and extra-state word untouched). Only from a container that is applied are
    // the header's extra-state word and its zoom when above 0 (limited to 70..400 %, as
    // the editor takes it) taken, so nothing of a refused state is kept or saved again.
    // Unless rejected, A, B and their references become the program of the header's
    // current slot, nothing is modified, A is current and the index is -1.
    ChunkResult readChunk(const uint8_t* container, size_t size);
    // getState: fills the state buffer with prefix + container; returns its length
    // (0 when the container cannot be built). The buffer stays owned by the manager.
    int32_t writeStateBlock(void** block);
    // setState: applies prefix + container (`size` bounds every read), then sends code
    // 29 with the extra-state word and code 59 with the zoom factor (only when there was
    // data), then ids 0..11 of the active setup through the controller.
    void applyStateBlock(const void* block, size_t size);

    // Whether `size` bytes at `block` are a host state this product wrote: our prefix,
    // then a full-state container in our byte order with a record count of 0 or more,
    // whose records all lie inside the bytes and whose parameter values readChunk would
    // take (0..1 or NaN). Anything else would be applied in part or as a mix of old and
    // foreign values, so every host adapter refuses it before touching the manager: a
    // block this check passes is applied whole by applyStateBlock.
    enum class StateCheck {
        Ok, TooShort, ForeignPrefix, OtherProduct, OtherByteOrder, NotFullState, NegativeCount, CutShort, BadValue
    };
    static StateCheck checkStateBlock(const void* block, size_t size);
    // One line saying why a block was refused ("" for Ok).
    static const char* describe(StateCheck check);

    const std::array<QRTPresetRecord, kBankSize>& workingBank() const { return workingBank_; }
    const QRTPresetRecord& defaultRecord() const { return defaultRecord_; }
    QRTMasterController* controller() const { return controller_; }

    // Replaces the tick source (tests drive the merge window with it).
    void setTickSource(TickSource ticks);

private:
    // loadPresetInto's second half: the fetched values and the entry's name into `target`.
    void takeValues(int32_t group, int32_t category, int32_t index, const double (&values)[12],
                    QRTPresetRecord& target, bool userInitiated);
    void beginPresetChange();
    void endPresetChange();
    void updateUndoAvailability();
    void setActive(bool toB);
    void recomputeModified();
    void takeGroup(int32_t group);
    void restoreIntoCurrent(const QRTPresetRecord& record);
    // referToPresetByName's choice: entry `index` of `group`'s "All" with its reference.
    void adoptReference(int32_t group, int32_t index, const QRTPresetRecord& reference);
    // The loaded preset is entry (group, category, index).
    void setLoaded(int32_t group, int32_t category, int32_t index);

    // The ring as it was before beginPresetChange, so a preset change that changes
    // nothing (the entry already selected) leaves the history exactly as it was, even
    // when the ring was full and its oldest step had to make room.
    struct PendingPresetChange {
        int32_t ringStart = 0, ringEnd = 0, ringPos = 0;
        QRTUndoEntry overwritten;
    };
    PendingPresetChange pending_;
    int32_t group_ = 0;
    int32_t category_ = 0;
    int32_t index_ = 0;
    QRTLoadedList loaded_;
    bool applying_ = false;
    bool undoSuspended_ = false;
    std::array<QRTUndoEntry, kUndoSlots> ring_{};
    int32_t ringStart_ = 0, ringEnd_ = 0, ringPos_ = 0;
    uint32_t lastChangeTick_ = 0;
    bool canUndo_ = false, canRedo_ = false;
    QRTPresetRecord setupA_, setupARef_;
    bool setupAModified_ = false;
    QRTPresetRecord setupB_, setupBRef_;
    bool setupBModified_ = false;
    QRTPresetRecord* current_ = &setupA_;
    QRTPresetRecord* currentRef_ = &setupARef_;
    bool* currentModified_ = &setupAModified_;
    std::unique_ptr<uint8_t[]> chunkBuffer_;
    std::array<QRTPresetRecord, kBankSize> workingBank_{};
    QRTPresetRecord defaultRecord_;
    QRTPresetRecord clipboardRecord_;
    int32_t zoomPercent_ = 100;
    int32_t extraState_ = 0;
    QRTMasterController* controller_ = nullptr;
    QRTPresetLibrary* library_ = nullptr;
    TickSource ticks_;
};

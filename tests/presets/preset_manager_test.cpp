// The per-instance preset manager.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

#include "PresetTestSupport.h"
#include "QRTFiles.h"
#include "QRTPresetLibrary.h"
#include "QRTPresetManager.h"
#include "QRTSettingsStore.h"
#include "QRTVelmoraState.h"
#include "VelmoraFactoryBank.h"
#include "VelmoraParameters.h"

using presets_test::RecordingController;
using Call = RecordingController::Call;

namespace {

// The group numbers come from the library itself. kDrums below is a category number, and
// selectPreset takes it as its second argument: selectPreset(group, category, index).
constexpr int32_t kApp = QRTPresetLibrary::kApplication;
constexpr int32_t kMine = QRTPresetLibrary::kMyPresets;
constexpr int32_t kDrums = 2;  // "Application" column of the Drums category

// Tests that need user presets write them under presetRoot() before calling make(), so the
// library's scan finds them. Files written after that appear only after a rescan, as
// UndoAcrossGroupsRescansMyPresets shows.
class Manager : public presets_test::IsolatedUser {
protected:
    std::unique_ptr<QRTPresetManager> make() {
        // The clock lambda captures this, so the manager reads the fixture's now on every call.
        // Tests advance now to put edits inside or outside the 50 ms merge window.
        auto m = std::make_unique<QRTPresetManager>(&controller, [this] { return now; });
        controller.manager = m.get();
        // Like the host adapter: every stored value set is reported back at once.
        controller.echo = [m = m.get()](int32_t id, double value) {
            // Only ids 0 to 11 are fed back to the manager. Other codes it sends, such as 70 and
            // 71, are recorded in calls but never echoed.
            if (id >= 0 && id < 12) m->onParameterChanged(id, value);
        };
        // Dropping whatever the constructor sent means that expectations such as FreshInstance's
        // empty calls or ApplySetup's exact sequence count only calls made after make() returns.
        controller.calls.clear();
        return m;
    }
    // Stores the factory record of the given index as a user preset file. Its browser name comes
    // from the file name, not from the record, as UserPresetNameIsTheFileName shows.
    void savePreset(const std::string& relative, uint32_t factoryIndex) {
        writePreset(presetRoot() + "/" + relative, Velmora::makeFactoryRecord(factoryIndex));
    }
    void writePreset(const std::string& path, const QRTPresetRecord& r) {
        // Only presetRoot itself is created, so a test that writes into a subfolder such as Drums
        // makes that folder first.
        QRTFiles::makeDirectories(presetRoot());
        presets_test::writeBytes(path, QRTVelmoraState::buildSingleSetup(r, 0, 100));
    }
    // A host state whose current setup (program 0) is `setup`.
    static std::vector<uint8_t> stateBlock(const QRTPresetRecord& setup) {
        // The two other programs are fixed factory records. Only program 0, the current one,
        // carries the test's setup.
        const QRTPresetRecord programs[3] = {setup, Velmora::makeFactoryRecord(1), Velmora::makeFactoryRecord(2)};
        const std::vector<uint8_t> chunk = QRTVelmoraState::buildFullState(programs, 0, 100);
        std::vector<uint8_t> block(8 + chunk.size());
        // The block is the 8-byte prefix followed by the chunk, copied in host byte order. This is
        // the same layout ChunkRoundTrip checks on writeStateBlock's output.
        const uint32_t prefix[2] = {QRTPresetManager::kStatePrefixWord, QRTVelmoraState::kMagic};
        std::memcpy(block.data(), prefix, 8);
        std::memcpy(block.data() + 8, chunk.data(), chunk.size());
        return block;
    }
    // A knob turn as the editor reports it: the value goes to the manager, `step` ms apart.
    void turn(QRTPresetManager& m, int32_t id, double from, double to, int reports, uint32_t step) {
        // Report i of n carries from + (to - from) * i / n, so the last report is exactly `to`.
        // With 0.5 to 0.9 over 200 reports, the first report is 0.502 and the clock moves 2000 ms
        // in all.
        for (int i = 1; i <= reports; ++i) {
            now += step;
            m.onParameterChanged(id, from + (to - from) * i / reports);
        }
    }

    RecordingController controller;
    // Tests add 1000 before any edit that must not merge with the previous step.
    uint32_t now = 100000;
};

bool sameValues(const QRTPresetRecord& a, const QRTPresetRecord& b) {
    // Compares the value arrays byte by byte and ignores the names, so a setup and a renamed copy
    // of it compare equal.
    return std::memcmp(a.values, b.values, sizeof a.values) == 0;
}

// What the processor and host run with: the last value sent for each stored id.
bool processorRuns(const RecordingController& controller, const QRTPresetRecord& setup) {
    // Only the seven ids that applySetup sends are checked. For each one, the last call with that
    // id must exist, and its value must equal the record's float once narrowed, because records
    // hold floats while calls hold doubles.
    for (int32_t id : {0, 2, 3, 4, 5, 6, 7}) {
        auto sent = std::find_if(controller.calls.rbegin(), controller.calls.rend(),
                                 [id](const Call& c) { return c.id == id; });
        if (sent == controller.calls.rend() || static_cast<float>(sent->value) != setup.values[id]) return false;
    }
    return true;
}

}  // namespace

TEST_F(Manager, FreshInstance) {
    auto m = make();
    EXPECT_STREQ(m->setupA().name, "Default");
    EXPECT_STREQ(m->setupB().name, "Default");
    EXPECT_TRUE(sameValues(m->setupA(), Velmora::makeFactoryRecord(0)));
    EXPECT_TRUE(sameValues(m->setupB(), m->setupA()));
    EXPECT_FALSE(m->setupAModified());
    EXPECT_FALSE(m->setupBModified());
    EXPECT_FALSE(m->isSetupB());
    EXPECT_EQ(m->group(), 0);
    EXPECT_EQ(m->category(), 0);
    EXPECT_EQ(m->index(), 0);
    EXPECT_FALSE(m->canUndo());
    EXPECT_FALSE(m->canRedo());
    EXPECT_EQ(m->zoomPercent(), 100);
    EXPECT_EQ(m->extraState(), 0);
    EXPECT_STREQ(m->clipboardRecord().name, "Default");
    // The working bank is separate from the setups: its program 1 is CompressLite1 even though
    // both setups are Default.
    EXPECT_STREQ(m->workingBank()[1].name, "CompressLite1");
    // make() has already dropped what the constructor sent, so this shows that the getters above
    // send nothing.
    EXPECT_TRUE(controller.calls.empty());
}

TEST_F(Manager, ApplySetupSendsStoredValuesBetweenCodes70And71) {
    auto m = make();
    const QRTPresetRecord vox = Velmora::makeFactoryRecord(23);
    m->applySetup(vox);
    // applySetup sends nine calls: code 70, then the stored ids 0 and 2 to 7 with the record's
    // values, then code 71.
    std::vector<Call> expected = {{70, 1.0}};
    for (uint32_t id : {0u, 2u, 3u, 4u, 5u, 6u, 7u}) expected.push_back({static_cast<int32_t>(id), vox.values[id]});
    expected.push_back({71, 1.0});
    EXPECT_EQ(controller.calls, expected);
    // The echoed reports change neither the setup nor the history.
    EXPECT_STREQ(m->current().name, "Default");
    EXPECT_TRUE(sameValues(m->current(), Velmora::makeFactoryRecord(0)));
    EXPECT_FALSE(m->canUndo());
}

TEST_F(Manager, ContinuousKnobTurnIsOneUndoStep) {
    auto m = make();
    turn(*m, Velmora::Ratio, 0.5, 0.9, 200, 10);  // two seconds, a report every 10 ms
    // 200 reports 10 ms apart never leave the 50 ms window, so they make one step. Its before is
    // the value ahead of the turn, 0.5, and its after is the last report, 0.9.
    EXPECT_EQ(m->undoDepth(), 1);
    EXPECT_FLOAT_EQ(m->undoEntry(m->ringEnd()).after.values[Velmora::Ratio], 0.9f);
    EXPECT_FLOAT_EQ(m->undoEntry(m->ringEnd()).before.values[Velmora::Ratio], 0.5f);
    EXPECT_TRUE(m->currentModified());

    // Undo restores 0.5, the Default Ratio, so the setup equals its reference again. The setup is
    // sent as a bracket, so the last call is the closing 71.
    m->undo();
    EXPECT_FALSE(m->canUndo());
    EXPECT_TRUE(m->canRedo());
    EXPECT_FLOAT_EQ(m->current().values[Velmora::Ratio], 0.5f);
    EXPECT_FALSE(m->currentModified());
    EXPECT_EQ(controller.calls.back(), (Call{71, 1.0}));
    m->redo();
    EXPECT_FLOAT_EQ(m->current().values[Velmora::Ratio], 0.9f);
    EXPECT_TRUE(m->currentModified());
}

TEST_F(Manager, ChangesMoreThan50msApartAreSeparateSteps) {
    auto m = make();
    now += 1000;
    m->onParameterChanged(Velmora::Time, 0.2);
    // 60 ms is past the window, so a second step starts here.
    now += 60;
    m->onParameterChanged(Velmora::Time, 0.3);
    now += 50;  // exactly 50 ms: merged
    m->onParameterChanged(Velmora::Output, 0.4);
    // The second step holds both the Time change and the Output change, so undoing it returns Time
    // to 0.2 and Output to the Default 0.15.
    EXPECT_EQ(m->undoDepth(), 2);
    m->undo();
    EXPECT_FLOAT_EQ(m->current().values[Velmora::Time], 0.2f);
    EXPECT_FLOAT_EQ(m->current().values[Velmora::Output], 0.15f);
    m->undo();
    EXPECT_FLOAT_EQ(m->current().values[Velmora::Time], 0.5f);
    EXPECT_FALSE(m->canUndo());
}

TEST_F(Manager, TheFirstChangeIsRecordedEvenRightAfterConstruction) {
    auto m = make();
    m->onParameterChanged(Velmora::Time, 0.2);  // same tick as construction
    EXPECT_TRUE(m->canUndo());
}

TEST_F(Manager, ChangeBelowResolutionRecordsNothing) {
    auto m = make();
    now += 1000;
    // 0.50004 differs from the stored 0.5 by 0.00004, which is too small for an undo step, yet the
    // value is still stored.
    m->onParameterChanged(Velmora::Time, 0.50004);
    EXPECT_FALSE(m->canUndo());
    // The value is stored all the same and the flag follows it.
    EXPECT_TRUE(m->currentModified());
    m->onParameterChanged(Velmora::Time, 0.5);
    // The modified flag notices the 0.00004 difference that the ring ignored, and it clears once
    // the value is back at 0.5.
    EXPECT_FALSE(m->currentModified());
}

TEST_F(Manager, ReturningAKnobToThePresetValueClearsModified) {
    auto m = make();
    now += 1000;
    m->onParameterChanged(Velmora::Output, 0.3);
    EXPECT_TRUE(m->currentModified());
    now += 1000;
    m->onParameterChanged(Velmora::Output, Velmora::makeFactoryRecord(0).values[Velmora::Output]);
    EXPECT_FALSE(m->currentModified());
}

TEST_F(Manager, ValuesAreClampedAndNaNIgnored) {
    auto m = make();
    now += 1000;
    // 7.0 is clamped to the top of the range, 1.0. The NaN report that follows is dropped, leaving
    // 1.0 in place.
    m->onParameterChanged(Velmora::Time, 7.0);
    EXPECT_EQ(m->current().values[Velmora::Time], 1.0f);
    m->onParameterChanged(Velmora::Time, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(m->current().values[Velmora::Time], 1.0f);
    // Ids 40 and -1 lie outside the twelve parameters. These calls carry no expectation beyond
    // returning.
    m->onParameterChanged(40, 0.3);
    m->onParameterChanged(-1, 0.3);
}

TEST_F(Manager, RingOverflowKeepsTheLatest31Steps) {
    auto m = make();
    // Each change comes 100 ms after the last, so each of the 40 changes is its own step. The ring
    // keeps only 31, so the 9 oldest steps are dropped.
    for (int i = 1; i <= 40; ++i) {
        now += 100;
        m->onParameterChanged(Velmora::Time, i / 100.0);
    }
    EXPECT_EQ(m->undoDepth(), 31);
    int undone = 0;
    while (m->canUndo()) {
        m->undo();
        ++undone;
    }
    EXPECT_EQ(undone, 31);
    // Back to the value before change 10, the oldest kept step's "before".
    EXPECT_FLOAT_EQ(m->current().values[Velmora::Time], 0.09f);
    m->undo();  // nothing left: no change
    EXPECT_FLOAT_EQ(m->current().values[Velmora::Time], 0.09f);
    int redone = 0;
    while (m->canRedo()) {
        m->redo();
        ++redone;
    }
    EXPECT_EQ(redone, 31);
    // Redoing every kept step ends at change 40's value, 40 / 100 = 0.40.
    EXPECT_FLOAT_EQ(m->current().values[Velmora::Time], 0.40f);
}

TEST_F(Manager, UndoOnEmptyRingDoesNothing) {
    auto m = make();
    // With nothing on the ring, both calls do nothing and send no bracket.
    m->undo();
    m->redo();
    EXPECT_FALSE(m->canUndo());
    EXPECT_FALSE(m->canRedo());
    EXPECT_TRUE(controller.calls.empty());
}

TEST_F(Manager, SelectingPresetsIsUndoable) {
    auto m = make();
    m->selectPreset(kApp, kDrums, 0);  // "Hats Smasher"
    EXPECT_STREQ(m->current().name, "Hats Smasher");
    EXPECT_FALSE(m->currentModified());
    now += 1000;
    // The 1000 ms gaps make the selection, the edit and the following load three separate steps.
    m->onParameterChanged(Velmora::Ratio, 0.25);
    now += 1000;
    m->stepPreset(+1);  // "Kick Fattener"
    EXPECT_STREQ(m->current().name, "Kick Fattener");
    EXPECT_EQ(m->undoDepth(), 3);

    m->undo();  // back to the edited Hats Smasher
    EXPECT_STREQ(m->current().name, "Hats Smasher");
    EXPECT_EQ(m->index(), 0);
    // Undoing the load brings back the setup the step saved, edits included, and that entry's
    // index. It does not reload Hats Smasher from the list.
    EXPECT_FLOAT_EQ(m->current().values[Velmora::Ratio], 0.25f);
    EXPECT_TRUE(m->currentModified());
    // What was sent last is the edited setup.
    EXPECT_EQ(controller.calls[controller.calls.size() - 7], (Call{Velmora::Ratio, 0.25}));

    m->undo();  // the edit
    EXPECT_FLOAT_EQ(m->current().values[Velmora::Ratio], 1.0f);
    EXPECT_FALSE(m->currentModified());
    m->undo();  // the first selection, across the column change
    EXPECT_STREQ(m->current().name, "Default");
    EXPECT_EQ(m->category(), 0);
    EXPECT_EQ(m->index(), 0);
    EXPECT_FALSE(m->canUndo());

    // Three redos replay the selection, the edit and the step to Kick Fattener in that order,
    // leaving nothing to redo.
    m->redo();
    m->redo();
    m->redo();
    EXPECT_STREQ(m->current().name, "Kick Fattener");
    EXPECT_EQ(m->category(), kDrums);
    EXPECT_EQ(m->index(), 1);
    EXPECT_FALSE(m->canRedo());
}

TEST_F(Manager, ReselectingTheCurrentEntryRecordsNoStep) {
    auto m = make();
    now += 1000;
    m->onParameterChanged(Velmora::Output, 0.3);
    const int32_t depth = m->undoDepth();
    // With one argument, selectPreset picks an index in the list shown. Index 0 is the current
    // entry, so it reloads Default and discards the Output edit, while the edit's step stays on
    // the ring.
    m->selectPreset(0);
    EXPECT_EQ(m->undoDepth(), depth);
    EXPECT_FALSE(m->currentModified());  // reloaded
    EXPECT_FLOAT_EQ(m->current().values[Velmora::Output], 0.15f);
}

TEST_F(Manager, StepPresetClampsAtBothEnds) {
    auto m = make();
    // The Vocals category holds these two entries in this order.
    m->selectPreset(kApp, 3, 0);  // Vocals: Pop Rock Vocal, Vox
    // At index 0, stepping back stays at 0.
    m->stepPreset(-1);
    EXPECT_EQ(m->index(), 0);
    m->stepPreset(+1);
    // This second +1 would pass the last entry, so the index stays at 1.
    m->stepPreset(+1);
    EXPECT_EQ(m->index(), 1);
    EXPECT_STREQ(m->current().name, "Vox");
    const int32_t depth = m->undoDepth();
    now += 1000;
    m->onParameterChanged(Velmora::Time, 0.9);
    m->stepPreset(+1);  // last entry: reloads it, no new step for the load
    EXPECT_FALSE(m->currentModified());
    // depth + 1 counts only the Time edit. The reload on the last entry discarded that edit and
    // recorded nothing itself.
    EXPECT_EQ(m->undoDepth(), depth + 1);
}

TEST_F(Manager, StepPresetFollowsTheLoadedListAndKeepsTheSetupInAnEmptyOne) {
    auto m = make();
    m->selectPreset(kApp, kDrums, 1);
    m->changeGroup(kMine);  // no user presets, and only looked at
    EXPECT_EQ(m->category(), 0);
    EXPECT_EQ(m->index(), -1);
    // Stepping uses the loaded preset's list, Application/Drums, rather than the empty My Presets
    // list being viewed. So +1 then -1 lands back on Kick Fattener, and the browser returns to
    // that list.
    m->stepPreset(+1);
    m->stepPreset(-1);
    EXPECT_STREQ(m->current().name, "Kick Fattener") << "not \"error loading preset\"";
    EXPECT_EQ(m->group(), kApp) << "previous/next step through the loaded preset's list";
    EXPECT_EQ(m->category(), kDrums);

    // A pasted setup has no list of its own: it steps through the one looked at, and an
    // empty one changes nothing.
    ASSERT_TRUE(m->copyToClipboard());
    // The paste leaves a setup with index -1 that belongs to no list.
    ASSERT_TRUE(m->pasteFromClipboard());
    m->changeGroup(kMine);
    const std::string pasted = m->current().name;
    const int32_t depth = m->undoDepth();
    // With no list of its own and an empty list in view, both steps are ignored: the name stays
    // the same and no undo step is added.
    m->stepPreset(+1);
    m->stepPreset(-1);
    EXPECT_EQ(m->current().name, pasted);
    EXPECT_EQ(m->undoDepth(), depth);
}

TEST_F(Manager, UndoAcrossGroupsRescansMyPresets) {
    // Written before make(), so the first scan lists Kick.qrt as the only My Presets entry.
    savePreset("Kick.qrt", 15);
    auto m = make();
    m->selectPreset(kMine, 0, 0);
    EXPECT_STREQ(m->current().name, "Kick");
    // Index 23 of the Application group's category 0 is Vox.
    m->selectPreset(kApp, 0, 23);
    EXPECT_STREQ(m->current().name, "Vox");

    // A preset saved meanwhile (by another instance) shows after the rescan.
    savePreset("Aaa.qrt", 1);
    // The undo goes back to My Presets and rescans it, so both files are now listed.
    m->undo();
    EXPECT_EQ(m->group(), kMine);
    EXPECT_EQ(m->library()->entryCount(kMine, 0), 2);
    // The entry at the remembered index is now "Aaa"; the setup sent and kept is the
    // one the user had before.
    EXPECT_STREQ(m->current().name, "Kick");
    EXPECT_TRUE(sameValues(m->current(), Velmora::makeFactoryRecord(15)));
    m->redo();
    EXPECT_EQ(m->group(), kApp);
    EXPECT_STREQ(m->current().name, "Vox");
}

TEST_F(Manager, UnreadableUserPresetKeepsValuesAndSaysSo) {
    savePreset("Broken.qrt", 15);
    auto m = make();
    // The file was valid when the library scanned it at make(). It is replaced by three bytes only
    // now, so the entry exists but cannot be read when selected.
    presets_test::writeBytes(presetRoot() + "/Broken.qrt", {9, 9, 9});
    m->selectPreset(kMine, 0, 0);
    // The name reports the failure, while the values stay those of the setup before, the Default.
    EXPECT_STREQ(m->current().name, "error loading preset");
    EXPECT_TRUE(sameValues(m->current(), Velmora::makeFactoryRecord(0)));
}

TEST_F(Manager, UserPresetNameIsTheFileName) {
    QRTPresetRecord r = Velmora::makeFactoryRecord(23);
    // This name inside the file is ignored; the file name is used instead.
    std::strcpy(r.name, "inside the file");
    writePreset(presetRoot() + "/A rather long preset file name.qrt", r);
    auto m = make();
    m->selectPreset(kMine, 0, 0);
    EXPECT_STREQ(m->current().name, "A rather long preset fi");  // 23 characters
    EXPECT_EQ(m->current().values[Velmora::Process], 0.5f);
}

TEST_F(Manager, SwitchAndCopySetups) {
    auto m = make();
    now += 1000;
    // Only setup A is edited; B stays on Default.
    m->onParameterChanged(Velmora::Compression, 0.8);
    ASSERT_TRUE(m->setupAModified());

    // Clearing here leaves calls holding exactly what the switches send.
    controller.calls.clear();
    m->switchSetup(1.0);
    EXPECT_TRUE(m->isSetupB());
    EXPECT_FLOAT_EQ(m->current().values[Velmora::Compression], 0.5f);
    EXPECT_FALSE(m->currentModified());
    EXPECT_TRUE(m->setupAModified());
    // Each switch sends nine calls: 70, then the seven stored ids, then 71. So index 5 is the
    // value for stored id 5, B's Default 0.5.
    EXPECT_EQ(controller.calls.front(), (Call{70, 1.0}));
    EXPECT_EQ(controller.calls[5], (Call{Velmora::Compression, 0.5}));

    m->switchSetup(0.0);
    EXPECT_FALSE(m->isSetupB());
    // The second switch's nine calls start at index 9, so index 14 is again stored id 5. It now
    // carries A's 0.8, with the float widened to double.
    EXPECT_EQ(controller.calls[14], (Call{Velmora::Compression, static_cast<double>(0.8f)}));

    // The active setup, A, is copied into B together with its reference. B counts as modified
    // because its 0.8 differs from the shared Default reference.
    m->copySetup();
    EXPECT_FALSE(m->isSetupB());
    EXPECT_TRUE(sameValues(m->setupB(), m->setupA()));
    EXPECT_TRUE(m->setupBModified());
    EXPECT_TRUE(sameValues(m->setupBRef(), m->setupARef()));

    // Edits go to the active setup only.
    m->switchSetup(0.7);
    now += 1000;
    m->onParameterChanged(Velmora::Compression, 0.1);
    EXPECT_FLOAT_EQ(m->setupA().values[Velmora::Compression], 0.8f);
    EXPECT_FLOAT_EQ(m->setupB().values[Velmora::Compression], 0.1f);
}

TEST_F(Manager, CopyThenPasteInAnotherInstance) {
    auto a = make();
    a->selectPreset(kApp, 0, 23);  // Vox
    now += 1000;
    a->onParameterChanged(Velmora::Output, 0.6);
    ASSERT_TRUE(a->copyToClipboard());
    // The clipboard copy is renamed: "clipboard " followed by eight more characters, 18 in all.
    EXPECT_EQ(std::string(a->clipboardRecord().name).substr(0, 10), "clipboard ");
    EXPECT_EQ(std::strlen(a->clipboardRecord().name), 18u);

    RecordingController other;
    // A second instance with its own controller and a clock fixed at 0. Both managers hold the
    // shared library, so the count is 2.
    QRTPresetManager b(&other, [] { return 0u; });
    EXPECT_EQ(QRTPresetLibrary::instanceCount(), 2);
    // The clipboard goes through QRTSettingsStore, as the writeClipboard calls in the next test
    // show, so b reads what a copied.
    ASSERT_TRUE(b.pasteFromClipboard());
    EXPECT_STREQ(b.current().name, a->clipboardRecord().name);
    EXPECT_FLOAT_EQ(b.current().values[Velmora::Output], 0.6f);
    EXPECT_EQ(b.current().values[Velmora::Process], 0.5f);
    // The pasted setup is its own reference, so it is unmodified, selects no entry and leaves
    // nothing on b's undo ring.
    EXPECT_FALSE(b.currentModified());
    EXPECT_EQ(b.index(), -1);
    EXPECT_FALSE(b.canUndo());
    EXPECT_EQ(other.calls.front(), (Call{70, 1.0}));
}

TEST_F(Manager, PasteOfAnUnusableClipboardChangesNothing) {
    auto m = make();
    now += 1000;
    // This edit leaves the setup modified at index 0. Every failed paste below must keep exactly
    // this state.
    m->onParameterChanged(Velmora::Time, 0.7);
    const QRTPresetRecord before = m->current();

    std::vector<uint8_t> good = QRTVelmoraState::buildSingleSetup(Velmora::makeFactoryRecord(25), 0, 100);
    std::vector<uint8_t> outOfRange = good;
    const float tooBig = 1.5f;
    // Sets the Ratio value to 1.5, outside 0..1. A paste rejects this rather than clamping it as a
    // live edit would.
    std::memcpy(outOfRange.data() + 41 + 168 + 32 + 24, &tooBig, 4);  // Ratio
    std::vector<uint8_t> foreign = good;
    // Only the first four bytes change; the rest is the valid setup.
    std::memcpy(foreign.data(), "RIFF", 4);
    const QRTPresetRecord programs[3] = {};
    // A full state built from three zero-initialised records: the multi-program form, not a single
    // setup.
    const std::vector<uint8_t> fullState = QRTVelmoraState::buildFullState(programs, 0, 100);

    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"empty", {}},
        {"short", {'M', 'L', 'V'}},
        {"foreign", foreign},
        {"out of range", outOfRange},
        {"full state", fullState},
        {"cut short", std::vector<uint8_t>(good.begin(), good.begin() + 200)},
    };
    // Nothing stored at all first.
    EXPECT_FALSE(m->pasteFromClipboard());
    // For each case the store must accept the bytes. The paste must then fail without sending
    // anything and without touching the setup, its flag, the index or the clipboard record.
    for (const auto& [what, bytes] : cases) {
        controller.calls.clear();
        ASSERT_EQ(QRTSettingsStore::writeClipboard(bytes.data(), bytes.size()), 0);
        EXPECT_FALSE(m->pasteFromClipboard()) << what;
        EXPECT_EQ(0, std::memcmp(&m->current(), &before, sizeof before)) << what;
        EXPECT_TRUE(m->currentModified()) << what;
        EXPECT_EQ(m->index(), 0) << what;
        EXPECT_STREQ(m->clipboardRecord().name, "Default") << what;
        EXPECT_TRUE(controller.calls.empty()) << what;
    }
}

TEST_F(Manager, ChunkRoundTrip) {
    auto m = make();
    m->selectPreset(kApp, 0, 23);
    now += 1000;
    m->onParameterChanged(Velmora::Time, 0.77);
    // Vox with Time 0.77 and a zoom factor of 2.5: all three must come back after the restore.
    m->setZoomFactor(2.5);
    void* block = nullptr;
    const int32_t length = m->writeStateBlock(&block);
    // 1225 bytes are the 8-byte prefix plus a 1217-byte chunk. The comparison with writeChunk()
    // below checks that chunk byte for byte.
    ASSERT_EQ(length, 1225);
    ASSERT_NE(block, nullptr);
    const auto* bytes = static_cast<const uint8_t*>(block);
    uint32_t prefix[2];
    std::memcpy(prefix, bytes, 8);
    EXPECT_EQ(prefix[0], 0x02000000u);
    EXPECT_EQ(0, std::memcmp(bytes + 4, "MLVQ", 4));
    EXPECT_EQ(bytes[8 + 4], 56);
    const std::vector<uint8_t> saved(bytes, bytes + length);
    EXPECT_EQ(std::vector<uint8_t>(saved.begin() + 8, saved.end()), m->writeChunk());

    RecordingController other;
    QRTPresetManager n(&other, [] { return 0u; });
    // n starts on B, so the restore has to switch it back to A.
    n.switchSetup(1.0);
    other.calls.clear();
    n.applyStateBlock(saved.data(), saved.size());
    EXPECT_STREQ(n.setupA().name, "Vox");
    EXPECT_FLOAT_EQ(n.setupA().values[Velmora::Time], 0.77f);
    // The restore puts the same setup into A, into B and into A's reference, which is why neither
    // setup is modified.
    EXPECT_EQ(0, std::memcmp(&n.setupA(), &n.setupB(), sizeof(QRTPresetRecord)));
    EXPECT_EQ(0, std::memcmp(&n.setupA(), &n.setupARef(), sizeof(QRTPresetRecord)));
    EXPECT_FALSE(n.isSetupB());
    EXPECT_FALSE(n.setupAModified());
    EXPECT_FALSE(n.setupBModified());
    // This restore selects no list entry. Looking one up is referToPresetByName's job, tested
    // next.
    EXPECT_EQ(n.index(), -1);
    EXPECT_EQ(n.zoomPercent(), 250);
    EXPECT_STREQ(n.workingBank()[1].name, "CompressLite1");

    // A restore sends 14 calls and no 70/71 bracket: code 29 with 0, then code 59 with the zoom
    // factor 2.5, then all twelve ids 0 to 11 with A's values. That is more than the seven ids
    // applySetup sends.
    ASSERT_EQ(other.calls.size(), 14u);
    EXPECT_EQ(other.calls[0], (Call{29, 0.0}));
    EXPECT_EQ(other.calls[1], (Call{59, 2.5}));
    for (int32_t id = 0; id < 12; ++id)
        EXPECT_EQ(other.calls[2 + static_cast<size_t>(id)], (Call{id, n.setupA().values[id]}));
}

// A factory preset the host loaded (its program): the bar shows it by name, unmodified,
// with every stored value the preset's (a load from the bar keeps some), and one undo
// returns to the setup before it, as after a load from the bar.
TEST_F(Manager, HostLoadedFactoryPresetIsAnUndoablePresetChange) {
    auto m = make();
    now += 1000;
    // The edit gives Default values that differ from its reference and is recorded as a step.
    m->onParameterChanged(Velmora::Time, 0.77);
    const QRTPresetRecord edited = m->current();
    now += 1000;
    // 1000 ms after the edit, so the host load is a step of its own and does not merge with the
    // edit.
    m->hostLoadedFactoryPreset(30);
    const QRTPresetRecord bus = Velmora::makeFactoryRecord(30);
    EXPECT_STREQ(m->current().name, "Bus Comp 2");
    EXPECT_TRUE(sameValues(m->current(), bus));
    EXPECT_FALSE(m->currentModified());
    // The index is the bank position, 30.
    EXPECT_EQ(m->index(), 30);
    // The last value sent for each stored id is Bus Comp 2's.
    EXPECT_TRUE(processorRuns(controller, bus));

    m->undo();
    EXPECT_STREQ(m->current().name, "Default");
    EXPECT_TRUE(sameValues(m->current(), edited));
    EXPECT_TRUE(m->currentModified());
    m->redo();
    EXPECT_STREQ(m->current().name, "Bus Comp 2");

    // Out of the bank: nothing happens.
    for (int32_t index : {-1, 33, 1000}) {
        // Indexes below 0, or 33 and beyond, lie outside the 33-entry bank and leave Bus Comp 2 in
        // place.
        m->hostLoadedFactoryPreset(index);
        EXPECT_STREQ(m->current().name, "Bus Comp 2");
    }
}

// A restored host state keeps the setup and its name; the factory preset of that name is
// its reference again, so an edited preset shows as edited ("Vox *") and an untouched one
// as untouched. A name that is no factory preset's stays unmodified.
TEST_F(Manager, RestoredStateReferToTheFactoryPresetOfItsName) {
    // preset is a factory index; time, when 0 or more, replaces the stored Time; renamed, when
    // set, replaces the name; modified is the flag expected afterwards.
    struct Case {
        uint32_t preset;
        double time;  // -1: not edited
        const char* renamed;
        bool modified;
    };
    for (const Case& c : {Case{23, 0.77, nullptr, true}, Case{23, -1, nullptr, false},
                          Case{30, 0.1, nullptr, true}, Case{23, 0.77, "My Vox", false}}) {
        QRTPresetRecord saved = Velmora::makeFactoryRecord(c.preset);
        if (c.time >= 0) saved.values[Velmora::Time] = static_cast<float>(c.time);
        if (c.renamed) qrtSetRecordName(saved, c.renamed);
        const std::vector<uint8_t> block = stateBlock(saved);

        auto m = make();
        m->applyStateBlock(block.data(), block.size());
        // applyStateBlock alone makes the setup its own reference, as ChunkRoundTrip shows.
        // referToPresetByName then swaps in the factory preset of that name, and that choice
        // decides the modified flag.
        m->referToPresetByName();
        EXPECT_STREQ(m->current().name, c.renamed ? c.renamed : saved.name) << c.preset;
        EXPECT_TRUE(sameValues(m->current(), saved)) << c.preset;
        EXPECT_EQ(m->currentModified(), c.modified) << c.preset << " " << c.time;
        if (!c.renamed) {
            EXPECT_TRUE(sameValues(m->currentRef(), Velmora::makeFactoryRecord(c.preset)));
            // The browser selects the preset the bar names.
            const QRTPresetEntry* e = m->library()->entry(m->group(), m->category(), m->index());
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->factoryIndex, static_cast<int32_t>(c.preset));
        } else {
            // A name that no preset has leaves no entry selected and keeps the restored setup as
            // its own reference, so the edit is not flagged.
            EXPECT_EQ(m->index(), -1);
        }
    }
}

// The state names a setup but not its file: a restored user preset is found by name among
// the user's files (every folder), the one the setup equals first, and shows as saved:
// "Name" when it equals that file, "Name *" when edited (compared with the first file of
// that name), the name alone when no preset has it. The browser selects that file.
TEST_F(Manager, RestoredStateFindsTheUserPresetOfItsName) {
    // Four user files: Thump in the root and in Drums with different values, a file named like
    // factory preset 30 but with Time 0.31, and one with a long file name.
    const QRTPresetRecord rootThump = Velmora::makeFactoryRecord(15), drumsThump = Velmora::makeFactoryRecord(16);
    QRTPresetRecord myBus = Velmora::makeFactoryRecord(30);  // a user file under a factory name
    myBus.values[Velmora::Time] = 0.31f;
    const QRTPresetRecord longName = Velmora::makeFactoryRecord(7);
    QRTFiles::makeDirectories(presetRoot() + "/Drums");
    writePreset(presetRoot() + "/Thump.qrt", rootThump);
    writePreset(presetRoot() + "/Drums/Thump.qrt", drumsThump);
    writePreset(presetRoot() + "/Bus Comp 2.qrt", myBus);
    writePreset(presetRoot() + "/A rather long preset file name.qrt", longName);
    const std::string root = presetRoot() + "/";

    // Copies a record, renames it and, when time is 0 or more, sets its Time.
    const auto named = [](QRTPresetRecord r, const char* name, double time = -1) {
        qrtSetRecordName(r, name);
        if (time >= 0) r.values[Velmora::Time] = static_cast<float>(time);
        return r;
    };
    struct Case {
        const char* what;
        QRTPresetRecord saved;
        bool modified;
        QRTPresetRecord reference;  // what later edits compare against
        std::string file;           // the entry selected: a user file, "factory" or "" for none
    };
    // Where presets share a name, the one whose values equal the setup wins. When none equals it,
    // the setup is modified against the first preset of that name: the root file for Thump, and
    // the factory preset for Bus Comp 2, as the reference column shows.
    const Case cases[] = {
        {"user preset unchanged", named(rootThump, "Thump"), false, rootThump, root + "Thump.qrt"},
        {"the same name in another folder", named(drumsThump, "Thump"), false, drumsThump, root + "Drums/Thump.qrt"},
        {"user preset edited: the first file of the name", named(drumsThump, "Thump", 0.9), true, rootThump,
         root + "Thump.qrt"},
        {"a long file name, cut in the setup", named(longName, "A rather long preset file name"), false, longName,
         root + "A rather long preset file name.qrt"},
        {"a user file under a factory name, unchanged", named(myBus, "Bus Comp 2"), false, myBus,
         root + "Bus Comp 2.qrt"},
        {"the factory preset unchanged", Velmora::makeFactoryRecord(30), false, Velmora::makeFactoryRecord(30),
         "factory"},
        {"a factory name edited", named(myBus, "Bus Comp 2", 0.9), true, Velmora::makeFactoryRecord(30), "factory"},
        {"a name no preset has", named(rootThump, "Thump 2"), false, rootThump, ""},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> block = stateBlock(c.saved);
        // Each case gets a new manager, so earlier cases leave only the files behind.
        auto m = make();
        m->applyStateBlock(block.data(), block.size());
        m->referToPresetByName();
        SCOPED_TRACE(c.what);
        EXPECT_STREQ(m->current().name, c.saved.name);
        EXPECT_TRUE(sameValues(m->current(), c.saved));
        EXPECT_EQ(m->currentModified(), c.modified);
        EXPECT_TRUE(sameValues(m->currentRef(), c.reference));
        // The restore fills B with the same setup and reference, so B's flag matches A's.
        EXPECT_EQ(m->setupBModified(), c.modified);  // B is the same setup
        const QRTPresetLibrary& lib = *m->library();
        // An empty file field means that no entry may be selected.
        if (c.file.empty()) {
            EXPECT_EQ(m->index(), -1);
            continue;
        }
        const QRTPresetEntry* e = lib.entry(m->group(), m->category(), m->index());
        if (!e) {
            ADD_FAILURE() << "no entry selected";
            continue;
        }
        if (c.file == "factory")
            EXPECT_EQ(e->factoryIndex, 30);
        else
            EXPECT_EQ(lib.entryPath(m->group(), m->category(), m->index()), c.file);
        // Later edits show against that preset: away from it "*", back to it none.
        if (!c.modified) {
            now += 1000;
            const double time = m->current().values[Velmora::Time];
            // Moving Time to the other side of 0.5 always gives a value different from the stored
            // one, and the 1000 ms gaps keep the two edits apart.
            m->onParameterChanged(Velmora::Time, time < 0.5 ? 0.8 : 0.2);
            EXPECT_TRUE(m->currentModified());
            now += 1000;
            // time is the stored float widened to double, so passing it back restores the same
            // float and clears the flag.
            m->onParameterChanged(Velmora::Time, time);
            EXPECT_FALSE(m->currentModified());
        }
    }
}

TEST_F(Manager, RejectedContainerLeavesBankAndSetupsUntouched) {
    auto m = make();
    const int32_t zoomBefore = m->zoomPercent();
    // B is made active and edited, so the container has a non-default, modified state that it must
    // leave alone.
    m->switchSetup(1.0);
    now += 1000;
    m->onParameterChanged(Velmora::Ratio, 0.9);
    const auto bankBefore = m->workingBank();
    const QRTPresetRecord a = m->setupA(), b = m->setupB();

    QRTPresetRecord programs[3] = {Velmora::makeFactoryRecord(5), Velmora::makeFactoryRecord(6),
                                   Velmora::makeFactoryRecord(7)};
    // The zoom argument 180 differs from the current zoom, so a zoom taken from this container
    // would show.
    std::vector<uint8_t> chunk = QRTVelmoraState::buildFullState(programs, 42, 180);
    const float tooBig = 1.5f;
    // Records are 32 bytes long with the value at offset 24, so size - 8 is the last record's
    // value. Setting it to 1.5 makes the whole container invalid.
    std::memcpy(chunk.data() + chunk.size() - 8, &tooBig, 4);  // the last record's value

    // Rejection happens before anything is taken: the bank, both setups, the active choice, its
    // flag, the extra-state word and the zoom all stay as they were.
    EXPECT_EQ(m->readChunk(chunk.data(), chunk.size()), QRTPresetManager::ChunkResult::Rejected);
    EXPECT_EQ(0, std::memcmp(m->workingBank().data(), bankBefore.data(), sizeof(QRTPresetRecord) * 33));
    EXPECT_EQ(0, std::memcmp(&m->setupA(), &a, sizeof a));
    EXPECT_EQ(0, std::memcmp(&m->setupB(), &b, sizeof b));
    EXPECT_TRUE(m->isSetupB());
    EXPECT_TRUE(m->setupBModified());
    // Nothing of a rejected container is kept: neither its extra-state word nor its zoom
    // (they used to be taken and saved again).
    EXPECT_EQ(m->extraState(), 0);
    EXPECT_EQ(m->zoomPercent(), zoomBefore);
}

TEST_F(Manager, ChunkRecordsTheRestoreSkipsOrResets) {
    auto m = make();
    QRTPresetRecord programs[3] = {Velmora::makeFactoryRecord(5), Velmora::makeFactoryRecord(6),
                                   Velmora::makeFactoryRecord(7)};
    // A zoom argument of 0, which leaves the manager's zoom unchanged.
    std::vector<uint8_t> chunk = QRTVelmoraState::buildFullState(programs, 0, 0);
    auto patchInt = [&](size_t offset, int32_t v) { std::memcpy(chunk.data() + offset, &v, 4); };
    // Records are 32 bytes apart from offset 41 + 168, and slot 1's setup record comes seven
    // records in. Within a record, offset 8 holds the slot or program, 12 the id and 24 the value.
    const size_t slot1 = 41 + 168 + 7 * 32;          // second slot's setup record
    patchInt(slot1 + 8, 5);                          // setup record now names program 5
    patchInt(41 + 168 + 32 + 12, 13);               // slot 0 Ratio record: id 13, skipped
    patchInt(41 + 168 + 64 + 8, 40);                // slot 0 AttackRatio record: slot 40, skipped
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::memcpy(chunk.data() + 41 + 168 + 3 * 32 + 24, &nan, 4);  // slot 0 Time: NaN -> 0
    patchInt(17, 2);                                 // current slot 2

    // Bad records are skipped or reset rather than failing the chunk, so it is still Applied.
    ASSERT_EQ(m->readChunk(chunk.data(), chunk.size()), QRTPresetManager::ChunkResult::Applied);
    const auto& bank = m->workingBank();
    // The NaN Time value was stored as 0.
    EXPECT_EQ(bank[0].values[Velmora::Time], 0.0f);
    EXPECT_FLOAT_EQ(bank[0].values[Velmora::Ratio], 0.5f);        // untouched default of program 0
    // Program 5 was reset to "Default" values, renamed, and took slot 1's parameters
    // (which follow with slot 1 still written in their heads, so they land in program 1).
    EXPECT_STREQ(bank[5].name, "CompressHeavy2");
    EXPECT_TRUE(sameValues(bank[5], Velmora::makeFactoryRecord(0)));
    EXPECT_STREQ(m->setupA().name, "SlowLim");
    EXPECT_EQ(m->zoomPercent(), 100);  // zoom 0 keeps the zoom
}

TEST_F(Manager, ChunkEdgeCases) {
    auto m = make();
    const QRTPresetRecord programs[3] = {Velmora::makeFactoryRecord(5), Velmora::makeFactoryRecord(6),
                                         Velmora::makeFactoryRecord(7)};
    const std::vector<uint8_t> chunk = QRTVelmoraState::buildFullState(programs, 3, 1);

    // Record count 0: the program named by the current slot becomes the setup.
    std::vector<uint8_t> empty(chunk.begin(), chunk.begin() + 41);
    // Offset 13 holds the record count and offset 17 the current slot. The first 41 bytes are a
    // chunk with no records.
    const int32_t zero = 0, one = 1, negative = -1, outside = 99;
    std::memcpy(empty.data() + 13, &zero, 4);
    std::memcpy(empty.data() + 17, &one, 4);
    EXPECT_EQ(m->readChunk(empty.data(), empty.size()), QRTPresetManager::ChunkResult::Applied);
    EXPECT_STREQ(m->setupA().name, "CompressLite1");
    EXPECT_EQ(m->zoomPercent(), 100);  // zoom 1 % is factor 0.01, "unset": taken as 100 % ...
    controller.calls.clear();
    // Here the block's 8-byte prefix is all zeros. calls[1] still carries the zoom, as it does in
    // ChunkRoundTrip.
    std::vector<uint8_t> block(8, 0);
    block.insert(block.end(), empty.begin(), empty.end());
    m->applyStateBlock(block.data(), block.size());
    EXPECT_EQ(controller.calls[1], (Call{59, 1.0}));  // ... and announced as factor 1.0

    // A current slot outside 0..32 selects slot 0.
    std::memcpy(empty.data() + 17, &outside, 4);
    m->readChunk(empty.data(), empty.size());
    // Slot 99 falls back to slot 0, which is Default.
    EXPECT_STREQ(m->setupA().name, "Default");
    // Negative record count: nothing applied.
    std::vector<uint8_t> neg = chunk;
    std::memcpy(neg.data() + 13, &negative, 4);
    EXPECT_EQ(m->readChunk(neg.data(), neg.size()), QRTPresetManager::ChunkResult::NegativeCount);

    // Truncated anywhere: no read past the end, the records that fit are kept.
    for (size_t cut = 0; cut < chunk.size(); cut += 7) {
        // Cuts come every 7 bytes starting from 0. No result is asserted; each truncated chunk
        // only has to be read.
        std::vector<uint8_t> part(chunk.begin(), chunk.begin() + static_cast<long>(cut));
        m->readChunk(part.data(), part.size());
    }

    // No data: only the twelve values go out.
    controller.calls.clear();
    // With no data there is no code-29 or zoom call, only ids 0 to 11.
    m->applyStateBlock(nullptr, 0);
    ASSERT_EQ(controller.calls.size(), 12u);
    EXPECT_EQ(controller.calls[0].id, 0);
}

TEST_F(Manager, DestructionWritesHintsAndZoom) {
    {
        auto m = make();
        // A zoom factor of 1.5 is written at once as setting 59 with 0.15, one tenth of the
        // factor. It is read back later as 150 %.
        m->setZoomFactor(1.5);
        EXPECT_EQ(controller.settingWrites.back().id, 59);
        EXPECT_NEAR(controller.settingWrites.back().value, 0.15, 1e-9);
        // Hints are set to 0, then the log is cleared so that only the destructor's writes remain.
        QRTSettingsStore::setProcessHints(0.0);
        controller.settingWrites.clear();
    }
    // The destructor writes two settings, in this order: 57 with the hints, 0.0, then 59 with the
    // zoom, 0.15.
    ASSERT_EQ(controller.settingWrites.size(), 2u);
    EXPECT_EQ(controller.settingWrites[0], (Call{57, 0.0}));
    EXPECT_EQ(controller.settingWrites[1].id, 59);
    EXPECT_NEAR(controller.settingWrites[1].value, 0.15, 1e-9);
    // With the last manager gone, the shared library is freed.
    EXPECT_EQ(QRTPresetLibrary::instanceCount(), 0);
    EXPECT_EQ(QRTPresetLibrary::instance(), nullptr);

    // A new process reads them back.
    QRTSettingsStore::loadProcessSettings();
    EXPECT_EQ(QRTSettingsStore::processHints(), 0);
    EXPECT_EQ(QRTSettingsStore::processZoomPercent(), 150);
    // A manager made now starts at the stored 150 %, not at FreshInstance's 100 %.
    auto next = make();
    EXPECT_EQ(next->zoomPercent(), 150);
}

TEST_F(Manager, LibraryIsSharedAndFreedWithTheLastInstance) {
    auto first = make();
    QRTPresetLibrary* shared = first->library();
    {
        RecordingController other;
        // The one-argument constructor joins the same shared library.
        QRTPresetManager second(&other);
        EXPECT_EQ(second.library(), shared);
        EXPECT_EQ(QRTPresetLibrary::instanceCount(), 2);
    }
    // Destroying one of two managers keeps the library; only the last one frees it.
    EXPECT_EQ(QRTPresetLibrary::instance(), shared);
    first.reset();
    EXPECT_EQ(QRTPresetLibrary::instance(), nullptr);
}

TEST_F(Manager, UndoAndRedoChangeOnlyTheSetupTheirStepWasMadeOn) {
    auto m = make();
    now += 1000;
    // Two steps: the first made on A, the second on B 1000 ms later.
    m->onParameterChanged(Velmora::Compression, 0.8);  // on A
    m->switchSetup(1.0);
    now += 1000;
    m->onParameterChanged(Velmora::Compression, 0.1);  // on B
    m->switchSetup(0.0);
    ASSERT_FALSE(m->isSetupB());

    // Undoing B's edit while A is active used to copy B's earlier values into A.
    m->undo();
    EXPECT_TRUE(m->isSetupB()) << "the step's setup becomes current";
    EXPECT_FLOAT_EQ(m->setupB().values[Velmora::Compression], 0.5f);
    EXPECT_FLOAT_EQ(m->setupA().values[Velmora::Compression], 0.8f);
    EXPECT_TRUE(m->setupAModified());
    EXPECT_FALSE(m->setupBModified());
    EXPECT_TRUE(processorRuns(controller, m->current()));

    // The next step back belongs to A, so A becomes current again and B keeps its restored 0.5.
    m->undo();
    EXPECT_FALSE(m->isSetupB());
    EXPECT_FLOAT_EQ(m->setupA().values[Velmora::Compression], 0.5f);
    EXPECT_FLOAT_EQ(m->setupB().values[Velmora::Compression], 0.5f);
    EXPECT_TRUE(processorRuns(controller, m->current()));

    m->switchSetup(1.0);
    // Redo also switches to the step's setup, although B is active here.
    m->redo();
    EXPECT_FALSE(m->isSetupB());
    EXPECT_FLOAT_EQ(m->setupA().values[Velmora::Compression], 0.8f);
    EXPECT_FLOAT_EQ(m->setupB().values[Velmora::Compression], 0.5f);
    EXPECT_TRUE(processorRuns(controller, m->current()));
    m->redo();
    EXPECT_TRUE(m->isSetupB());
    EXPECT_FLOAT_EQ(m->setupA().values[Velmora::Compression], 0.8f);
    EXPECT_FLOAT_EQ(m->setupB().values[Velmora::Compression], 0.1f);
    EXPECT_TRUE(processorRuns(controller, m->current()));

    // A change on the other setup right after a switch is a step of its own.
    m->switchSetup(0.0);
    now += 10;
    m->onParameterChanged(Velmora::Time, 0.9);
    const int32_t depth = m->undoDepth();
    m->switchSetup(1.0);
    now += 10;
    // Only 10 ms after the change on A, inside the window, yet this edit on B starts a new step.
    m->onParameterChanged(Velmora::Time, 0.1);
    EXPECT_EQ(m->undoDepth(), depth + 1);
    m->undo();
    // Undoing B's Time edit leaves A's 0.9 untouched.
    EXPECT_FLOAT_EQ(m->setupA().values[Velmora::Time], 0.9f);
}

TEST_F(Manager, UndoingALoadAfterPasteOrRestoreBringsTheReferenceBack) {
    // After a paste.
    auto m = make();
    m->selectPreset(kApp, 0, 23);  // Vox
    ASSERT_TRUE(m->copyToClipboard());
    // Index 1 of category 0 is loaded first, so the paste replaces a list entry.
    m->selectPreset(kApp, 0, 1);
    ASSERT_TRUE(m->pasteFromClipboard());
    ASSERT_EQ(m->index(), -1);
    const QRTPresetRecord pasted = m->current();
    // Loading Hats Smasher saves the pasted setup as this step's before.
    m->selectPreset(kApp, kDrums, 0);
    m->undo();
    EXPECT_STREQ(m->current().name, pasted.name);
    EXPECT_STREQ(m->currentRef().name, pasted.name) << "not \"error loading preset\"";
    EXPECT_TRUE(sameValues(m->currentRef(), pasted));
    EXPECT_FALSE(m->currentModified());
    EXPECT_EQ(m->index(), -1);
    EXPECT_TRUE(processorRuns(controller, pasted));

    // After a restored state.
    auto restored = make();
    restored->selectPreset(kApp, 0, 5);
    // The manager reads back its own chunk as a host restore would, and the restored setup becomes
    // its own reference.
    const std::vector<uint8_t> chunk = restored->writeChunk();
    ASSERT_EQ(restored->readChunk(chunk.data(), chunk.size()), QRTPresetManager::ChunkResult::Applied);
    const QRTPresetRecord state = restored->current();
    // Loading index 9 records a step, and undo reverses it to the restored setup.
    restored->selectPreset(kApp, 0, 9);
    restored->undo();
    EXPECT_STREQ(restored->currentRef().name, state.name);
    EXPECT_FALSE(restored->currentModified());
    restored->redo();
    EXPECT_STREQ(restored->current().name, Velmora::makeFactoryRecord(9).name);
}

TEST_F(Manager, ReselectingWithAFullRingKeepsEveryStepAndThePosition) {
    auto m = make();
    // 40 changes 100 ms apart fill the ring to its 31 steps.
    for (int i = 1; i <= 40; ++i) {
        now += 100;
        m->onParameterChanged(Velmora::Time, i / 100.0);
    }
    ASSERT_EQ(m->undoDepth(), 31);
    m->selectPreset(0);  // already selected: records nothing
    EXPECT_EQ(m->undoDepth(), 31) << "used to drop the oldest step";

    m->undo();
    m->undo();
    ASSERT_TRUE(m->canRedo());
    // After two undos, two steps wait to be redone. Reselecting the current entry must keep them
    // and the position, leaving 29 steps behind it.
    m->selectPreset(0);
    EXPECT_EQ(m->undoDepth(), 29);
    EXPECT_TRUE(m->canRedo()) << "the redo steps stay reachable";
    int undone = 0;
    while (m->canUndo()) {
        m->undo();
        ++undone;
    }
    // Each of the 29 steps behind the position can still be undone.
    EXPECT_EQ(undone, 29);
}

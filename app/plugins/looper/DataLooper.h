#pragma once
// The data looper plug-in: follows one clock plug-in through a clock receiver and, once per
// control tick, hands each of its tracks the clock's time in measures; the tracks record,
// overdub or play back and publish at "/<looper>/<track>". Its window shows a top bar (track
// picker, "New", the clock pop-up) above the track rows. Made from the new-plug-in menu as
// "Data Looper"; projects that name it "Data Recorder" load it too.
//
// Threads: the control tick's queue runs the pass; every tick runs the tracks from a copy of
// the list, so a track's node may drive "New" or a deletion on that queue. Track management,
// snapshots and the window run on the main thread; the window is refreshed on the main thread
// after every change of the list, from whatever thread made it.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/elements/presets/LocalPresetTargetProtocol.h"
#include "app/foundation/ground/KeptEntries.h"
#include "app/plugins/base/KXPlugin.h"
#include "app/plugins/clocks/ClockReceivers.h"
#include "app/plugins/looper/DataLooperTrack.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"

class ButtonUIObject;
class LocalPresetUIObject;
class LocalPresetUIObjectControl;

namespace ui {
class PopUpButton;
}

class DataLooper : public KXPlugin,
                   public DataLooperTrackRecorder,
                   public ClockReceiverDelegate,
                   public LocalPresetTargetProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<DataLooper> make();
    void prepareToBeDeleted() override;
    static std::vector<Ref<DataLooper>> liveLoopers();
    // The looper pass of the control tick (after the clocks).
    static void threadedDLDSCallback();
    // Makes the loopers' pass the control tick's last (idempotent; the shell calls it at start-up).
    static void installServices();
    // This looper's share of the tick.
    void threadProc();

    // Tracks, in display order.
    std::vector<Ref<DataLooperTrack>> tracks() const;
    size_t trackCount() const;
    Ref<DataLooperTrack> trackAtIndex(size_t index) const;
    Ref<DataLooperTrack> trackNamed(const std::string& name) const;
    int64_t indexOfTrack(const Ref<DataLooperTrack>& track) const;
    Ref<DataLooperTrack> makeNewTrack();
    void deleteTrack(const Ref<DataLooperTrack>& track) override;
    void deleteTrackAtIndex(int64_t index);
    Ref<DataLooperTrack> duplicateTrack(const Ref<DataLooperTrack>& track) override;
    // Moves the track at `from` to `to` (both range-checked); answers whether it moved.
    bool moveTrack(int64_t from, int64_t to);
    // "Track %d" with the lowest number from 1 that no track has.
    std::string createUniqueTrackName() const;
    bool isThisTrackNameUnique(const std::string& name) const;
    // A rename typed by the user: "" and names holding "/" are refused with a log line, an
    // unchanged name is kept, a taken one is numbered. Answers the name in force afterwards.
    std::string renameTrack(const Ref<DataLooperTrack>& track, const std::string& typed);

    // Options.
    bool waitToStart() const override;
    void setWaitToStart(bool flag);
    bool continueRecording() const override;
    void setContinueRecording(bool flag);
    bool truncateFlag() const override;
    void setTruncateFlag(bool flag);
    double truncateThreshold() const override;
    // Clamped to [0, 1]; NaN is refused.
    void setTruncateThreshold(double threshold);
    // Kept and saved with the editor's state ("editor" → "snapWarp").
    bool snapToWarpPoints() const;
    void setSnapToWarpPoints(bool flag);
    std::string pluginName() const override { return KXPlugin::pluginName(); }
    int clockBeatsPerMeasure() const override;
    int clockBeatDivisions() const;

    // The clock.
    const Ref<ClockReceiver>& clockReceiver() const { return clockRxr_; }
    const Ref<PopUpButtonUIObject>& clockPopUp() const { return clockPopUp_; }
    // The whole time in measures the tracks get on the next tick.
    double clockTime() const;
    void clockReceiverClockChanged(ClockReceiver*) override {}
    void clockReceiverBpmUpdated(ClockReceiver*, double) override {}
    void clockReceiverTimeUpdated(ClockReceiver* receiver, double time) override;

    // The top bar: the picker shows "View All" (index -1) or one track; "New" adds a track.
    const Ref<ButtonUIObject>& newTrackButton() const { return newTrackButton_; }
    // The track shown alone, or nullptr for the list of rows.
    Ref<DataLooperTrack> displayedTrack() const;
    void selectTrackNamed(const std::string& name) override;
    void displayTrackAtIndex(int64_t index);

    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    Value createLocalPresetSnapshot() override;
    void loadLocalPresetSnapshot(const Value& snap) override;
    void setPluginName(const std::string& name) override;
    // Inspecting the looper inspects its options ("Data Looper Inspector").
    void setInspected(bool inspected) override;
    const Ref<Object>& options() const { return options_; }
    // The looper's local presets (target "datrec", presets typed "DL"), kept under "lclPrsts".
    const Ref<LocalPresetUIObject>& localPresetControl() const { return localPresetControl_; }
    // The window's strip of those presets, along the top above the looper's view (main thread).
    const Ref<LocalPresetUIObjectControl>& presetStrip() const { return presetStrip_; }
    void setPresetStrip(const Ref<LocalPresetUIObjectControl>& strip) { presetStrip_ = strip; }
    void pushUIItemDescriptionToItems(const std::string& description) override;

    // The window's refresh (main thread), run after every change of the list or the display.
    void setPanelRefresh(std::function<void()> refresh);
    // The window's content object (kept with the looper, torn down with it).
    void setPanel(const Ref<Object>& panel);
    Ref<Object> panel() const;
    // Bumped on every change of the list.
    uint64_t tracksGeneration() const { return tracksGeneration_.load(); }

protected:
    // The local preset list exists before the panel, which shows its strip.
    DataLooper();

private:
    void tracksChanged();
    bool optionsInspected() const;
    Ref<DataLooperTrack> newTrackNamed(const std::string& name);
    static void classInit();

    Ref<ClockReceiver> clockRxr_;
    Ref<PopUpButtonUIObject> clockPopUp_ = PopUpButtonUIObject::make();
    Ref<ButtonUIObject> newTrackButton_;

    mutable std::mutex clockLock_;
    double clockTime_ = 0;

    mutable std::mutex propLock_;
    bool waitToStart_ = false;
    bool continueRecording_ = false;
    bool truncateFlag_ = true;
    double truncateThreshold_ = 0.5;
    bool snapToWarpPoints_ = false;
    Ref<Object> options_;
    Ref<LocalPresetUIObject> localPresetControl_;
    Ref<LocalPresetUIObjectControl> presetStrip_;

    mutable std::mutex tracksLock_;  // tracks_, displayed_
    KeptEntries keptTracks_;         // stored tracks that are no dictionary
    std::vector<Ref<DataLooperTrack>> tracks_;
    WeakRef<DataLooperTrack> displayed_;
    std::atomic<uint64_t> tracksGeneration_{1};
    std::atomic<bool> loadingPreset_{false};

    mutable std::mutex panelLock_;
    std::function<void()> panelRefresh_;
    Ref<Object> panel_;
};

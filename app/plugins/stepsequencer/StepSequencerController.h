#pragma once
// The model behind one step sequencer's panel: the tracks, the number of steps every track has,
// the loop position and one step-jump receiver per step. Once per control tick it turns the
// plug-in's loop position into the fractional step index every track publishes at; it keeps the
// panel's tracks pop-up up to date and saves and restores all of it.
//
// Threads: setCurrentTime runs on "DSProc" and publishes from a copy of the track list, so a
// track whose value makes the sequencer change its own tracks (a preset recall) does not wait
// on the list's lock; list changes run on the main thread, one locked operation at a time.
// Jump receivers call in on the thread that dispatched their value.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "app/control/receivers/BoolNodeReceiver.h"
#include "app/plugins/stepsequencer/StepSequencerTrack.h"

class ButtonUIObject;
class PopUpButtonUIObject;
class StepSequencer;

class StepSequencerController : public Object, public StepSequencerTrackDelegate, public BoolReceiverDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    static constexpr int kMaxSteps = StepSequencerTrack::kMaxSteps;
    static constexpr size_t kMaxTracks = 1024;

    static Ref<StepSequencerController> make();
    void prepareToBeDeleted() override;

    Value createLocalPresetSnapshot();
    void loadLocalPresetSnapshot(const Value& snap);
    Value createSnapshot();
    void loadSnapshot(const Value& snap);

    void clearTracks();
    void resetToDefault();
    Ref<StepSequencerTrack> addTrack() { return addTrackOfType(kSSTrackIndex); }
    Ref<StepSequencerTrack> addTrackOfType(int64_t type);
    void removeTracksAtIndexes(const std::vector<long>& indexes);
    std::vector<Ref<StepSequencerTrack>> tracks() const { return tracks_->lockCreateArrayCopy(); }
    Ref<StepSequencerTrack> trackAtIndex(long index) const { return tracks_->lockObjectAtIndex(index); }

    // 0 or less is ignored; more than kMaxSteps is kept to it.
    void setNumberOfSteps(int n);
    int numberOfSteps() const { return numberOfSteps_.load(); }
    // The publish pass at the loop position t (0 to 1).
    void setCurrentTime(double t);
    double currentTime() const { return currentTime_.load(); }
    int currentStep() const;

    // The step grid's draw options: a gesture keeps editing the step first clicked; value
    // labels on the steps (stored with the controller).
    bool drawMode() const { return drawMode_.load(); }
    void setDrawMode(bool on);
    bool drawValueLabels() const { return drawValueLabels_.load(); }
    void setDrawValueLabels(bool on);
    void setDefaultColorMode(int64_t mode);
    int64_t defaultColorMode() const override { return defaultColorMode_.load(); }
    void setBaseNodeName(const std::string& name);
    std::string baseNodeName() const;
    std::string nextUniqueTrackNameForBaseString(const std::string& base) const;
    bool isThisNameUnique(const std::string& name) const;
    void updateTracksMenu();
    void updateStepReceiversArray();
    std::vector<Ref<BoolNodeReceiver>> stepReceivers() const { return receivers_->lockCreateArrayCopy(); }
    void setUIItemDescription(const std::string& description);

    // Panel actions: the type code comes as the menu item's tag; k is a track's index.
    void addTrackByType(int64_t type);
    void setTrackToType(long k, int64_t type);
    void deleteTrack(long k);
    void mutateTracks();
    // -1 shows every track; otherwise the track of that index.
    long viewedTrackTag() const { return viewedTrack_.load(); }
    void setViewedTrackTag(long tag);

    void setPlugin(const Ref<StepSequencer>& plugin) { plugin_ = plugin; }
    Ref<StepSequencer> plugin() const { return plugin_.lock(); }
    // The tracks pop-up and the mutate button: item models the panel shows.
    const Ref<PopUpButtonUIObject>& tracksMenu() const { return tracksMenu_; }
    const Ref<ButtonUIObject>& mutateButton() const { return mutateButton_; }
    bool inspected() const { return inspected_.load(); }
    void setInspected(bool v) { inspected_.store(v); }
    // Called when tracks or receivers changed: the panel's grid, and the inspector while the
    // controller is inspected.
    void setChangeHandler(std::function<void()> handler);
    void setInspectorRefresh(std::function<void()> handler);

    // StepSequencerTrackDelegate
    void trackDidChange(StepSequencerTrack& track) override;
    // BoolReceiverDelegateProtocol
    bool boolReceiverIsPathSafe(BoolNodeReceiver*, const std::string&) override { return true; }
    void boolReceiverEnableFlagChanged(BoolNodeReceiver*) override { changed(); }
    void boolReceiverValueReceived(BoolNodeReceiver* receiver, bool value) override;
    void boolReceiverToggleReceived(BoolNodeReceiver* receiver) override;
    void boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver* receiver) override;
    void nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) override { changed(); }
    void nodeReceiverNodeDeleted(KXNodeReceiver*, const Ref<OSCNode>&) override {}

protected:
    StepSequencerController() = default;

private:
    Ref<BoolNodeReceiver> makeReceiver();
    void jumpFrom(BoolNodeReceiver* receiver);
    void changed();
    std::string pluginDescription() const;

    std::atomic<bool> deleted_{false}, inspected_{false};
    Ref<MutLockArray<StepSequencerTrack>> tracks_ = MutLockArray<StepSequencerTrack>::make();
    Ref<MutLockArray<BoolNodeReceiver>> receivers_ = MutLockArray<BoolNodeReceiver>::make();
    std::atomic<int> numberOfSteps_{8};
    std::atomic<double> currentTime_{0};
    std::atomic<int64_t> defaultColorMode_{0};
    std::atomic<bool> drawMode_{false}, drawValueLabels_{true};
    std::atomic<long> viewedTrack_{-1};
    mutable std::mutex nameLock_;
    std::string baseNodeName_, description_;
    WeakRef<StepSequencer> plugin_;
    Ref<PopUpButtonUIObject> tracksMenu_;
    Ref<ButtonUIObject> mutateButton_;
    std::mutex handlerLock_;
    std::function<void()> changeHandler_, inspectorRefresh_;
};

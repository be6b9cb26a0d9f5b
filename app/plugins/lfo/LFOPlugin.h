#pragma once
// The LFO control plug-in: an ordered list of tracks, each a curve bound to its own node
// /<plug-in name>/<track name>, and a transport that runs free or follows a clock. Once per
// control tick the LFO pass advances every live plug-in's transport; the plug-in then finishes
// due recordings and publishes every track's value at the transport's normalised time. Its
// window shows the curve editor, the tracks pop-up, the record button and the transport; its
// settings (the track table and the editor's grid) are edited in the "LFO Inspector".
//
// Threads: the pass runs on "DSProc" and works on copies of the lists taken under their locks;
// the track list is changed on the main thread, one locked operation at a time (the editor
// draws from its own copy).

#include <atomic>
#include <functional>
#include <vector>

#include "app/elements/presets/LocalPresetTargetProtocol.h"
#include "app/plugins/base/KXPlugin.h"
#include "app/plugins/clocks/KXTransportControls.h"
#include "app/plugins/lfo/LFOPluginWaveformDS.h"
#include "app/uiviews/curves/KXWaveformGLView.h"
#include "platform/basics/MutLockArray.h"
#include "platform/ui/Menu.h"

class KXButton;
class LocalPresetUIObject;
class PopUpButtonUIObject;
class LFOSettingsController;
namespace ui {
class TextField;
}  // namespace ui

class LFOPlugin : public KXPlugin,
                  public TransportControlsDelegate,
                  public LocalPresetTargetProtocol,
                  public WaveformDelegateProtocol,
                  public WaveformViewDataSourceProtocol,
                  public ui::MenuDelegate {
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kDragType = "lfodragtype";
    // Tracks a snapshot or a drop may bring at most.
    static constexpr size_t kMaxTracks = 1024;

    static Ref<LFOPlugin> make();
    void prepareToBeDeleted() override;
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    void setPluginName(const std::string& name) override;
    void pushUIItemDescriptionToItems(const std::string& description) override;
    void setInspected(bool inspected) override;

    // The LFO pass of one control tick (on "DSProc"): every live plug-in, each inside its own
    // exception guard; always ends by reporting the pass complete.
    static void threadedLFODSCallback();
    static std::vector<Ref<LFOPlugin>> livePlugins();
    void threadProc();
    // TransportControlsDelegate: evaluates and publishes at the transport's time.
    void transCtrlTimeChanged() override;

    // Tracks.
    const Ref<MutLockArray<LFOPluginWaveformDS>>& waveformsArray() const { return waveforms_; }
    std::vector<Ref<LFOPluginWaveformDS>> tracks() const { return waveforms_->lockCreateArrayCopy(); }
    Ref<LFOPluginWaveformDS> addWaveformOfType(int64_t type);
    // A copy of a track snapshot: named "<saved name> <n>" before it loads, appended (or inserted
    // at `index` when it is in range).
    Ref<LFOPluginWaveformDS> addWaveformFromSnapshot(const Value& snap, long index);
    Ref<LFOPluginWaveformDS> waveformDSWithNodeName(const std::string& name) const;
    void removeWaveformAtIndexes(const std::vector<long>& indexes);
    std::string nextUniqueWaveformNameForBasePath(const std::string& base) const;
    bool isThisNameUnique(const std::string& name) const;
    // A name typed for a track: refused (false) when empty or holding "/"; a name another track
    // bears becomes "<name> <n>".
    bool renameTrack(const Ref<LFOPluginWaveformDS>& track, const std::string& typed);
    // A table drop of track snapshots above row `row`: tracks of this plug-in move there, the
    // rest (or all, with `copy`) are copied in. False without any track snapshot.
    bool dropTrackSnapshots(const Value& snaps, long row, bool copy);
    // The snapshots of the tracks at the rows, in row order (the "lfodragtype" payload).
    Value dragSnapshotsForRows(const std::vector<long>& rows) const;
    Ref<LFOPluginWaveformDS> firstInspectedTrack() const;
    void inspectTrack(const Ref<LFOPluginWaveformDS>& track);

    // Panel actions.
    void addWaveformWithType(int64_t type, const std::string& title);
    void removeSelectedWaveform();
    void duplicateSelectedWaveform();
    // -1 shows every track; a list index shows only that track and inspects it.
    void setViewedTrackWithMenuItemTag(long tag);
    void recordButtonUsed(bool on);
    void updateTracksMenu();
    void refresh();

    int divisions() const { return divisions_.load(); }
    void setDivisions(int v);
    int subdivisions() const { return subdivisions_.load(); }
    void setSubdivisions(int v);
    int rows() const { return rows_.load(); }
    void setRows(int v);
    double durationInSeconds() const { return durationInSeconds_.load(); }
    double currentTime() const { return currentTime_.load(); }
    double timeForWaveform() const;

    // Local presets, under "lfo" (presets typed "LFO").
    Value createLocalPresetSnapshot() override;
    void loadLocalPresetSnapshot(const Value& snap) override;

    // WaveformDelegateProtocol
    void waveformDidChange(KXWaveform& waveform) override;
    // WaveformViewDataSourceProtocol: the transport's time, a dropped track appended, and the
    // inspected track's name.
    double timeForWaveform(KXWaveformGLView&) override { return timeForWaveform(); }
    Ref<KXWaveform> addWaveformFromSnapshot(const Value& snap) override { return addWaveformFromSnapshot(snap, -1); }
    std::optional<std::string> labelString() override;
    // The editor's track menu: its first item ("Add Track") always, the others only while one of
    // the plug-in's tracks is inspected.
    long numberOfItemsInMenu(ui::Menu* menu) override;
    bool updateItem(ui::Menu* menu, ui::MenuItem* item, long index, bool shouldCancel) override;

    const Ref<KXTransportControls>& transportControls() const { return transport_; }
    const Ref<LFOSettingsController>& settingsController() const { return settings_; }
    const Ref<LocalPresetUIObject>& localPresetControl() const { return localPresetControl_; }
    Ref<KXWaveformGLView> waveformView() const { return waveformView_.lock(); }
    // The tracks pop-up's model ("View All" and "-Tracks-" above two or more tracks, each track
    // tagged by its index); its choice shows that track alone, or every track. Made with the
    // plug-in; the window's pop-up control shows it.
    const Ref<PopUpButtonUIObject>& tracksMenu() const { return tracksMenu_; }
    Ref<KXButton> recordButton() const { return recordButton_.lock(); }
    // The window's label of the record duration (durationInSeconds: seconds, or measures while
    // the transport follows a clock), shown when the window is made, on loads and refreshes.
    Ref<ui::TextField> durationLabel() const { return durationLabel_.lock(); }
    void setDurationLabel(const Ref<ui::TextField>& label);
    void showDuration();
    bool recordOn() const { return recordOn_.load(); }
    // The window's outlets, set by the panel interface.
    void setOutlets(const Ref<KXWaveformGLView>& view, const Ref<KXButton>& recordButton);
    // Called when the track list or the grid changed (refreshes a shown settings inspector).
    static void setSettingsRefreshHandler(std::function<void()> handler);

protected:
    LFOPlugin();

private:
    static void classInit();
    Ref<LFOPluginWaveformDS> makeTrack(const std::string& name);
    void tracksChanged();
    void pushTracksToView();
    void setRecordButtonOff();
    std::string temporaryName() const;

    std::atomic<bool> deleted_{false};
    Ref<MutLockArray<LFOPluginWaveformDS>> waveforms_ = MutLockArray<LFOPluginWaveformDS>::make();
    Ref<KXTransportControls> transport_;
    Ref<LFOSettingsController> settings_;
    Ref<LocalPresetUIObject> localPresetControl_;
    WeakRef<KXWaveformGLView> waveformView_;
    const Ref<PopUpButtonUIObject> tracksMenu_;
    WeakRef<KXButton> recordButton_;
    WeakRef<ui::TextField> durationLabel_;  // main thread
    std::atomic<bool> recordOn_{false};
    std::atomic<int> divisions_{8}, subdivisions_{2}, rows_{4};
    std::atomic<double> durationInSeconds_{2.0}, durationInMeasures_{1.0}, currentTime_{0};
};

// The object the settings inspector shows: the plug-in whose settings these are.
class LFOSettingsController : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<LFOSettingsController> make(const Ref<LFOPlugin>& plugin);
    Ref<LFOPlugin> plugin() const { return plugin_.lock(); }
    bool inspected() const { return inspected_.load(); }
    void setInspected(bool v) { inspected_.store(v); }

protected:
    LFOSettingsController() = default;

private:
    WeakRef<LFOPlugin> plugin_;
    std::atomic<bool> inspected_{false};
};

#pragma once
// The cue-list plug-in: an ordered list of cues and cue groups on a timeline and the typed data
// sources they set, each owning the node "/<plug-in>/<data source>". It keeps the cues sorted,
// filtered by the search text and split per target (data source or layer) for the pass that
// publishes them, edits them (create, group, paste, shift, quantise, delete) and saves them
// with its settings in its snapshot and its local presets (key "cues").
//
// Threads: the main thread edits and loads; the pass reads cuesArray, the data sources and the
// per-target lists at the same time, each a lock-guarded container replaced in one step.

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/control/cues/CueValueDataSource.h"
#include "app/control/receivers/FloatNodeReceiver.h"
#include "app/control/receivers/StringNodeReceiver.h"
#include "app/elements/presets/LocalPresetNavigation.h"
#include "app/elements/presets/LocalPresetTargetProtocol.h"
#include "app/foundation/ground/KeptEntries.h"
#include "app/plugins/base/KXPlugin.h"
#include "app/plugins/clocks/ClockReceivers.h"
#include "app/plugins/cues/CueValue.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "platform/basics/MutLockDict.h"
#include "platform/basics/MutNRLockArray.h"
#include "platform/foundation/Hook.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Color.h"

class ButtonUIObject;
class ButtonUIObjectControl;
class KXSliderControl;
class SliderUIObject;
class CuesPluginOptions;
class LocalPresetUIObject;
class KXNSOutlineView;
class KXMoviePlaybackTimeCalc;
class KXGLKitClock;
class FloatNodeReceiver;
class StringNodeReceiver;
namespace ui {
class Button;
class ColorWell;
class Menu;
class Pasteboard;
class PopUpButton;
class TextField;
class View;
}  // namespace ui

// Time-signature modes: how times are counted and shown.
enum class CueTimeSignatureMode : int64_t { Index = 0, Beats = 1, Measures = 2, Seconds = 3, SMPTE = 4 };

class CuesPlugin : public KXPlugin,
                   public CueValueDelegateProtocol,
                   public CueValueDataSourceDelegateProtocol,
                   public LocalPresetTargetProtocol,
                   public LocalPresetNavigationProtocol,
                   public FloatReceiverDelegateProtocol,
                   public StringReceiverDelegateProtocol,
                   public TimeCodeClockReceiverDelegate {
    friend struct ::ObjectFactory;

public:
    static Ref<CuesPlugin> make();
    void prepareToBeDeleted() override;
    void setPluginName(const std::string& name) override;
    void pushUIItemDescriptionToItems(const std::string& description) override;
    static std::vector<Ref<CuesPlugin>> livePlugins();
    bool deleted() const { return deleted_.load(); }

    // ---- inspection: the list's options object goes to "Cues Inspector" with it
    void setInspected(bool inspected) override;
    const Ref<CuesPluginOptions>& options() const { return options_; }
    // The data source at the index is inspected and every other one not (none for an index
    // outside the list).
    void inspectCueValueDataSourceAtIndex(int64_t index);
    // Rows 0, 1, 2: the float, index and title jump receivers; nullptr otherwise.
    Ref<KXNodeReceiver> navReceiverAtIndex(int row) const override;
    void inspectNavReceiverAtIndex(int32_t row) override;
    // The CSV panels: the folder of the last export or import ("~/Desktop" at first), the
    // list's name; OK writes or reads the chosen file.
    void runCSVExportPanel();
    void runCSVImportPanel();

    // The user default "cueListSuppressDeleteWarning".
    static bool suppressDeleteWarning();
    static void setSuppressDeleteWarning(bool flag);

    // ---- cues
    const Ref<MutLockArray<CueValue>>& cuesArray() const { return cuesArray_; }
    std::vector<Ref<CueValue>> cues() const { return cuesArray_->lockCreateArrayCopy(); }
    // What the outline shows: the top-level cues that pass the search text.
    std::vector<Ref<CueValue>> sortedFilteredCues() const { return sortedFiltered_->lockCreateArrayCopy(); }
    // The enabled cues on a target in time order, group members taken out of their groups.
    std::vector<Ref<CueValue>> cuesForTarget(const std::string& target) const;
    // The same list as the last resort made it, shared rather than copied (null when none).
    std::shared_ptr<const std::vector<Ref<CueValue>>> sharedCuesForTarget(const std::string& target) const;
    // Appended, not resorted.
    Ref<CueValue> createCueAtTime(double seconds);
    Ref<CueValue> createGroupForCues(const std::vector<Ref<CueValue>>& cues);
    Ref<CueValue> createGroupForCues(const std::vector<Ref<CueValue>>& cues, double seconds);
    Ref<CueValue> createNewCueAtSelectedRow();
    void pasteCuesFromSnapshots(const std::vector<Value>& snaps);
    // The chosen cues' snapshots, as a property list, under "genCuesPboard" of "copypasta".
    void copySelectedCues();
    // Pastes at the selected cue's time (kept spacing), else where they were copied.
    void pasteCues();
    // The cue snapshots a pasteboard value holds: an array of dictionaries; anything else (an
    // archive of some other class, a lone value) is refused with a log line.
    static std::optional<std::vector<Value>> cueSnapshotsFromPasteboardValue(const Value& stored);
    void insertCuesFromSnapshots(const std::vector<Value>& snaps, double seconds);
    void insertCues(const std::vector<Ref<CueValue>>& cues, double seconds, int32_t baseIndex);
    void deleteCues(const std::vector<Ref<CueValue>>& cues);
    void deleteSelectedCues();
    void shiftSelectedCuesByTime(double delta);
    void validateCueValues();
    void resortAndFilterCuesArray();
    std::vector<Ref<CueValue>> filterCues(const std::vector<Ref<CueValue>>& cues, const std::string& text) const;
    std::string searchText() const;
    void setSearchText(const std::string& text);
    // Every enabled top-level cue in order, a group replaced by its members.
    std::vector<Ref<CueValue>> createFlattenedEnabledCuesArray() const;
    // The timeline's end as of the last resort.
    double timelineEnd() const { return timelineEnd_.load(); }
    // The time slider's marks as of the last resort: with automatic marks, one at each cue time
    // lying more than a 25th of the timeline after the previous mark; none without.
    std::vector<double> sliderMarks() const;
    // The display name of a cue: its name, else "Cue n" or "Cue g-m".
    std::string displayNameOfCue(const Ref<CueValue>& cue) const;

    // ---- data sources
    std::vector<Ref<CueValueDataSource>> dataSources() const { return dataSources_->lockCreateArrayCopy(); }
    Ref<CueValueDataSource> findDataSourceWithName(const std::string& name) const;
    // Each name to the first data source of that name (what findDataSourceWithName finds), for
    // looking up many names at once.
    std::unordered_map<std::string, Ref<CueValueDataSource>> dataSourcesByName() const;
    // The data-source names read to look names up, since the start (for tests).
    static size_t dataSourceNameReads();
    Ref<CueValueDataSource> createDataSourceOfType(int64_t type,
                                                   const std::optional<std::string>& baseName = std::nullopt);
    // One data source per (type, base name), named as createDataSourceOfType names one, in one pass.
    std::vector<Ref<CueValueDataSource>> createDataSourcesOfTypes(
        const std::vector<std::pair<int64_t, std::optional<std::string>>>& wanted);
    bool isThisDataSourceNameUnique(const std::optional<std::string>& name) const;
    // A remote value dragged out of the OSCQuery browser ({"snap", "serverName"}) as a new data
    // source with an OSC sender to it; nullptr (with a log line) when the drag names no value of
    // a listed server that has an output, or a value of a node that holds more than one.
    Ref<CueValueDataSource> createDataSourceFromDragValueDict(const Value& dict);
    // A dragged remote node ({"address", "serverName"}): one data source per node of one value,
    // the node itself and every node below it, depth first, at most kMaxNodeDropDataSources.
    static constexpr size_t kMaxNodeDropDataSources = 256;
    std::vector<Ref<CueValueDataSource>> createDataSourcesFromDragNodeDict(const Value& dict);
    void deleteDataSource(const Ref<CueValueDataSource>& ds, bool deleteAssociatedCues = false);
    // A typed name: refused when empty, "/" and pattern characters replaced, an unchanged name
    // kept, a taken one numbered. Answers the name in force afterwards.
    std::string renameDataSource(const Ref<CueValueDataSource>& ds, const std::string& typed);

    // ---- settings (clamped on every path: setters, snapshots, clocks and files)
    CueTimeSignatureMode timeSignatureMode() const { return CueTimeSignatureMode(timeSignatureMode_.load()); }
    void setTimeSignatureMode(CueTimeSignatureMode mode);
    int64_t timeDisplayMode() const { return timeDisplayMode_.load(); }
    void setTimeDisplayMode(int64_t mode);
    // 1 ... 100.
    double displayFPS() const { return displayFPS_.load(); }
    void setDisplayFPS(double fps);
    // 1 or more.
    double clockBPM() const { return clockBPM_.load(); }
    void setClockBPM(double bpm);
    // 1 ... 9.
    int32_t clockBeatsPerMeasure() const { return beatsPerMeasure_.load(); }
    void setClockBeatsPerMeasure(int64_t beats);
    int32_t clockDivisions() const { return clockDivisions_.load(); }
    void setClockDivisions(int64_t divisions);
    // In the mode's unit; a negative value is ignored.
    double startTime() const { return startTime_.load(); }
    void setStartTime(double time);
    double syncOffset() const { return syncOffset_.load(); }
    void setSyncOffset(double offset);
    bool slaveToSync() const { return slaveToSync_.load(); }
    void setSlaveToSync(bool flag);
    bool useClockTime() const { return useClockTime_.load(); }
    void setUseClockTime(bool flag);
    // 0 none, 1 a clock, 2 a timecode.
    int64_t timeCodeClockReceiverMode() const { return syncSourceKind_.load(); }
    bool autoFollowTime() const { return autoFollowTime_.load(); }
    void setAutoFollowTime(bool flag);
    bool preloadMedia() const override { return !deleted_.load() && preloadMedia_.load(); }
    void setPreloadMedia(bool flag);
    int32_t clipDisplayMode() const { return clipDisplayMode_.load(); }
    void setClipDisplayMode(int64_t mode);
    bool autoPauseAtCues() const { return autoPauseAtCues_.load(); }
    void setAutoPauseAtCues(bool flag);
    bool autoSliderMarks() const { return autoSliderMarks_.load(); }
    void setAutoSliderMarks(bool flag);
    int64_t colorMode() const { return colorMode_.load(); }
    void setColorMode(int64_t mode);
    // 1 play once, 2 loop.
    int64_t loopMode() const { return loopMode_.load(); }
    void setLoopMode(int64_t mode);
    void moveCueDataSourceFromIndex(int64_t from, int64_t to);

    // ---- time texts in the list's mode
    std::string timeString(double time) const;
    std::string startTimeDisplayString() const;
    // Reads typed text by the mode; with showDialog, offers to shift the cues by the change.
    void setStartTimeWithDisplayString(const std::string& text, bool showDialog = false);
    std::string syncOffsetDisplayString() const;
    void setSyncOffsetWithDisplayString(const std::string& text);

    // ---- CSV files
    std::string csvText() const;
    // Logs "err: could not init csv writer" when the file cannot be written.
    bool writeCuesToTextFileAtPath(const std::string& path);
    // Reads the file on the main thread later, then imports it.
    void importCuesFromTextFileAtPath(const std::string& path);
    // Asks before it replaces the cues; answers whether it did. Bad files change nothing.
    // A text that is no CSV (UTF-16 or binary data, broken quoting) is refused with an alert that
    // names `source` (the file it came from) and why.
    bool importCuesFromCSVText(std::string_view text, const std::string& source = "The CSV text");

    // ---- snapshots
    // A stored cue or data source that is no dictionary is kept as it is and written back at
    // its place.
    Value createLocalPresetSnapshot() override;
    void loadLocalPresetSnapshot(const Value& snap) override;
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    bool loadingPreset() const { return loadingPreset_.load(); }
    const Ref<LocalPresetUIObject>& localPresetControl() const { return localPresetControl_; }

    // ---- the window
    struct PanelControls {
        Ref<ui::Button> add, remove;
        Ref<ui::TextField> timeLabel, cueNameLabel;
        // The controls of the transport's button models.
        Ref<ButtonUIObjectControl> previous, pause, next, random, sync;
        Ref<KXSliderControl> timeSlider;  // shows timeSlider()
        Ref<ui::View> sliderMarks;        // draws sliderMarks() under the slider
    };
    void setPanelControls(const PanelControls& controls);
    PanelControls panelControls() const;
    void setOutlineView(const Ref<KXNSOutlineView>& outline);
    Ref<KXNSOutlineView> outlineView() const { return outlineView_.lock(); }
    void reloadOutline();
    // The outline's value of a cue in a column: the texts of "time" (none for a member, which
    // shows its group's), "name", "target" and "value" (clamped to the data source's range, a
    // possible value by its title), and 1, 0 or -1 (mixed) for "enabled" and "locked".
    Value cellValue(const Ref<CueValue>& cue, const std::string& column) const;
    // An edit in a cell: a locked cue takes only its lock; a time goes to top-level cues; a
    // target (an index of the targets menu or a title in it) retargets the chosen rows that had
    // none or the edited cue's; a value is read by the cue's type or as a possible value.
    void setCellValue(const Ref<CueValue>& cue, const std::string& column, const Value& value);
    // What an empty cell shows in its place, slanted: "Cue N" (N counting distinct start
    // times from 1) for a nameless cue, its group's name for a nameless member, a member's
    // group time, "<Eject>" (or "Media Name") for a media cue without media, "Text" for an
    // empty string; else "".
    std::string cellPlaceholder(const Ref<CueValue>& cue, const std::string& column) const;
    // The value cell of a media cue with media shows its thumbnail (CueValue::thumbnail) while
    // clips show as thumbnails (clip display mode 1).
    bool cellShowsImage(const Ref<CueValue>& cue, const std::string& column) const;
    // The targets a cue can take, row by row of the target cells' menu: "None" (tag 0), a
    // separator, under the header "Set Data-Source To Value" the data sources (tagged with their
    // types), a separator, under "Trigger To Layer" the layers of the canvas (64). Headers, and
    // the placeholders "No Data-Sources - Configure In Inspector" and "No Layers" that stand for
    // an empty part, cannot be chosen.
    struct TargetRow {
        enum Kind { Choice, Header, Separator } kind;
        std::string title;
        int64_t tag = 0;
    };
    std::vector<TargetRow> targetRows() const;
    // The target cells' menu of targetRows().
    Ref<ui::Menu> makeTargetsMenu() const;
    // The outline's selection changed: the first chosen cue's (or its group's) jump receiver is
    // inspected.
    void outlineSelectionChanged();
    // The cue, or for a group one of its members, is current for a target: its time cell is
    // framed.
    bool cueIsCurrent(const Ref<CueValue>& cue) const;
    // The jump button of a top-level cue: the fill, triangle and frame colours of its jump
    // receiver's look, on while its start is the latest current cue's; the table's fill (or
    // selection, for an enabled receiver) where the look has none.
    struct JumpButtonLook {
        std::optional<ui::Color> fill, triangle, frame;
    };
    JumpButtonLook jumpButtonLook(const Ref<CueValue>& cue, const std::optional<ui::Color>& tableFill,
                                  const std::optional<ui::Color>& tableSelection) const;

    // ---- the outline's keys and context menu (the chosen rows: the selected, else the clicked)
    // Return: with Command a new cue after the search is emptied; with Shift the time moves to
    // the first chosen cue; else its name (a member's value) is edited.
    void returnKeyPressed(uint32_t modifierFlags);
    // Shift with an arrow moves the chosen cues by one step of the time mode (Option: a larger
    // one) and answers true; without Shift nothing happens (false).
    bool arrowKeyPressed(bool right, uint32_t modifierFlags);
    double arrowStep(bool option) const;
    // Copy, Paste, Group, Enable, Disable, Lock, Unlock, Expand All, Collapse All, Delete and the
    // data sources to add.
    Ref<ui::Menu> makeContextMenu();
    // The clip menu of a media cue's row: "<Eject>", then the media pages with their items two
    // levels deep; a choice gives the cue in that row the item (nothing for a locked cue).
    Ref<ui::Menu> makeClipMenu(long row);
    void fileMenuUsed(Object* sender);
    // The colour panel of colour cues (main thread): a press on a row's colour cell opens it on
    // that cue's colour (not for a locked cue); a colour picked there goes to the unlocked cues
    // of the selected rows, or to the pressed row's cue when none is selected.
    void colorClick(long row);
    void colorChanged(const ui::Color& color);
    long colorRow() const { return colorRow_; }
    // The well whose panel it is (nullptr before the first press).
    const Ref<ui::ColorWell>& colorPanelWell() const { return colorWell_; }
    void groupChosenCues();
    // The chosen cues cut into runs of equal start times, each run one group: a group in the run
    // (the last one with an enabled jump receiver, else the first) takes the others, or a new
    // one is made; it takes the run's first name and first enabled jump receiver (whose cue's
    // receiver is switched off).
    void autoGroupChosenCues();
    // The library items of the media cues among these shown in the workspace's Files tab;
    // false when none has one or nothing shows them.
    bool inspectMedia(const std::vector<Ref<CueValue>>& cues);
    // Each chosen media cue takes the library item its layer plays now (a layer playing none,
    // or gone, leaves its cue alone).
    void updateChosenLayerCuesToTargetClip();
    // Brings the Files tab forward and selects the items there; false without a window (the
    // shell installs it).
    static Hook<bool(const std::vector<Ref<KXFile>>& items)> showLibraryItems;

    // ---- drags of the outline's rows
    static constexpr const char* kCueDragType = "CueValueDragType";
    static constexpr const char* kLibraryDragType = "com.tallok.KXFileDragType";
    // The unlocked cues' snapshots as a property list of "CueValueDragType"; they are this
    // list's dragged cues until the session ends. False when nothing is left to drag.
    bool writeCuesToPasteboard(const std::vector<Ref<CueValue>>& cues, ui::Pasteboard& pb);
    // A cue's data source dragged to a control: a receiver of the cue's type listening to the
    // data source's node, as a data-source drag payload ("com.tallok.DataSourceDrag"; one
    // receiver class, as every drop target reads it). Nothing for a media cue, a cue without a
    // target or a deleted list.
    std::optional<Value::Data> dataSourceDragData(const Ref<CueValue>& cue) const;
    // The drag session ended (dropped anywhere, or cancelled): no cues are being dragged.
    void dragSessionEnded() { localDragCues_.clear(); }
    // A drop onto a cue (a group takes the cues as members, a media cue a library item) or,
    // without one, between rows before childIndex. Dragged cues are copied (copy, or dragged
    // from another list: only this list's own drag moves) keeping their spacing from the
    // drop time; library items make media cues on the first layer. Property lists only.
    bool acceptDrop(const ui::Pasteboard& pb, const Ref<CueValue>& onto, long childIndex, bool copy);
    void setChosenCuesEnabled(bool flag);
    void setChosenCuesLocked(bool flag);
    void expandAllCues(bool expand);

    // CueValueDelegateProtocol
    bool cueValueIsPathSafe(CueValue* cue, const std::string& path) override;
    void cueValueChanged(const Ref<CueValue>& cue) override;
    void cueValueMediaUpdated(const Ref<CueValue>& cue) override;
    void jumpToCue(const Ref<CueValue>& cue) override;

    // CueValueDataSourceDelegateProtocol
    void cueValueDataSourceNameChangedFrom(const Ref<CueValueDataSource>& ds, const std::string& oldName) override;
    void cueValueDataSourcePossibleValsChangedFrom(const Ref<CueValueDataSource>& ds,
                                                   const std::vector<OSCValue>& old) override;
    void cueValueDataSourceTypeChanged(const Ref<CueValueDataSource>& ds) override;
    void cueValueDataSourceChanged(const Ref<CueValueDataSource>& ds, bool displayNeedsUpdate) override;
    std::string nextUniqueDataSourceNameForBaseString(const std::optional<std::string>& base, int64_t type) override;

    // ---- the timeline (on "DSProc" unless said otherwise)
    // The cue pass over every live list; reports to the numeric effects in every case.
    static void threadedCuesCallback();
    // The playback clock of lists made from now on (nullptr: the system clock); for tests.
    static void setClockForNewLists(const Ref<KXGLKitClock>& clock);
    void threadProc();
    void publishCuesForTime(double t);
    const Ref<KXMoviePlaybackTimeCalc>& timeCalc() const { return timeCalc_; }
    void updateTimeCalcRate();
    void resetCueValueDataSourceTimes();
    // The time of the last evaluation.
    double currentTime() const { return currentTime_.load(); }
    bool paused() const { return paused_.load(); }
    void setPaused(bool paused);
    bool reachedEnd() const { return reachedEnd_.load(); }
    uint64_t loopCount() const { return loopCount_.load(); }
    // The start of the latest current cue (0 without one).
    double currentCueStartTime() const { return currentCueStartTime_.load(); }
    // What the cue-name label shows: the next cue's name when the label counts toward it, else
    // the current cue's.
    std::optional<std::string> descriptionTextString() const;
    // What the time label shows now.
    std::string timeLabelText() const;
    // How many times media cues loaded their items onto layers.
    uint64_t mediaLoadCount() const { return mediaLoads_.load(); }
    // A layer was added, deleted, regrouped or renamed: media cues follow a rename.
    void layersChangedNotification(const Value& userInfo);
    // The cue that is current (next) for a target, or nullptr.
    Ref<CueValue> currentCueForTarget(const std::string& target) const;
    Ref<CueValue> nextCueForTarget(const std::string& target) const;

    // Jumps set the time under the jump lock and ask "DSProc" for an evaluation.
    void jumpToCueAtIndex(int64_t index);
    void jumpToCueWithName(const std::string& name);
    void jumpToPreviousCue();
    void jumpToNextCue();
    void jumpToRandomCue();
    // The time slider's action: the time moves to its value (in seconds).
    void timeSliderUsed(double value);
    // The jump button of an outline row: the time moves to its cue with a retrigger (nothing for
    // a row without a cue).
    void jumpToCueButtonUsed(long row);
    void syncButtonUsed();
    // The transport's button models, shown by the window and saved with the list: the pause
    // toggle (on while paused) and the momentary previous-cue, next-cue, random-cue and sync
    // buttons (titled "Sync" while a source is followed, "<<" without one).
    const Ref<ButtonUIObject>& pauseButton() const { return pauseButton_; }
    const Ref<ButtonUIObject>& prevCueButton() const { return prevCueButton_; }
    const Ref<ButtonUIObject>& nextCueButton() const { return nextCueButton_; }
    const Ref<ButtonUIObject>& randCueButton() const { return randCueButton_; }
    const Ref<ButtonUIObject>& syncButton() const { return syncButton_; }
    // The time slider's model, shown by the window and saved with the list: it shows the time
    // over the timeline (the start time to the end), marked at the cue times with automatic
    // marks, in the time-signature mode's display; a value set with output moves the time.
    const Ref<SliderUIObject>& timeSlider() const { return timeSlider_; }
    // The pause button's action: pauses or resumes by its state.
    void pauseButtonUsed();
    // The previous, next and random buttons' action: the jump of the button used.
    void navButtonUsed(const ButtonUIObject& button);
    const Ref<FloatNodeReceiver>& setByFloatReceiver() const { return setByFloatReceiver_; }
    const Ref<FloatNodeReceiver>& setByIndexReceiver() const { return setByIndexReceiver_; }
    const Ref<StringNodeReceiver>& setByNameReceiver() const { return setByNameReceiver_; }

    // The followed clock or timecode plug-in: picked in the sync pop-up.
    const Ref<TimeCodeClockReceiver>& clockReceiver() const { return clockReceiver_; }
    // The sync pop-up's model, filled by the receiver, which follows the choice; the panel and
    // the Cues inspector show it.
    const Ref<PopUpButtonUIObject>& syncPicker() const { return syncPicker_; }
    double syncTime() const { return syncTime_.load(); }
    void timeCodeClockReceiverChanged(TimeCodeClockReceiver* receiver) override;
    void timeCodeClockReceiverBpmUpdated(TimeCodeClockReceiver* receiver, double bpm) override;
    void timeCodeClockReceiverFpsUpdated(TimeCodeClockReceiver* receiver, double fps) override;
    void timeCodeClockReceiverTimeUpdated(TimeCodeClockReceiver* receiver, double time) override;

    // Receivers
    bool floatReceiverIsPathSafe(FloatNodeReceiver*, const std::string& path) override;
    void floatReceiverEnableFlagChanged(FloatNodeReceiver*) override { optionsNeedRefresh(); }
    void floatReceiverValueReceived(FloatNodeReceiver* receiver, double value) override;
    bool stringReceiverIsPathSafe(StringNodeReceiver*, const std::string& path) override;
    void stringReceiverEnableFlagChanged(StringNodeReceiver*) override { optionsNeedRefresh(); }
    void stringReceiverValueReceived(StringNodeReceiver* receiver, const std::string& value) override;
    void nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) override { optionsNeedRefresh(); }
    void nodeReceiverNodeDeleted(KXNodeReceiver*, const Ref<OSCNode>&) override { optionsNeedRefresh(); }

protected:
    // The transport's models come first: the window built with the panel shows them.
    CuesPlugin();

private:
    class DataSourceNames;
    Ref<CueValueDataSource> createDataSourceNamed(int64_t type, const std::string& name);
    void resetToDefault();
    // The inspector shows the settings again when it shows this list (any thread).
    void optionsNeedRefresh() const;
    // The cues of the selected rows, else of the clicked row; collected before anything else.
    std::vector<Ref<CueValue>> chosenCues() const;
    void selectCuesLater(const std::vector<Ref<CueValue>>& cues, bool scroll);
    void forEachCueAndMember(const std::function<void(const Ref<CueValue>&)>& fn) const;
    void removeFromListAndGroups(const std::vector<Ref<CueValue>>& cues);
    void resortUnlessLoading();
    void makeTimeline();
    bool isOwnPath(const std::string& path) const;
    double timeFromText(const std::string& text) const;
    // Ask for an evaluation on "DSProc" (at once on this thread without the queue).
    void requestEvaluation();
    static std::vector<std::string> canvasLayerNames();
    void triggerMedia(const std::vector<std::string>& layers, double t, bool inRange, bool retrigger);
    void clearReachedEnd();
    double sliderMax() const { return timelineEnd_.load(); }
    double sliderMin() const { return startTime_.load(); }
    void setDescriptionTextString(const std::string& text);
    // "%.02f".
    static std::string twoDecimals(double v);

    std::atomic<bool> deleted_{false};
    std::atomic<bool> loadingPreset_{false};
    Ref<MutLockArray<CueValue>> cuesArray_ = MutLockArray<CueValue>::make();
    Ref<MutLockArray<CueValue>> sortedFiltered_ = MutLockArray<CueValue>::make();
    Ref<MutLockArray<CueValueDataSource>> dataSources_ = MutLockArray<CueValueDataSource>::make();
    KeptEntries keptCues_, keptDataSources_;
    mutable std::mutex targetsLock_;  // cuesByTarget_, replaced in one step
    std::map<std::string, std::shared_ptr<const std::vector<Ref<CueValue>>>> cuesByTarget_;
    std::vector<std::string> layerTargets_;  // the layer names among the targets
    NotificationToken layersToken_;
    mutable std::mutex searchLock_;
    std::string searchText_;
    std::atomic<double> timelineEnd_{0};
    WeakRef<OSCNode> timeNode_, normTimeNode_;
    Ref<LocalPresetUIObject> localPresetControl_;
    Ref<CuesPluginOptions> options_;
    WeakRef<KXNSOutlineView> outlineView_;
    WeakRef<ui::Button> addButton_, removeButton_;
    WeakRef<ui::TextField> timeLabel_, cueNameLabel_;
    WeakRef<ButtonUIObjectControl> previousControl_, pauseControl_, nextControl_, randomControl_, syncControl_;
    WeakRef<KXSliderControl> timeSliderControl_;
    WeakRef<ui::View> sliderMarksView_;
    mutable std::mutex marksLock_;
    std::vector<double> sliderMarks_;               // marksLock_
    std::atomic<bool> sliderMarksChanged_{true};    // the marks view is behind
    std::atomic<bool> outlineReloadQueued_{false};  // a reload asked off the main thread waits there
    // Brings the label, the slider and the pause button to the timeline (main thread, later).
    void refreshTransportLater(bool labelNow = false);
    void followCurrentCue(bool recomputed, const Ref<CueValue>& latest);
    std::atomic<double> lastLabelTime_{0};
    std::vector<Ref<CueValue>> localDragCues_;  // main thread
    long clipRow_ = -1;                         // main thread
    long colorRow_ = -1;                        // main thread
    Ref<ui::ColorWell> colorWell_;              // main thread
    long followedRow_ = -1;                     // main thread

    std::atomic<int64_t> timeSignatureMode_{int64_t(CueTimeSignatureMode::SMPTE)};
    std::atomic<int64_t> timeDisplayMode_{4};
    std::atomic<double> displayFPS_{30.0};
    std::atomic<double> clockBPM_{120.0};
    std::atomic<int32_t> beatsPerMeasure_{4};
    std::atomic<int32_t> clockDivisions_{4};
    std::atomic<double> startTime_{0};
    std::atomic<double> syncOffset_{0};
    std::atomic<bool> useClockTime_{false};
    std::atomic<bool> slaveToSync_{false};
    std::atomic<bool> autoFollowTime_{true};
    std::atomic<bool> preloadMedia_{true};
    std::atomic<bool> autoSliderMarks_{true};
    std::atomic<bool> autoPauseAtCues_{false};
    std::atomic<int32_t> clipDisplayMode_{1};
    std::atomic<int64_t> colorMode_{0};
    std::atomic<int64_t> loopMode_{2};
    std::atomic<int64_t> syncSourceKind_{0};

    // Timeline state: written by jumps and controls on any thread, read by the pass.
    Ref<KXMoviePlaybackTimeCalc> timeCalc_;
    Ref<FloatNodeReceiver> setByFloatReceiver_, setByIndexReceiver_;
    Ref<StringNodeReceiver> setByNameReceiver_;
    Ref<TimeCodeClockReceiver> clockReceiver_;
    Ref<ButtonUIObject> pauseButton_, prevCueButton_, nextCueButton_, randCueButton_, syncButton_;
    Ref<SliderUIObject> timeSlider_;
    void makeTransport();
    // The time slider's display by the time-signature mode, frame rate, beats and divisions.
    void showTimeSignature();
    // The time slider's range over the timeline and, with automatic marks, its marks at these
    // times (under marksLock_).
    void showTimeline(const std::vector<double>& marks);
    // The time slider shows a time, without its action, on the main thread; a pass's time read
    // after `moves` moves is not shown once another move came.
    void showTime(double t, std::optional<uint64_t> moves = std::nullopt);
    // A jump by the slider: it shows the time and the time moves there.
    void jumpSliderTo(double t, bool retrigger);
    // The transport's models by their snapshot keys.
    std::vector<std::pair<const char*, Ref<ButtonUIObject>>> transportButtons() const;
    // The pause button shows the state, without its action.
    void showPaused(bool paused);
    Ref<PopUpButtonUIObject> syncPicker_ = PopUpButtonUIObject::make();
    // The followed time folded into the loop.
    double foldedSyncTime() const;
    void takeTempoFromFollowedClock();
    // A time move: the time set, the flags raised, the count of moves advanced (under jumpLock_).
    void moveTimeLocked(double t, bool retrigger);
    // The flags an evaluation at a time read after `moves` moves acts on, taken together (left
    // alone unless `take`); nullopt when a move came since: the time read is stale and the
    // move's own evaluation follows.
    struct Flags {
        bool recompute, retrigger;
    };
    std::optional<Flags> takeFlags(std::optional<uint64_t> moves, bool take);
    // The slider's move and a cue's jump (with retrigger), evaluated on "DSProc".
    void moveTime(double t, bool retrigger);
    void evaluateAt(double t, Flags flags);
    std::mutex jumpLock_;            // one jump's state change at a time; never held across a dispatch
    std::recursive_mutex evalLock_;  // one evaluation at a time
    // Under jumpLock_: the moves so far, and the time of the last one until an evaluation takes it.
    uint64_t timeMoves_ = 0;
    std::optional<double> movedTo_;
    std::atomic<double> syncTime_{0}, sourceSyncTime_{0}, currentTime_{0};
    std::atomic<double> currentCueStartTime_{0}, nextCueStartTime_{0};
    std::atomic<uint64_t> loopCount_{0}, currentUniqueTimeIndex_{0};
    std::atomic<bool> paused_{false}, reachedEnd_{false};
    std::atomic<bool> publishedCuesNeedsUpdate_{true}, publishedClipsNeedRetrigger_{false};
    std::atomic<bool> evaluationRequested_{false};
    std::atomic<long> lastAutoIndex_{-1};  // an index of cuesArray, never an outline row
    std::atomic<int32_t> redrawCount_{0};
    mutable std::mutex evalStateLock_;  // the maps and the description below
    std::map<std::string, Ref<CueValue>> currentCues_, nextCues_;
    std::map<std::string, std::string> recentTriggers_;  // layer → path last loaded; evalLock_
    std::atomic<uint64_t> mediaLoads_{0};
    std::optional<std::string> descriptionText_;
    std::atomic<bool> descriptionTextChanged_{false};  // the cue-name label is behind
};

#pragma once
// The workspace presets: the "Presets" tab of the workspace inspector and the recall engine.
// The section owns the project's top-level presets (each may hold sub-presets) and recalls
// them: the layers the recalled preset marks fade out over the fade-out time of the preset
// recalled before, the layer list and the plug-in list are rebuilt from the preset's snapshots
// on the main thread between "PresetStartNotification" and "PresetDoneNotification", and the
// marked layers fade in over the preset's own fade-in time. Before the rebuild the open panel
// windows are made to match the preset: the windows it records for what it restores, the
// current ones of what it keeps. The fade factor is computed on
// demand from the section's clock; layers and the canvas read it on the render thread.
//
// Each recall carries the generation it started in; newProject, loadSnapshot and the deletion
// of the preset in flight move the generation on, so their delayed blocks do nothing.
//
// The tab: an outline of the preset tree (name with thumbnail, the trigger receiver's
// source), the buttons New, Delete, Update, Trigger, Previous, Next, Copy and Paste (the first
// six each played by a receiver of their own, inspected by a Shift-click), and drags
// of rows that reorder and nest presets. Its snapshot is the project's presets section.
//
// The last section made is the process-wide one (singleton()). triggerPreset and the fade
// factor are safe on any thread; everything else runs on the main thread (deletion asked for
// elsewhere is carried there).

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/foundation/controls/KXNSOutlineView.h"
#include "app/foundation/ground/KXSnapshotProtocol.h"
#include "app/project/KXMasterPreset.h"
#include "app/project/MainQueueCoalescer.h"
#include "platform/foundation/Hook.h"

class BoolNodeReceiver;
class KXButton;
class ProjLayers;
class ProjPlugins;
namespace ui {
class Pasteboard;
class Slider;
}  // namespace ui

class ProjPresets : public Object,
                    public KXNSOutlineViewDataSource,
                    public ui::TableViewDelegate,
                    public KXSnapshotProtocol {
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kNameColumn = "name";
    static constexpr const char* kShortcutColumn = "shortcut";
    static constexpr const char* kDragType = "KXPresetDragType";
    static constexpr const char* kPasteboardName = "copypasta";
    static constexpr const char* kPasteboardKey = "KXMasterPreset";
    // The buttons' titles, in the order of their snapshot keys below.
    static constexpr const char* kButtonTitles[8] = {"New",  "Delete", "Update", "Trigger",
                                                     "Prev", "Next",   "Copy",   "Paste"};
    static constexpr const char* kButtonKeys[6] = {"new", "delete", "update", "trigger", "triggerPrev", "triggerNext"};

    // Whether the lock screen is up (the shell installs it): deletion is refused meanwhile.
    static Hook<bool()> lockScreenActive;
    // Empties the inspectors of the other sections (number-effect chains, assets, layers,
    // files, video inputs, plug-ins) when the selection changes; the shell installs it.
    static Hook<void()> uninspectOtherSections;

    // Seconds and delayed blocks; the default is the steady clock and the main queue's timers.
    struct Clock {
        std::function<double()> now;
        std::function<void(double seconds, std::function<void()> block)> after;
    };
    static Clock systemClock();

    // Makes the section and its views, makes it the process-wide one and installs the fade
    // factor and the restore flag that the renderer and the windows read.
    static Ref<ProjPresets> make();
    static Ref<ProjPresets> singleton();
    void prepareToBeDeleted() override;
    void setClock(Clock clock);
    // The sections a recall rebuilds; the process-wide ones when not set.
    void setSections(const Ref<ProjLayers>& layers, const Ref<ProjPlugins>& plugins);

    const Ref<ui::View>& view() const { return view_; }
    const Ref<KXNSOutlineView>& outlineView() const { return outlineView_; }
    Ref<KXButton> button(const std::string& title) const;
    // The receiver that plays a button of the snapshot keys (nil for Copy and Paste); kept in
    // the section snapshot with its button ("rcvr") when mapped.
    Ref<BoolNodeReceiver> buttonReceiver(const std::string& title) const;

    // ---- recall
    // Starts a recall; dropped while a fade or a rebuild is under way. Any thread; returns at
    // once (the rebuild always runs later on the main queue).
    void triggerPreset(const Ref<KXMasterPreset>& preset);
    // The rebuild itself, without fade-out or busy test (templates and project opening call
    // it); carried to the main thread when called elsewhere.
    void _actuallyTriggerPreset(const Ref<KXMasterPreset>& preset);
    double presetFadingOpacityModifier() const;
    bool restoringPreset() const;
    bool fadingPresetIn() const;
    bool fadingPresetOut() const;
    void triggerFirstPreset();
    void triggerLastPreset();
    void triggerNextPreset();
    void triggerPrevPreset();
    void reTriggerCurrentPreset();
    // Depth-first pre-order; the top-level list when container is nullptr.
    Ref<KXMasterPreset> findPresetWithName(const std::string& name, const Ref<KXMasterPreset>& container = nullptr);
    Ref<KXMasterPreset> _findLastPresetInPreset(const Ref<KXMasterPreset>& preset);
    const Ref<MutLockArray<KXMasterPreset>>& presetArray() const { return presetArray_; }
    std::string lastPresetName() const;
    void setLastPresetName(const std::string& name);
    bool lastTriggeredWasTemplate() const { return lastTriggeredWasTemplate_.load(); }
    void setLastTriggeredWasTemplate(bool flag) { lastTriggeredWasTemplate_.store(flag); }
    uint64_t generation() const { return generation_.load(); }

    // ---- panel actions
    void createNewPreset(Object* sender);
    // Asks first ("Yes"/"Cancel") on the main thread; refused under the lock screen.
    void deleteSelectedPreset(Object* sender);
    void updateSelectedPreset(Object* sender);
    void triggerButtonUsed(Object* sender);
    void triggerPrevButtonUsed(Object* sender) { triggerPrevPreset(); }
    void triggerNextButtonUsed(Object* sender) { triggerNextPreset(); }
    void copyButtonUsed(Object* sender);
    void pasteButtonUsed(Object* sender);
    // A preset holding the current layer and plug-in snapshots, not listed.
    Ref<KXMasterPreset> _justCreatePreset();
    // A thumbnail of "Main Output" fitted in 80 x 60 over black; nullptr without a frame.
    Ref<ui::Image> getImageOfCurrentOutput();
    static gfx::Size thumbnailSizeFor(gfx::Size source);
    Ref<KXMasterPreset> firstSelectedPreset() const;
    void selectLastTriggeredPreset();
    void reloadOutline();
    // The outline's rows take the slider's height (whole points).
    void rowHeightSliderUsed();
    const Ref<ui::Slider>& rowHeightSlider() const { return rowHeightSlider_; }
    // Any thread: one reload queued to the main thread until it runs.
    void outlineNeedsReload();

    // ---- project section
    // {"prsts", "rowHeight", and each button's snapshot when it is not in its default state}.
    Value createSnapshot() override;
    // Empties the list (and cancels a recall in flight), then reads "prsts"; an entry that makes
    // no preset is kept as it is and written back at its place by the next snapshot.
    void loadSnapshot(const Value& snap) override;
    // Cancels a recall in flight, empties the list and forgets the current preset.
    void newProject();
    void setUIItemDescription(const std::string& description);

    // ---- outline
    long numberOfChildrenOfItem(KXNSOutlineView* outline, const Ref<Object>& item) override;
    Ref<Object> childOfItem(KXNSOutlineView* outline, long index, const Ref<Object>& item) override;
    bool isItemExpandable(KXNSOutlineView* outline, const Ref<Object>& item) override;
    Value objectValueForTableColumnByItem(KXNSOutlineView* outline, ui::TableColumn* column,
                                          const Ref<Object>& item) override;
    void setObjectValueForTableColumnByItem(KXNSOutlineView* outline, const Value& value, ui::TableColumn* column,
                                            const Ref<Object>& item) override;
    void tableViewSelectionDidChange(ui::TableView* table) override;
    void tableViewDeleteKeyPressed(ui::TableView* table) override { deleteSelectedPreset(nullptr); }
    // Renames the preset; a name another preset holds is dropped.
    bool renamePreset(const Ref<KXMasterPreset>& preset, const std::string& name);

    // Drags within the outline carry the dragged rows as a keyed archive of their numbers.
    bool writeItems(const std::vector<Ref<Object>>& items, ui::Pasteboard& pasteboard);
    // false for a drop without the type, of rows the outline does not show, or onto a dragged
    // preset or one inside it.
    bool validateDrop(ui::Pasteboard& pasteboard, const Ref<Object>& item);
    // Moves the dragged presets under item (nullptr: the top level) at childIndex (-1: to the
    // front of item's sub-presets); false (with a log line) when nothing can move.
    bool acceptDrop(ui::Pasteboard& pasteboard, const Ref<Object>& item, long childIndex);

protected:
    ProjPresets() = default;

private:
    void init();
    void buildViews();
    Ref<ProjLayers> layers() const;
    Ref<ProjPlugins> plugins() const;
    void runRecall(const Ref<KXMasterPreset>& preset, uint64_t generation);
    void fadeComplete(uint64_t generation);
    // Moves the generation on and clears the recall state.
    void cancelRecall();
    void deleteConfirmed(const Ref<KXMasterPreset>& preset);
    Ref<MutLockArray<KXMasterPreset>> containerOf(const Ref<KXMasterPreset>& preset) const;
    std::vector<Ref<KXMasterPreset>> draggedPresets(ui::Pasteboard& pasteboard, const char* caller);
    void echoAll(const KXMasterPreset* triggered);

    Ref<MutLockArray<KXMasterPreset>> presetArray_;
    KeptEntries kept_;
    mutable std::mutex nameLock_;
    std::string lastPresetName_;
    mutable std::mutex presetLock_;  // from presetToTrigger_ to restoring_
    Ref<KXMasterPreset> presetToTrigger_;
    bool fadingIn_ = false, fadingOut_ = false;
    double fadeStart_ = 0;
    double fadeInDuration_ = 0, fadeOutDuration_ = 0;
    bool restoring_ = false;
    std::atomic<bool> lastTriggeredWasTemplate_{false};
    std::atomic<uint64_t> generation_{1};
    Clock clock_;
    WeakRef<ProjLayers> layers_;
    WeakRef<ProjPlugins> plugins_;
    bool sectionsSet_ = false;

    Ref<ui::View> view_;
    Ref<KXNSOutlineView> outlineView_;
    std::vector<Ref<KXButton>> buttons_;
    Ref<ui::Slider> rowHeightSlider_;
    MainQueueCoalescer reloads_;
};

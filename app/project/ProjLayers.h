#pragma once
// The layer list: the "Layers" tab of the workspace inspector. An outline of the canvas and its
// tree of layers and groups (the root's one child is the canvas item, "Canvas/Main Output"; a
// group's children are its layer array in order), actions that create, delete, group, rename,
// duplicate, copy, paste and reorder layers, the inspect-canvas button and the master fader.
// The same object makes and restores the layer-list snapshot that presets and templates keep:
// the restore rebuilds the canvas's tree by name, reusing live layers wherever it can.
//
// The last list made is the process-wide one (singleton()). Everything runs on the main thread
// except canvasLayersChangedNotification, which the canvas posts on any thread: it queues one
// reload of the outline to the main thread until that reload has run (coalesced).

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "app/foundation/controls/KXNSOutlineView.h"
#include "app/foundation/ground/KXSnapshotProtocol.h"
#include "app/foundation/ground/KeptEntries.h"
#include "app/foundation/windows/BottomBarDelegateProtocol.h"
#include "app/project/MainQueueCoalescer.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"

class BottomBarPlusMinus;
class Layer;
class SliderUIObject;
class SliderUIObjectControl;
namespace ui {
class Button;
class Pasteboard;
}  // namespace ui

class ProjLayers : public Object,
                   public KXNSOutlineViewDataSource,
                   public ui::TableViewDelegate,
                   public BottomBarDelegateProtocol,
                   public KXSnapshotProtocol {
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kCanvasItemName = "Canvas/Main Output";
    static constexpr const char* kNameColumn = "name";
    static constexpr const char* kDragType = "KXLayerDragType";
    static constexpr const char* kPasteboardName = "copypasta";
    static constexpr const char* kPasteboardKey = "genLayersPboard";

    // Makes the list, its views and its "/Layers" node, and makes it the process-wide one.
    static Ref<ProjLayers> make();
    static Ref<ProjLayers> singleton();
    void prepareToBeDeleted() override;

    // The tab's content: the outline above the bottom bar, the inspect-canvas button and the
    // master fader below; sized to fill the view it is put in.
    const Ref<ui::View>& view() const { return view_; }
    const Ref<KXNSOutlineView>& outlineView() const { return outlineView_; }
    const Ref<SliderUIObject>& masterFader() const { return masterFader_; }
    const Ref<SliderUIObjectControl>& masterFaderControl() const { return masterFaderControl_; }
    const Ref<ui::Button>& inspectCanvasButton() const { return inspectCanvasButton_; }
    const Ref<BottomBarPlusMinus>& bottomBar() const { return bottomBar_; }
    // The outline's item standing for the canvas.
    const Ref<Object>& canvasItem() const { return canvasItem_; }
    // Called after a copy and after a paste (the workspace inspector's confirmation flashes).
    void setCopyPasteFlashes(std::function<void()> copied, std::function<void()> pasted) {
        copyFlash_ = std::move(copied);
        pasteFlash_ = std::move(pasted);
    }
    bool restoreLayers() const { return restoreLayers_; }
    void setRestoreLayers(bool flag) { restoreLayers_ = flag; }

    // Layers and groups away, the outline reloaded, the master fader back at 1 and the master
    // effects removed.
    void newProject();
    void setUIItemDescription(const std::string& description);

    // Actions.
    void createLayer(Object* sender);
    void deleteSelectedLayer(Object* sender);
    void groupSelectedLayers(Object* sender);
    void duplicateSelectedLayer(Object* sender);
    void copyLayerUsed(Object* sender);
    void pasteIntoNewLayer(Object* sender);
    void inspectCanvasButtonUsed(Object* sender);
    void masterFaderUsed();
    void barPlusSpriteAction(BottomBarPlusMinus* bar, const Ref<KXSprite>& sprite) override;
    void barMinusSpriteAction(BottomBarPlusMinus* bar, const Ref<KXSprite>& sprite) override;
    // Brings the layer's row into view (expanding its collapsed ancestors) and selects only it;
    // nullptr or the canvas item selects the canvas row.
    void selectItemInList(const Ref<Object>& item);
    // The layer of that name selected in the outline; false (with a log line) when none has it.
    bool showAndInspectLayerNamed(const std::string& name);

    // Any thread: one reload of the outline queued to the main thread until it runs.
    void canvasLayersChangedNotification();
    // Main thread: the outline reads the tree again, the canvas item expanded.
    void reloadOutline();
    uint64_t reloadCount() const { return reloadCount_.load(); }

    // Outline data source.
    long numberOfChildrenOfItem(KXNSOutlineView* outline, const Ref<Object>& item) override;
    Ref<Object> childOfItem(KXNSOutlineView* outline, long index, const Ref<Object>& item) override;
    bool isItemExpandable(KXNSOutlineView* outline, const Ref<Object>& item) override;
    Value objectValueForTableColumnByItem(KXNSOutlineView* outline, ui::TableColumn* column,
                                          const Ref<Object>& item) override;
    void setObjectValueForTableColumnByItem(KXNSOutlineView* outline, const Value& value, ui::TableColumn* column,
                                            const Ref<Object>& item) override;
    void tableViewDeleteKeyPressed(ui::TableView* table) override { deleteSelectedLayer(nullptr); }
    // Inspecting the selection (while the outline is in a window): one selected layer shows its
    // source, group, effects and composition tabs in their inspectors (tabs in a window of their
    // own leave theirs empty); the canvas, no row or several rows empty them.
    void tableViewSelectionDidChange(ui::TableView* table) override;

    // Renames a layer; false (nothing changes) for the canvas item, a reserved data-source
    // name, a name with "/", a tap's name or another layer's or group's name.
    bool renameItem(const Ref<Object>& item, const std::string& name);

    // Drags within the list carry the dragged rows (a keyed archive of their numbers).
    bool writeItems(const std::vector<Ref<Object>>& items, ui::Pasteboard& pasteboard);
    // Retargets a drop as the list takes it: no item → the canvas at 0; onto a plain layer →
    // just above it in its parent.
    void validateDrop(Ref<Object>& item, long& childIndex);
    // Moves the dragged rows' layers to the target; false (nothing changes, with a log line)
    // for a pasteboard without the type, an archive that does not decode to row numbers or a
    // row the outline does not show.
    bool acceptDrop(ui::Pasteboard& pasteboard, const Ref<Object>& item, long childIndex);

    // The layer-list snapshot: the canvas's, "RestLayers" and "masterFader"; the entries the
    // last restore kept go back where they were.
    Value createSnapshot() override;
    // Restores the master fader and, with "RestLayers" 1, the tree by name (Algorithms of the
    // layer list: reuse, rename, delete, create, reorder, then every layer's settings). An entry
    // that makes no layer (no dictionary, no name, a name no layer can take) is kept as it is.
    void loadSnapshot(const Value& snap) override;
    // New layers from a copied or duplicated layer or group entry, clashing names replaced.
    void _pushSnapToNewLayer(Value entry);
    // The windows a layer or canvas entry asks for, added to windows (an array, no two equal):
    // for each controller snapshot ("SRCCtrlr", "FXCtrlr", "CmpCtrlr", "GrpCtrlr", in this
    // order) its "wind" when its "RestWin" is set, else the window the same controller of the
    // live layer of that name shows now (found in live, the list's current snapshot), so a
    // panel restored without its window stays where it is; then those of a group's entries.
    static void _parseLayerSnapDict(const Value& entry, Value& windows, const Value& live = Value());

protected:
    ProjLayers() = default;

private:
    void init();
    void buildViews();
    Ref<Layer> layerForItem(const Ref<Object>& item) const;
    std::vector<Ref<Layer>> selectedLayers() const;
    void restoreOrder(const Value& entry, const Ref<Layer>& group);
    void pushSettings(const Value& entry, const Ref<Layer>& group);

    Ref<Object> canvasItem_;
    Ref<ui::View> view_;
    Ref<KXNSOutlineView> outlineView_;
    Ref<ui::Button> inspectCanvasButton_;
    Ref<SliderUIObject> masterFader_;
    Ref<SliderUIObjectControl> masterFaderControl_;
    Ref<BottomBarPlusMinus> bottomBar_;
    bool restoreLayers_ = true;
    KeptEntries kept_;  // stored entries that made no layer, written back where they were
    MainQueueCoalescer reloads_;
    std::atomic<uint64_t> reloadCount_{0};
    NotificationToken layersToken_;
    std::function<void()> copyFlash_, pasteFlash_;
};

/*
 * Shows the canvas's layer tree as an outline, edits it, and turns it into snapshots and back. The
 * tree belongs to the canvas: rows are read from it on demand, edits go through canvascontrol, and
 * its change notice comes back as one queued reload. Snapshot work ties stored entries to live
 * layers by name alone. So a load first makes the live names match the stored ones, then sets the
 * order, then the settings, then the tabs. A pasted group takes the same order and settings steps
 * once free names are chosen. Stored entries that made no layer wait in kept_ and return with the
 * next snapshot.
 */
#include "app/project/ProjLayers.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "app/foundation/additions/StringAdditions.h"
#include "app/foundation/containers/CollectionAdditions.h"
#include "app/foundation/containers/KXPasteboard.h"
#include "app/foundation/controls/RowDragOutlineView.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/foundation/windows/BottomBarPlusMinus.h"
#include "app/foundation/windows/DragTabWindow.h"
#include "app/project/KXMasterPreset.h"
#include "app/render/canvas/CanvasControl.h"
#include "app/render/layers/Layer.h"
#include "app/render/panels/LayerPanels.h"
#include "app/render/services/RenderContext.h"
#include "app/render/taps/KXTapSend.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "app/uiobjects/slider/SliderUIObjectControl.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCNode.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ScrollView.h"

namespace {
// A function-local static is built on first use, so the lock is there for whoever calls first,
// static initialisers included.
std::mutex& singletonLock() {
    static std::mutex m;
    return m;
}
// Held weakly: being the singleton does not keep the list alive. Read and written only under
// singletonLock().
WeakRef<ProjLayers>& singletonRef() {
    static WeakRef<ProjLayers> s;
    return s;
}

// The outline's item for the canvas (the canvas is no Object outside app/render).
class CanvasItem : public Object {
    friend struct ::ObjectFactory;

protected:
    CanvasItem() = default;
};

// Declared ahead of its definition because dropTarget() needs it.
Ref<MutLockArray<Layer>> topLevel();

// The outline of the list: rows dragged within it reorder and regroup the layers. A drag starts
// once the pointer has moved a few points from a press on a selected row; a drop on the middle
// of a row goes onto that item, on its top or bottom quarter between rows.
class LayerOutlineView : public RowDragOutlineView {
    friend struct ::ObjectFactory;

public:
    static Ref<LayerOutlineView> make(const gfx::Rect& frame, const Ref<ProjLayers>& list) {
        Ref<LayerOutlineView> v = makeObject<LayerOutlineView>(frame);
        v->rowDragInit();
        // The list stores this view, so the view refers back weakly; with a strong reference the
        // two would keep each other alive.
        v->list_ = list;
        return v;
    }

    bool writeDraggedItems(std::vector<Ref<Object>>& items, ui::Pasteboard& pasteboard) override {
        Ref<ProjLayers> list = list_.lock();
        if (!list) return false;
        // The canvas row is the fixed root and cannot move. A drag of that row alone leaves
        // nothing and is refused; in a mixed selection the layers still go.
        std::erase(items, list->canvasItem());
        return !items.empty() && list->writeItems(items, pasteboard);
    }
    bool performDragOperation(const ui::DraggingInfo& info) override {
        Ref<ProjLayers> list = list_.lock();
        if (!list || !info.pasteboard) return false;
        // The target is worked out from the pointer at the drop itself. validateDrop() may then
        // rewrite item and index in place, so it has to run before acceptDrop() reads them.
        auto [item, index] = dropTarget(convertPointFromView(info.locationInWindow, nullptr), *list);
        list->validateDrop(item, index);
        return list->acceptDrop(*info.pasteboard, item, index);
    }

    // The proposed item and child index (-1: onto the item) at a point of the outline.
    std::pair<Ref<Object>, long> dropTarget(gfx::Point p, ProjLayers& list) const {
        const long row = rowAtPoint(p);
        Ref<Object> item = row == kNotFound ? nullptr : itemAtRow(row);
        Ref<Layer> layer = std::dynamic_pointer_cast<Layer>(item);
        // Two cases end here: empty space below the rows (no item) and the canvas row (an item
        // that is no Layer). Both are passed on as "onto", for validateDrop() and acceptDrop() to
        // settle.
        if (!item || !layer) return {item, -1};
        const gfx::Rect r = rectOfRow(row);
        // The share of the row's height above the pointer. For a row 20 points high, 4 points down
        // is 0.2 (before the row), 10 is 0.5 (onto it) and 16 is 0.8 (after it). The lower limit
        // of 1 keeps an empty rectangle from dividing by zero.
        const double within = (p.y - r.origin.y) / std::max(1.0, r.size.height);
        if (within >= 0.25 && within <= 0.75) return {item, -1};
        Ref<Layer> parent = layer->parentLayer();
        Ref<MutLockArray<Layer>> container = parent ? parent->layerArray() : topLevel();
        const long at = container ? container->lockIndexOfIdenticalPtr(layer) : kNotFound;
        if (at == kNotFound) return {item, -1};
        // The index counts the container's layers as they stand, with the dragged ones still in
        // it: for the layer at 2, the top quarter gives 2 and the bottom quarter 3.
        return {parent ? Ref<Object>(parent) : list.canvasItem(), within < 0.25 ? at : at + 1};
    }

protected:
    explicit LayerOutlineView(const gfx::Rect& frame) : RowDragOutlineView(frame, ProjLayers::kDragType) {}

private:
    WeakRef<ProjLayers> list_;
};

constexpr double kWidth = 316, kHeight = 380, kBarHeight = 18, kFooterHeight = 50;

// Null while there is no current canvas, so callers have to test the result.
Ref<MutLockArray<Layer>> topLevel() {
    Ref<RenderContext> canvas = RenderContext::current();
    return canvas ? canvas->layerArray() : nullptr;
}

// While a snapshot is put into the tree, the tree's layers by name, as the tree's own search
// finds them (first in order, none under a deleted one): its lookups, several a layer, then walk
// no tree. Names are unique among layers, and nothing adds, renames or deletes one meanwhile.
thread_local const std::unordered_map<std::string, Ref<Layer>>* layersByName = nullptr;

// A scope object: lookups on this thread use its index from construction to destruction. It is a
// picture of the names at construction, so make it after the layers are created and renamed, not
// before.
class IndexedLayerNames {
public:
    // The index in force before is remembered and put back at the end, so scopes may nest.
    IndexedLayerNames() : outer_(layersByName) {
        if (Ref<MutLockArray<Layer>> top = topLevel()) add(top);
        // Published only once the walk is complete, so no lookup meets a half-filled index.
        layersByName = &names_;
    }
    ~IndexedLayerNames() { layersByName = outer_; }
    // layersByName points at this object's own map; a copy would put back the outer index a second
    // time when it went.
    IndexedLayerNames(const IndexedLayerNames&) = delete;
    IndexedLayerNames& operator=(const IndexedLayerNames&) = delete;

private:
    void add(const Ref<MutLockArray<Layer>>& level) {
        // The walk runs over a copy of the level, so the list itself may be used by others while
        // the deeper levels are read.
        for (const Ref<Layer>& layer : level->lockCreateArrayCopy()) {
            if (layer->deleted()) continue;
            // emplace() leaves a name already present alone, which gives it to the first layer in
            // depth-first order. Assigning would give it to the last.
            if (std::optional<std::string> name = layer->layerName()) names_.emplace(std::move(*name), layer);
            if (Ref<MutLockArray<Layer>> subs = layer->layerArray()) add(subs);
        }
    }
    const std::unordered_map<std::string, Ref<Layer>>* outer_;
    std::unordered_map<std::string, Ref<Layer>> names_;
};

Ref<Layer> findLayerNamed(const std::string& name) {
    if (name.empty()) return nullptr;
    // With an index in force its answer is final: a name it lacks is not searched for in the tree,
    // so a layer made after the index was built is not found.
    if (layersByName) {
        auto found = layersByName->find(name);
        // The index keeps its layers referenced, so one deleted since it was built is still in it
        // and has to be filtered out here.
        return found != layersByName->end() && !found->second->deleted() ? found->second : nullptr;
    }
    Ref<RenderContext> canvas = RenderContext::current();
    return canvas ? canvas->findLayerNamed(name) : nullptr;
}

// A layer's tabs by the controller keys of its snapshot entry.
std::vector<std::pair<const char*, Ref<DragTabViewController>>> tabsOf(const LayerPanels& panels) {
    // The same four keys are written out in hasPlacements() and in _parseLayerSnapDict(); a new
    // kind of tab has to be added in all three places.
    return {{"SRCCtrlr", panels.srcTab()},
            {"FXCtrlr", panels.fxTab()},
            {"CmpCtrlr", panels.compositeeTab()},
            {"GrpCtrlr", panels.groupTab()}};
}

// A tab records beside its controller's state where it is: the restore choices, the window it is
// in and its place in it ("RestWin", "RestContent", "wind", ...). The tab writes "RestContent"
// only when YES; its NO is kept too, so that the controller never reads its entry as one saved
// without a tab (which restores everything).
void addTabPlacements(Value& entry, const LayerPanels& panels) {
    const Value& stored = entry;  // reads add no keys
    for (const auto& [key, tab] : tabsOf(panels)) {
        if (!tab) continue;
        Value placement = tab->createSnapshot();
        if (!placement.isDictionary()) continue;
        if (!placement.has("RestContent")) placement.set("RestContent", false);
        Value controller = stored[key].isDictionary() ? stored[key] : Value::dictionary();
        // The placement is laid over the controller's own state: a key both hold takes the tab's
        // value, the others stay as the controller wrote them.
        for (const std::string& k : placement.keys()) controller.set(k, placement[k]);
        entry.set(key, std::move(controller));
    }
}

void addLayerTabPlacements(Value::Array& entries) {
    for (Value& entry : entries) {
        const Value& stored = entry;
        // Only panels that already exist are asked. Taking a snapshot makes none, and a layer
        // without panels gets an entry without placements, which a later load leaves alone.
        if (Ref<Layer> layer = findLayerNamed(stored["name"].toString()))
            if (Ref<LayerPanels> panels = LayerPanels::existingPanelsForLayer(layer.get()))
                addTabPlacements(entry, *panels);
        // Tested through the const view first, because the indexing on the next line is a writing
        // access and could give a plain layer's entry a "lyrs" key.
        if (stored.has("lyrs"))
            if (Value::Array* subs = entry["lyrs"].arrayPtr()) addLayerTabPlacements(*subs);
    }
}

// The tabs go back where the entry places them (windows a recall or an open made first); an
// entry stored without placements leaves the tabs alone.
bool hasPlacements(const Value& entry) {
    // What counts is that "RestWin" is present, whatever its value: a stored NO is also a
    // placement. One tab that has it is enough.
    bool placed = false;
    for (const char* key : {"SRCCtrlr", "FXCtrlr", "CmpCtrlr", "GrpCtrlr"})
        placed = placed || entry[key].has("RestWin");
    return placed;
}

void restoreTabPlacements(const Value& entry, const LayerPanels& panels) {
    // Each tab is tested by itself, so an entry that places only "FXCtrlr" leaves the layer's
    // other tabs where they are.
    for (const auto& [key, tab] : tabsOf(panels))
        if (tab && entry[key].has("RestWin")) tab->loadSnapshot(entry[key]);
}

void restoreLayerTabPlacements(const Value::Array& entries) {
    for (const Value& entry : entries) {
        Ref<Layer> layer = findLayerNamed(entry["name"].toString());
        // The placements are tested before the panels are asked for, so layers stored without any
        // do not have panels fetched for them.
        if (layer && hasPlacements(entry))
            if (Ref<LayerPanels> panels = LayerPanels::panelsForLayer(layer)) restoreTabPlacements(entry, *panels);
        // Outside the test above: the contents are still visited when the group itself was not
        // found or stored no placements.
        restoreLayerTabPlacements(entry["lyrs"].asArray());
    }
}

void appendToTop(const std::vector<Ref<Layer>>& layers) {
    if (layers.empty()) return;
    Ref<MutLockArray<Layer>> top = topLevel();
    // The count is the index after the last layer: with three layers at the top, the first new one
    // goes in at 3.
    canvascontrol::insertLayers(layers, top ? long(top->lockCount()) : 0, nullptr);
}

// An entry without "grp" reads as 0 and so counts as a plain layer.
bool isGroupEntry(const Value& entry) { return entry["grp"].toInt(0) == 1; }

// Live names: a group's contents before the group.
void collectLiveNames(const Ref<MutLockArray<Layer>>& array, std::vector<std::string>& layers,
                      std::vector<std::string>& groups) {
    if (!array) return;
    for (const Ref<Layer>& layer : array->lockCreateArrayCopy()) {
        if (layer->groupFlag()) {
            // For a group G holding the layer A and a group H, the groups come out as H, G. The
            // order matters because loadSnapshot() pairs left-over names from the front of these
            // lists.
            collectLiveNames(layer->layerArray(), layers, groups);
            groups.push_back(layer->layerNameString());
        } else {
            layers.push_back(layer->layerNameString());
        }
    }
}

// Stored names: a group before its contents (the entry's own name first). Entries without a
// name are left out.
void collectStoredNames(const Value& entry, std::vector<std::string>& layers, std::vector<std::string>& groups) {
    if (!entry.isDictionary()) return;
    const std::string own = entry["name"].toString();
    // The entry itself is taken for a group without looking at "grp", so call this with the
    // canvas's entry or a group's. For G holding A and a group H with B in it, the groups are G, H
    // and the layers A, B.
    if (!own.empty()) groups.push_back(own);
    for (const Value& sub : entry["lyrs"].asArray()) {
        if (!sub.isDictionary()) continue;
        if (isGroupEntry(sub)) {
            collectStoredNames(sub, layers, groups);
        } else if (std::string name = sub["name"].toString(); !name.empty()) {
            layers.push_back(name);
        }
    }
}

// The entries of the stored tree that made no layer (no dictionary, no name, a name no layer
// could take), kept by the list they were in (within: its group's name, empty at the top).
void keepUnmade(const Value& entry, const std::string& within, KeptEntries& kept) {
    const Value::Array& subs = entry["lyrs"].asArray();
    // The position is recorded with the entry, so that restoreKept() can put it back into its
    // list.
    for (size_t i = 0; i < subs.size(); ++i) {
        const Value& sub = subs[i];
        const std::string name = sub.isDictionary() ? sub["name"].toString() : std::string();
        // Names must be settled before this runs: an entry counts as made as soon as some live
        // layer has its name.
        if (!sub.isDictionary() || name.empty() || !findLayerNamed(name)) {
            kept.keep(sub, i, "layer",
                      !sub.isDictionary() ? "it is no dictionary"
                      : name.empty()      ? "it has no name"
                                          : "no layer can take its name",
                      within);
        } else if (isGroupEntry(sub)) {
            // Only groups that exist are walked into. One that made no layer was kept whole above,
            // contents included, and walking it as well would keep those entries twice.
            keepUnmade(sub, name, kept);
        }
    }
}

// Puts the kept entries back into the snapshot's tree, each into its group's list (the top
// level's when the group is gone).
void restoreKept(Value& entry, const std::string& within, const KeptEntries& kept, std::set<std::string>& placed) {
    Value::Array* subs = entry["lyrs"].arrayPtr();
    if (!subs) return;
    // The inner groups come before this level's own entries go back. The other way round, a kept
    // group just put back would be walked as if it were part of the live tree.
    for (Value& sub : *subs)
        if (sub.isDictionary() && isGroupEntry(sub)) restoreKept(sub, sub["name"].toString(), kept, placed);
    // insert() reports false for a list already served, so two groups under one name do not both
    // receive the kept entries. The caller also reads the set to see which lists had no group
    // left.
    if (placed.insert(within).second) kept.restoreInto(*subs, within);
}

// The names of list that other lacks, in list's order: {A, B, C} without {B} gives {A, C}. A name
// that list holds twice stays twice.
std::vector<std::string> without(const std::vector<std::string>& list, const std::vector<std::string>& other) {
    std::vector<std::string> out;
    for (const std::string& name : list)
        if (std::find(other.begin(), other.end(), name) == other.end()) out.push_back(name);
    return out;
}

// The new names of a paste carried into the entry tree.
void renameEntries(Value& entry, const std::map<std::string, std::string>& names) {
    if (!entry.isDictionary()) return;
    if (entry.has("name")) {
        // Each entry is looked up once, by its stored name. With A renamed to B and B renamed to
        // C, an entry A therefore ends as B and not as C.
        auto found = names.find(entry["name"].toString());
        if (found != names.end()) entry.set("name", found->second);
    }
    if (!isGroupEntry(entry)) return;
    if (Value::Array* subs = entry["lyrs"].arrayPtr())
        for (Value& sub : *subs) renameEntries(sub, names);
}

// A layer of that name, not yet in the tree; nullptr when the name cannot be taken.
Ref<Layer> makeLayerNamed(const std::string& name, bool group) {
    Ref<Layer> layer = Layer::create();
    if (group) {
        layer->setGroupFlag(true);
        layer->setLayerSize(RenderContext::canvasSize());
    }
    // The layer is in no tree yet, so when its name is refused it is wound up right here instead
    // of through canvascontrol.
    if (!layer->setLayerName(name)) {
        layer->prepareToBeDeleted();
        return nullptr;
    }
    return layer;
}

Ref<Layer> newLayerNamed(const std::string& name, bool group) {
    Ref<Layer> layer = makeLayerNamed(name, group);
    // On a refused name nothing is appended and the caller gets null.
    if (layer) appendToTop({layer});
    return layer;
}

// Layers of those names appended at the top in one insertion: the tree is laid out once, not
// once a layer (a project of many layers), and their taps are announced in one notice.
void newLayersNamed(const std::vector<std::string>& names, bool group) {
    std::vector<Ref<Layer>> made;
    made.reserve(names.size());
    {
        KXTapNoticesHeld notices;
        // Names that are refused are left out without a message; in a load, keepUnmade() finds
        // their entries afterwards.
        for (const std::string& name : names)
            if (Ref<Layer> layer = makeLayerNamed(name, group)) made.push_back(std::move(layer));
    }
    appendToTop(made);
}
}  // namespace

Ref<ProjLayers> ProjLayers::make() {
    Ref<ProjLayers> list = makeObject<ProjLayers>();
    // init() hands out references to the list, which needs an object already owned by a Ref, so
    // this work cannot be done in the constructor.
    list->init();
    std::lock_guard<std::mutex> guard(singletonLock());
    // Registered only after init(), so another thread asking for the singleton gets a finished
    // list or none. A later make() takes the place over from the earlier list.
    singletonRef() = list;
    return list;
}

// Null before make() and again once the last owner has let the list go.
Ref<ProjLayers> ProjLayers::singleton() {
    std::lock_guard<std::mutex> guard(singletonLock());
    return singletonRef().lock();
}

void ProjLayers::init() {
    if (Ref<OSCNode> node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/Layers", true))
        node->setNodeType(1);
    // Must exist before the views: the outline's data source methods return it as the one root row
    // and compare every item with it.
    canvasItem_ = makeObject<CanvasItem>();
    buildViews();
    // The observer block captures a weak reference. A strong one would let the stored token keep
    // the list alive through its own block.
    WeakRef<ProjLayers> weak = weakSelf<ProjLayers>();
    layersToken_ = NotificationCenter::defaultCenter().addObserver(kCanvasLayersChangedNotification, nullptr,
                                                                   [weak](const Notification&) {
                                                                       if (Ref<ProjLayers> p = weak.lock())
                                                                           p->canvasLayersChangedNotification();
                                                                   });
    // The canvas's layers stay: the project's own reset empties them.
    reloadOutline();
    masterFader_->resetToDefault();
}

void ProjLayers::buildViews() {
    view_ = ui::View::initWithFrame(gfx::Rect(0, 0, kWidth, kHeight));
    view_->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    // Laid out from the bottom up: footer 0 to 50, bar 50 to 68, list from 68 to 380. The list is
    // thus 312 points high, and with its sizable mask it takes up the change when the view is
    // resized.
    const double listTop = kFooterHeight + kBarHeight;
    auto scroll = ui::ScrollView::initWithFrame(gfx::Rect(0, listTop, kWidth, kHeight - listTop));
    scroll->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    scroll->setHasVerticalScroller(true);
    Ref<ProjLayers> self = selfRef<ProjLayers>();
    outlineView_ = LayerOutlineView::make(gfx::Rect(0, 0, kWidth, kHeight - listTop), self);
    auto column = ui::TableColumn::initWithIdentifier(kNameColumn);
    column->setWidth(kWidth - 20);
    column->setEditable(true);
    outlineView_->addTableColumn(column);
    outlineView_->setRowHeight(17);
    outlineView_->setAllowsMultipleSelection(true);
    outlineView_->setAllowsEmptySelection(true);
    // Data source and delegate are given weakly, because the list owns the outline.
    outlineView_->setOutlineDataSource(WeakRef<KXNSOutlineViewDataSource>(self));
    outlineView_->setDelegate(WeakRef<ui::TableViewDelegate>(self));
    scroll->setDocumentView(outlineView_);
    view_->addSubview(scroll);
    // The outline's context menu holds the actions the bar has no button for.
    Ref<ui::Menu> menu = ui::Menu::initWithTitle();
    menu->addItemWithTitle("New Layer", ui::Action::bind(self, &ProjLayers::createLayer));
    menu->addItemWithTitle("Group Selected Layers", ui::Action::bind(self, &ProjLayers::groupSelectedLayers));
    menu->addItemWithTitle("Duplicate", ui::Action::bind(self, &ProjLayers::duplicateSelectedLayer));
    menu->addItemWithTitle("Copy", ui::Action::bind(self, &ProjLayers::copyLayerUsed));
    menu->addItemWithTitle("Paste", ui::Action::bind(self, &ProjLayers::pasteIntoNewLayer));
    menu->addItemWithTitle("Delete", ui::Action::bind(self, &ProjLayers::deleteSelectedLayer));
    outlineView_->setMenu(menu);

    bottomBar_ = BottomBarPlusMinus::initWithFrame(gfx::Rect(0, kFooterHeight, kWidth, kBarHeight));
    bottomBar_->setAutoresizingMask(ui::kViewWidthSizable);
    bottomBar_->setDelegate(self);
    view_->addSubview(bottomBar_);

    inspectCanvasButton_ = ui::Button::buttonWithTitle("Inspect Canvas");
    inspectCanvasButton_->setFrame(gfx::Rect(4, 26, 110, 22));
    inspectCanvasButton_->setAction(ui::Action::bind(self, &ProjLayers::inspectCanvasButtonUsed));
    view_->addSubview(inspectCanvasButton_);

    masterFader_ = SliderUIObject::make();
    // The value resetToDefault() goes back to, in init() and for each new project.
    masterFader_->setDefaultValue(1.0);
    bindModelAction(masterFader_, self, [](ProjLayers& p, SliderUIObject&) { p.masterFaderUsed(); });
    masterFader_->setSliderName(std::string("Master"));
    masterFaderControl_ = SliderUIObjectControl::make(gfx::Rect(4, 2, kWidth - 8, 22));
    masterFaderControl_->setAutoresizingMask(ui::kViewWidthSizable);
    masterFader_->addView(masterFaderControl_->viewLink());
    view_->addSubview(masterFaderControl_);
    canvascontrol::setMasterFader(masterFader_);  // the preview shows it for the canvas
}

void ProjLayers::prepareToBeDeleted() {
    // Replacing the token ends the observation before anything else is wound up. A reload queued
    // earlier may still run; reloadOutline() turns it away by its objectDeleted() test.
    layersToken_ = NotificationToken();
    if (masterFader_) masterFader_->prepareToBeDeleted();
    Object::prepareToBeDeleted();
}

void ProjLayers::newProject() {
    // A name being typed belongs to a layer that is about to go, so the editor is closed while
    // that layer still exists.
    if (outlineView_) tableviews::endEditing(*outlineView_);
    // Without this, entries the previous project could not place would be written into the new
    // project's snapshots.
    kept_.clear();
    // The canvas's own tabs outlive projects: a new one starts with them in no window.
    if (Ref<LayerPanels> canvas = LayerPanels::existingPanelsForCanvas())
        for (const Ref<LayerWinUIController>& tab : canvas->tabs())
            if (Ref<DragTabWindow> window = tab->dragTabWindow()) window->removeController(tab);
    canvascontrol::deleteAllLayers();
    reloadOutline();
    if (masterFader_) masterFader_->resetToDefault();
    canvascontrol::removeMasterEffects();
}

void ProjLayers::setUIItemDescription(const std::string& description) {
    if (masterFader_) masterFader_->setUIItemDescription(description);
}

// ---- outline

Ref<Layer> ProjLayers::layerForItem(const Ref<Object>& item) const {
    // Null means "no layer": nothing, the canvas row or a foreign object. acceptDrop() and
    // selectItemInList() take that null to mean the canvas itself.
    if (!item || item == canvasItem_) return nullptr;
    return std::dynamic_pointer_cast<Layer>(item);
}

// The canvas row is dropped from the result, so delete, group and copy work on layers only, even
// when it is part of the selection.
std::vector<Ref<Layer>> ProjLayers::selectedLayers() const {
    std::vector<Ref<Layer>> out;
    if (!outlineView_) return out;
    for (const Ref<Object>& item : outlineviews::selectedItems(*outlineView_))
        if (Ref<Layer> layer = layerForItem(item)) out.push_back(layer);
    return out;
}

long ProjLayers::numberOfChildrenOfItem(KXNSOutlineView*, const Ref<Object>& item) {
    // The outline's root (no item) has one child, the canvas row, and the top-level layers hang
    // below that. With a plain layer and a group of three at the top, the root gives 1, the canvas
    // row 2 and the group 3.
    if (!item) return 1;
    if (item == canvasItem_) {
        Ref<MutLockArray<Layer>> top = topLevel();
        if (!top) {
            KXLog("\t\terr: canvas is nil %s", "-[ProjLayers outlineView:numberOfChildrenOfItem:]");
            return 0;
        }
        return long(top->lockCount());
    }
    Ref<Layer> layer = layerForItem(item);
    Ref<MutLockArray<Layer>> subs = layer ? layer->layerArray() : nullptr;
    return subs ? long(subs->lockCount()) : 0;
}

// Has to pick the same list for an item as numberOfChildrenOfItem() does, since the outline asks
// for children by the count it got there.
Ref<Object> ProjLayers::childOfItem(KXNSOutlineView*, long index, const Ref<Object>& item) {
    if (!item) return canvasItem_;
    Ref<MutLockArray<Layer>> array;
    if (item == canvasItem_) {
        array = topLevel();
        if (!array) {
            KXLog("\t\terr: canvas is nil %s", "-[ProjLayers outlineView:child:ofItem:]");
            return nullptr;
        }
    } else if (Ref<Layer> layer = layerForItem(item)) {
        array = layer->layerArray();
    }
    return array ? array->lockObjectAtIndex(index) : nullptr;
}

bool ProjLayers::isItemExpandable(KXNSOutlineView*, const Ref<Object>& item) {
    if (item == canvasItem_) return true;
    Ref<Layer> layer = layerForItem(item);
    // Decided by the group flag and not by the number of children, so an empty group can still be
    // opened.
    return layer && layer->groupFlag();
}

Value ProjLayers::objectValueForTableColumnByItem(KXNSOutlineView*, ui::TableColumn*, const Ref<Object>& item) {
    if (!item) return {};
    if (item == canvasItem_) return Value(kCanvasItemName);
    Ref<Layer> layer = layerForItem(item);
    return layer ? Value(layer->layerNameString()) : Value();
}

void ProjLayers::setObjectValueForTableColumnByItem(KXNSOutlineView*, const Value& value, ui::TableColumn*,
                                                    const Ref<Object>& item) {
    // The result is not looked at: a refused name simply leaves the layer with the one it had.
    renameItem(item, value.toString());
}

bool ProjLayers::renameItem(const Ref<Object>& item, const std::string& name) {
    Ref<Layer> layer = layerForItem(item);
    if (!layer || name.empty() || strings::collidesWithDedicatedDS(name) || name.find('/') != std::string::npos)
        return false;
    // Layers and taps share one set of names. The search also finds the layer being renamed, so
    // entering its present name again returns false and changes nothing.
    if (KXTapSend::findTapNamed(name) || findLayerNamed(name)) return false;
    return layer->setLayerName(name);
}

void ProjLayers::canvasLayersChangedNotification() {
    // A burst of changes, such as a load that inserts, moves and deletes, ends in a single reload:
    // requests made before the queued call has run fold into it.
    reloads_.request(weakSelf<ProjLayers>(), &ProjLayers::reloadOutline);
}

void ProjLayers::reloadOutline() {
    if (!outlineView_ || objectDeleted()) return;
    ++reloadCount_;
    outlineView_->reloadData();
    // The canvas row is opened after each reload so that the top-level layers show. Without a
    // canvas there is nothing below it to open.
    if (RenderContext::current()) outlineView_->expandItem(canvasItem_);
}

// ---- actions

void ProjLayers::createLayer(Object*) {
    const std::string name = canvascontrol::uniqueLayerName();
    if (name.empty()) return;
    newLayerNamed(name, false);
}

void ProjLayers::deleteSelectedLayer(Object*) {
    // The selection is copied before the first deletion, since it is read from rows that the
    // deletions change.
    std::vector<Ref<Layer>> layers = selectedLayers();
    if (layers.empty()) return;
    for (const Ref<Layer>& layer : layers) canvascontrol::deleteLayer(layer);
    // Reloaded at once instead of waiting for the queued reload, so the outline does not go on
    // showing deleted layers.
    reloadOutline();
}

void ProjLayers::groupSelectedLayers(Object*) {
    std::vector<Ref<Layer>> layers = selectedLayers();
    if (layers.empty()) return;
    // Selected items are put in tree order first: the front one decides where the group goes, and
    // the others follow it into the group in that order.
    std::stable_sort(layers.begin(), layers.end(),
                     [](const Ref<Layer>& a, const Ref<Layer>& b) { return a->depthCompare(b) < 0; });
    Ref<Layer> group = Layer::create();
    group->setGroupFlag(true);
    group->setLayerName(canvascontrol::uniqueGroupName());
    group->setLayerSize(RenderContext::canvasSize());
    Ref<Layer> parent = layers.front()->parentLayer();
    Ref<MutLockArray<Layer>> container = parent ? parent->layerArray() : topLevel();
    long index = container ? container->lockIndexOfIdenticalPtr(layers.front()) : kNotFound;
    if (index == kNotFound) index = 0;
    // The group goes in while the index is still right; moving the layers out first would shift
    // it. With A, B, C, D at the top and B and D selected, the index is 1 and the result is A, the
    // group with B and D, then C.
    canvascontrol::insertLayers({group}, index, parent);
    canvascontrol::insertLayers(layers, 0, group);
    outlineView_->deselectAll();
}

void ProjLayers::duplicateSelectedLayer(Object*) {
    if (!outlineView_) return;
    // Only the first selected item is duplicated. Its name is in use by the original, so
    // _pushSnapToNewLayer() picks a free one for the copy.
    Ref<Layer> layer = layerForItem(outlineviews::firstSelectedItem(*outlineView_));
    if (layer) _pushSnapToNewLayer(layer->createSnapshot());
}

void ProjLayers::copyLayerUsed(Object*) {
    if (!outlineView_ || outlineView_->numberOfSelectedRows() == 0) return;
    std::vector<Ref<Layer>> layers = selectedLayers();
    // A selected layer that lies inside another selected one is dropped, because the outer one's
    // snapshot already holds it. With a group G and its layer A both selected only G is copied;
    // otherwise A would be pasted twice.
    std::vector<bool> dropped(layers.size(), false);
    for (size_t i = 0; i < layers.size(); ++i) {
        if (dropped[i]) continue;
        for (size_t j = 0; j < layers.size(); ++j)
            if (j != i && !dropped[j] && layers[i]->containsLayer(layers[j])) dropped[j] = true;
    }
    Value snaps = Value::array();
    for (size_t i = 0; i < layers.size(); ++i) {
        if (dropped[i]) continue;
        Value snap = layers[i]->createSnapshot();
        if (!snap.isNull()) snaps.push_back(std::move(snap));
    }
    std::optional<Value::Data> data = keyedarchive::archive(snaps);
    // When archiving fails the pasteboard keeps what it held, and there is no flash.
    if (!data) return;
    KXPasteboard::storeObject(Value(*data), kPasteboardKey, kPasteboardName);
    if (copyFlash_) copyFlash_();
}

void ProjLayers::pasteIntoNewLayer(Object*) {
    const Value stored = KXPasteboard::objectForKey(kPasteboardKey, kPasteboardName);
    if (stored.isNull()) return;
    std::optional<Value> snaps = keyedarchive::unarchiveStored(stored);
    if (!snaps || !snaps->isArray()) {
        KXLog("\t\terr: %s, the pasteboard holds no layers", "-[ProjLayers pasteIntoNewLayer:]");
        return;
    }
    for (const Value& snap : snaps->asArray()) {
        if (!snap.isDictionary()) {
            KXLog("\t\terr: %s, skipped a pasted entry that is no layer", "-[ProjLayers pasteIntoNewLayer:]");
            continue;
        }
        // The entries go in one after another, so the names the first one took are already in use
        // when the next one looks for free ones.
        _pushSnapToNewLayer(snap);
    }
    if (pasteFlash_) pasteFlash_();
}

void ProjLayers::barPlusSpriteAction(BottomBarPlusMinus*, const Ref<KXSprite>& sprite) {
    if (sprite && sprite->lastActionType() == 1) createLayer(nullptr);
}

void ProjLayers::barMinusSpriteAction(BottomBarPlusMinus*, const Ref<KXSprite>& sprite) {
    if (sprite && sprite->lastActionType() == 1) deleteSelectedLayer(nullptr);
}

void ProjLayers::inspectCanvasButtonUsed(Object*) {
    // Deselecting can itself trigger tableViewSelectionDidChange(), which then inspects nothing.
    // The canvas is therefore inspected after it.
    if (outlineView_) outlineView_->deselectAll();
    LayerPanels::inspectCanvasOnly();
}

void ProjLayers::tableViewSelectionDidChange(ui::TableView*) {
    if (!outlineView_ || !outlineView_->window()) return;
    const std::vector<Ref<Object>> selected = outlineviews::selectedItems(*outlineView_);
    // Exactly one selected row is inspected, canvas or layer. An empty or a multiple selection
    // passes null, so the inspector never shows one layer out of several.
    if (selected.size() == 1 && selected.front() == canvasItem_)
        LayerPanels::inspectCanvasOnly();
    else
        LayerPanels::inspectOnly(selected.size() == 1 ? layerForItem(selected.front()) : nullptr);
}

void ProjLayers::masterFaderUsed() {
    const double value = masterFader_->doubleValue();
    canvascontrol::setMasterOpacity(value);
}

void ProjLayers::selectItemInList(const Ref<Object>& item) {
    if (!outlineView_) return;
    Ref<Layer> layer = layerForItem(item);
    if (!layer) {
        // Row 0 is the canvas row, the root's only child; a null item and the canvas item both end
        // there.
        outlineviews::selectRowIndex(*outlineView_, 0);
        return;
    }
    std::vector<Ref<Object>> collapsed;
    // Collected from the layer outwards and inserted at the front, so the list runs from the
    // outermost item inwards. It has to be opened in that order, because a group has a row only
    // once its parent is open.
    for (Ref<Layer> at = layer; at; at = at->parentLayer())
        if (!outlineView_->isItemExpanded(at)) collapsed.insert(collapsed.begin(), at);
    if (!outlineView_->isItemExpanded(canvasItem_)) collapsed.insert(collapsed.begin(), canvasItem_);
    for (const Ref<Object>& at : collapsed) outlineView_->expandItem(at);
    // The row is asked for only now: opening the parents has moved rows, and before it the layer
    // may have had none.
    outlineviews::selectRowIndex(*outlineView_, outlineView_->rowForItem(layer));
}

bool ProjLayers::showAndInspectLayerNamed(const std::string& name) {
    if (name == kCanvasItemName) {
        inspectCanvasButtonUsed(nullptr);
        return true;
    }
    if (outlineView_) outlineView_->deselectAll();
    if (!findLayerNamed(name)) {
        KXLog("\t\terr: %s, layer nil.  name %s", "-[ProjLayers showAndInspectLayerNamed:]", name.c_str());
        return false;
    }
    return true;
}

// ---- drags

bool ProjLayers::writeItems(const std::vector<Ref<Object>>& items, ui::Pasteboard& pasteboard) {
    Value rows = Value::array();
    for (const Ref<Object>& item : items) {
        if (!item || item == canvasItem_) continue;
        // What travels is row numbers, not layers. They hold only for this outline as it stands,
        // and acceptDrop() turns them back into layers.
        const long row = outlineView_->rowForItem(item);
        if (row != kNotFound && row >= 0) rows.push_back(Value(int64_t(row)));
    }
    std::optional<Value::Data> data = keyedarchive::archive(rows);
    pasteboard.declareTypes({kDragType});
    if (data) pasteboard.setData(*data, kDragType);
    return true;
}

// Moves a drop to a place that can take layers. Dropped on nothing, it goes to the front of the
// canvas's list.
void ProjLayers::validateDrop(Ref<Object>& item, long& childIndex) {
    if (!item) {
        item = canvasItem_;
        childIndex = 0;
        return;
    }
    Ref<Layer> layer = layerForItem(item);
    // Drops between rows, onto the canvas row and onto groups stay as they are. Only a drop onto a
    // plain layer, which holds no others, goes on.
    if (childIndex != -1 || !layer || layer->groupFlag()) return;
    Ref<Layer> parent = layer->parentLayer();
    Ref<MutLockArray<Layer>> container = parent ? parent->layerArray() : topLevel();
    const long index = container ? container->lockIndexOfIdenticalPtr(layer) : kNotFound;
    item = parent ? Ref<Object>(parent) : canvasItem_;
    // The drop lands in front of the plain layer, in that layer's own list: onto B in A, B, C at
    // the top it becomes the canvas item with index 1.
    childIndex = index == kNotFound ? 0 : index;
}

bool ProjLayers::acceptDrop(ui::Pasteboard& pasteboard, const Ref<Object>& item, long childIndex) {
    auto* outline = dynamic_cast<RowDragOutlineView*>(outlineView_.get());
    std::optional<std::vector<long>> indexes =
        outline ? outline->draggedRows(pasteboard, "-[ProjLayers outlineView:acceptDrop:item:childIndex:]")
                : std::nullopt;
    if (!indexes) return false;
    std::vector<Ref<Layer>> layers;
    // All rows are turned into layers before any layer is moved, since the first move would change
    // what the remaining numbers mean.
    for (long row : *indexes)
        if (Ref<Layer> layer = layerForItem(outlineView_->itemAtRow(row))) layers.push_back(layer);
    if (layers.empty()) return false;
    Ref<Layer> target = layerForItem(item);
    // No layer as the target means the canvas. In both branches -1, a drop onto the item, becomes
    // 0, the front of its list.
    if (!target) {
        canvascontrol::insertLayers(layers, childIndex < 0 ? 0 : childIndex, nullptr);
    } else {
        canvascontrol::insertLayers(layers, childIndex < 0 ? 0 : childIndex, target);
    }
    // Declaring no types empties the pasteboard, so these row numbers cannot be read again once
    // the rows have changed.
    pasteboard.declareTypes({});
    outlineView_->deselectAll();
    return true;
}

// ---- snapshots

Value ProjLayers::createSnapshot() {
    Value snap = canvascontrol::createSnapshot();
    // Without a snapshot from the canvas a bare root stands in, with the name and group mark
    // loadSnapshot() needs to match it to the canvas.
    if (!snap.isDictionary()) snap = Value::dictionary({{"name", kCanvasItemName}, {"grp", 1}});
    if (Value::Array* layers = snap["lyrs"].arrayPtr()) {
        IndexedLayerNames indexed;  // a lookup a layer: none walks the tree
        addLayerTabPlacements(*layers);
    }
    if (!kept_.empty()) {
        // The kept entries need a list to go into, even when the canvas wrote none.
        if (!snap["lyrs"].isArray()) snap.set("lyrs", Value::array());
        std::set<std::string> placed;
        restoreKept(snap, {}, kept_, placed);
        // What is left are lists whose group no longer exists. An entry kept from a group G that
        // was deleted since goes into the top-level list here instead of being lost.
        for (const std::string& within : kept_.lists())
            if (placed.insert(within).second) kept_.restoreInto(*snap["lyrs"].arrayPtr(), within);
    }
    // The canvas's own tabs are recorded on the root entry itself, beside "lyrs"; loadSnapshot()
    // reads them from there.
    if (Ref<LayerPanels> canvas = LayerPanels::existingPanelsForCanvas()) addTabPlacements(snap, *canvas);
    if (restoreLayers_) snap.set("RestLayers", 1);
    if (masterFader_) {
        Value fader = masterFader_->createSnapshot();
        if (!fader.isNull()) snap.set("masterFader", fader);
    }
    return snap;
}

void ProjLayers::loadSnapshot(const Value& snap) {
    if (!snap.isDictionary()) return;
    // The fader is restored before the "RestLayers" test, so a snapshot that leaves the layers
    // alone can still set it.
    if (snap.has("masterFader") && masterFader_) masterFader_->loadSnapshot(snap["masterFader"]);
    if (snap["RestLayers"].toInt(0) != 1 || !RenderContext::current()) return;

    // The canvas's name heads the live groups because collectStoredNames() puts the root entry's
    // name among the stored ones; the two then cancel out.
    std::vector<std::string> liveLayers, liveGroups{kCanvasItemName};
    collectLiveNames(topLevel(), liveLayers, liveGroups);
    std::vector<std::string> storedLayers, storedGroups;
    collectStoredNames(snap, storedLayers, storedGroups);
    // Example: with A, B, C live and B, X stored, the surplus is A, C and X is missing. A is then
    // renamed to X, C is deleted and nothing is created.
    std::vector<std::string> surplusLayers = without(liveLayers, storedLayers);
    std::vector<std::string> surplusGroups = without(liveGroups, storedGroups);
    std::vector<std::string> missingLayers = without(storedLayers, liveLayers);
    std::vector<std::string> missingGroups = without(storedGroups, liveGroups);

    // Unmatched live layers are reused under the names the snapshot needs.
    std::vector<std::pair<std::string, std::string>> renames;
    auto pair = [&renames](std::vector<std::string>& surplus, std::vector<std::string>& missing) {
        // Pairs from the front until one list is empty, so for each kind there are afterwards
        // layers to delete or layers to create, not both.
        while (!surplus.empty() && !missing.empty()) {
            renames.emplace_back(surplus.front(), missing.front());
            surplus.erase(surplus.begin());
            missing.erase(missing.begin());
        }
    };
    // Layers and groups are paired apart, because a rename changes the name only and a plain layer
    // would not become a group by it.
    pair(surplusLayers, missingLayers);
    pair(surplusGroups, missingGroups);

    {
        // What lists taps is rebuilt once, for the whole tree, not at every step of the rebuild.
        KXTapNoticesHeld notices;
        // Only the names that found no partner are left here. The group flag is checked so that a
        // name held by the other kind does not delete the wrong layer.
        for (const std::string& name : surplusLayers)
            if (Ref<Layer> layer = findLayerNamed(name); layer && !layer->groupFlag())
                canvascontrol::deleteLayer(layer);
        for (const std::string& name : surplusGroups)
            if (Ref<Layer> layer = findLayerNamed(name); layer && layer->groupFlag()) canvascontrol::deleteLayer(layer);
        newLayersNamed(missingLayers, false);
        newLayersNamed(missingGroups, true);
        for (const auto& [from, to] : renames)
            if (Ref<Layer> layer = findLayerNamed(from)) layer->setLayerName(to);

        // Built only here, after the deletions, insertions and renames: an index made earlier
        // would miss the new names and still hold the old ones.
        IndexedLayerNames indexed;
        // Each layer's mode moves its siblings' path: once a list, after every layer's settings.
        Layer::CompModeSpreadHeld spread;
        // The order comes before the settings, since a layer's mode acts on its siblings and these
        // must be in their final lists by then.
        restoreOrder(snap, nullptr);
        pushSettings(snap, nullptr);
    }
    {
        // Their lookups, one a stored entry, by the index too.
        IndexedLayerNames indexed;
        // The entries kept by the previous load are let go here; from now on only this snapshot's
        // are carried along.
        kept_.clear();
        keepUnmade(snap, {}, kept_);
        restoreLayerTabPlacements(snap["lyrs"].asArray());
    }
    if (hasPlacements(snap))
        if (Ref<LayerPanels> canvas = LayerPanels::panelsForCanvas()) restoreTabPlacements(snap, *canvas);
    reloadOutline();
}

void ProjLayers::restoreOrder(const Value& entry, const Ref<Layer>& group) {
    // One insertion of the level in its order (a layer named twice takes its first place), then
    // each group's own level.
    const Value::Array& subs = entry["lyrs"].asArray();
    std::vector<Ref<Layer>> level;
    std::vector<const Value*> groups;
    std::unordered_set<const Layer*> placed;
    for (const Value& sub : subs) {
        Ref<Layer> layer = findLayerNamed(sub["name"].toString());
        // Skips entries without a live layer and second mentions of the same one; insert() reports
        // false for a layer already in this level.
        if (!layer || !placed.insert(layer.get()).second) continue;
        level.push_back(layer);
        // Runs parallel to level, with null where there is nothing to go down into. Live layer and
        // stored entry must both be groups.
        groups.push_back(layer->groupFlag() && isGroupEntry(sub) ? &sub : nullptr);
    }
    if (level.empty()) return;
    // Puts the whole level at the front of its list in stored order and, for a group, moves its
    // layers in from wherever they are.
    canvascontrol::insertLayers(level, 0, group);
    // The deeper levels follow after the insertion, so each group is already in its place when its
    // own contents move in.
    for (size_t i = 0; i < level.size(); ++i)
        if (groups[i]) restoreOrder(*groups[i], level[i]);
}

void ProjLayers::pushSettings(const Value& entry, const Ref<Layer>& group) {
    // Without a group the entry is the canvas's own. Either way the container's settings are
    // loaded before those of its contents.
    if (group) {
        group->loadSnapshot(entry);
    } else {
        canvascontrol::loadSnapshot(entry);
    }
    for (const Value& sub : entry["lyrs"].asArray()) {
        Ref<Layer> layer = findLayerNamed(sub["name"].toString());
        if (!layer) continue;
        // When layer and entry disagree about being a group, the layer takes the entry as its own
        // settings and the entry's contents are not walked.
        if (layer->groupFlag() && isGroupEntry(sub)) {
            pushSettings(sub, layer);
        } else {
            layer->loadSnapshot(sub);
        }
    }
}

// The entry is taken by value because the names chosen here are written into it; the caller's
// snapshot stays as it was.
void ProjLayers::_pushSnapToNewLayer(Value entry) {
    if (!entry.isDictionary() || !RenderContext::current()) return;
    const std::string name = entry["name"].toString();
    if (!isGroupEntry(entry)) {
        std::string chosen = name;
        // The stored name is kept if it is free and usable. Otherwise a free one goes into the
        // entry too, so that layer and entry agree when the settings are loaded.
        if (chosen.empty() || findLayerNamed(chosen) || !Layer::isUsableLayerName(chosen, nullptr)) {
            chosen = canvascontrol::uniqueLayerName();
            entry.set("name", chosen);
        }
        if (Ref<Layer> layer = newLayerNamed(chosen, false)) layer->loadSnapshot(entry);
        reloadOutline();
        return;
    }

    std::vector<std::string> layerNames, groupNames;
    collectStoredNames(entry, layerNames, groupNames);
    std::map<std::string, std::string> names;
    // A name of the paste, plain or group, that any layer or group of the canvas holds gets a
    // free one: otherwise the entries found by name below would move that layer.
    auto choose = [&names](const std::string& stored, bool group) {
        std::string chosen = stored;
        // The search runs over the live tree, which already holds the layers made earlier in this
        // paste, so their names count as taken as well.
        if (findLayerNamed(stored) || !Layer::isUsableLayerName(stored, nullptr))
            chosen = group ? canvascontrol::uniqueGroupName() : canvascontrol::uniqueLayerName();
        names[stored] = chosen;
        return chosen;
    };
    // Each layer is created as soon as its name is chosen. Choosing all the names first could hand
    // out the same free name twice.
    for (const std::string& layerName : layerNames) newLayerNamed(choose(layerName, false), false);
    Ref<Layer> top;
    for (const std::string& groupName : groupNames) {
        Ref<Layer> group = newLayerNamed(choose(groupName, true), true);
        // The entry's own name comes first in the list, so the first group made under it is the
        // pasted one; a nested group of the same name does not replace it.
        if (groupName == name && !top) top = group;
    }
    // Must come before the two calls below, which find layers by the entry's names: with the old
    // names they would reach the canvas's own layers.
    renameEntries(entry, names);
    if (top) {
        restoreOrder(entry, top);
        pushSettings(entry, top);
    }
    reloadOutline();
}

void ProjLayers::_parseLayerSnapDict(const Value& entry, Value& windows, const Value& live) {
    if (!entry.isDictionary()) return;
    if (!windows.isArray()) windows = Value::array();
    // The live entry of the same name, if there is one; it tells where the layer's tabs are at
    // present.
    const Value* now = KXMasterPreset::findLayerSnapNamed(entry["name"].toString(), live);
    for (const char* key : {"SRCCtrlr", "FXCtrlr", "CmpCtrlr", "GrpCtrlr"}) {
        const Value& controller = entry[key];
        if (!controller.isDictionary()) continue;
        // With "RestWin" YES the tab goes to its stored window, so that one is needed. Otherwise
        // it stays where it is, and the window it is in now is the one to list.
        if (controller["RestWin"].toBool(false)) {
            // A window equal to one already listed is not added again, so several tabs sharing a
            // window ask for it once.
            if (controller["wind"].isDictionary()) arrays::addDictIfNotEqualToContents(windows, controller["wind"]);
        } else if (now && (*now)[key]["wind"].isDictionary()) {
            arrays::addDictIfNotEqualToContents(windows, (*now)[key]["wind"]);
        }
    }
    if (!isGroupEntry(entry)) return;
    // The recursion adds to the same array, which the first call made; the whole tree ends in one
    // flat list.
    for (const Value& sub : entry["lyrs"].asArray()) _parseLayerSnapDict(sub, windows, live);
}

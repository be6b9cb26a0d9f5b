/*
 * Shows one workspace preset at a time in a pane of text fields, a lock box and an outline of
 * restore choices, and writes edits back to the preset. The outline's two top rows are the
 * preset's layers and plug-ins restore roots. A choice is changed by decoding the layers or
 * plug-ins snapshot, altering the copy and handing it back, which rebuilds the restore tree; the
 * outline must then be reloaded, with open rows found again by name. Choices, names, descriptions
 * and thumbnails pass askToUnlock first. Inspecting only marks the table as stale, and the next
 * refresh reloads it.
 */
#include "app/project/KXMasterPresetInspector.h"

#include <algorithm>
#include <cmath>

#include "app/control/receivers/ReceiverExpression.h"
#include "app/foundation/containers/KXPasteboard.h"
#include "app/foundation/controls/KXNSButtonCell.h"
#include "app/foundation/controls/KXNSTableColumn.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/foundation/inspectors/InspectorObjectView.h"
#include "app/foundation/menus/KXNSPopUpButtonCell.h"
#include "app/project/ProjPresets.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"

namespace {
constexpr const char* kPasteboardKey = "KXMasterPreset";
constexpr const char* kNoDescription = "<No Description>";

// The controller key of a panel node's type.
const char* controllerKey(int64_t type) {
    // Null for roots, layers and plug-ins. setChoice relies on this to tell panels apart: a null
    // key sends it on to the plug-in branch.
    switch (type) {
        case KXPresetNode::kSource: return "SRCCtrlr";
        case KXPresetNode::kEffects: return "FXCtrlr";
        case KXPresetNode::kComposition: return "CmpCtrlr";
        case KXPresetNode::kGroup: return "GrpCtrlr";
        default: return nullptr;
    }
}

// Splits a 0 to 3 choice into the two flags a snapshot stores: 2 clears RestWin and sets
// RestContent, 3 sets both, 0 clears both. Higher bits are masked off, so a 5 from a pasted copy
// acts as 1.
void setPanelChoice(Value& dict, int value) {
    dict.set("RestWin", (value & KXPresetNode::kRestoreWindow) != 0);
    dict.set("RestContent", (value & KXPresetNode::kRestoreContent) != 0);
}

// Two decimals are shown but the preset keeps the full value: 0.333 is displayed as 0.33, and
// committing that field again stores 0.33.
std::string text(double seconds) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", seconds);
    return buf;
}
// The choice column's cell: a check box on the two roots ("Enable") and on layers ("Fade Layer
// Out/In?"), a pop-up of the four states on panels and plug-ins. It finds its row's node from
// the frame it is drawn or clicked in; a click writes the choice through the inspector.
class RestoreChoiceCell : public KXCell {
    friend struct ::ObjectFactory;

public:
    // The owner is held weakly because the inspector keeps the outline, whose column keeps this
    // cell; a strong reference would close the loop and none of them would be freed.
    static Ref<RestoreChoiceCell> make(const WeakRef<KXMasterPresetInspector>& owner) {
        Ref<RestoreChoiceCell> cell = makeObject<RestoreChoiceCell>();
        cell->owner_ = owner;
        for (auto& [box, title] :
             {std::pair{&cell->enable_, "Enable"}, std::pair{&cell->fade_, "Fade Layer Out/In?"}}) {
            *box = KXNSButtonCell::initTextCell(title);
            (*box)->setControlSize(kMiniControlSize);
        }
        cell->states_ = KXNSPopUpButtonCell::make();
        Ref<ui::Menu> menu = ui::Menu::initWithTitle("Restore");
        // Items are added in state order, so an item's index is the state value itself. Drawing
        // and tracking use the index without translating it.
        for (int i = 0; i < 4; ++i) menu->addItemWithTitle(KXPresetNode::stateName(i));
        cell->states_->setMenu(menu);
        return cell;
    }
    void drawWithFrame(const gfx::Rect& frame, ui::View* view, gfx::Context& ctx) override {
        int choice = 0;
        // One cell serves the whole column, so the choice is looked up again on each draw and
        // nothing about a row is kept between calls.
        const Ref<KXPresetNode> node = nodeIn(frame, view, &choice);
        if (!node) return;
        if (Ref<KXCell> box = boxFor(*node)) {
            box->setState(choice ? 1 : 0);
            box->drawWithFrame(frame, view, ctx);
            return;
        }
        // The pop-up is drawn in place of this cell, so it has to take over the text colour and
        // font set here.
        states_->setTextColor(textColor());
        states_->setFont(font());
        states_->selectItemAtIndex(choice);
        states_->drawWithFrame(frame, view, ctx);
    }
    bool trackMouse(const ui::Event&, const gfx::Rect& frame, ui::View* view, bool) override {
        int choice = 0;
        const Ref<KXPresetNode> node = nodeIn(frame, view, &choice);
        Ref<KXMasterPresetInspector> owner = owner_.lock();
        if (!node || !owner) return false;
        if (boxFor(*node)) {
            // A check box has two values, so the click writes the opposite of what the preset
            // holds now: 1 becomes 0, 0 becomes 1. The new look comes from the reload in
            // setChoice, not from the box.
            owner->setChoice(node, choice ? 0 : 1);
            return true;
        }
        const Ref<ui::Menu>& menu = states_->menu();
        // The menu opens with the current state's item over the cell. A false result ends tracking
        // with the choice unchanged.
        if (!menu->popUpMenuPositioningItem(menu->itemAtIndex(choice).get(), frame.origin, view)) return true;
        if (Ref<ui::MenuItem> chosen = menu->highlightedItem()) {
            const long index = menu->indexOfItem(chosen.get());
            // Picking the state already set writes nothing, which spares an unlock question and a
            // rebuild of the tree.
            if (index >= 0 && index < 4 && index != choice) owner->setChoice(node, int(index));
        }
        return true;
    }

protected:
    RestoreChoiceCell() = default;

private:
    // Writes *choice only when a node is found, so callers must test the node before using it. The
    // result is null outside a KXNSOutlineView, without an inspected preset, or where no row lies.
    Ref<KXPresetNode> nodeIn(const gfx::Rect& frame, ui::View* view, int* choice) const {
        auto* outline = dynamic_cast<KXNSOutlineView*>(view);
        Ref<KXMasterPresetInspector> owner = owner_.lock();
        Ref<KXMasterPreset> preset = owner ? owner->preset() : nullptr;
        if (!outline || !preset) return nullptr;
        // The centre of the frame is surely inside its row, while a corner may fall on the border
        // between two.
        const long row = outline->rowAtPoint({frame.midX(), frame.midY()});
        auto node = row == kNotFound ? nullptr : std::dynamic_pointer_cast<KXPresetNode>(outline->itemAtRow(row));
        if (node) *choice = KXMasterPresetInspector::choiceOf(*preset, *node);
        return node;
    }
    // Relies on the order of the enum: 0 is a root, 1 and 2 are layers, and from 3 up the null
    // result means the pop-up is used. A new type must be numbered with this in mind; other tests
    // here compare with kGroupLayer in the same way.
    Ref<KXCell> boxFor(const KXPresetNode& node) const {
        if (node.presetType() == KXPresetNode::kRoot) return enable_;
        if (node.presetType() <= KXPresetNode::kGroupLayer) return fade_;
        return nullptr;
    }

    WeakRef<KXMasterPresetInspector> owner_;
    Ref<KXNSButtonCell> enable_, fade_;
    Ref<KXNSPopUpButtonCell> states_;
};
}  // namespace

Ref<KXMasterPresetInspector> KXMasterPresetInspector::shared() {
    // Never destroyed: a preset released with the inspector at exit would ask for it again.
    static const Ref<KXMasterPresetInspector>* instance = [] {
        // The order matters: the views are built before awakeFromNib, and the inspector is
        // registered last, so the chain manager is given a finished one.
        Ref<KXMasterPresetInspector> i = makeObject<KXMasterPresetInspector>();
        i->setWorkspaceInspector(true);
        i->setName("Preset Inspector");
        i->buildViews();
        i->awakeFromNib();
        InspectorChainManager::registerInspectorObject(i);
        return new Ref<KXMasterPresetInspector>(std::move(i));
    }();
    return *instance;
}

// Builds the pane in code. The actions, the choice cell, the data source and the delegate refer
// back to the inspector weakly, since it owns the views that hold them.
void KXMasterPresetInspector::buildViews() {
    auto pane = InspectorObjectView::initWithFrame(gfx::Rect(0, 0, 320, 300));
    Ref<KXMasterPresetInspector> self = selfRef<KXMasterPresetInspector>();
    WeakRef<KXMasterPresetInspector> weak = self;
    // Makes one editable field whose action runs the handler on the inspector, or does nothing
    // once the inspector is gone.
    auto field = [&](double x, double y, double w, auto handler) {
        Ref<ui::TextField> f = ui::TextField::initWithFrame(gfx::Rect(x, y, w, 20));
        f->setEditable(true);
        f->setAction(ui::Action([weak, handler](Object*) {
            if (Ref<KXMasterPresetInspector> i = weak.lock()) handler(*i);
        }));
        pane->addSubview(f);
        return f;
    };
    nameField_ = field(4, 4, 200, [](KXMasterPresetInspector& i) { i.nameTyped(i.nameField_->stringValue()); });
    descriptionField_ =
        field(4, 28, 312, [](KXMasterPresetInspector& i) { i.descriptionTyped(i.descriptionField_->stringValue()); });
    fadeOutField_ = field(
        4, 52, 60, [](KXMasterPresetInspector& i) { i.fadeDurationTyped(false, i.fadeOutField_->stringValue()); });
    fadeInField_ =
        field(70, 52, 60, [](KXMasterPresetInspector& i) { i.fadeDurationTyped(true, i.fadeInField_->stringValue()); });
    lockBox_ = ui::Button::checkboxWithTitle("Locked", ui::Action([weak](Object*) {
                                                 if (Ref<KXMasterPresetInspector> i = weak.lock())
                                                     i->lockBoxUsed(i->lockBox_->state() == ui::ControlState::On);
                                             }));
    lockBox_->setFrame(gfx::Rect(210, 4, 100, 20));
    pane->addSubview(lockBox_);
    updateThumbButton_ = ui::Button::buttonWithTitle("Update Thumbnail", ui::Action([weak](Object*) {
                                                         if (Ref<KXMasterPresetInspector> i = weak.lock())
                                                             i->updateThumbButtonUsed();
                                                     }));
    updateThumbButton_->setFrame(gfx::Rect(136, 52, 130, 20));
    pane->addSubview(updateThumbButton_);

    auto scroll = ui::ScrollView::initWithFrame(gfx::Rect(0, 80, 320, 220));
    scroll->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    scroll->setHasVerticalScroller(true);
    outlineView_ = KXNSOutlineView::initWithFrame(gfx::Rect(0, 0, 320, 220));
    auto name = ui::TableColumn::initWithIdentifier(kNameColumn);
    name->setWidth(200);
    outlineView_->addTableColumn(name);
    auto choice = KXNSTableColumn::initWithIdentifier(kChoiceColumn);
    choice->setWidth(110);
    choice->setDataCell(RestoreChoiceCell::make(weak));
    outlineView_->addTableColumn(choice);
    outlineView_->setOutlineDataSource(WeakRef<KXNSOutlineViewDataSource>(self));
    outlineView_->setDelegate(WeakRef<ui::TableViewDelegate>(self));
    scroll->setDocumentView(outlineView_);
    pane->addSubview(scroll);
    pane->setObject(self);
    setObjectView(pane);
}

// ---- inspecting

Ref<KXMasterPreset> KXMasterPresetInspector::preset() const {
    // Null when nothing is inspected or the first object is no preset, so callers test the result.
    return std::dynamic_pointer_cast<KXMasterPreset>(firstInspectedObject());
}

// The old preset is unmarked before the base call replaces it as the first object. Inspecting the
// same preset again turns its flag off, then on, and so ends correctly. Open rows are recorded
// while the outline still shows the old tree.
void KXMasterPresetInspector::inspectThisObject(const Ref<Object>& object) {
    auto p = std::dynamic_pointer_cast<KXMasterPreset>(object);
    if (!p || deleted()) return;
    if (Ref<KXMasterPreset> old = preset()) old->setInspected(false);
    rememberExpansion();
    setTablesNeedRefresh(true);
    InspectorObject::inspectThisObject(object);
    p->setInspected(true);
}

// Adding to the selection replaces it, because the fields and the outline can show only one
// preset.
void KXMasterPresetInspector::inspectThisObjectToo(const Ref<Object>& object) { inspectThisObject(object); }

void KXMasterPresetInspector::uninspectThisObject(const Ref<Object>& object) {
    auto p = std::dynamic_pointer_cast<KXMasterPreset>(object);
    if (!p || deleted()) return;
    p->setInspected(false);
    setTablesNeedRefresh(true);
    InspectorObject::uninspectThisObject(object);
}

void KXMasterPresetInspector::uninspectAll() {
    if (deleted()) return;
    // Must precede the base call, after which preset() no longer finds the one to unmark.
    if (Ref<KXMasterPreset> p = preset()) p->setInspected(false);
    rememberExpansion();
    setTablesNeedRefresh(true);
    InspectorObject::uninspectAll();
    // Reloads at once instead of waiting for a refresh: with no preset the data source reports no
    // rows, so the outline empties and lets go of the old nodes.
    if (outlineView_) outlineView_->reloadData();
}

// Raising the flag also asks for a refresh, where it is consumed. Lowering it leaves a pending
// refresh in place, which then updates just the fields.
void KXMasterPresetInspector::setTablesNeedRefresh(bool flag) {
    tablesNeedRefresh_ = flag;
    if (flag) setNeedsRefresh(true);
}

void KXMasterPresetInspector::showFields(const KXMasterPreset& p) {
    nameField_->setStringValue(p.presetName());
    const std::string description = p.presetDescription();
    descriptionField_->setStringValue(description.empty() ? kNoDescription : description);
    fadeOutField_->setStringValue(text(p.presetFadeOutDuration()));
    fadeInField_->setStringValue(text(p.presetFadeInDuration()));
    lockBox_->setState(p.lockFlag() ? ui::ControlState::On : ui::ControlState::Off);
}

// Fields are refilled on each refresh, the outline only when marked, as a reload discards its
// rows. The flag is cleared before the reload so that a request raised during it is kept for the
// next refresh.
bool KXMasterPresetInspector::refresh() {
    if (deleted()) return false;
    const bool result = InspectorObject::refresh();
    if (Ref<KXMasterPreset> p = preset()) showFields(*p);
    if (tablesNeedRefresh_) {
        tablesNeedRefresh_ = false;
        reloadKeepingExpansion();
    }
    return result;
}

// Records open or closed by node name, not by node, because the nodes are replaced whenever a
// snapshot is set. Rows without children are skipped. Names are not tied to a preset, so a layer
// of the same name in the next preset opens the same way.
void KXMasterPresetInspector::rememberExpansion() {
    if (!outlineView_) return;
    for (long row = 0; row < outlineView_->numberOfRows(); ++row) {
        auto node = std::dynamic_pointer_cast<KXPresetNode>(outlineView_->itemAtRow(row));
        if (node && !node->subNodes().empty()) expanded_[node->propertyName()] = outlineView_->isItemExpanded(node);
    }
}

void KXMasterPresetInspector::reloadKeepingExpansion() {
    if (!outlineView_) return;
    rememberExpansion();
    outlineView_->reloadData();
    // Rows an expansion uncovers are visited too; the roots open unless closed before.
    for (long row = 0; row < outlineView_->numberOfRows(); ++row) {
        auto node = std::dynamic_pointer_cast<KXPresetNode>(outlineView_->itemAtRow(row));
        if (!node || node->subNodes().empty()) continue;
        auto found = expanded_.find(node->propertyName());
        // A root without a record opens and a layer without one stays closed; after that the
        // recorded state decides.
        const bool open = found != expanded_.end() ? found->second : node->presetType() == KXPresetNode::kRoot;
        if (open) outlineView_->expandItem(node);
    }
}

// ---- editing

bool KXMasterPresetInspector::askToUnlock(const Ref<KXMasterPreset>& p) {
    // A yes really unlocks the preset and it stays unlocked after the edit, so later edits don't
    // ask again. A no leaves the lock on, and callers must then drop the change.
    if (!p->lockFlag()) return true;
    if (KXRunAlertPanel("Warning", "This preset is locked.  Unlock it & apply your change?", "Yes", "No") !=
        kAlertDefaultReturn)
        return false;
    p->setLockFlag(false);
    if (lockBox_) lockBox_->setState(ui::ControlState::Off);
    return true;
}

int KXMasterPresetInspector::choiceOf(const KXMasterPreset& p, const KXPresetNode& node) {
    // A root's choice is the preset's own restore flag, not the node's state. The name picks which
    // flag: the plug-ins root reads restorePlugins, any other root restoreLayers.
    if (node.presetType() == KXPresetNode::kRoot)
        return (node.propertyName() == KXMasterPreset::kPluginsRootName ? p.restorePlugins() : p.restoreLayers()) ? 1
                                                                                                                  : 0;
    return node.state();
}

// Writes one choice into the snapshot it belongs to. The decoded dictionary is a private copy, so
// a change counts only once it is passed to the matching setter. That setter rebuilds the tree, so
// the node given here is no longer part of it afterwards. Early returns leave the preset's choices
// as they were.
void KXMasterPresetInspector::setChoice(const Ref<KXPresetNode>& node, int value) {
    Ref<KXMasterPreset> p = preset();
    if (!p || !node || !askToUnlock(p)) return;
    const int64_t type = node->presetType();
    if (type == KXPresetNode::kRoot) {
        if (node == p->pluginsNode()) {
            Value snap = p->pluginsSnapDict();
            // A preset with no readable snapshot starts from an empty dictionary, so the root's
            // switch can still be stored. Layers and panels have no such fallback, as they need an
            // existing entry.
            if (!snap.isDictionary()) snap = Value::dictionary();
            snap.set("RestPlugins", value);
            p->setPluginsSnapDict(snap);
        } else {
            Value snap = p->layersSnapDict();
            if (!snap.isDictionary()) snap = Value::dictionary();
            snap.set("RestLayers", value);
            p->setLayersSnapDict(snap);
        }
    } else if (type == KXPresetNode::kLayer || type == KXPresetNode::kGroupLayer) {
        Value snap = p->layersSnapDict();
        // Returns a pointer into snap, so snap must stay alive and unchanged in structure until
        // the flag is set.
        Value* layer = KXMasterPreset::findLayerSnapNamed(node->propertyName(), snap);
        if (!layer) {
            KXLog("\t\terr: couldn't find baseLayerSnap in %s", "-[KXMasterPresetInspector setChoice]");
            return;
        }
        layer->set("fdSnp", value == 1);
        p->setLayersSnapDict(snap);
    } else if (const char* key = controllerKey(type)) {
        // A panel has no entry of its own at the top: its parent node names the layer, and the
        // panel's controller dictionary lies inside that layer's entry.
        auto parent = std::dynamic_pointer_cast<KXPresetNode>(node->parentNode());
        Value snap = p->layersSnapDict();
        Value* layer = parent ? KXMasterPreset::findLayerSnapNamed(parent->propertyName(), snap) : nullptr;
        if (!layer) {
            KXLog("\t\terr: couldn't find baseLayerSnap %s", "-[KXMasterPresetInspector setChoice]");
            return;
        }
        // Only a controller the layer already has is changed; a missing one is not created.
        if (layer->has(key)) setPanelChoice((*layer)[key], value);
        p->setLayersSnapDict(snap);
    } else if (type == KXPresetNode::kPlugin) {
        Value snap = p->pluginsSnapDict();
        if (Value::Array* entries = snap["snapArray"].arrayPtr())
            for (Value& entry : *entries)
                if (entry["name"].toString() == node->propertyName()) {
                    // Stops at the first entry with the name, so of two plug-ins with the same
                    // name only the first is changed.
                    setPanelChoice(entry, value);
                    break;
                }
        if (snap.isDictionary()) p->setPluginsSnapDict(snap);
    }
    // The outline still shows nodes of the replaced tree, so it is reloaded before anything can be
    // clicked again.
    reloadKeepingExpansion();
    if (outlineView_) outlineView_->deselectAll();
}

// Stores choices by name so that they can be applied to another preset. A layer Logo with its
// source on 3 and its effects on 1 gives layers: {Logo: {src: 3, fx: 1}}; a plug-in gives its name
// with {state: n}. The root switches and the layers' fade choice are not copied.
void KXMasterPresetInspector::copyRestoreChoices() {
    Ref<KXMasterPreset> p = preset();
    if (!p) return;
    Value layers = Value::dictionary(), plugins = Value::dictionary();
    for (const Ref<KXPresetNode>& node : p->layersNode()->subNodes()) {
        Value entry = Value::dictionary();
        for (const Ref<KXPresetNode>& sub : node->subNodes()) {
            const char* key = sub->presetType() == KXPresetNode::kSource        ? "src"
                              : sub->presetType() == KXPresetNode::kEffects     ? "fx"
                              : sub->presetType() == KXPresetNode::kComposition ? "comp"
                                                                                : "grp";
            entry.set(key, sub->state());
        }
        layers.set(node->propertyName(), std::move(entry));
    }
    for (const Ref<KXPresetNode>& node : p->pluginsNode()->subNodes())
        plugins.set(node->propertyName(), Value::dictionary({{"state", node->state()}}));
    Value copy = Value::dictionary();
    // Empty groups are left out, so a paste skips that snapshot and doesn't archive it again for
    // nothing.
    if (!layers.empty()) copy.set("layers", std::move(layers));
    if (!plugins.empty()) copy.set("plugins", std::move(plugins));
    // If archiving fails, the pasteboard keeps what it held before.
    if (std::optional<Value::Data> data = keyedarchive::archive(copy))
        KXPasteboard::storeObject(Value(*data), kPasteboardKey, kPasteboardName);
    if (auto pane = std::dynamic_pointer_cast<InspectorObjectView>(objectView())) pane->setNeedsCopyFlashRedraw();
}

// Applies copied choices where names match. Layers, panels and plug-ins found on one side only are
// passed over, so the target keeps its own choice there. Each snapshot is written back once, after
// its matches are set, which rebuilds that part of the tree once instead of per name.
void KXMasterPresetInspector::pasteFirstInspectedObject() {
    Ref<KXMasterPreset> p = preset();
    if (!p) return;
    std::optional<Value> copy =
        keyedarchive::unarchiveStored(KXPasteboard::objectForKey(kPasteboardKey, kPasteboardName));
    if (!copy || !copy->isDictionary()) return;
    if ((*copy)["layers"].isDictionary()) {
        Value snap = p->layersSnapDict();
        const Value& layers = (*copy)["layers"];
        for (const std::string& name : layers.keys()) {
            Value* layer = KXMasterPreset::findLayerSnapNamed(name, snap);
            if (!layer) continue;
            const std::pair<const char*, const char*> pairs[] = {
                {"src", "SRCCtrlr"}, {"fx", "FXCtrlr"}, {"comp", "CmpCtrlr"}, {"grp", "GrpCtrlr"}};
            // The short names must match those written by copyRestoreChoices. A value that is
            // missing or no number leaves the panel alone instead of being read as 0, which would
            // turn its restoring off.
            for (const auto& [copied, key] : pairs)
                if (layers[name][copied].isNumber() && layer->has(key))
                    setPanelChoice((*layer)[key], int(layers[name][copied].toInt(0)));
        }
        if (snap.isDictionary()) p->setLayersSnapDict(snap);
    }
    if ((*copy)["plugins"].isDictionary()) {
        Value snap = p->pluginsSnapDict();
        const Value& plugins = (*copy)["plugins"];
        if (Value::Array* entries = snap["snapArray"].arrayPtr())
            for (Value& entry : *entries) {
                // Each entry is looked up in the copy, so plug-ins sharing a name all receive the
                // same state here, unlike in setChoice.
                const Value& state = plugins[entry["name"].toString()]["state"];
                if (state.isNumber()) setPanelChoice(entry, int(state.toInt(0)));
            }
        if (snap.isDictionary()) p->setPluginsSnapDict(snap);
    }
    reloadKeepingExpansion();
    if (auto pane = std::dynamic_pointer_cast<InspectorObjectView>(objectView())) pane->setNeedsPasteFlashRedraw();
}

// Accepts an expression as well as a plain number. Text that can't be parsed or gives no finite
// value changes nothing, and the field returns to the stored time. Returns whether a time was set.
bool KXMasterPresetInspector::fadeDurationTyped(bool fadeIn, const std::string& typed) {
    Ref<KXMasterPreset> p = preset();
    if (!p) return false;
    std::optional<double> value;
    if (std::unique_ptr<ReceiverExpression> expr = ReceiverExpression::parse(typed)) value = expr->evaluate(0, 0, 1);
    // Has to come before the clamp, since std::clamp hands a NaN back unchanged.
    if (!value || !std::isfinite(*value)) {
        KXLog("\t\terr: %s, couldnt parse string %s, bailing", "-[KXMasterPresetInspector fadeDurationFieldUsed:]",
              typed.c_str());
        showFields(*p);
        return false;
    }
    // Out-of-range times are pulled in, not refused: -2 becomes 0. The fields are then rewritten
    // to show what was really stored.
    const double seconds = std::clamp(*value, 0.0, kMaxFadeSeconds);
    if (fadeIn) {
        p->setPresetFadeInDuration(seconds);
    } else {
        p->setPresetFadeOutDuration(seconds);
    }
    showFields(*p);
    return true;
}

void KXMasterPresetInspector::nameTyped(const std::string& typed) {
    Ref<KXMasterPreset> p = preset();
    if (!p) return;
    // Committing the unchanged name must not reach the rename, where the preset's own name could
    // count as taken.
    if (!askToUnlock(p) || typed == p->presetName()) return showFields(*p);
    Ref<ProjPresets> section = ProjPresets::singleton();
    if (!section || !section->renamePreset(p, typed)) {
        // The presets section decides on renames when there is one, and its refusal is final. Only
        // without a section is the name set directly, provided it is not empty and no registered
        // preset uses it. Either way the field then shows the name in force.
        if (!section && !typed.empty() && KXMasterPreset::isNameUnique(typed)) p->setPresetName(typed);
    }
    showFields(*p);
}

void KXMasterPresetInspector::descriptionTyped(const std::string& typed) {
    Ref<KXMasterPreset> p = preset();
    if (!p) return;
    // The placeholder is refused so that committing an untouched field doesn't store it as a real
    // description. Empty text is ignored too, and the old description comes back into the field.
    if (askToUnlock(p) && !typed.empty() && typed != kNoDescription) p->setPresetDescription(typed);
    showFields(*p);
}

void KXMasterPresetInspector::lockBoxUsed(bool on) {
    // Doesn't go through askToUnlock, as this box is itself the way to lock and unlock.
    if (Ref<KXMasterPreset> p = preset()) p->setLockFlag(on);
}

void KXMasterPresetInspector::updateThumbButtonUsed() {
    Ref<KXMasterPreset> p = preset();
    Ref<ProjPresets> section = ProjPresets::singleton();
    if (!p || !section || !askToUnlock(p)) return;
    // Without an image of the output the old thumbnail stays. After a change the section's own
    // list is reloaded too, as this pane shows no thumbnail.
    if (Ref<ui::Image> thumb = section->getImageOfCurrentOutput()) {
        p->setPresetThumb(thumb);
        section->reloadOutline();
    }
}

// ---- outline

long KXMasterPresetInspector::numberOfChildrenOfItem(KXNSOutlineView*, const Ref<Object>& item) {
    Ref<KXMasterPreset> p = preset();
    // A null item stands for the invisible top of the outline, which has the two roots as
    // children, or none without a preset. The 2 must agree with the indexes childOfItem answers.
    if (!item) return p ? 2 : 0;
    auto node = std::dynamic_pointer_cast<KXPresetNode>(item);
    // Only roots and layers can have rows below them; panels and plug-ins count as leaves whatever
    // they hold.
    return node && node->presetType() <= KXPresetNode::kGroupLayer ? long(node->subNodes().size()) : 0;
}

Ref<Object> KXMasterPresetInspector::childOfItem(KXNSOutlineView*, long index, const Ref<Object>& item) {
    Ref<KXMasterPreset> p = preset();
    if (!item) {
        if (!p) return nullptr;
        return index == 0 ? p->layersNode() : index == 1 ? p->pluginsNode() : nullptr;
    }
    auto node = std::dynamic_pointer_cast<KXPresetNode>(item);
    // An index beyond the current children gives null instead of reading past the end.
    if (!node || index < 0 || size_t(index) >= node->subNodes().size()) return nullptr;
    return node->subNodes()[size_t(index)];
}

bool KXMasterPresetInspector::isItemExpandable(KXNSOutlineView* outline, const Ref<Object>& item) {
    return numberOfChildrenOfItem(outline, item) > 0;
}

Value KXMasterPresetInspector::objectValueForTableColumnByItem(KXNSOutlineView*, ui::TableColumn* column,
                                                               const Ref<Object>& item) {
    auto node = std::dynamic_pointer_cast<KXPresetNode>(item);
    Ref<KXMasterPreset> p = preset();
    if (!node || !p) return {};
    // A missing column is answered like the name column.
    if (!column || column->identifier() != kChoiceColumn) return Value(node->propertyName());
    const int choice = choiceOf(*p, *node);
    // Gives the choice as a word that setObjectValueForTableColumnByItem accepts back.
    // RestoreChoiceCell doesn't draw from this value; it reads the node itself.
    if (node->presetType() <= KXPresetNode::kGroupLayer) return Value(choice ? "on" : "off");
    return Value(KXPresetNode::stateName(choice));
}

void KXMasterPresetInspector::setObjectValueForTableColumnByItem(KXNSOutlineView*, const Value& value,
                                                                 ui::TableColumn* column, const Ref<Object>& item) {
    auto node = std::dynamic_pointer_cast<KXPresetNode>(item);
    if (!node || !column || column->identifier() != kChoiceColumn) return;
    const std::string typed = value.toString();
    const bool toggle = node->presetType() <= KXPresetNode::kGroupLayer;
    // -1 means that nothing matched yet, since 0 is a valid choice.
    int choice = -1;
    for (int i = 0; i < 4; ++i)
        if (typed == KXPresetNode::stateName(i)) choice = i;
    if (typed == "on") choice = 1;
    if (typed == "off") choice = 0;
    // A single digit is taken as the state number, so "3" on a panel restores both window and
    // content.
    if (choice < 0 && typed.size() == 1 && typed[0] >= '0' && typed[0] <= '3') choice = typed[0] - '0';
    // A check-box row takes only 0 or 1, so "3" on a layer is refused. The reload puts the stored
    // value back in place of the refused text.
    if (choice < 0 || (toggle && choice > 1)) return reloadKeepingExpansion();
    setChoice(node, choice);
}

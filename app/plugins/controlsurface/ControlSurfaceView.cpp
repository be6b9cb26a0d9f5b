/*
 * Keeps a keyed canvas of controls together with the OSC nodes that carry their values. A typical
 * setter checks the item's kind, stores an option, brings the nodes in line and then refreshes the
 * inspectors. Values leave by another path: publishedItem gathers an item's options and controls,
 * targetsForKey finds the nodes, and publishVal sends the messages, while publish also hands the
 * same item to the OSCQuery side. Separate locks guard the options, the cached targets and the
 * syncing of cell nodes. Loading must make the items first, then fill menus, then apply the
 * builder snapshot and the options, with node syncs held back meanwhile.
 */
#include "app/plugins/controlsurface/ControlSurfaceView.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>

#include "app/control/mirror/J5OSCAddressSpace.h"
#include "app/control/mirror/J5OSCNode.h"
#include "app/control/mirror/OSCQueryServerLookup.h"
#include "app/control/mirror/OSCSendDrag.h"
#include "app/control/mirror/ValueRefItemTypes.h"
#include "app/control/receivers/BoolNodeReceiver.h"
#include "app/control/receivers/ColorNodeReceiver.h"
#include "app/control/receivers/FloatNodeReceiver.h"
#include "app/control/receivers/StringNodeReceiver.h"
#include "app/elements/color/ColorElementHSV.h"
#include "app/elements/position/PositionElement.h"
#include "app/elements/text/StringElement.h"
#include "app/foundation/additions/ColorAdditions.h"
#include "app/foundation/containers/KXPasteboard.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/foundation/inspectors/InspectorObject.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/plugins/controlsurface/ControlSurface.h"
#include "app/plugins/controlsurface/ControlSurfaceItemInspector.h"
#include "app/plugins/controlsurface/ControlSurfaceLayoutFile.h"
#include "app/plugins/controlsurface/ControlSurfaceLog.h"
#include "app/plugins/controlsurface/ControlSurfaceViewInspector.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/LogLimits.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCPath.h"
#include "platform/osc/OSCTreeGeneration.h"

namespace {
using K = UIBuilder::Kind;
const char* const kCreate = "-[ControlSurfaceView createItemOfKind:forKey:]";
// A momentary button: stored as a "Button" whose snapshot gives its type back.
const char* const kMomentaryKind = "MomentaryButton";

// One stored name can stand for two kinds: "Button" covers Toggle and Momentary. The name alone
// therefore can't restore a button; the "toggle" value of its snapshot entry settles the type.
struct KindEntry {
    const char* name;
    std::vector<K> kinds;
};
// The kind table, in its order.
const std::vector<KindEntry>& kindTable() {
    // Built at the first call and deliberately not freed, so the returned reference stays valid
    // even while other static objects are being destroyed.
    static const auto* table = new std::vector<KindEntry>{
        {"Slider", {K::Slider}},
        {"Button", {K::Toggle, K::Momentary}},
        {"PopUpButton", {K::PopUpButton}},
        {"PopUpElement", {K::PopUp}},
        {"ColorElementHSV", {K::Color}},
        {"StringElement", {K::String}},
        {"PositionElement", {K::Position}},
        {"MultiButtonElement", {K::ButtonGrid}},
        {"MultiSliderElement", {K::SliderGrid}},
    };
    return *table;
}
// A refusal of createItemOfKind, which a snapshot, paste or import repeats for each entry.
void logRefusal(const char* reason, const std::string& detail) {
    cslog::entryLine(reason, "\t\terr: %s - %s", kCreate, detail.c_str());
}
// Capped before it is quoted, so the cut can't take off what the quoting adds at the end.
std::string quotedText(const std::string& text) { return logging::quoted(logging::capped(text)); }
// A count of items to make, cut to what a canvas holds (logged).
size_t cappedCount(size_t n, const char* operation) {
    // A count equal to kMaxItems passes without a log line; one more is logged and cut.
    if (n <= ControlSurfaceView::kMaxItems) return n;
    KXLog("\t\terr: -[ControlSurfaceView %s] - %zu items are cut to %zu", operation, n, ControlSurfaceView::kMaxItems);
    return ControlSurfaceView::kMaxItems;
}

// Whether the path is the node's or one below it.
bool pathIsUnder(const std::string& path, const std::string& node) {
    // The character after the prefix must be a slash, or keys that start alike would match. For
    // the node "/Main/vol" the paths "/Main/vol" and "/Main/vol/X" count as under it, while
    // "/Main/volume" does not, as its next character is "u". The size test comes first, so the
    // index is read only when the path is longer.
    return path.compare(0, node.size(), node) == 0 && (path.size() == node.size() || path[node.size()] == '/');
}
}  // namespace

// The helper is handed this view while the view is still under construction. It is owned here, so
// it goes when the view goes.
ControlSurfaceView::ControlSurfaceView() : queryNodes_(std::make_unique<ControlSurfaceQueryNodes>(*this)) {}

Ref<ControlSurfaceView> ControlSurfaceView::make() { return makeObject<ControlSurfaceView>(); }

// A second call does nothing once the object counts as deleted. The inspectors let go first, then
// the query nodes and the cached targets with their node references are dropped, and the base
// teardown runs last, when this class holds none of them.
void ControlSurfaceView::prepareToBeDeleted() {
    if (objectDeleted()) return;
    if (inspected()) UIBuilder::uninspectThisObject(selfRef<UIBuilder>());
    queryNodes_->clear();
    {
        std::lock_guard lock(targetsLock_);
        targets_.clear();
    }
    UIBuilder::prepareToBeDeleted();
}

// The sync itself runs in either case; announce decides only about the notices. Those also need a
// live surface with OSCQuery switched on. Removals go out before additions and changes. A bulk
// load passes false and sends one notice for the whole subtree instead.
void ControlSurfaceView::syncQueryNodes(bool announce) {
    const ControlSurfaceQueryNodes::Changes changes = queryNodes_->sync();
    Ref<ControlSurface> surface = controlSurface();
    if (!announce || !surface || !surface->oscQueryEnableState()) return;
    using Notice = ControlSurface::OSCQueryNotice;
    for (const std::string& path : changes.removed) ControlSurface::oscQueryNotice({Notice::Kind::Removed, path, {}});
    for (const std::string& path : changes.added) ControlSurface::oscQueryNotice({Notice::Kind::Added, path, {}});
    for (const std::string& path : changes.changed) ControlSurface::oscQueryNotice({Notice::Kind::Changed, path, {}});
}

// During a preset load this stops after the base call, since the grids pass through states that
// won't last. loadLocalPresetSnapshot syncs the query nodes once at its end.
void ControlSurfaceView::gridElementChanged() {
    UIBuilder::gridElementChanged();
    if (objectDeleted() || loading_.load()) return;
    syncAllCellNodes();
    syncQueryNodes(true);
}

// The old state has to be read before the base call changes it. Only the step from inspected to
// not inspected releases the two other inspectors, so repeated calls with the same value do
// nothing extra.
void ControlSurfaceView::setInspected(bool inspected) {
    const bool was = this->inspected();
    UIBuilder::setInspected(inspected);
    if (was && !inspected) {
        ControlSurfaceViewInspector::shared()->uninspectThisObject(selfRef<ControlSurfaceView>());
        ControlSurfaceItemInspector::uninspectItemsOf(this);
    }
}

// Cheap to call after a change of any sort: without an open inspector it returns at once.
void ControlSurfaceView::noteItemsChanged() {
    if (!inspected()) return;
    classInspector()->setNeedsRefresh();
    ControlSurfaceViewInspector::shared()->setNeedsRefresh();
    ControlSurfaceItemInspector::refreshItemsOf(this);
}

void ControlSurfaceView::setControlSurface(const Ref<ControlSurface>& surface) { surface_ = surface; }

// The surface is held weakly, so the view doesn't keep it alive. Once it is gone the name is
// empty, and the methods here read an empty name as "no nodes are published".
std::string ControlSurfaceView::surfaceName() const {
    Ref<ControlSurface> s = surface_.lock();
    return s ? s->pluginName() : std::string();
}

// For the surface "Main" and the key "vol" this gives "/Main/vol". Without a surface name the
// result would begin with two slashes, so the node code here tests surfaceName() before it uses
// the path.
std::string ControlSurfaceView::nodePathForKey(const std::string& key) const { return "/" + surfaceName() + "/" + key; }

// Tells whether a receiver of this item may listen to the path. A path the item itself publishes
// on is refused, as the item would then drive itself in a loop. That covers its node in the main
// address space with what lies below and, while OSCQuery is on, its query path. An empty path or
// an unknown key is refused too; an item that sends nothing may listen anywhere.
bool ControlSurfaceView::isReceiverPathSafeForKey(const std::string& key, const std::string& path) {
    if (objectDeleted() || path.empty()) return false;
    const std::optional<K> kind = kindForKey(key);
    if (!kind) return false;
    const std::string surface = surfaceName();
    if (surface.empty() || !sendEnabled(key)) return true;  // no node is published
    const auto under = [&](const std::string& node) { return pathIsUnder(path, node); };
    const Ref<ControlSurface> cs = controlSurface();
    if (!under(nodePathForKey(key)) && !(cs && cs->oscQueryEnableState() && under(cs->oscQueryPath() + "/" + key)))
        return true;
    // Only the log text depends on the kind. A kind without a case below is logged under the
    // slider's name set here.
    const char* method = "-[CSSlider isReceiver:pathSafe:forSlider:]";
    switch (*kind) {
        case K::Toggle:
        case K::Momentary: method = "-[CSButton isReceiver:pathSafe:forButton:]"; break;
        case K::PopUp:
        case K::PopUpButton: method = "-[CSPopUpButton isReceiver:pathSafe:forPopUpButton:]"; break;
        case K::ButtonGrid: method = "-[CSMultiButtonElement isReceiver:pathSafe:forMultiButtonGroup:]"; break;
        case K::SliderGrid: method = "-[CSMultiSliderElement isReceiver:pathSafe:forMultiSliderGroup:]"; break;
        case K::Color: method = "-[CSColorElementHSV isReceiver:pathSafe:forColorWheel:]"; break;
        case K::Position: method = "-[CSPositionElement isReceiver:pathSafe:forSlider:]"; break;
        case K::String: method = "-[CSStringElement isReceiver:pathSafe:forStringElementTextField:]"; break;
        default: break;
    }
    KXLog("\t\terr: detected feedback loop, preventing receiver sync in %s", method);
    return false;
}

bool ControlSurfaceView::isReceiverPathSafeForKeyPart(const std::string& key, const std::string& part,
                                                      const std::string& path) {
    // Only a position has parts. For another kind, an unknown key or an empty part the whole item
    // decides, and that check refuses a key without an item.
    if (part.empty() || kindForKey(key) != K::Position) return isReceiverPathSafeForKey(key, path);
    if (objectDeleted() || path.empty()) return false;
    if (surfaceName().empty() || !sendEnabled(key)) return true;  // no node is published
    // With the node "/Main/pos" and the part "X", a receiver on "/Main/pos/X" is refused, while
    // "/Main/pos/Y" and "/Main/pos" itself are accepted. A path outside the item's node goes on to
    // the whole-item check, which also looks at the OSCQuery path.
    const std::string own = nodePathForKey(key), axis = own + "/" + part;
    if (path.compare(0, axis.size(), axis) == 0) return false;
    // The send node carries no value, and the other axis does not move this slider.
    if (pathIsUnder(path, own)) return true;
    return isReceiverPathSafeForKey(key, path);
}

const std::vector<std::string>& ControlSurfaceView::kindNames() {
    // Taken from the kind table, so a row added there is offered here as well, in the same order.
    // createItemOfKind checks against this list, but needs a branch of its own for the new name.
    static const auto* names = [] {
        auto* out = new std::vector<std::string>;
        for (const KindEntry& e : kindTable()) out->push_back(e.name);
        return out;
    }();
    return *names;
}

// Toggle and momentary buttons both give "Button". An unknown key, or a kind with no row in the
// table, gives an empty string, which snapshots and copying take as a sign to leave the item out.
std::string ControlSurfaceView::kindNameForKey(const std::string& key) const {
    const std::optional<K> kind = kindForKey(key);
    if (!kind) return {};
    for (const KindEntry& e : kindTable())
        if (std::find(e.kinds.begin(), e.kinds.end(), *kind) != e.kinds.end()) return e.name;
    return {};
}

// Keys follow the same naming rule as surfaces. An empty result means that nothing usable was left
// of the text, and callers treat that as a refusal.
std::string ControlSurfaceView::cleanKey(const std::string& key) { return ProjPlugins::controlSurfaceName(key); }

// If "vol" is taken the next tries are "vol_2", "vol_3" and so on. The loop ends because the
// canvas holds a finite number of keys.
std::string ControlSurfaceView::uniqueCSKey(const std::string& base) const {
    if (isKeyUnique(base)) return base;
    for (int n = 2;; ++n)
        if (std::string candidate = base + "_" + std::to_string(n); isKeyUnique(candidate)) return candidate;
}

// Returns the key that was really used, which can differ from the one given because it is cleaned
// and, if asked, numbered. Callers must go on with the returned key. The checks of kind, key, item
// count, cells and uniqueness come before anything is made, so a refusal by one of them leaves the
// canvas as it was.
std::optional<std::string> ControlSurfaceView::createItemOfKind(const std::string& kindName, const std::string& given,
                                                                bool makeUnique) {
    if (objectDeleted()) return std::nullopt;
    const std::vector<std::string>& kinds = kindNames();
    if (kindName != kMomentaryKind && std::find(kinds.begin(), kinds.end(), kindName) == kinds.end()) {
        logRefusal("kind", "no kind " + quotedText(kindName));
        return std::nullopt;
    }
    // Cleaned before the test for uniqueness, since two different texts can clean to the same key.
    std::string key = cleanKey(given);
    if (key.empty()) {
        logRefusal("key", "refused the key " + quotedText(given));
        return std::nullopt;
    }
    if (keys().size() >= kMaxItems) {
        logRefusal("items", "already " + std::to_string(kMaxItems) + " items, " + quotedText(key) + " is not made");
        return std::nullopt;
    }
    // No snapshot is known yet, so the cost is worked out from an empty entry. A snapshot loaded
    // later can ask for more cells; loadItemSnapshot cuts it to what the other items leave.
    const size_t cells = ControlSurfaceLayoutFile::cellsOfEntry(kindName, Value::dictionary());
    if (const size_t held = cellCount(); held + cells > ControlSurfaceLayoutFile::kMaxCells) {
        logRefusal("cells", "the items make " + std::to_string(held) + " of " +
                                std::to_string(ControlSurfaceLayoutFile::kMaxCells) + " cells, " + quotedText(key) +
                                " is not made");
        return std::nullopt;
    }
    if (makeUnique) key = uniqueCSKey(key);
    // A key in use keeps its item as it is (its options too): the caller asks for a unique one.
    if (!isKeyUnique(key)) {
        logRefusal("in use", "the key " + quotedText(key) + " is in use");
        return std::nullopt;
    }
    bool made = false;
    if (kindName == "Slider")
        made = createSliderForKey(key, 0, 1, 0) != nullptr;
    else if (kindName == "Button")
        made = createButtonForKey(key, false) != nullptr;
    else if (kindName == kMomentaryKind)
        made = createMomentaryButtonForKey(key) != nullptr;
    else if (kindName == "PopUpButton")
        made = createPopUpButtonForKey(key) != nullptr;  // its items come from "itemNames"
    else if (kindName == "PopUpElement")
        made = createPopUpElementForKey(key) != nullptr;
    else if (kindName == "ColorElementHSV")
        made = createColorElementHSVForKey(key, CIColor::colorWithRed(1, 1, 1, 1)) != nullptr;
    else if (kindName == "StringElement")
        made = createStringElementForKey(key, "") != nullptr;
    else if (kindName == "PositionElement") {
        // A new position starts in the middle with a size of 1 by 1. Its published point is the
        // value times the size, so the normalized and the sized form agree, at 0.5 and 0.5, until
        // another size is set.
        if (Ref<PositionElement> p = createPositionElementForKey(key, CIVector::vectorWithXY(0.5, 0.5)))
            made = p->setSize({1, 1});
    } else if (kindName == "MultiButtonElement")
        made = createMultiButtonElementForKey(key, 4, 1) != nullptr;
    else if (kindName == "MultiSliderElement")
        made = createMultiSliderElementForKey(key, 4, 1) != nullptr;
    // Past this point the item exists; what follows sets up its options, nodes and targets.
    if (!made) return std::nullopt;
    // A surface's menus are the user's: the pop-up's inspector adds, renames and deletes items.
    if (Ref<PopUpButtonUIObject> menu = menuForKey(key)) menu->setUserEditableContents(true);
    {
        // Options left by an earlier item of this key would otherwise carry over: renaming,
        // retyping and preset loading remove items with deleteItemWithKey and then make them again
        // under a key. A new item starts from the defaults.
        std::lock_guard lock(optionsLock_);
        options_.erase(key);
    }
    // On the grid a new item takes its place below the others.
    if (gridMode()) autoPositionGrid();
    noteItemsChanged();
    // The argument true makes the node if it is missing. A node that stayed from before, as in a
    // rename or a preset load, is found again, so the receivers bound to it stay bound.
    if (!surfaceName().empty())
        if (auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(nodePathForKey(key), true))
            node->setNodeType(kOSCNodeTypeUntyped);
    syncCellNodes(key);
    // syncCellNodes can return early, for instance while it is held, so the cached targets are
    // dropped here in any case. Otherwise messages could still go to the nodes of an earlier item
    // with this key.
    refreshTargets(key);
    if (!loading_.load()) syncQueryNodes(true);
    return key;
}

// What an item costs of the shared cell budget. A grid made 4 by 1 counts 4, a menu with 12
// entries counts 12, a slider counts 1. An empty grid or menu still counts 1, so an existing item
// is never free, and only an unknown key gives 0. A negative menu count is raised to 0 before the
// cast, which would otherwise turn it into a huge number.
size_t ControlSurfaceView::cellsOfItem(const std::string& key) const {
    if (!kindForKey(key)) return 0;
    const Ref<ElementBox> e = elementForKey(key);
    if (auto b = std::dynamic_pointer_cast<MultiButtonElement>(e)) return std::max<size_t>(b->counts().cells(), 1);
    if (auto m = std::dynamic_pointer_cast<MultiSliderElement>(e)) return std::max<size_t>(m->counts().cells(), 1);
    if (Ref<PopUpButtonUIObject> menu = menuForKey(key))
        return std::max<size_t>(size_t(std::max(menu->menuItemCount(), 0)), 1);
    return 1;
}

// Added up anew at each call rather than kept in a counter, so it can't drift from what the
// controls hold after cells or menu entries change.
size_t ControlSurfaceView::cellCount() const {
    size_t cells = 0;
    for (const std::string& key : keys()) cells += cellsOfItem(key);
    return cells;
}

// An unknown key returns before a node is touched. After the control and its options the node
// goes, and the cached targets are dropped after it, because they hold a reference to that node.
// During a preset load the query sync is left to the loader.
void ControlSurfaceView::deleteItem(const std::string& key) {
    if (!kindForKey(key)) return;
    deleteItemWithKey(key);
    {
        std::lock_guard lock(optionsLock_);
        options_.erase(key);
    }
    if (!surfaceName().empty()) OSCAddressSpace::mainAddressSpace()->setNode(nullptr, nodePathForKey(key));
    refreshTargets(key);
    if (!loading_.load()) syncQueryNodes(true);
    noteItemsChanged();
}

// A key can't be changed in place, so the item is made again under the new one: its snapshot and
// place are noted, its nodes moved, the old control deleted, a new one made, loaded and put back
// in place. The name is tested both as typed and as cleaned. Typing the present key again is
// refused, because that key is in use. Returns the cleaned name.
std::optional<std::string> ControlSurfaceView::renameItem(const std::string& key, const std::string& typed) {
    if (objectDeleted() || !kindForKey(key) || typed.empty() || !isKeyUnique(typed)) return std::nullopt;
    const std::string name = cleanKey(typed);
    if (name.empty() || !isKeyUnique(name)) return std::nullopt;
    const std::string kind = kindNameForKey(key);
    const std::vector<std::string> order = keys();
    const size_t at = size_t(std::find(order.begin(), order.end(), key) - order.begin());
    // Taken before the deletion, while the control and its options can still be read.
    const Value entry = itemSnapshots()[key];
    // While this is held syncCellNodes returns at once. The new item starts with default counts,
    // so a sync now would remove nodes that were just moved: an 8 by 2 grid comes back as 4 by 1
    // at first and would lose 12 of its 16 cell nodes, with whatever is bound to them.
    const HoldCellNodes hold(*this);
    // The node and what hangs below it move first, so receivers bound to them stay bound.
    if (const Ref<OSCAddressSpace> space = OSCAddressSpace::mainAddressSpace(); !surfaceName().empty())
        if (!space->renameAddress(nodePathForKey(key), nodePathForKey(name)))
            space->setNode(nullptr, nodePathForKey(key));
    // The plain removal is used, as deleteItem would also clear the node path and sync the query
    // nodes halfway through the rename.
    deleteItemWithKey(key);
    {
        std::lock_guard lock(optionsLock_);
        options_.erase(key);
    }
    // A momentary button has the kind name "Button" and so comes back as a toggle here. The
    // "toggle" value in its entry makes it momentary again when the snapshot is loaded.
    if (!createItemOfKind(kind, name)) return std::nullopt;
    if (entry.isDictionary()) loadItemSnapshot(name, entry);
    moveItemWithKey(name, at);
    noteItemsChanged();
    return name;
}

bool ControlSurfaceView::moveItem(const std::string& key, size_t index) {
    if (objectDeleted() || !moveItemWithKey(key, index)) return false;
    noteItemsChanged();
    return true;
}

// Gives a copy made under the lock, so the caller sees one consistent set and can't change the
// stored one through it. A key without stored options gets the defaults, even if no such item
// exists; callers for whom that matters check kindForKey as well.
ControlSurfaceView::ItemOptions ControlSurfaceView::options(const std::string& key) const {
    std::lock_guard lock(optionsLock_);
    auto it = options_.find(key);
    return it == options_.end() ? ItemOptions{} : it->second;
}

// Gathers in one pass what both publishing sides need, so they work from the same options and
// handles. The control is read before the options lock is taken, which keeps the lock to the
// copying alone. Gives nothing when the key has no item to read.
std::optional<ControlSurfaceItem> ControlSurfaceView::publishedItem(const std::string& key) const {
    std::optional<ItemRead> read = readItemForKey(key);
    if (!read) return std::nullopt;
    std::optional<ControlSurfaceItem> out;
    {
        // One shared set of defaults stands in for a key without stored options, which avoids
        // building or copying a whole set for each publish.
        static const ItemOptions defaults;
        std::lock_guard lock(optionsLock_);
        auto it = options_.find(key);
        const ItemOptions& o = it == options_.end() ? defaults : it->second;
        out.emplace(ControlSurfaceItem{.key = key,
                                       .kind = read->kind,
                                       .send = o.send,
                                       .pubType = o.pubType,
                                       .pubTypeOSCQ = o.pubTypeOSCQ,
                                       .colorPub = o.colorPub,
                                       .publishNorm = o.publishNorm,
                                       .publishNormOSCQ = o.publishNormOSCQ,
                                       .menuPub = o.menuPub,
                                       .menuPubOSCQ = o.menuPubOSCQ});
    }
    ControlSurfaceItem& item = *out;
    switch (read->kind) {
        case K::Slider: item.slider = std::move(read->slider); break;
        case K::Toggle:
        case K::Momentary: item.button = std::move(read->button); break;
        case K::String: item.string = std::move(read->string); break;
        case K::Color:
            item.value = read->value;
            if (item.colorPub) item.wheel = std::dynamic_pointer_cast<ColorElementHSV>(read->element);
            break;
        case K::PopUp:
        case K::PopUpButton:
            item.value = read->value;
            if (Ref<PopUpButtonUIObject> p = menuForKey(key)) {
                // None chosen: no title (the pop-up shows a placeholder).
                if (p->selectedItem()) item.title = p->titleOfSelectedItem();
                // Titles that clean to nothing are left out just as cellNodePaths leaves them out.
                // The two lists must match in length and order, because publishCells pairs them by
                // index: with three entries, one of them unusable, there are two titles and two
                // nodes.
                if (item.menuPub == kMenuPerItem)
                    for (const std::string& title : p->allItemNames())
                        if (!cleanKey(title).empty()) item.titles.push_back(title);  // one per item node
            }
            break;
        case K::Position:
            item.value = read->value;
            if (Ref<PositionElement> p = positionElementForKey(key)) item.size = p->size();
            break;
        case K::ButtonGrid: item.buttonGrid = std::dynamic_pointer_cast<MultiButtonElement>(read->element); break;
        case K::SliderGrid: item.sliderGrid = std::dynamic_pointer_cast<MultiSliderElement>(read->element); break;
        default: break;
    }
    return out;
}

// The kind is tested too, because options() would answer with the defaults for a key that has no
// item.
bool ControlSurfaceView::sendEnabled(const std::string& key) const { return kindForKey(key) && options(key).send; }

void ControlSurfaceView::setSendEnabled(const std::string& key, bool on) {
    // When storeOption returns false the call ends here: no node is made or removed and no
    // inspector refreshed.
    if (objectDeleted() || !kindForKey(key) || !storeOption(key, &ItemOptions::send, on)) return;
    // Off, the item has no node in the main address space (what was bound to it lets go).
    if (!surfaceName().empty()) {
        if (!on)
            OSCAddressSpace::mainAddressSpace()->setNode(nullptr, nodePathForKey(key));
        else if (auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(nodePathForKey(key), true))
            node->setNodeType(kOSCNodeTypeUntyped);
    }
    // Back on, a colour's child nodes and a grid's cell nodes come back with it.
    if (on) syncColorChildNodes(key);
    // Needed when switching off as well: it clears the drag snapshots that name the removed node,
    // for the control and for the cells of a grid.
    syncCellNodes(key);
    refreshTargets(key);
    noteItemsChanged();
}

bool ControlSurfaceView::mutexFlag(const std::string& key) const { return kindForKey(key) && options(key).mutex; }

// No node is synced, since the flag changes nothing that is published; buttonUsed reads it at the
// next use. It can be set on an item of another kind, but mutexPeers picks out toggles only.
void ControlSurfaceView::setMutexFlag(const std::string& key, bool on) {
    if (objectDeleted() || !kindForKey(key)) return;
    std::lock_guard lock(optionsLock_);
    options_[key].mutex = on;
}

std::string ControlSurfaceView::mutexGroup(const std::string& key) const {
    return kindForKey(key) ? options(key).group : std::string();
}

void ControlSurfaceView::setMutexGroup(const std::string& key, const std::string& group) {
    if (objectDeleted() || !kindForKey(key)) return;
    std::lock_guard lock(optionsLock_);
    // The name is cut to its first kMaxMutexGroupLength bytes, and the groups are compared in that
    // stored form.
    options_[key].group = group.substr(0, kMaxMutexGroupLength);
}

ControlSurfaceView::PublishType ControlSurfaceView::publishTypeDS(const std::string& key) const {
    return options(key).pubType;
}

ControlSurfaceView::PublishType ControlSurfaceView::publishTypeOSCQ(const std::string& key) const {
    return options(key).pubTypeOSCQ;
}

namespace {
// Tested as a 64-bit number before the cast to the enum, so a large number from a snapshot can't
// be narrowed into a valid type.
bool isPublishType(int64_t type) { return type >= 0 && type <= ControlSurfaceView::kPublishPerCell; }
}  // namespace

// loadItemOptions passes the same "pubType" to this setter and to those for colours and menus. The
// test of the kind lets just the fitting one act, so it must stay even where a caller seems to
// know the kind.
void ControlSurfaceView::setPublishTypeDS(const std::string& key, int64_t type) {
    if (objectDeleted() || kindForKey(key) != K::ButtonGrid || !isPublishType(type)) return;
    if (!storeOption(key, &ItemOptions::pubType, PublishType(type))) return;
    syncCellNodes(key);
    noteItemsChanged();
}

bool ControlSurfaceView::publishNormalizedDS(const std::string& key) const { return options(key).publishNorm; }

bool ControlSurfaceView::publishNormalizedOSCQ(const std::string& key) const { return options(key).publishNormOSCQ; }

// Chooses the scale for the main address space. A slider at a quarter of a range from 0 to 10
// sends 0.25 when normalized and 2.5 when not.
void ControlSurfaceView::setPublishNormalizedDS(const std::string& key, bool on) {
    const std::optional<K> kind = kindForKey(key);
    if (objectDeleted() || (kind != K::SliderGrid && kind != K::Slider && kind != K::Position)) return;
    if (!storeOption(key, &ItemOptions::publishNorm, on)) return;
    // The next pass sends the other scale (a position's next use does); a drag offers the
    // other receivers.
    if (kind != K::Position) republish(key);
    syncCellNodes(key);
    noteItemsChanged();
}

// Sends the present value again without moving the control. A slider grid is marked as used; a
// slider gets its own ranged value written back, so it leaves by the usual way. For another kind
// nothing happens.
void ControlSurfaceView::republish(const std::string& key) {
    if (kindForKey(key) == K::SliderGrid)
        markGridUsed(key);
    else if (Ref<SliderUIObject> s = sliderForKey(key))
        setValueForKey(CIValue(s->rangedValue()), key);
}

bool ControlSurfaceView::setSliderRange(const std::string& key, double min, double max) {
    Ref<SliderUIObject> s = sliderForKey(key);
    // Both ends must be finite and the range must have a width: 1 to 1 is refused like 2 to 1. A
    // refusal leaves the old range whole, as neither end has been set yet.
    if (objectDeleted() || !s || !std::isfinite(min) || !std::isfinite(max) || !(min < max)) return false;
    if (s->minRange() == min && s->maxRange() == max) return true;
    // The maximum first, as a snapshot loads them.
    s->setMaxRange(max);
    s->setMinRange(min);
    const ItemOptions o = options(key);
    // The two sides have flags of their own, so each is brought up to date only if it works with
    // ranged values.
    if (!o.publishNorm) republish(key);
    if (!o.publishNormOSCQ) syncQueryNodes(true);
    noteItemsChanged();
    return true;
}

// Independent of the flag for the main address space: the same slider may send 0 to 1 there and
// its own range through OSCQuery. The change alters how the query node is described, so clients
// are told by a sync.
void ControlSurfaceView::setPublishNormalizedOSCQ(const std::string& key, bool on) {
    const std::optional<K> kind = kindForKey(key);
    if (objectDeleted() || (kind != K::SliderGrid && kind != K::Slider && kind != K::Position)) return;
    if (!storeOption(key, &ItemOptions::publishNormOSCQ, on)) return;
    syncQueryNodes(true);
    noteItemsChanged();
}

bool ControlSurfaceView::setSliderGridRange(const std::string& key, double min, double max) {
    auto e = std::dynamic_pointer_cast<MultiSliderElement>(elementForKey(key));
    if (objectDeleted() || !e || !std::isfinite(min) || !std::isfinite(max) || !(min < max)) return false;
    // loadItemOptions calls this for each slider grid it loads. An unchanged range counts as
    // success and returns here, so such a load doesn't mark the grid as used.
    if (e->minRange() == min && e->maxRange() == max) return true;
    e->setMinRange(min);
    e->setMaxRange(max);
    const ItemOptions o = options(key);
    // What carries ranged values changed with the range.
    if (!o.publishNorm) markGridUsed(key);
    if (!o.publishNormOSCQ) syncQueryNodes(true);
    noteItemsChanged();
    return true;
}

// The fill is part of no node value and of no option, so only the inspectors have to hear of it.
bool ControlSurfaceView::setSliderGridFill(const std::string& key, double normalized) {
    auto e = std::dynamic_pointer_cast<MultiSliderElement>(elementForKey(key));
    if (objectDeleted() || !e || !e->msg() || !std::isfinite(normalized)) return false;
    e->msg()->setFillValue(normalized);
    noteItemsChanged();
    return true;
}

int32_t ControlSurfaceView::menuPublishTypeDS(const std::string& key) const { return options(key).menuPub; }

int32_t ControlSurfaceView::menuPublishTypeOSCQ(const std::string& key) const { return options(key).menuPubOSCQ; }

void ControlSurfaceView::setMenuPublishTypeDS(const std::string& key, int64_t type) {
    const std::optional<K> kind = kindForKey(key);
    if (objectDeleted() || (kind != K::PopUp && kind != K::PopUpButton) || type < kMenuIndex || type > kMenuTitle)
        return;
    if (!storeOption(key, &ItemOptions::menuPub, int32_t(type))) return;
    // The nodes come before the value: with one node per entry the entry nodes must exist by the
    // time the value is sent in the new form.
    syncCellNodes(key);
    republishValue(key);
    noteItemsChanged();
}

// Has its own upper limit, as the OSCQuery side knows a different last form than the main address
// space does.
void ControlSurfaceView::setMenuPublishTypeOSCQ(const std::string& key, int64_t type) {
    const std::optional<K> kind = kindForKey(key);
    if (objectDeleted() || (kind != K::PopUp && kind != K::PopUpButton) || type < kMenuIndex || type > kMenuOSCQTitle)
        return;
    if (!storeOption(key, &ItemOptions::menuPubOSCQ, int32_t(type))) return;
    syncQueryNodes(true);
    republishValue(key);
    noteItemsChanged();
}

void ControlSurfaceView::republishValue(const std::string& key) {
    // Marked used as it stands, so the next pass sends it in the new form: choosing its entry
    // again would fire its senders, and with no entry chosen there is none to choose.
    const std::optional<K> kind = kindForKey(key);
    if (kind == K::PopUp) {
        if (Ref<PopUpElement> e = popUpElementForKey(key)) popUpElementUsed(e.get());
    } else if (kind == K::PopUpButton) {
        if (Ref<PopUpButtonUIObject> p = popUpButtonForKey(key)) popUpButtonUsed(*p);
    }
}

// Infinite sides, sides that are no number, and sides of 0 or less are refused, and the old size
// stays. The size scales what is sent: the point 0.5, 0.5 in a size of 200 by 100 goes out as 100
// and 50 unless it is normalized. Setting the present size again counts as success.
bool ControlSurfaceView::setPositionSize(const std::string& key, gfx::Size size) {
    Ref<PositionElement> e = kindForKey(key) == K::Position ? positionElementForKey(key) : nullptr;
    if (objectDeleted() || !e || !std::isfinite(size.width) || !std::isfinite(size.height) || !(size.width > 0) ||
        !(size.height > 0))
        return false;
    if (e->size() == size) return true;
    if (!e->setSize(size)) return false;
    // The OSCQuery range follows; the point in the new size goes out at the next use.
    if (!options(key).publishNormOSCQ) syncQueryNodes(true);
    noteItemsChanged();
    return true;
}

std::optional<gfx::Size> ControlSurfaceView::positionSize(const std::string& key) const {
    Ref<PositionElement> e = kindForKey(key) == K::Position ? positionElementForKey(key) : nullptr;
    return e ? std::optional<gfx::Size>(e->size()) : std::nullopt;
}

// Toggle and momentary are separate kinds of control, so a change of type deletes the button and
// makes another one under the same key, at the same place in the order. Asking for the type it
// already has returns true and touches nothing.
bool ControlSurfaceView::setButtonToggle(const std::string& key, bool toggle) {
    const std::optional<K> kind = kindForKey(key);
    if (objectDeleted() || (kind != K::Toggle && kind != K::Momentary)) return false;
    if ((kind == K::Toggle) == toggle) return true;
    const std::vector<std::string> order = keys();
    const size_t at = size_t(std::find(order.begin(), order.end(), key) - order.begin());
    const Ref<ButtonUIObject> old = buttonForKey(key);
    // An active toggle made momentary goes off without firing its action; its data senders
    // still send the off state.
    if (old && !toggle && old->boolValue()) old->setBoolValueAndOutput(false, false);
    Value entry = itemSnapshots()[key];
    // The button's own snapshot (the builder keeps only a toggle's) without its state.
    Value button = old ? old->createSnapshot() : Value();
    if (button.isDictionary()) button.remove("val");
    if (entry.isDictionary()) {
        // The new type must be in the entry before it is loaded, since loadItemOptions calls this
        // method again with that value. It then finds the type already right and returns early;
        // with the old value the button would be switched back.
        entry.set("toggle", toggle);
        if (button.isDictionary()) entry.set("button", button);
    }
    // Keeps syncCellNodes out until the button is complete again.
    const HoldCellNodes hold(*this);
    // The node stays, so what is bound to it stays bound.
    deleteItemWithKey(key);
    // Making the item clears the options stored under this key; loading the entry noted above puts
    // them back.
    if (!createItemOfKind(toggle ? "Button" : kMomentaryKind, key)) return false;
    if (entry.isDictionary()) loadItemSnapshot(key, entry);
    // Its receivers and senders go along.
    if (Ref<ButtonUIObject> b = buttonForKey(key); b && !toggle && button.isDictionary()) b->loadSnapshot(button);
    moveItemWithKey(key, at);
    syncQueryNodes(true);
    noteItemsChanged();
    return true;
}

namespace {
// "<digits>_<digits>": the name of a grid cell's node.
bool isCellNodeName(const std::string& name) {
    // "3_0" passes. "3", "_0" and "3_" fail for want of digits on both sides, and "1_2_3" fails
    // because the part after the first bar, "2_3", is not made of digits alone. The test takes
    // unsigned characters, as isdigit is undefined for negative ones.
    const size_t bar = name.find('_');
    const auto digits = [](std::string_view s) {
        return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
    };
    return bar != std::string::npos && digits(std::string_view(name).substr(0, bar)) &&
           digits(std::string_view(name).substr(bar + 1));
}
}  // namespace

// The one place that decides which nodes hang below a grid or a menu. syncCellNodes makes them,
// findTargets looks them up and publishCells sends to them by index, so the order counts as much
// as the names. An empty list means the item sends nothing or publishes on its own node. Button
// grids get nodes only when set to publish per cell, slider grids whenever they send.
std::vector<std::string> ControlSurfaceView::cellNodePaths(const std::string& key) const {
    const std::optional<K> kind = kindForKey(key);
    if (!kind || surfaceName().empty()) return {};
    const ItemOptions o = options(key);
    if (!o.send) return {};
    if (*kind == K::PopUp || *kind == K::PopUpButton) {
        std::vector<std::string> paths;
        if (Ref<PopUpButtonUIObject> p = o.menuPub == kMenuPerItem ? menuForKey(key) : nullptr)
            for (const std::string& title : p->allItemNames())
                if (const std::string name = cleanKey(title); !name.empty())
                    paths.push_back(nodePathForKey(key) + "/" + name);
        return paths;
    }
    const Ref<ElementBox> e = elementForKey(key);
    CellGroup::Counts counts;
    if (auto b = std::dynamic_pointer_cast<MultiButtonElement>(e); b && o.pubType == kPublishPerCell)
        counts = b->counts();
    else if (auto m = std::dynamic_pointer_cast<MultiSliderElement>(e))
        counts = m->counts();
    else
        return {};
    std::vector<std::string> paths;
    const std::string base = nodePathForKey(key);
    // Row by row, with the column first in the name: two columns and two rows give "0,0", "1,0",
    // "0,1", "1,1". isCellNodeName knows these names in their sanitized form, with a bar between
    // the numbers.
    for (int row = 0; row < counts.rows; ++row)
        for (int column = 0; column < counts.columns; ++column)
            paths.push_back(
                osc::stringBySanitizingForOSCPath(base + "/" + std::to_string(column) + "," + std::to_string(row)));
    return paths;
}

// Brings the nodes below an item in line with cellNodePaths: removes those no longer wanted, makes
// the missing ones, sets their types, then renews the drag snapshots and drops the cached targets.
// It may be called for an item of another kind. A position goes to its two axes instead, and a
// slider, button or colour just gets new drag snapshots.
void ControlSurfaceView::syncCellNodes(const std::string& key) {
    const std::optional<K> kind = kindForKey(key);
    if (objectDeleted() || cellNodesHeld_.load() > 0 || surfaceName().empty()) return;
    syncDragSnapshots(key);
    if (kind == K::Position) {
        syncPositionChildNodes(key);
        return;
    }
    const bool menu = kind == K::PopUp || kind == K::PopUpButton;
    if (kind != K::ButtonGrid && kind != K::SliderGrid && !menu) return;
    std::lock_guard lock(cellNodesLock_);
    // Worked out under the lock, so that of two syncs running at once the later one doesn't act on
    // an older list.
    const std::vector<std::string> paths = cellNodePaths(key);
    const Ref<OSCAddressSpace> space = OSCAddressSpace::mainAddressSpace();
    Ref<OSCNode> node = space->findNodeForAddress(nodePathForKey(key));
    // Looked up first without making it. The node is made only if cells need a parent, so an item
    // with sending switched off doesn't get its node back.
    if (!node && !paths.empty()) node = space->findNodeForAddress(nodePathForKey(key), true);
    if (!node) {
        syncCellDragSnapshots(key, {});
        refreshTargets(key);
        return;
    }
    // Only the cells that went away lose their nodes.
    const std::set<std::string> wanted(paths.begin(), paths.end());
    // Below a menu each child stands for an entry and can go when it is no longer wanted. Below a
    // grid only children named like cells are considered, so other nodes placed there stay.
    for (const Ref<OSCNode>& child : node->nodeContents())
        if ((menu || isCellNodeName(child->nodeName())) && !wanted.count(child->fullName()))
            space->setNode(nullptr, child->fullName());
    for (const std::string& path : paths)
        if (Ref<OSCNode> cell = space->findNodeForAddress(path, true)) cell->setNodeType(kOSCNodeTypeNumber);
    // With cell nodes below it the item's own node only groups them and is left untyped.
    node->setNodeType(!paths.empty() ? kOSCNodeTypeUntyped : kOSCNodeTypeNumber);
    syncCellDragSnapshots(key, paths);
    refreshTargets(key);
}

void ControlSurfaceView::syncDragSnapshots(const std::string& key) {
    const std::optional<K> kind = kindForKey(key);
    if (!kind) return;
    const ItemOptions o = options(key);
    // The control a drag starts from, and the receivers it offers, each bound to the item's node.
    Ref<KXUIObject> from;
    std::vector<std::pair<std::string, Value>> offers;
    switch (*kind) {
        case K::Slider:
            from = sliderForKey(key);
            offers = {{"FloatNodeReceiver", o.publishNorm ? FloatNodeReceiver::createGenericSnapshot()
                                                          : FloatNodeReceiver::createGenericNonNormalizedSnapshot()},
                      {"BoolNodeReceiver", BoolNodeReceiver::createGenericValFromInputSnapshot()}};
            // Offered only with ranged values. The snapshot it reuses from the first offer is then
            // the one that isn't normalized.
            if (!o.publishNorm) offers.emplace_back("IndexNodeReceiver", offers.front().second);
            break;
        case K::Toggle:
        case K::Momentary:
            from = buttonForKey(key);
            offers = {
                {"BoolNodeReceiver", *kind == K::Momentary ? BoolNodeReceiver::createGenericToggleOnAllRisesSnapshot()
                                                           : BoolNodeReceiver::createGenericValFromInputSnapshot()},
                {"FloatNodeReceiver", FloatNodeReceiver::createGenericSnapshot()}};
            break;
        case K::PopUp:
        case K::PopUpButton:
            from = menuForKey(key);
            // With one node per entry no receiver is offered for the menu as a whole. The list
            // stays empty, and the clearing below still takes away what an earlier setting had
            // offered.
            if (o.menuPub == kMenuIndex)
                offers = {{"FloatNodeReceiver", FloatNodeReceiver::createGenericNonNormalizedSnapshot()},
                          {"IndexNodeReceiver", FloatNodeReceiver::createGenericNonNormalizedSnapshot()}};
            else if (o.menuPub == kMenuTitle)
                offers = {{"StringNodeReceiver", StringNodeReceiver::createGenericSnapshot()}};
            break;
        case K::Color:
            if (auto e = std::dynamic_pointer_cast<ColorElementHSV>(elementForKey(key))) from = e->colorUI();
            offers = {{"ColorNodeReceiver", ColorNodeReceiver::createGenericSnapshot()}};
            break;
        default: return;
    }
    if (!from) return;
    // Cleared before anything is added, and also when nothing will be, so no receiver remains that
    // fits an earlier option or points at a removed node.
    from->clearDSDragSourceSnapshotsDict();
    // Nothing to bind to while the item sends nothing.
    if (!o.send || surfaceName().empty()) return;
    for (auto& [receiver, snap] : offers) {
        snap.set("src", nodePathForKey(key));
        from->setDSDragSourceSnapshot(snap, receiver);
    }
}

void ControlSurfaceView::syncCellDragSnapshots(const std::string& key, const std::vector<std::string>& paths) {
    const Ref<ElementBox> e = elementForKey(key);
    Ref<CellGroup> group;
    if (auto b = std::dynamic_pointer_cast<MultiButtonElement>(e))
        group = b->mbg();
    else if (auto m = std::dynamic_pointer_cast<MultiSliderElement>(e))
        group = m->msg();
    if (!group) return;
    // A cell dragged out makes a receiver of where its value goes: its own node, else the grid's.
    const std::string whole = options(key).send ? nodePathForKey(key) : std::string();
    // Works on a copy of the cell list, so the group's own list isn't held while the snapshots are
    // made. An empty slot is skipped but keeps its index, which must go on matching the index in
    // paths.
    const auto cells = group->cells()->lockCreateArrayCopy();
    for (size_t i = 0; i < cells.size(); ++i) {
        if (!cells[i]) continue;
        cells[i]->clearDSDragSourceSnapshotsDict();
        const std::string src = paths.size() == cells.size() ? paths[i] : whole;
        if (src.empty()) continue;
        for (auto [snap, kind] : {std::pair{BoolNodeReceiver::createGenericValFromInputSnapshot(), "BoolNodeReceiver"},
                                  std::pair{FloatNodeReceiver::createGenericSnapshot(), "FloatNodeReceiver"}}) {
            snap.set("src", src);
            cells[i]->setDSDragSourceSnapshot(snap, kind);
        }
    }
}

void ControlSurfaceView::syncPositionChildNodes(const std::string& key) {
    // The item's node is a 2-D point whose "X" and "Y" carry one number each.
    const Ref<OSCAddressSpace> space = OSCAddressSpace::mainAddressSpace();
    // Nothing is made while sending is off; setSendEnabled has then taken the item's node away.
    if (options(key).send)
        if (Ref<OSCNode> node = space->findNodeForAddress(nodePathForKey(key), true)) {
            node->setNodeType(kOSCNodeType2DPoint);
            for (const char* axis : kPositionAxes)
                if (Ref<OSCNode> child = space->findNodeForAddress(nodePathForKey(key) + "/" + axis, true))
                    child->setNodeType(kOSCNodeTypeNumber);
        }
    refreshTargets(key);
}

void ControlSurfaceView::syncAllCellNodes() {
    for (const std::string& key : keys()) syncCellNodes(key);
}

void ControlSurfaceView::setPublishTypeOSCQ(const std::string& key, int64_t type) {
    if (objectDeleted() || kindForKey(key) != K::ButtonGrid || !isPublishType(type)) return;
    if (!storeOption(key, &ItemOptions::pubTypeOSCQ, PublishType(type))) return;
    // The node is described anew: clients hear that it changed.
    syncQueryNodes(true);
    noteItemsChanged();
}

namespace {
// A colour's child nodes: the letter and the publish bits that have it.
constexpr std::pair<const char*, int32_t> kColorParts[] = {
    {"R", ControlSurfaceView::kPublishRGB},
    {"G", ControlSurfaceView::kPublishRGB},
    {"B", ControlSurfaceView::kPublishRGB},
    {"H", ControlSurfaceView::kPublishHSV},
    {"S", ControlSurfaceView::kPublishHSV},
    {"V", ControlSurfaceView::kPublishHSV},
    {"A", ControlSurfaceView::kPublishRGB | ControlSurfaceView::kPublishHSV},
};
}  // namespace

int32_t ControlSurfaceView::colorPublishType(const std::string& key) const { return options(key).colorPub; }

void ControlSurfaceView::setColorPublishType(const std::string& key, int64_t bits) {
    // The value is a mask, so the RGB flag, the HSV flag, both or neither are accepted.
    if (objectDeleted() || kindForKey(key) != K::Color || bits < 0 || bits > (kPublishRGB | kPublishHSV)) return;
    if (!storeOption(key, &ItemOptions::colorPub, int32_t(bits))) return;
    syncColorChildNodes(key);
    noteItemsChanged();
}

void ControlSurfaceView::syncColorChildNodes(const std::string& key) {
    if (surfaceName().empty() || kindForKey(key) != K::Color) return;
    const ItemOptions o = options(key);
    const Ref<OSCAddressSpace> space = OSCAddressSpace::mainAddressSpace();
    // Goes through the whole table each time, so a part that was switched off is removed and not
    // just left alone. With RGB alone the nodes R, G, B and A exist and H, S and V are dropped; A
    // stays as long as either flag is set.
    for (const auto& [letter, bits] : kColorParts) {
        const std::string path = nodePathForKey(key) + "/" + letter;
        if (!o.send || !(o.colorPub & bits))
            space->setNode(nullptr, path);
        else if (Ref<OSCNode> node = space->findNodeForAddress(path, true))
            node->setNodeType(kOSCNodeTypeNumber);
    }
    refreshTargets(key);
}

// Finds the toggles of this canvas that share a group. An empty group name is a group like others,
// so flagged toggles without a name belong together. The kinds are checked after the options lock
// is released, which also sorts out keys whose item is gone or is no toggle.
std::vector<std::string> ControlSurfaceView::mutexPeers(const std::string& group) const {
    std::vector<std::string> keys;
    {
        std::lock_guard lock(optionsLock_);
        for (const auto& [key, o] : options_)
            if (o.mutex && o.group == group) keys.push_back(key);
    }
    std::sort(keys.begin(), keys.end());  // in key order
    std::erase_if(keys, [&](const std::string& key) { return kindForKey(key) != K::Toggle; });
    return keys;
}

// Makes flagged toggles of one group work like radio buttons, across the canvases of the live
// surfaces. With A on, a press on B turns B on, then A is switched off and its state published. A
// second press on B would leave the group with none on, so B is set on again and the method
// returns before it looks for peers.
void ControlSurfaceView::buttonUsed(const std::string& key) {
    if (objectDeleted() || kindForKey(key) != K::Toggle) return;
    const ItemOptions o = options(key);
    Ref<ButtonUIObject> button = buttonForKey(key);
    if (!o.mutex || !button) return;
    if (!button->boolValue()) {
        button->setBoolValueAndOutput(true, false);
        return;
    }
    // The peers are collected first and switched off after: no list is locked while they
    // publish, so what their nodes drive may use toggles of its own.
    std::vector<std::pair<Ref<ControlSurfaceView>, std::string>> peers;
    for (const Ref<ControlSurface>& surface : ControlSurface::liveSurfaces())
        if (const Ref<ControlSurfaceView>& canvas = surface->controlSurfaceView(); canvas && !canvas->objectDeleted())
            for (std::string& peer : canvas->mutexPeers(o.group))
                if (canvas.get() != this || peer != key) peers.emplace_back(canvas, std::move(peer));
    for (const auto& [canvas, peer] : peers) {
        Ref<ButtonUIObject> other = canvas->buttonForKey(peer);
        if (!other || !other->boolValue()) continue;
        // Switched off without firing its action, which keeps the peer from starting a round of
        // its own. Its new state wouldn't go out that way, so it is published by hand.
        other->setBoolValueAndOutput(false, false);
        canvas->publish(peer);
    }
}

namespace {
const char* const kDrop = "-[ControlSurfaceViewInspector tableView:acceptDrop:row:dropOperation:]";

// A dropped pop-up's entries: the possible values, else the integers of the range, else 16.
std::vector<std::string> droppedMenuTitles(J5OSCNodeValue& store) {
    std::vector<std::string> titles;
    if (const auto possible = store.possibleValsForIndex(0); possible && !possible->empty()) {
        for (const OSCValue& v : *possible) {
            if (titles.size() >= ControlSurfaceView::kMaxDroppedMenuItems) break;
            titles.push_back(v.calculateStringValue());
        }
        return titles;
    }
    const auto min = store.minValForIndex(0), max = store.maxValForIndex(0);
    // These stand when the node names no limits: the entries then run from 0 to 15.
    int64_t base = 0, count = 16;
    if (min && max) {
        base = min->calculateLongLongValue();
        // Both ends belong to the list: a minimum of 2 and a maximum of 5 give four entries, "2"
        // to "5". A maximum below the minimum gives none.
        const int64_t top = max->calculateLongLongValue();
        // The span without overflow, counted rather than run to the maximum.
        count = top < base ? 0
                           : int64_t(std::min<uint64_t>(uint64_t(top) - uint64_t(base) + 1,
                                                        ControlSurfaceView::kMaxDroppedRangeItems));
    } else if (min) {
        base = min->calculateLongLongValue();
    } else if (max) {
        const int64_t top = max->calculateLongLongValue();
        base = top < std::numeric_limits<int64_t>::min() + 16 ? std::numeric_limits<int64_t>::min() : top - 16;
    }
    // Stops before the number would pass the largest 64-bit value. The test looks at the number
    // just added, not at the next one, so the test itself can't overflow.
    for (int64_t i = 0; i < count && (i == 0 || base + (i - 1) < std::numeric_limits<int64_t>::max()); ++i)
        titles.push_back(std::to_string(base + i));
    return titles;
}
}  // namespace

// Makes a control that fits the type of a dropped OSC value. The result true means the drop was
// taken, even if no item came of it, as when createItemOfKind refuses; made is written only when
// there is a key, so callers should look at it rather than at the result. Nodes with no value or
// with several are turned down.
bool ControlSurfaceView::createItemFromValueDrop(const Value& dict, std::string* made) {
    const auto drag = oscsenddrag::readValueDrag(dict);
    if (objectDeleted() || !drag) return false;
    const auto server = oscqueryservers::finder(drag->serverName);
    const Ref<J5OSCAddressSpace> space = server ? server->addressSpace() : nullptr;
    const Ref<J5OSCNodeValueRef> ref = J5OSCNodeValueRef::createWithSnapshot(drag->snap);
    if (!space || !ref) return false;
    if (ref->index() != 0) {
        KXLog("\t\terr: dragged node value isn't the first item, %s", kDrop);
        return false;
    }
    const auto node = std::dynamic_pointer_cast<J5OSCNode>(space->findNodeForAddress(ref->address(), false));
    const Ref<J5OSCNodeValue> store = node ? node->nodeValue() : nullptr;
    if (!store || store->numberOfValues() < 1) return false;
    if (store->numberOfValues() >= 2) {
        KXLog("\t\terr: dragged node value requires a list, %s", kDrop);
        return false;
    }
    std::string name = ref->generateKeyString();
    // Only the last part names the item: "synth/freq" gives "freq". If nothing usable is left the
    // item is called "Value". Keys are asked to be unique, so a second drop of the same node gives
    // "freq_2".
    if (const size_t slash = name.find_last_of('/'); slash != std::string::npos) name = name.substr(slash + 1);
    if (cleanKey(name).empty()) name = "Value";
    const auto created = [&](const char* kind) { return createItemOfKind(kind, name, true); };
    std::optional<std::string> key;
    Ref<KXUIObject> control;
    switch (OSCValueType(store->valTypeForIndex(0))) {
        case OSCValueType::Int:
        case OSCValueType::String:
        case OSCValueType::LongLong:
        case OSCValueType::Char:
            switch (valrefitems::itemTypeForValueRef(*ref, *store)) {
                case valrefitems::kItemPopUpButton:
                    if ((key = created("PopUpElement")))
                        if (Ref<PopUpElement> p = popUpElementForKey(*key); p && p->popUpButton()) {
                            control = p->popUpButton();
                            const std::vector<std::string> titles = droppedMenuTitles(*store);
                            p->popUpButton()->addItemsWithTitles(titles);
                            if (const auto now = store->currentValForIndex(0))
                                if (auto at = std::find(titles.begin(), titles.end(), now->calculateStringValue());
                                    at != titles.end())
                                    p->popUpButton()->selectItemAtIndex(int32_t(at - titles.begin()), false);
                            // createItemOfKind has synced once already, but at that time the menu
                            // had no entries. This second sync takes them in.
                            syncQueryNodes(true);
                        }
                    break;
                case valrefitems::kItemTextInput:
                    if ((key = created("StringElement")))
                        if (Ref<StringElement> e = stringElementForKey(*key)) control = e->textField();
                    break;
                case valrefitems::kItemToggle:
                    if ((key = created("Button"))) control = buttonForKey(*key);
                    break;
                default: break;  // taken, but nothing to make
            }
            break;
        case OSCValueType::Float:
        case OSCValueType::Double:
            if ((key = created("Slider"))) control = sliderForKey(*key);
            break;
        case OSCValueType::Color:
            if ((key = created("ColorElementHSV")))
                if (auto e = std::dynamic_pointer_cast<ColorElementHSV>(elementForKey(*key))) control = e->colorUI();
            break;
        case OSCValueType::Bool:
        case OSCValueType::Nil:
        case OSCValueType::Infinity:
            if ((key = created(kMomentaryKind))) control = buttonForKey(*key);
            break;
        default: return false;
    }
    // The drag is passed on last, when the control exists and a menu has its entries.
    if (control) control->oscSendDropHappened(dict);
    if (key && made) *made = *key;
    return true;
}

// Adds the options kept here to the entries the builder makes for its controls. Saving, copying,
// renaming and retyping a button all rely on it, and loadItemOptions reads the same names back, so
// a name added on one side needs its partner on the other.
Value ControlSurfaceView::itemSnapshots() {
    Value items = createItemEntries();
    for (const std::string& key : keys()) {
        const std::optional<K> kind = kindForKey(key);
        if (!kind || kindNameForKey(key).empty()) continue;
        // A key for which the builder gave no dictionary starts with an empty one, so its options
        // are stored all the same.
        Value entry = std::as_const(items)[key].isDictionary() ? std::as_const(items)[key] : Value::dictionary();
        const ItemOptions o = options(key);
        entry.set("sendEnabled", o.send);
        if (*kind == K::Toggle || *kind == K::Momentary) {
            entry.set("toggle", *kind == K::Toggle);
            entry.set("mtxFlg", o.mutex);
            entry.set("mtxGrp", o.group);
        }
        // What "pubType" means depends on the kind: a mask for a colour, a publish type for a
        // button grid, a menu form for a pop-up. The reader must know the kind before it can use
        // the number.
        if (*kind == K::Color) entry.set("pubType", int64_t(o.colorPub));
        if (Ref<PopUpButtonUIObject> p = *kind == K::PopUpButton ? popUpButtonForKey(key) : nullptr) {
            Value names = Value::array();
            for (const std::string& title : p->allItemNames()) names.push_back(Value(title));
            entry.set("itemNames", std::move(names));
        }
        if (*kind == K::ButtonGrid) {
            entry.set("pubType", int64_t(o.pubType));
            entry.set("pubTypeOSCQ", int64_t(o.pubTypeOSCQ));
        }
        if (*kind == K::PopUp || *kind == K::PopUpButton) {
            entry.set("pubType", int64_t(o.menuPub));
            entry.set("pubTypeOSCQ", int64_t(o.menuPubOSCQ));
        }
        if (Ref<PositionElement> p = *kind == K::Position ? positionElementForKey(key) : nullptr) {
            // Positions store this flag as "pubNorm", sliders and slider grids as "publishNorm";
            // loadItemOptions has to keep the two apart.
            entry.set("pubNorm", o.publishNorm);
            entry.set("pubNormOSCQ", o.publishNormOSCQ);
            entry.set("width", p->size().width);
            entry.set("height", p->size().height);
        }
        if (auto grid = std::dynamic_pointer_cast<MultiSliderElement>(elementForKey(key)); grid && grid->msg()) {
            entry.set("publishNorm", o.publishNorm);
            entry.set("publishNormOSCQ", o.publishNormOSCQ);
            entry.set("min", grid->minRange());
            entry.set("max", grid->maxRange());
            entry.set("fill", grid->msg()->fillValue());
        }
        if (Ref<SliderUIObject> s = *kind == K::Slider ? sliderForKey(key) : nullptr) {
            entry.set("publishNorm", o.publishNorm);
            entry.set("publishNormOSCQ", o.publishNormOSCQ);
            entry.set("maxRange", s->maxRange());
            entry.set("minRange", s->minRange());
        }
        if (o.label && (*kind == K::Slider || *kind == K::Toggle || *kind == K::Momentary))
            entry.set("label", *o.label);
        items.set(key, std::move(entry));
    }
    return items;
}

// Replaces the entries of a pop-up button with those of the snapshot. It must run before the
// builder's snapshot is loaded, since that names a chosen entry which has to exist by then.
// Without "itemNames" the menu stays as it is, while an empty array empties it.
void ControlSurfaceView::loadMenuItems(const std::string& key, const Value& entry) {
    Ref<PopUpButtonUIObject> p = popUpButtonForKey(key);
    const Value& names = entry["itemNames"];
    if (!p || names.isNull()) return;
    if (!names.isArray()) {
        cslog::entryLine("itemNames",
                         "\t\terr: -[ControlSurfaceView loadSnapshot:] - \"itemNames\" of \"%s\" is no array",
                         key.c_str());
        return;
    }
    std::vector<std::string> titles;
    for (const Value& name : names.asArray())
        if (name.isString()) titles.push_back(name.asString());
    if (titles.size() != names.size())
        cslog::entryLine(
            "item names",
            "\t\terr: -[ControlSurfaceView loadSnapshot:] - \"%s\" skipped %zu item names that are no text",
            key.c_str(), names.size() - titles.size());
    // Within the menu's bound and the cells the other items leave.
    const size_t most = size_t(std::min(ControlSurfaceLayoutFile::kMaxMenuItems, cellsLeftFor(key)));
    // The limit is the smaller of the menu's own bound and the cells the other items leave. With
    // 30 cells left, a list of 40 titles keeps its first 30, provided the menu's bound is no
    // lower.
    if (titles.size() > most) {
        cslog::entryLine("menu items",
                         "\t\terr: -[ControlSurfaceView loadSnapshot:] - the %zu items of \"%s\" are cut to %zu",
                         titles.size(), key.c_str(), most);
        titles.resize(most);
    }
    p->removeAllItems();
    p->addItemsWithTitles(titles);
}

// Puts the options back through their setters, so the checks of kind and range and the node syncs
// apply as they do for a change by hand. A missing value often means a fixed default rather than
// the present setting, and the default differs between kinds.
void ControlSurfaceView::loadItemOptions(const std::string& key, const Value& entry) {
    if (!entry.isDictionary()) return;
    // A button of the other type is made again first (the rest then applies to it).
    if (entry["toggle"].isBool()) setButtonToggle(key, entry["toggle"].toBool(true));
    // Without the switch, sliders, buttons and pop-up elements keep sending and slider grids
    // send; the other kinds read it as off.
    const std::optional<K> kind = kindForKey(key);
    const bool keepsSending = kind == K::Slider || kind == K::Toggle || kind == K::Momentary || kind == K::PopUp;
    if (entry["sendEnabled"].isBool())
        setSendEnabled(key, entry["sendEnabled"].toBool(true));
    else if (!keepsSending)
        setSendEnabled(key, kind == K::SliderGrid);
    if (entry["mtxFlg"].isBool()) setMutexFlag(key, entry["mtxFlg"].toBool(false));
    if (entry["mtxGrp"].isString()) setMutexGroup(key, entry["mtxGrp"].asString());
    // Offered to three setters in turn; each tests the kind, so at most one of them acts.
    if (entry["pubType"].isInteger()) {
        setPublishTypeDS(key, entry["pubType"].toInt(0));
        setColorPublishType(key, entry["pubType"].toInt(0));
        setMenuPublishTypeDS(key, entry["pubType"].toInt(0));
    }
    if (entry["pubTypeOSCQ"].isInteger()) {
        setPublishTypeOSCQ(key, entry["pubTypeOSCQ"].toInt(0));
        setMenuPublishTypeOSCQ(key, entry["pubTypeOSCQ"].toInt(0));
    }
    // A colour stored without the mask publishes no child nodes.
    if (kind == K::Color && !entry["pubType"].isInteger()) setColorPublishType(key, 0);
    if (kind == K::Position) {
        // Without stored flags a position sends its sized point in the main address space and the
        // normalized one through OSCQuery. Sliders and slider grids below take normalized for
        // both.
        setPublishNormalizedDS(key, entry["pubNorm"].toBool(false));
        setPublishNormalizedOSCQ(key, entry["pubNormOSCQ"].toBool(true));
        // The size only with both of its sides.
        if (entry["width"].isNumber() && entry["height"].isNumber() &&
            !setPositionSize(key, {entry["width"].toDouble(1), entry["height"].toDouble(1)}))
            cslog::entryLine("size",
                             "\t\terr: -[ControlSurfaceView loadSnapshot:] - \"%s\" keeps its size, %s x %s is none",
                             key.c_str(), entry["width"].toString().c_str(), entry["height"].toString().c_str());
    }
    if (kind == K::Slider || kind == K::SliderGrid) {
        setPublishNormalizedDS(key, entry["publishNorm"].toBool(true));
        setPublishNormalizedOSCQ(key, entry["publishNormOSCQ"].toBool(true));
    }
    if (Ref<SliderUIObject> s = kindForKey(key) == K::Slider ? sliderForKey(key) : nullptr) {
        // A side that isn't given keeps its present value: a lone "minRange" of 2 on a slider from
        // 0 to 10 gives 2 to 10. With neither side the range isn't touched. A pair that
        // setSliderRange refuses leaves both ends as they were.
        const Value &min = entry["minRange"], &max = entry["maxRange"];
        if ((min.isNumber() || max.isNumber()) && !setSliderRange(key, min.isNumber() ? min.toDouble(0) : s->minRange(),
                                                                  max.isNumber() ? max.toDouble(1) : s->maxRange()))
            cslog::entryLine("slider range",
                             "\t\terr: -[ControlSurfaceView loadSnapshot:] - \"%s\" keeps its range, %s to %s is none",
                             key.c_str(), min.toString().c_str(), max.toString().c_str());
    }
    if (auto grid = std::dynamic_pointer_cast<MultiSliderElement>(elementForKey(key))) {
        // Unlike a slider, a grid doesn't keep its present ends: a missing minimum is read as 0
        // and a missing maximum as 1.
        const Value &min = entry["min"], &max = entry["max"];
        if (!setSliderGridRange(key, min.isNumber() ? min.toDouble(0) : 0.0, max.isNumber() ? max.toDouble(1) : 1.0))
            cslog::entryLine("grid range",
                             "\t\terr: -[ControlSurfaceView loadSnapshot:] - \"%s\" keeps its range, %s to %s is none",
                             key.c_str(), min.toString().c_str(), max.toString().c_str());
        setSliderGridFill(key, entry["fill"].isNumber() ? entry["fill"].toDouble(0) : 0.0);
    }
    // The label is set even when the entry has none, which takes away an older one.
    if (kind == K::Slider || kind == K::Toggle || kind == K::Momentary)
        setItemLabel(key,
                     entry["label"].isString() ? std::optional<std::string>(entry["label"].asString()) : std::nullopt);
}

// Looks up the nodes an item sends to, without making any. A missing node or an unusable address
// leaves its slot in place and marks the set incomplete, so the indexes still fit and
// targetsForKey knows not to keep it.
std::shared_ptr<ControlSurfaceView::Targets> ControlSurfaceView::findTargets(const std::string& key, Kind kind,
                                                                             uint64_t treeGeneration) const {
    if (surfaceName().empty()) return nullptr;
    auto out = std::make_shared<Targets>();
    out->kind = kind;
    out->treeGeneration = treeGeneration;
    const Ref<OSCAddressSpace> space = OSCAddressSpace::mainAddressSpace();
    const auto find = [&](const std::string& path) {
        Target to{space->findNodeForAddress(path), OSCCheckedAddress::make(path)};
        if (!to.node || !to.address) out->complete = false;
        return to;
    };
    const std::string path = nodePathForKey(key);
    out->node = find(path);
    for (const std::string& cell : cellNodePaths(key)) out->cells.push_back(find(cell));
    if (kind == K::Position)
        for (const char* axis : kPositionAxes) out->parts.push_back(find(path + "/" + axis));
    if (kind == K::Color) {
        const int32_t colorPub = colorPublishType(key);
        // A part that isn't published gets an empty target rather than none, so the list stays in
        // step with the table. It doesn't make the set incomplete, and send() passes over it.
        for (const auto& [letter, bits] : kColorParts)
            out->parts.push_back(colorPub & bits ? find(path + "/" + letter) : Target{});
    }
    return out;
}

std::shared_ptr<const ControlSurfaceView::Targets> ControlSurfaceView::targetsForKey(const std::string& key,
                                                                                     Kind kind) {
    // Found under the lock, so a refresh after a change of nodes never meets older targets.
    std::lock_guard lock(targetsLock_);
    if (objectDeleted()) return nullptr;
    // Read before the nodes are looked up. If the tree changes during the search, the set carries
    // the older number and fails the comparison at the next call, so it is found again instead of
    // being used out of date.
    const uint64_t generation = osc::pathGeneration();
    // A cached set counts only for the same state of the tree and the same kind; a button that
    // changed its type under the same key needs a new one. The shared pointer keeps a set usable
    // for its caller even if refreshTargets drops it meanwhile.
    if (auto it = targets_.find(key);
        it != targets_.end() && it->second->treeGeneration == generation && it->second->kind == kind)
        return it->second;
    std::shared_ptr<Targets> found = findTargets(key, kind, generation);
    // An incomplete set is returned for this one use but not kept, so a node that appears later is
    // found at the next publish.
    if (found && found->complete)
        targets_[key] = found;
    else
        targets_.erase(key);
    return found;
}

// Only forgets the set; the next publish looks the nodes up again.
void ControlSurfaceView::refreshTargets(const std::string& key) {
    std::lock_guard lock(targetsLock_);
    targets_.erase(key);
}

// Fills the cache ahead of time, so the first publish of an item doesn't have to search the tree.
void ControlSurfaceView::keepAllTargets() {
    for (const std::string& key : keys())
        if (const std::optional<K> kind = kindForKey(key)) targetsForKey(key, *kind);
}

// Sends one message to one node. Without a node, an address or a message nothing happens and fill
// isn't called. Otherwise fill runs before this returns, so callers may capture local variables by
// reference.
void ControlSurfaceView::send(const Target& to, const std::function<void(OSCMessage&)>& fill) {
    if (!to.node || !to.address) return;
    Ref<OSCMessage> msg = OSCMessage::createWithAddress(*to.address);
    if (!msg) return;
    fill(*msg);
    to.node->dispatchMessage(msg);
}

void ControlSurfaceView::publishColorParts(const ControlSurfaceItem& item, const Targets& to) {
    const CIColor& c = item.value.color();
    // The wheel's own hue and saturation: a grey keeps the hue it was given.
    double hsv[3] = {c.red(), c.green(), c.blue()};
    if (item.wheel) {
        const ColorElementHSV::HSVA raw = item.wheel->getColorComponents();
        std::copy(raw.begin(), raw.begin() + 3, hsv);
    } else {
        colors::convertRGBtoHSVDouble(hsv);
    }
    // In the order of kColorParts.
    const double parts[] = {c.red(), c.green(), c.blue(), hsv[0], hsv[1], hsv[2], c.alpha()};
    // Pairs values and targets by index and stops at the shorter list. With RGB alone the targets
    // for H, S and V are empty and send() skips them, while A, the last one, still gets its value.
    for (size_t i = 0; i < to.parts.size() && i < std::size(parts); ++i)
        send(to.parts[i], [&](OSCMessage& m) { m.addFloat(float(parts[i])); });
}

void ControlSurfaceView::publishCells(const Targets& to, size_t cells,
                                      const std::function<void(size_t, OSCMessage&)>& fill) {
    // Only while every cell has its node: a grid being rebuilt sends nothing.
    if (to.cells.size() != cells) return;
    for (size_t i = 0; i < cells; ++i) send(to.cells[i], [&](OSCMessage& m) { fill(i, m); });
}

void ControlSurfaceView::publishVal(const std::string& key) {
    if (const std::optional<ControlSurfaceItem> item = publishedItem(key)) publishVal(*item);
}

// Both sides work from one reading of the item. The test of item.send sits inside publishVal, so
// the query side is handed the item even when sending to the main address space is off.
void ControlSurfaceView::publish(const std::string& key) {
    if (const std::optional<ControlSurfaceItem> item = publishedItem(key)) {
        publishVal(*item);
        queryNodes_->publish(*item);
    }
}

// Turns an item into messages according to its kind and options. Values are narrowed to float
// where a number is sent. An item without a surface name or without its control sends nothing.
void ControlSurfaceView::publishVal(const ControlSurfaceItem& item) {
    if (!item.send) return;
    const std::shared_ptr<const Targets> to = targetsForKey(item.key, item.kind);
    if (!to) return;
    switch (item.kind) {
        case K::Slider:
            if (const Ref<SliderUIObject>& s = item.slider)
                send(to->node,
                     [&](OSCMessage& m) { m.addFloat(float(item.publishNorm ? s->doubleValue() : s->rangedValue())); });
            break;
        case K::Toggle:
            if (const Ref<ButtonUIObject>& b = item.button)
                send(to->node, [&](OSCMessage& m) { m.addBOOL(b->boolValue()); });
            break;
        case K::Momentary:
            // A press is an event: its state never stays on, so each publish carries true.
            if (item.button) send(to->node, [](OSCMessage& m) { m.addBOOL(true); });
            break;
        case K::String:
            if (const Ref<StringElement>& s = item.string)
                send(to->node, [&](OSCMessage& m) { m.addString(s->currentString().value_or("")); });
            break;
        case K::PopUp:
        case K::PopUpButton:
            // Nothing while no item is chosen.
            if (item.title.empty()) break;
            // Each entry node hears whether it is the chosen one: with "A", "B" and "C" and "B"
            // chosen, the messages are false, true, false. The nodes of entries that lost the
            // choice are thereby reset in the same pass.
            if (item.menuPub == kMenuPerItem)
                publishCells(*to, item.titles.size(),
                             [&](size_t i, OSCMessage& m) { m.addBOOL(item.titles[i] == item.title); });
            else if (item.menuPub == kMenuTitle)
                send(to->node, [&](OSCMessage& m) { m.addString(item.title); });
            else
                send(to->node, [&](OSCMessage& m) { m.addInt(int32_t(item.value.number())); });
            break;
        case K::Color: {
            const CIColor& c = item.value.color();
            send(to->node, [&](OSCMessage& m) { m.addColor({c.red(), c.green(), c.blue(), c.alpha()}); });
            if (item.colorPub) publishColorParts(item, *to);
            break;
        }
        case K::Position: {
            // Normalised, or in the position's size, on "X" and "Y" (only while both exist).
            const double w = item.publishNorm ? 1 : item.size.width, h = item.publishNorm ? 1 : item.size.height;
            // Both axes or neither, so a receiver doesn't see a point that is half new.
            if (to->parts.size() != 2 || !to->parts[0].node || !to->parts[1].node) break;
            send(to->parts[0], [&](OSCMessage& m) { m.addFloat(float(item.value.vector().X() * w)); });
            send(to->parts[1], [&](OSCMessage& m) { m.addFloat(float(item.value.vector().Y() * h)); });
            break;
        }
        case K::ButtonGrid:
            if (const Ref<MultiButtonElement>& e = item.buttonGrid; e && e->mbg()) {
                if (item.pubType == kPublishPerCell) {
                    const std::vector<double> cells = e->normalizedValArray();
                    publishCells(*to, cells.size(), [&](size_t i, OSCMessage& m) { m.addBOOL(cells[i] > 0); });
                    break;
                }
                const double v = item.pubType == kPublishIndex ? e->mbg()->doubleValue() : e->mbg()->normalizedValue();
                send(to->node, [&](OSCMessage& m) { m.addFloat(float(v)); });
            }
            break;
        case K::SliderGrid:
            if (const Ref<MultiSliderElement>& e = item.sliderGrid; e && e->msg()) {
                std::vector<Ref<SliderUIObject>> sliders;
                // Slots without a slider are left out. The list is then shorter than the list of
                // cell nodes, and publishCells sends nothing rather than values shifted to the
                // wrong cells.
                for (long i = 0; i < e->msg()->cellCount(); ++i)
                    if (Ref<SliderUIObject> slider = e->msg()->sliderAt(i)) sliders.push_back(slider);
                publishCells(*to, sliders.size(), [&](size_t i, OSCMessage& m) {
                    m.addFloat(float(item.publishNorm ? sliders[i]->doubleValue() : sliders[i]->rangedValue()));
                });
            }
            break;
        default: break;
    }
}

Value ControlSurfaceView::createLocalPresetSnapshot() {
    if (objectDeleted()) return Value();
    Value classes = Value::array(), keyArray = Value::array();
    // The two arrays are filled side by side, so the same index in both belongs to one item. Items
    // without a kind name appear in neither.
    for (const std::string& key : keys())
        if (std::string kind = kindNameForKey(key); !kind.empty()) {
            classes.push_back(Value(kind));
            keyArray.push_back(Value(key));
        }
    Value snap = Value::dictionary({{"classArray", classes}, {"keyArray", keyArray}});
    Value builder = createSnapshot();
    if (!builder.isDictionary()) builder = Value::dictionary();
    const Value entries = itemSnapshots();
    // Laid over the builder's own snapshot key by key, so that the options kept here travel with
    // the control's data. Loading takes them out again through itemEntriesOfSnapshot.
    for (const auto& [key, entry] : entries.asDictionary()) builder.set(key, snapshotOfEntry(entry));
    snap.set("uiBuilder", std::move(builder));
    return snap;
}

// Replaces the whole canvas. The steps depend on each other: old items go, new ones are made,
// menus are filled, the builder snapshot sets the controls, and the options come last. Query syncs
// and cell node syncs are held back meanwhile, so clients and receivers don't see the steps in
// between.
void ControlSurfaceView::loadLocalPresetSnapshot(const Value& given) {
    if (objectDeleted() || !given.isDictionary()) return;
    const LoadingScope loading(*this);
    const HoldCellNodes hold(*this);
    // A preset or a project holds what a layout file may: the same budget of cells.
    const Value snap = ControlSurfaceLayoutFile::capCells(given);
    const Value& classes = snap["classArray"];
    const Value& keyArray = snap["keyArray"];
    // The nodes of keys that come back stay, with the receivers bound to them.
    std::set<std::string> kept;
    if (classes.isArray() && keyArray.isArray())
        for (size_t i = 0; i < std::min({classes.size(), keyArray.size(), kMaxItems}); ++i)
            if (keyArray.at(i).isString()) kept.insert(cleanKey(keyArray.at(i).asString()));
    // For a key that returns only the control is deleted; its node stays for the new item to find.
    // Other items go with node and options. The keys were cleaned when they were collected,
    // because createItemOfKind cleans them as well and the paths have to match.
    for (const std::string& key : keys()) {
        if (kept.count(key))
            deleteItemWithKey(key);
        else
            deleteItem(key);
    }
    // A dictionary without both lists leaves an empty canvas: no key was collected as returning,
    // so the items above went with their nodes.
    if (!classes.isArray() || !keyArray.isArray()) {
        syncQueryNodes(false);
        return;
    }
    for (size_t i = 0; i < cappedCount(std::min(classes.size(), keyArray.size()), "loadLocalPresetSnapshot:"); ++i)
        if (classes.at(i).isString() && keyArray.at(i).isString())
            createItemOfKind(classes.at(i).asString(), keyArray.at(i).asString());
    if (const Value& builder = snap["uiBuilder"]; builder.isDictionary()) {
        // A pop-up's items before the choice the builder's snapshot names.
        const Value items = itemEntriesOfSnapshot(builder);
        // Entry texts first, then the state of the controls, then the options, whose setters need
        // the finished control, as with a grid's range or a button's type.
        for (const std::string& key : keys()) loadMenuItems(key, items[key]);
        loadSnapshot(builder);
        for (const std::string& key : keys()) loadItemOptions(key, items[key]);
    }
    syncQueryNodes(false);
    // One notice for the whole rebuilt subtree.
    if (Ref<ControlSurface> surface = controlSurface(); surface && surface->oscQueryEnableState())
        ControlSurface::oscQueryNotice({ControlSurface::OSCQueryNotice::Kind::Changed, surface->oscQueryPath(), {}});
    noteItemsChanged();
}

// Puts three lists of equal length on the pasteboard: kind names, snapshots and keys, in the order
// the caller gave. Keys without an item are passed over. If none is left, or archiving fails, the
// pasteboard keeps what it had and the result is false.
bool ControlSurfaceView::copyItems(const std::vector<std::string>& keys) {
    if (objectDeleted() || keys.empty()) return false;
    const Value items = itemSnapshots();
    Value classes = Value::array(), snaps = Value::array(), keyArray = Value::array();
    for (const std::string& key : keys) {
        const std::string kind = kindNameForKey(key);
        if (kind.empty()) continue;
        classes.push_back(Value(kind));
        snaps.push_back(items[key].isDictionary() ? items[key] : Value::dictionary());
        keyArray.push_back(Value(key));
    }
    if (keyArray.empty()) return false;
    const auto archived = keyedarchive::archive(
        Value::dictionary({{"classArray", classes}, {"snapArray", snaps}, {"keyArray", keyArray}}));
    if (!archived) return false;
    KXPasteboard::storeObject(Value(*archived), kPasteboardKey, InspectorObject::kPasteboardName);
    return true;
}

// Loads one entry into an item that already exists, without touching the others. The key is that
// of the target item and may differ from the one the entry was saved under, as after a paste or a
// rename.
void ControlSurfaceView::loadItemSnapshot(const std::string& key, const Value& given) {
    // Within the cells the other items leave.
    const size_t room = size_t(cellsLeftFor(key));
    bool cut = false;
    const Value entry = ControlSurfaceLayoutFile::entryWithin(kindNameForKey(key), given, room, &cut);
    if (cut)
        cslog::entryLine("cells left",
                         "\t\terr: -[ControlSurfaceView loadItemSnapshot:] - \"%s\" is cut to the %zu cells left",
                         key.c_str(), room);
    // A builder snapshot also sets the grid: the canvas keeps its own.
    const bool mode = gridMode(), editing = gridModeEditFlag();
    const gfx::Size size = gridSize();
    loadMenuItems(key, entry);
    // Wrapped as a builder snapshot that holds this one item, so the builder's usual loading can
    // be used for it.
    loadSnapshot(Value::dictionary({{"items", Value::dictionary({{key, entry}})}}));
    loadItemOptions(key, entry);
    setGridMode(mode);
    setGridModeEditFlag(editing);
    // A size of 0 means there was none to restore, so it isn't set back.
    if (size.width > 0 && size.height > 0) setGridSize(size);
}

// Makes the copied items beside those already there and returns their keys in order. Nothing is
// returned when the pasteboard holds no fitting payload; an empty list means the payload was read
// but no item could be made.
std::optional<std::vector<std::string>> ControlSurfaceView::pasteItems() {
    if (objectDeleted()) return std::nullopt;
    const auto payload =
        keyedarchive::unarchiveStored(KXPasteboard::objectForKey(kPasteboardKey, InspectorObject::kPasteboardName));
    if (!payload || !payload->isDictionary()) return std::nullopt;
    const Value &classes = (*payload)["classArray"], &snaps = (*payload)["snapArray"],
                &keyArray = (*payload)["keyArray"];
    if (!classes.isArray() || !snaps.isArray() || !keyArray.isArray()) return std::nullopt;
    std::vector<std::string> made;
    const size_t n = cappedCount(std::min({classes.size(), snaps.size(), keyArray.size()}), "_ctxMenuPaste:");
    for (size_t i = 0; i < n; ++i) {
        if (!classes.at(i).isString() || !keyArray.at(i).isString()) continue;
        // A unique key is asked for, so pasting a copy of "vol" onto its own canvas gives "vol_2".
        // The snapshot is then loaded under the new key, and the original stays as it is.
        const auto key = createItemOfKind(classes.at(i).asString(), keyArray.at(i).asString(), true);
        if (!key) continue;
        if (snaps.at(i).isDictionary()) loadItemSnapshot(*key, snaps.at(i));
        made.push_back(*key);
    }
    // createItemOfKind has announced the new items one by one. This last sync takes in what the
    // loaded snapshots changed and sends no notices itself.
    syncQueryNodes(false);
    noteItemsChanged();
    return made;
}

// Keys without an item are passed over by deleteItem. Each deletion syncs the query nodes and
// refreshes the inspectors by itself.
void ControlSurfaceView::deleteItems(const std::vector<std::string>& keys) {
    for (const std::string& key : keys) deleteItem(key);
}

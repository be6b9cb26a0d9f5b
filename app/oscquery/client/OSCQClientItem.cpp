/*
 * Ties one control of an OSCQuery client view, found by its key, to the inspector pane for its
 * item type. The item holds the publish choices, while the control is looked up in the view at
 * each use, so the code copes with a view that is gone. Selection runs both ways: a control's
 * inspection change reaches followModel, which inspects or drops the item through its pane. Edits
 * in a pane go to the item's setters, and refresh reads the item back into the pane. Panes are
 * shared, one per kind, and built together on first use.
 */
#include "app/oscquery/client/OSCQClientItem.h"

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <map>

#include "app/control/mirror/ValueRefItemTypes.h"
#include "app/control/receivers/BoolNodeReceiver.h"
#include "app/control/receivers/ColorNodeReceiver.h"
#include "app/control/receivers/FloatNodeReceiver.h"
#include "app/control/receivers/ReceiverExpression.h"
#include "app/elements/base/ElementBox.h"
#include "app/elements/color/ColorElementHSV.h"
#include "app/elements/grids/GridElements.h"
#include "app/elements/position/PositionElement.h"
#include "app/elements/text/StringElement.h"
#include "app/foundation/chains/ObjectChainObjectView.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/foundation/inspectors/InspectorObjectView.h"
#include "app/oscquery/client/OSCQueryClient.h"
#include "app/oscquery/client/OSCQueryClientView.h"
#include "platform/foundation/Log.h"

using namespace valrefitems;

namespace {
// The element box that shows a key's control (nullptr for sliders and buttons).
Ref<ElementBox> boxOf(const OSCQueryClientView& view, const std::string& key) {
    // The lookups run in turn and the first match wins; the generic one does not stand in for
    // pop-ups, positions and strings, which have lookups of their own.
    if (Ref<ElementBox> e = view.elementForKey(key)) return e;
    if (Ref<PopUpElement> p = view.popUpElementForKey(key)) return p;
    if (Ref<PositionElement> p = view.positionElementForKey(key)) return p;
    if (Ref<StringElement> s = view.stringElementForKey(key)) return s;
    return nullptr;
}
}  // namespace

// label_ is copied from the member key_, as the parameter has been moved from by then. Members
// initialise in declaration order, so key_ must stay declared before label_.
OSCQClientItem::OSCQClientItem(const Ref<OSCQueryClientView>& view, std::string key, int32_t itemType)
    : view_(view), key_(std::move(key)), itemType_(itemType), label_(key_) {}

Ref<OSCQClientItem> OSCQClientItem::make(const Ref<OSCQueryClientView>& view, const std::string& key,
                                         int32_t itemType) {
    return makeObject<OSCQClientItem>(view, key, itemType);
}

// The name used when no label applies: the last part of the OSC address, so "/synth/freq" gives
// "freq". An address without a slash comes back whole, since npos + 1 is 0. A key that does not
// parse is shown as it is.
std::string OSCQClientItem::title() const {
    std::string address;
    if (!OSCQueryClientView::parseKey(key_, &address, nullptr)) return key_;
    return address.substr(address.find_last_of('/') + 1);
}

// The single inspectable object behind the key, or nullptr for colour wheels, grids and positions.
// Callers take nullptr to mean that they must handle the element box themselves.
Ref<KXUIObject> OSCQClientItem::model() const {
    Ref<OSCQueryClientView> v = view();
    if (!v) return nullptr;
    if (Ref<SliderUIObject> s = v->sliderForKey(key_)) return s;
    if (Ref<ButtonUIObject> b = v->buttonForKey(key_)) return b;
    if (Ref<PopUpElement> p = v->popUpElementForKey(key_)) return p->popUpButton();
    if (Ref<StringElement> t = v->stringElementForKey(key_)) return t->textField();
    return nullptr;
}

// Marks the control itself as inspected or not, without touching the pane or inspected_. The
// inspect functions are static and belong to the concrete classes, hence the chain of casts.
void OSCQClientItem::inspectInner(bool flag) {
    Ref<OSCQueryClientView> v = view();
    if (!v) return;
    if (Ref<KXUIObject> m = model()) {
        // A control already in the wanted state is left alone. This also ends the round trip when
        // a control reports its change back through inspectDidChange while the item is still being
        // inspected.
        if (m->inspected() == flag) return;
        if (auto s = std::dynamic_pointer_cast<SliderUIObject>(m))
            flag ? SliderUIObject::inspectThisObject(s) : SliderUIObject::uninspectThisObject(s.get());
        else if (auto b = std::dynamic_pointer_cast<ButtonUIObject>(m))
            flag ? ButtonUIObject::inspectThisObject(b) : ButtonUIObject::uninspectThisObject(b.get());
        else if (auto p = std::dynamic_pointer_cast<PopUpButtonUIObject>(m))
            flag ? PopUpButtonUIObject::inspectThisObject(p) : PopUpButtonUIObject::uninspectThisObject(p.get());
        else if (auto t = std::dynamic_pointer_cast<StringElementTextField>(m))
            flag ? StringElementTextField::inspectThisObject(t) : StringElementTextField::uninspectThisObject(t.get());
        return;
    }
    // No single model, so the key belongs to a colour wheel, a grid or a position. Positions are
    // not found by elementForKey and need their own lookup in the last branch.
    Ref<ElementBox> box = v->elementForKey(key_);
    if (auto wheel = std::dynamic_pointer_cast<ColorElementHSV>(box)) {
        if (wheel->colorUI()->inspected() != flag)
            flag ? ColorWheel::inspectThisObject(wheel->colorUI())
                 : ColorWheel::uninspectThisObject(wheel->colorUI().get());
    } else if (auto grid = std::dynamic_pointer_cast<MultiSliderElement>(box)) {
        flag ? grid->inspectUnderlyingItem() : grid->uninspectUnderlyingItem();
    } else if (auto grid = std::dynamic_pointer_cast<MultiButtonElement>(box)) {
        flag ? grid->inspectUnderlyingItem() : grid->uninspectUnderlyingItem();
    } else if (Ref<PositionElement> position = v->positionElementForKey(key_)) {
        position->setInspected(flag);
    }
}

// The element box, where there is one, owns the label state. The item's own fields serve only
// sliders, buttons and keys whose view or control is gone.
bool OSCQClientItem::useLabel() const {
    if (Ref<OSCQueryClientView> v = view())
        if (Ref<ElementBox> box = boxOf(*v, key_)) return box->useLabel();
    std::lock_guard lk(labelLock_);
    return useLabel_;
}

std::string OSCQClientItem::label() const {
    if (Ref<OSCQueryClientView> v = view())
        if (Ref<ElementBox> box = boxOf(*v, key_)) return box->label();
    std::lock_guard lk(labelLock_);
    return label_;
}

void OSCQClientItem::setUseLabel(bool flag) {
    Ref<OSCQueryClientView> v = view();
    if (Ref<ElementBox> box = v ? boxOf(*v, key_) : nullptr) {
        box->setUseLabel(flag);
    } else {
        {
            // The inner scope lets the lock go before applyLabel, which takes labelLock_ again.
            std::lock_guard lk(labelLock_);
            // Returns from the whole method, so an unchanged flag causes neither a relabel nor a
            // pane refresh.
            if (useLabel_ == flag) return;
            useLabel_ = flag;
        }
        applyLabel();
    }
    if (inspected()) inspectorInstance()->setNeedsRefresh();
}

void OSCQClientItem::setLabel(const std::string& label) {
    Ref<OSCQueryClientView> v = view();
    if (Ref<ElementBox> box = v ? boxOf(*v, key_) : nullptr) {
        box->setLabel(label);
    } else {
        {
            std::lock_guard lk(labelLock_);
            label_ = label;
        }
        applyLabel();
    }
    if (inspected()) inspectorInstance()->setNeedsRefresh();
}

// Pushes the name to show onto a slider or button. Element boxes are not handled here, because the
// setters give them their label directly.
void OSCQClientItem::applyLabel() {
    Ref<OSCQueryClientView> v = view();
    if (!v) return;
    std::string shown;
    {
        std::lock_guard lk(labelLock_);
        // The text is copied under the lock and used after it, so no view call runs with
        // labelLock_ held. An empty label counts as none: with the label on but blank,
        // "/synth/freq" still shows "freq".
        shown = useLabel_ && !label_.empty() ? label_ : std::string();
    }
    if (shown.empty()) shown = title();
    if (Ref<SliderUIObject> s = v->sliderForKey(key_)) {
        s->setSliderName(shown);
    } else if (Ref<ButtonUIObject> b = v->buttonForKey(key_)) {
        b->setTitle(shown);
        b->setTitle2(shown);
    }
}

void OSCQClientItem::setPublishNormalized(bool flag) {
    // exchange stores the new flag and returns the old one in one step, so of two concurrent calls
    // with the same new value only one goes on to publish.
    if (publishNormalized_.exchange(flag) == flag) return;
    // Sliders are left out: for them this call changes the flag without sending the value again.
    if (Ref<OSCQueryClientView> v = view(); v && itemType_ != kItemSlider) v->publishVal(key_);
    if (inspected()) inspectorInstance()->setNeedsRefresh();
}

// The highest publish type an item accepts. Pop-ups and multi-buttons choose one of three rows, 0
// to 2. A colour input combines two bits, 1 for RGB and 2 for HSV, so its values run from 0 to 3.
// Other items accept only 0.
int32_t OSCQClientItem::maxPublishType(int32_t itemType) {
    switch (itemType) {
        case kItemPopUpButton:
        case kItemMultiMomentary:
        case kItemMultiToggle: return 2;
        case kItemColorInput: return 3;
        default: return 0;
    }
}

// Returns false only for a type out of range for this item. Setting the current type again
// succeeds without rebuilding or publishing anything.
bool OSCQClientItem::setPublishType(int32_t type) {
    if (type < 0 || type > maxPublishType(itemType_)) return false;
    if (publishType_.exchange(type) == type) return true;
    if (Ref<OSCQueryClientView> v = view()) {
        // The order matters: the send nodes are rebuilt for the new type first, then the value is
        // published to them, and last the drag sources are refreshed, since they read the node
        // paths from the view.
        v->rebuildSendNodes(key_);
        v->publishVal(key_);
    }
    updateDragSourceSnapshots();
    if (inspected()) inspectorInstance()->setNeedsRefresh();
    return true;
}

// The fill as a fraction of the grid's range, not in the range's units; the pane converts in both
// directions. Gives 0 when the key has no multi-slider.
double OSCQClientItem::fillValue() const {
    Ref<OSCQueryClientView> v = view();
    auto grid = v ? std::dynamic_pointer_cast<MultiSliderElement>(v->elementForKey(key_)) : nullptr;
    return grid ? grid->msg()->fillValue() : 0;
}

void OSCQClientItem::setFillValue(double value) {
    Ref<OSCQueryClientView> v = view();
    auto grid = v ? std::dynamic_pointer_cast<MultiSliderElement>(v->elementForKey(key_)) : nullptr;
    // NaN and infinities are dropped silently and the old fill stays.
    if (!grid || !std::isfinite(value)) return;
    grid->msg()->setFillValue(value);
    if (inspected()) inspectorInstance()->setNeedsRefresh();
}

// Rebuilds what a drag from this control offers to receivers. Each snapshot carries the send
// node's path as "src", so it must run again whenever that path or the publish type changes.
void OSCQClientItem::updateDragSourceSnapshots() {
    Ref<OSCQueryClientView> v = view();
    if (!v) return;
    // True means the key belonged to a colour wheel or a grid and is finished, even if nothing
    // could be offered.
    if (updateElementDragSourceSnapshots(*v)) return;
    Ref<KXUIObject> m = model();
    if (!m) return;
    // Cleared before the path is checked, so a control without a send node offers nothing rather
    // than a stale path.
    m->clearDSDragSourceSnapshotsDict();
    const std::string src = v->sendNodePath(key_);
    if (src.empty()) return;
    // snap is taken by value because the source path is written into it before it is handed over.
    const auto put = [&](Value snap, const char* kind) {
        snap.set("src", src);
        m->setDSDragSourceSnapshot(snap, kind);
    };
    // Text inputs leave here after the clearing above, so they end up with no drag source.
    if (itemType_ == kItemTextInput) return;
    if (itemType_ == kItemPopUpButton) {
        // The index on the send node; the other forms offer no number.
        if (publishType() == 0) {
            put(FloatNodeReceiver::createGenericNonNormalizedSnapshot(), "FloatNodeReceiver");
            put(FloatNodeReceiver::createGenericNonNormalizedSnapshot(), "IndexNodeReceiver");
        }
    } else if (itemType_ == kItemSlider) {
        // A normalised slider uses the generic float snapshot and offers no index. Otherwise the
        // non-normalized snapshot serves both as index and as float.
        if (publishNormalized()) {
            put(FloatNodeReceiver::createGenericSnapshot(), "FloatNodeReceiver");
        } else {
            put(FloatNodeReceiver::createGenericNonNormalizedSnapshot(), "IndexNodeReceiver");
            put(FloatNodeReceiver::createGenericNonNormalizedSnapshot(), "FloatNodeReceiver");
        }
        put(BoolNodeReceiver::createGenericValFromInputSnapshot(), "BoolNodeReceiver");
    } else {
        // A momentary button toggles its receiver on each rise, while a toggle passes its own
        // state on.
        put(itemType_ == kItemMomentaryButton ? BoolNodeReceiver::createGenericToggleOnAllRisesSnapshot()
                                              : BoolNodeReceiver::createGenericValFromInputSnapshot(),
            "BoolNodeReceiver");
        put(FloatNodeReceiver::createGenericSnapshot(), "FloatNodeReceiver");
    }
}

// Returns false only when the key has neither a colour wheel nor a cell group, which tells the
// caller to go on with the single control.
bool OSCQClientItem::updateElementDragSourceSnapshots(const OSCQueryClientView& v) {
    const Ref<ElementBox> e = v.elementForKey(key_);
    const std::string src = v.sendNodePath(key_);
    if (auto colour = std::dynamic_pointer_cast<ColorElementHSV>(e)) {
        // The colour itself, from the send node.
        const Ref<ColorWheel>& wheel = colour->colorUI();
        if (!wheel) return true;
        wheel->clearDSDragSourceSnapshotsDict();
        if (src.empty()) return true;
        Value snap = ColorNodeReceiver::createGenericSnapshot();
        snap.set("src", src);
        wheel->setDSDragSourceSnapshot(snap, "ColorNodeReceiver");
        return true;
    }
    Ref<CellGroup> group;
    std::string whole;  // the node every cell offers when cells have no nodes of their own
    if (auto buttons = std::dynamic_pointer_cast<MultiButtonElement>(e)) {
        group = buttons->mbg();
        // Type 2 is one node per button, so whole stays empty and each cell uses its own path.
        // With types 0 and 1 the grid has one node and all cells offer that.
        if (publishType() != 2) whole = src;
    } else if (auto sliders = std::dynamic_pointer_cast<MultiSliderElement>(e)) {
        group = sliders->msg();
    }
    if (!group) return false;
    // Paths and cells are matched by index, so they are used only when their counts agree: with 8
    // cells and 6 paths no cell takes a path, rather than the first six taking what may be another
    // cell's.
    const std::vector<std::string> paths = src.empty() ? std::vector<std::string>{} : v.subNodePaths(key_);
    const auto cells = group->cells()->lockCreateArrayCopy();
    for (size_t i = 0; i < cells.size(); ++i) {
        if (!cells[i]) continue;
        // Clearing comes before the check for a path, so cells skipped below lose their old
        // sources too.
        cells[i]->clearDSDragSourceSnapshotsDict();
        // A grid whose nodes wait for its new counts offers nothing meanwhile.
        const std::string from = !whole.empty() ? whole : paths.size() == cells.size() ? paths[i] : std::string();
        if (from.empty()) continue;
        // The pair is copied out of the braced list, whose elements are const; a reference would
        // not let src be set on the snapshot.
        for (auto [snap, kind] : {std::pair{BoolNodeReceiver::createGenericValFromInputSnapshot(), "BoolNodeReceiver"},
                                  std::pair{FloatNodeReceiver::createGenericSnapshot(), "FloatNodeReceiver"}}) {
            snap.set("src", from);
            cells[i]->setDSDragSourceSnapshot(snap, kind);
        }
    }
    return true;
}

// ---- inspection

Ref<InspectorObject> OSCQClientItem::inspectorInstance() const { return OSCQItemInspector::forItemType(itemType_); }

void OSCQClientItem::setInspected(bool flag) {
    // Only a real change goes further, which keeps repeated notices from the pane and the control
    // from going round.
    if (inspected_.exchange(flag) == flag) return;
    // Leaving the pane lets the inner control go too; a position shows the flag itself.
    if (!flag) {
        inspectInner(false);
    } else if (Ref<OSCQueryClientView> v = view()) {
        if (Ref<PositionElement> position = v->positionElementForKey(key_)) position->setInspected(true);
    }
}

// Makes this item the inspected one. An item type without a pane returns before anything is let
// go, so the current selection survives.
void OSCQClientItem::inspectThisObject(const Ref<OSCQClientItem>& item) {
    if (!item) return;
    Ref<InspectorObject> pane = item->inspectorInstance();
    if (!pane) return;
    // The other items must go first: done after the next two calls, this would drop the item just
    // inspected.
    OSCQueryClient::uninspectOSCQClientItems();
    item->inspectInner(true);
    pane->inspectThisObject(item);
}

// Only tells the pane; the inner control is let go by setInspected(false).
void OSCQClientItem::uninspectThisObject(const Ref<OSCQClientItem>& item) {
    if (!item) return;
    if (Ref<InspectorObject> pane = item->inspectorInstance()) pane->uninspectThisObject(item);
}

// Brings the item into line with its control. Nothing happens when both already agree, so a notice
// caused by the item's own inspection ends here.
void OSCQClientItem::followModel(bool modelInspected) {
    if (modelInspected && !inspected()) {
        inspectThisObject(selfRef<OSCQClientItem>());
        // The pane comes first in its chain, beside the slider's or button's own.
        Ref<InspectorObject> pane = inspectorInstance();
        // Both flags are gathered first so that the chains are resized and recalculated at most
        // once, and only if needed.
        bool moved = false, joined = false;
        if (pane->chain()) {
            moved = pane->quietlyMoveToBeginningOfChain();
        } else {
            // A pane not yet in a chain is refreshed first to give it the chance to join one; only
            // then can it be moved to the front.
            joined = pane->refresh();
            if (pane->chain()) moved = pane->quietlyMoveToBeginningOfChain();
        }
        if (joined) InspectorChainManager::resizeChainViews();
        if (moved) InspectorChainManager::recalculateChainViews();
    } else if (!modelInspected && inspected()) {
        uninspectThisObject(selfRef<OSCQClientItem>());
    }
}

void OSCQClientItem::inspectDidChange(SliderUIObject* slider) {
    if (slider) followModel(slider->inspected());
}

void OSCQClientItem::inspectDidChange(ButtonUIObject* button) {
    if (button) followModel(button->inspected());
}

void OSCQClientItem::inspectDidChange(PopUpButtonUIObject* popUp) {
    if (popUp) followModel(popUp->inspected());
}

void OSCQClientItem::inspectDidChange(StringElementTextField* field) {
    if (field) followModel(field->inspected());
}

void OSCQClientItem::elementInspectDidChange(ElementBox*, bool flag) { followModel(flag); }

// Shift-pressing an inspected element passes false and drops it. Any other press passes true,
// which inspects the element or, if it is inspected already, changes nothing.
void OSCQClientItem::elementPressed(ElementBox*, bool shift) { followModel(!(shift && inspected())); }

bool OSCQClientItem::isReceiverPathSafeForPopUpButton(KXNodeReceiver*, const std::string& path, PopUpButtonUIObject*) {
    return isPathSafe(path, "-[OSCQPopUpButton isReceiver:pathSafe:forPopUpButton:]");
}

// Refuses a receiver path that begins with the item's own send node, as the control would then be
// driven by its own output. With own "/q/x", both "/q/x" and "/q/x/2" are refused and "/q/y"
// passes. Without a view or a send node there is nothing to loop through and every path passes.
// caller only names the source in the log.
bool OSCQClientItem::isPathSafe(const std::string& path, const char* caller) const {
    Ref<OSCQueryClientView> v = view();
    const std::string own = v ? v->sendNodePath(key_) : std::string();
    if (own.empty() || path.compare(0, own.size(), own) != 0) return true;
    KXLog("\t\terr: detected feedback loop, preventing receiver sync in %s", caller);
    return false;
}

bool OSCQClientItem::isReceiverPathSafeForSlider(FloatNodeReceiver*, const std::string& path, SliderUIObject*) {
    return isPathSafe(path, "-[OSCQSlider isReceiver:pathSafe:forSlider:]");
}

bool OSCQClientItem::isReceiverPathSafeForButton(BoolNodeReceiver*, const std::string& path, ButtonUIObject*) {
    return isPathSafe(path, "-[OSCQButton isReceiver:pathSafe:forButton:]");
}

// ---- the panes

struct OSCQItemInspector::Kind {
    const char* name;
    // The item types that share this pane; each type should stand in one entry, as forItemType
    // stops at the first match.
    std::vector<int32_t> itemTypes;
    // The optional rows that buildViews adds. In publishRows the position of a title is the
    // publish type it sets, so reordering the titles changes their meaning, and a row beyond
    // maxPublishType would be refused.
    bool normalize = false, fill = false, rgbHsv = false;
    std::vector<const char*> publishRows{};
};

namespace {
// In the order the client lets its controls go.
const OSCQItemInspector::Kind kPanes[] = {
    {"OSCQuery Slider", {kItemSlider}, true},
    {"OSCQuery Button", {kItemToggle, kItemMomentaryButton}},
    {"OSCQuery PopUp Button", {kItemPopUpButton}, false, false, false, {"Index", "One Node per Item", "Title"}},
    {"OSCQuery Color Wheel", {kItemColorInput}, false, false, true},
    {"OSCQuery Position", {kItem2DPosition}, true},
    {"OSCQuery Multi-Button",
     {kItemMultiMomentary, kItemMultiToggle},
     false,
     false,
     false,
     {"Normalised Index", "Index", "One Node per Button"}},
    {"OSCQuery Multi-Slider", {kItemMultiSlider}, true, true},
    {"OSCQuery String", {kItemTextInput}},
};

ui::ControlState stateOf(bool on) { return on ? ui::ControlState::On : ui::ControlState::Off; }
}  // namespace

const std::vector<Ref<OSCQItemInspector>>& OSCQItemInspector::all() {
    // Live for the process: their views must not outlive the window system at exit.
    static auto* panes = new std::vector<Ref<OSCQItemInspector>>([] {
        std::vector<Ref<OSCQItemInspector>> out;
        // Panes are appended in table order, and forItemType relies on that to use one index for
        // both kPanes and this vector.
        for (const Kind& k : kPanes) {
            Ref<OSCQItemInspector> i = makeObject<OSCQItemInspector>();
            i->setWorkspaceInspector(true);
            i->setName(k.name);
            i->buildViews(k);
            i->awakeFromNib();
            InspectorChainManager::registerInspectorObject(i);
            out.push_back(i);
        }
        return out;
    }());
    return *panes;
}

// Gives nullptr for a type that no entry lists; inspectThisObject checks for this.
Ref<OSCQItemInspector> OSCQItemInspector::forItemType(int32_t itemType) {
    const auto& panes = all();
    for (size_t i = 0; i < std::size(kPanes); ++i)
        for (int32_t t : kPanes[i].itemTypes)
            if (t == itemType) return panes[i];
    return nullptr;
}

void OSCQItemInspector::buildViews(const Kind& kind) {
    // Rows from the top: the label, then the kind's own controls.
    const double rowHeight = 26;
    const int rows =
        1 + (kind.normalize ? 1 : 0) + (kind.fill ? 1 : 0) + (kind.rgbHsv ? 2 : 0) + int(kind.publishRows.size());
    // The multi-slider pane has three rows (label, normalise, fill), so it is 32 + 3 * 26 = 110
    // high. A flag that adds a row below must be counted here as well, or the last row falls
    // outside the pane.
    const double height = 32 + rows * rowHeight;
    auto pane = InspectorObjectView::initWithFrame(gfx::Rect(0, 0, 280, height));
    double y = 30;
    // Returns the current row's position and moves y to the next: 30, 56, 82 and so on.
    const auto nextRow = [&] {
        const double at = y;
        y += rowHeight;
        return at;
    };
    // The actions hold the pane weakly: the pane owns the controls that own the actions, so a
    // strong reference would form a cycle.
    WeakRef<OSCQItemInspector> weak = selfRef<OSCQItemInspector>();
    const double labelRow = nextRow();
    labelToggle_ = ui::Button::checkboxWithTitle("Label", ui::Action([weak](Object*) {
                                                     // The control is passed along because the toggle and
                                                     // the field share one handler, which tells them
                                                     // apart by pointer.
                                                     if (auto i = weak.lock()) i->labelItemUsed(i->labelToggle_.get());
                                                 }));
    labelToggle_->setFrame(gfx::Rect(8, labelRow, 70, 20));
    labelField_ = ui::TextField::initWithFrame(gfx::Rect(82, labelRow, 190, 22));
    labelField_->setAction(ui::Action([weak](Object*) {
        if (auto i = weak.lock()) i->labelItemUsed(i->labelField_.get());
    }));
    pane->addSubview(labelToggle_);
    pane->addSubview(labelField_);
    if (kind.normalize) {
        normalizeToggle_ = ui::Button::checkboxWithTitle("Normalised", ui::Action([weak](Object*) {
                                                             if (auto i = weak.lock()) i->normalizeToggleUsed();
                                                         }));
        normalizeToggle_->setFrame(gfx::Rect(8, nextRow(), 200, 20));
        pane->addSubview(normalizeToggle_);
    }
    if (kind.fill) {
        const double row = nextRow();
        auto caption = ui::TextField::labelWithString("Fill");
        caption->setFrame(gfx::Rect(8, row + 2, 70, 18));
        pane->addSubview(caption);
        fillValueField_ = ui::TextField::initWithFrame(gfx::Rect(82, row, 190, 22));
        fillValueField_->setAction(ui::Action([weak](Object*) {
            if (auto i = weak.lock()) i->fillValueFieldUsed();
        }));
        pane->addSubview(fillValueField_);
    }
    if (kind.rgbHsv) {
        const auto make = [&](const char* title) {
            auto b = ui::Button::checkboxWithTitle(title, ui::Action([weak](Object*) {
                                                       if (auto i = weak.lock()) i->publishButtonUsed();
                                                   }));
            b->setFrame(gfx::Rect(8, nextRow(), 200, 20));
            pane->addSubview(b);
            return b;
        };
        publishRGBButton_ = make("Publish RGB");
        publishHSVButton_ = make("Publish HSV");
    }
    if (!kind.publishRows.empty()) {
        // The rows share a box of their own, so they form one radio group.
        const double top = y;
        auto box = ui::View::initWithFrame(gfx::Rect(8, top, 264, rowHeight * double(kind.publishRows.size())));
        for (size_t r = 0; r < kind.publishRows.size(); ++r) {
            nextRow();
            // Copied into the action by value; it is the publish type that the button sets.
            const auto row = int32_t(r);
            auto b = ui::Button::radioButtonWithTitle(kind.publishRows[r], ui::Action([weak, row](Object*) {
                                                          if (auto i = weak.lock()) i->publishTypeRowUsed(row);
                                                      }));
            // Placed relative to the box, so the rows start again at 0 here.
            b->setFrame(gfx::Rect(0, rowHeight * double(r), 264, 20));
            box->addSubview(b);
            publishTypeRows_.push_back(b);
        }
        pane->addSubview(box);
    }
    pane->setObject(selfRef<OSCQItemInspector>());
    setObjectView(pane);
}

// Copies the inspected item's state into the controls. Controls that this kind lacks are null and
// are skipped. The base class's result is passed on, since followModel uses it to decide whether
// to resize the chains.
bool OSCQItemInspector::refresh() {
    if (deleted()) return false;
    const bool result = InspectorObject::refresh();
    Ref<OSCQClientItem> item = inspectedObject();
    if (!item) return result;
    if (auto pane = std::dynamic_pointer_cast<ObjectChainObjectView>(objectView()))
        pane->setRightJustifiedStringTitle("(" + item->key() + ")");
    if (normalizeToggle_) normalizeToggle_->setState(stateOf(item->publishNormalized()));
    for (size_t r = 0; r < publishTypeRows_.size(); ++r)
        publishTypeRows_[r]->setState(stateOf(int32_t(r) == item->publishType()));
    // The publish type is read as bits here: 3 turns both boxes on, 2 only HSV, 0 neither.
    if (publishRGBButton_) publishRGBButton_->setState(stateOf(item->publishType() & 1));
    if (publishHSVButton_) publishHSVButton_->setState(stateOf(item->publishType() & 2));
    if (fillValueField_) {
        // In the range's units.
        Ref<OSCQueryClientView> v = item->view();
        auto grid = v ? std::dynamic_pointer_cast<MultiSliderElement>(v->elementForKey(item->key())) : nullptr;
        if (grid) {
            const double lo = grid->minRange(), hi = grid->maxRange();
            char text[64];
            // With a range of 20 to 220 and a fill of 0.25 this shows 200 * 0.25 + 20 = 70. Four
            // significant digits are kept, so 1234.6 appears as 1235.
            std::snprintf(text, sizeof text, "%.4g", (hi - lo) * item->fillValue() + lo);
            fillValueField_->setStringValue(text);
        }
    }
    const bool on = item->useLabel();
    labelToggle_->setState(stateOf(on));
    // With the label off the field is blank and disabled, but the item's stored label is untouched
    // and returns when it is switched on.
    labelField_->setStringValue(on ? item->label() : std::string());
    labelField_->setEnabled(on);
    return result;
}

void OSCQItemInspector::labelItemUsed(ui::View* sender) {
    Ref<OSCQClientItem> item = inspectedObject();
    if (!sender || !item) return;
    if (sender == labelToggle_.get()) {
        const bool on = labelToggle_->state() == ui::ControlState::On;
        item->setUseLabel(on);
        // Read back after setUseLabel, so the field shows the label the item or its element box
        // really holds.
        labelField_->setStringValue(on ? item->label() : std::string());
        labelField_->setEnabled(on);
    } else if (sender == labelField_.get()) {
        item->setLabel(labelField_->stringValue());
    }
}

void OSCQItemInspector::normalizeToggleUsed() {
    Ref<OSCQClientItem> item = inspectedObject();
    if (!item || !normalizeToggle_) return;
    item->setPublishNormalized(normalizeToggle_->state() == ui::ControlState::On);
    setNeedsRefresh(true);
}

void OSCQItemInspector::publishTypeRowUsed(int32_t row) {
    Ref<OSCQClientItem> item = inspectedObject();
    if (deleted() || !item) return;
    item->setPublishType(row);
    // Redraws the rows from the item, so they show the type it holds even if it refused this one.
    setNeedsRefresh(true);
}

void OSCQItemInspector::publishButtonUsed() {
    Ref<OSCQClientItem> item = inspectedObject();
    if (deleted() || !item || !publishRGBButton_ || !publishHSVButton_) return;
    // RGB counts 1 and HSV 2, so both boxes on give 3 and both off give 0, matching the bits that
    // refresh reads.
    item->setPublishType((publishRGBButton_->state() == ui::ControlState::On ? 1 : 0) +
                         (publishHSVButton_->state() == ui::ControlState::On ? 2 : 0));
    setNeedsRefresh(true);
}

// The inverse of the fill row in refresh: text in the range's units becomes a fraction. With a
// range of 20 to 220, 70 gives (70 - 20) / 200 = 0.25.
void OSCQItemInspector::fillValueFieldUsed() {
    Ref<OSCQClientItem> item = inspectedObject();
    Ref<OSCQueryClientView> v = item ? item->view() : nullptr;
    auto grid = v ? std::dynamic_pointer_cast<MultiSliderElement>(v->elementForKey(item->key())) : nullptr;
    if (deleted() || !grid || !fillValueField_) return;
    const std::string text = fillValueField_->stringValue();
    const double lo = grid->minRange(), hi = grid->maxRange();
    std::optional<double> value;
    // Expressions are tried first, evaluated with the range's ends as arguments; plain number
    // parsing is the fallback when that yields no value.
    if (auto expression = ReceiverExpression::parse(text)) value = expression->evaluate(0, lo, hi);
    if (!value) {
        char* end = nullptr;
        const double d = std::strtod(text.c_str(), &end);
        // The whole text must be one finite number: "12x" stops before its end, an empty text
        // consumes nothing, and "inf" and "nan" parse but are not finite.
        if (end != text.c_str() && *end == '\0' && std::isfinite(d)) value = d;
    }
    if (!value) {
        KXLog("\t\terr: %s, couldnt parse string %s, bailing", "-[OSCQMultiSliderElementInspector uiItemUsed:]",
              text.c_str());
        // The stored fill is unchanged, so the refresh replaces the unreadable text with it.
        setNeedsRefresh(true);
        return;
    }
    // An empty range has its fill at its one value.
    item->setFillValue(hi > lo ? (*value - lo) / (hi - lo) : 0.0);
    setNeedsRefresh(true);
}

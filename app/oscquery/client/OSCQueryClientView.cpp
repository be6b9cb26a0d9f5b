/*
 * Builds controls from the values of a remote server's mirrored tree and keeps both in step. A
 * control's key is its node address, an underscore and a value index; bindings_ maps it to its
 * item, kind, choices and sub-node paths. A user's change becomes a mark, then a pending key,
 * which the client takes to call publishVal and writeValuesInto. Remote values pass through
 * showValues inside quietly, which drops the marks they cause. held_ remembers controls the server
 * lacks, and syncWithServer brings them back. After controls are added or removed, syncListening
 * has to run.
 */
#include "app/oscquery/client/OSCQueryClientView.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "app/control/mirror/J5OSCNode.h"
#include "app/elements/color/ColorElementHSV.h"
#include "app/elements/position/PositionElement.h"
#include "app/elements/text/StringElement.h"
#include "app/foundation/containers/KXSafeString.h"
#include "app/oscquery/J5OSCQueryServerProxy.h"
#include "app/oscquery/OSCQueryItemTypes.h"
#include "app/oscquery/client/OSCQClientItem.h"
#include "app/oscquery/client/OSCQueryClient.h"
#include "app/oscquery/client/OSCQueryClientViewInspector.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/TextNumbers.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCPath.h"

namespace {
using namespace valrefitems;
const char* const kCreate = "-[OSCQueryClientView createElementForNodeValueRef:]";

bool isFinite(double v) { return std::isfinite(v); }

// x as a value of the remote type t; nullopt for a type no number converts to.
std::optional<OSCValue> numberOfType(double x, OSCValueType t) {
    // Infinity and NaN have no counterpart in the integer types, so they yield nothing, and
    // writeValuesInto then leaves the mirror's value as it was.
    if (!isFinite(x)) return std::nullopt;
    switch (t) {
        // Rounded and clamped while still a double, because casting an out-of-range double to an
        // integer is undefined. 2.5 becomes 3, and 3e9 becomes 2147483647.
        case OSCValueType::Int: {
            const double r = std::clamp(std::round(x), double(std::numeric_limits<int32_t>::min()),
                                        double(std::numeric_limits<int32_t>::max()));
            return OSCValue::createWithInt(int32_t(r));
        }
        // Both bounds lie just inside the 64-bit range. The largest int64 has no exact double and
        // would round up to 2^63, which the cast can't take.
        case OSCValueType::LongLong: {
            const double r = std::clamp(std::round(x), -9.2233720368547748e18, 9.2233720368547748e18 - 2048.0);
            return OSCValue::createWithLongLong(int64_t(r));
        }
        case OSCValueType::Float: return OSCValue::createWithFloat(float(x));
        case OSCValueType::Double: return OSCValue::createWithDouble(x);
        default: return OSCValue::createWithDouble(x).createValByConvertingToType(t);
    }
}

// Covers a value that is absent as well as one whose number isn't finite, so ranges and start
// positions computed from the result stay finite as long as the fallback is.
double doubleOr(const std::optional<OSCValue>& v, double fallback) {
    if (!v) return fallback;
    const double d = v->calculateDoubleValue();
    return isFinite(d) ? d : fallback;
}

// A side of a position's pixel size: the maximum, 1 when absent, not finite or not above 0.
double sizeSide(const std::optional<OSCValue>& max) {
    const double d = doubleOr(max, 1.0);
    return d > 0 ? d : 1.0;
}

// What a control's send node holds: one number, a string, a colour, the parent of an X/Y pair,
// or nothing of its own when its values live in its sub-nodes (which each hold one number).
int32_t sendNodeTypeFor(int32_t itemType, int32_t publishType) {
    switch (itemType) {
        case kItemTextInput: return kOSCNodeTypeString;
        case kItemColorInput: return kOSCNodeTypeColor;
        case kItem2DPosition: return kOSCNodeType2DPoint;
        case kItemMultiSlider: return kOSCNodeTypeUntyped;
        // The mode with one on/off node per entry has a different number by kind: 1 for a pop-up,
        // 2 for a multi-button. In that mode the parent node holds no value of its own.
        case kItemPopUpButton: return publishType == 1 ? kOSCNodeTypeUntyped : kOSCNodeTypeNumber;
        case kItemMultiMomentary:
        case kItemMultiToggle: return publishType == 2 ? kOSCNodeTypeUntyped : kOSCNodeTypeNumber;
        default: return kOSCNodeTypeNumber;
    }
}

// The method the feedback line names for a kind of control.
const char* feedbackCallerFor(int32_t itemType) {
    switch (itemType) {
        case kItemToggle:
        case kItemMomentaryButton: return "-[OSCQButton isReceiver:pathSafe:forButton:]";
        case kItemPopUpButton: return "-[OSCQPopUpButton isReceiver:pathSafe:forPopUpButton:]";
        case kItemTextInput: return "-[OSCQStringElement isReceiver:pathSafe:forStringElementTextField:]";
        case kItemColorInput: return "-[OSCQColorElementHSV isReceiver:pathSafe:forColorWheel:]";
        case kItemMultiSlider: return "-[OSCQMultiSliderElement isReceiver:pathSafe:forMultiSliderGroup:]";
        case kItemMultiMomentary:
        case kItemMultiToggle: return "-[OSCQMultiButtonElement isReceiver:pathSafe:forMultiButtonGroup:]";
        default: return "-[OSCQSlider isReceiver:pathSafe:forSlider:]";
    }
}

// The delegate of one axis slider of a 2-D position: its receivers may not listen to that
// axis's node (or below it); the other axis's node is fine.
class AxisGuard : public Object, public KXSliderDelegateProtocol {
public:
    // The view is held weakly, since its binding holds the guard. The key and axis are kept
    // instead of a path, because the path changes when the plug-in is renamed.
    AxisGuard(WeakRef<OSCQueryClientView> view, std::string key, size_t axis)
        : view_(std::move(view)), key_(std::move(key)), axis_(axis) {}
    bool isReceiverPathSafeForSlider(FloatNodeReceiver*, const std::string& path, SliderUIObject*) override {
        Ref<OSCQueryClientView> view = view_.lock();
        if (!view || view->objectDeleted() || path.empty()) return false;
        const std::vector<std::string> nodes = view->subNodePaths(key_);
        // Without a recorded node for the axis there is nothing to compare with, so the path is
        // refused.
        if (axis_ >= nodes.size()) return false;
        // For an X node at /C/a_0/X, the paths /C/a_0/X and /C/a_0/X/b are refused, and /C/a_0/Y
        // is accepted.
        return path.compare(0, nodes[axis_].size(), nodes[axis_]) != 0;
    }

private:
    const WeakRef<OSCQueryClientView> view_;
    const std::string key_;
    const size_t axis_;
};
}  // namespace

Ref<OSCQueryClientView> OSCQueryClientView::make() {
    auto view = makeObject<OSCQueryClientView>();
    // One token stands for this view at the proxies: listeners are added and removed with the same
    // object, so it has to stay the same for the view's whole life.
    view->listenToken_ = KXSafeString::createWithString("OSCQueryClientView");
    return view;
}

void OSCQueryClientView::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // Both inspectors are released while the view is still whole; afterwards they would go on
    // showing a panel that is being taken down.
    if (inspected()) {
        OSCQueryClientViewInspector::shared()->uninspectThisObject(selfRef<OSCQueryClientView>());
        UIBuilder::uninspectThisObject(selfRef<UIBuilder>());
    }
    Ref<J5OSCQueryServerProxy> old;
    std::set<std::string> addresses;
    {
        // The listening state is emptied under the lock and the proxy is called after it, so no
        // call into the proxy runs with listenLock_ held. The listeners must be removed explicitly
        // because the proxy can outlive the panel.
        std::lock_guard lk(listenLock_);
        old = listenedServer_.lock();
        addresses.swap(listened_);
        listenedServer_.reset();
    }
    if (old)
        for (const std::string& a : addresses) old->removeListener(listenToken_.get(), a);
    for (const std::string& key : keys())
        if (Ref<OSCQClientItem> item = itemForKey(key); item && item->inspected())
            OSCQClientItem::uninspectThisObject(item);
    UIBuilder::prepareToBeDeleted();
}

void OSCQueryClientView::setClient(const Ref<OSCQueryClient>& client) { client_ = client; }

Ref<J5OSCQueryServerProxy> OSCQueryClientView::server() const {
    Ref<OSCQueryClient> c = client_.lock();
    return c ? c->server() : nullptr;
}

// The former state is read before the base class changes it, so the options inspector is told when
// the flag really drops from on to off. A repeated call with false does nothing more here.
void OSCQueryClientView::setInspected(bool inspected) {
    const bool was = this->inspected();
    UIBuilder::setInspected(inspected);
    if (was && !inspected) OSCQueryClientViewInspector::shared()->uninspectThisObject(selfRef<OSCQueryClientView>());
}

// An empty path is refused. A key without a binding or item has no send node to protect, so its
// path is accepted; otherwise the item decides, with the caller's name used for its log line.
bool OSCQueryClientView::isReceiverPathSafeForKey(const std::string& key, const std::string& path) {
    if (objectDeleted() || path.empty()) return false;
    const auto b = bindingForKey(key);
    return !b || !b->item || b->item->isPathSafe(path, feedbackCallerFor(b->itemType));
}

void OSCQueryClientView::noteItemsChanged() {
    if (!inspected()) return;
    classInspector()->setNeedsRefresh();
    OSCQueryClientViewInspector::shared()->setNeedsRefresh();
}

// Splits at the last underscore, so the address may hold underscores itself: /a_b_3 gives /a_b and
// 3. Refused are /a_ (no index), a_1 (no leading slash) and an index with anything but digits. The
// outputs may be null and are untouched on failure.
bool OSCQueryClientView::parseKey(const std::string& key, std::string* address, int32_t* index) {
    const size_t at = key.rfind('_');
    if (at == std::string::npos || at == 0 || at + 1 >= key.size()) return false;
    const std::string a = key.substr(0, at), i = key.substr(at + 1);
    const auto number = textnumbers::numberIn(std::string_view(i), 0, 999999999);
    // Nine digits at most, so the largest index, 999999999, still fits an int32_t.
    if (a.front() != '/' || i.size() > 9 || !std::all_of(i.begin(), i.end(), textnumbers::isDigit) || !number)
        return false;
    if (address) *address = a;
    if (index) *index = *number;
    return true;
}

// Yields nullptr as soon as a step is missing: server, well-formed key, tree, node or node value.
// The index isn't compared with the number of values; callers that need it check that themselves.
Ref<J5OSCNodeValue> OSCQueryClientView::nodeValueForKey(const std::string& key,
                                                        const Ref<J5OSCQueryServerProxy>& server) const {
    std::string address;
    if (!server || !parseKey(key, &address, nullptr)) return nullptr;
    Ref<J5OSCAddressSpace> space = server->addressSpace();
    auto node = space ? std::dynamic_pointer_cast<J5OSCNode>(space->findNodeForAddress(address)) : nullptr;
    return node ? node->nodeValue() : nullptr;
}

// Returns a copy, so callers read it without holding bindLock_. The copy doesn't follow later
// changes, such as sub-node paths rebuilt meanwhile, but its item is the shared one.
std::optional<OSCQueryClientView::Binding> OSCQueryClientView::bindingForKey(const std::string& key) const {
    std::lock_guard lk(bindLock_);
    auto it = bindings_.find(key);
    if (it == bindings_.end()) return std::nullopt;
    return it->second;
}

int32_t OSCQueryClientView::itemTypeForKey(const std::string& key) const {
    const auto b = bindingForKey(key);
    return b ? b->itemType : kItemNone;
}

Ref<OSCQClientItem> OSCQueryClientView::itemForKey(const std::string& key) const {
    const auto b = bindingForKey(key);
    return b ? b->item : nullptr;
}

bool OSCQueryClientView::moveControl(size_t from, size_t to) {
    if (objectDeleted() || !moveItem(from, to)) return false;
    noteItemsChanged();
    return true;
}

// Runs fn so that the changes it makes to the given keys aren't sent back to the remote. Marks
// already there are saved as pending first, so a user's change made before fn survives even for
// those keys. Afterwards the fresh marks are taken: while a remote value is shown on control A,
// A's mark is dropped, and one the user leaves on B goes back to the pending set.
void OSCQueryClientView::quietly(const std::set<std::string>& keys, const std::function<void()>& fn) {
    std::lock_guard lk(quietLock_);
    collectTriggered();
    fn();
    // Marks of other keys (a user's change meanwhile) are kept.
    std::set<std::string> others;
    for (const auto& [key, value] : takeTriggeredItems())
        if (!keys.count(key)) others.insert(key);
    for (const auto& [key, text] : takeTriggeredStrings())
        if (!keys.count(key)) others.insert(key);
    restorePendingKeys(others);
}

// Merges the marks of the controls with those of the text fields. The values that come with them
// are ignored: the pass reads the control's state when it sends, so ten moves within one tick send
// the latest.
void OSCQueryClientView::collectTriggered() {
    std::set<std::string> keys;
    for (const auto& [key, value] : takeTriggeredItems()) keys.insert(key);
    for (const auto& [key, text] : takeTriggeredStrings()) keys.insert(key);
    if (keys.empty()) return;
    std::lock_guard lk(pendingLock_);
    pending_.insert(keys.begin(), keys.end());
}

// Swapping hands out the set and empties it in one step under the lock, so a mark added during the
// pass lands in the fresh set and goes out with the next one.
std::set<std::string> OSCQueryClientView::takePendingKeys() {
    std::set<std::string> out;
    std::lock_guard lk(pendingLock_);
    out.swap(pending_);
    return out;
}

void OSCQueryClientView::restorePendingKeys(const std::set<std::string>& keys) {
    std::lock_guard lk(pendingLock_);
    pending_.insert(keys.begin(), keys.end());
}

// Makes the control for one remote value and wires it up: checks first, then the element and its
// item inside quietly, then the binding, the send nodes and the listener. Returns the new key, or
// nullopt when a check fails (logged) or no control can be made. The caller's reference supplies
// just the address and index.
std::optional<std::string> OSCQueryClientView::createElementForNodeValueRef(const J5OSCNodeValueRef& given) {
    if (objectDeleted()) return std::nullopt;
    Ref<OSCQueryClient> client = client_.lock();
    Ref<J5OSCQueryServerProxy> server = client ? client->server() : nullptr;
    if (!client || !server) {
        KXLog("\t\terr: bailing, prereq nil, %s:  %s/%s/%s", kCreate, given.description().c_str(),
              client ? client->pluginName().c_str() : "(null)", server ? server->fullName().c_str() : "(null)");
        return std::nullopt;
    }
    Ref<J5OSCAddressSpace> space = server->addressSpace();
    auto node = space ? std::dynamic_pointer_cast<J5OSCNode>(space->findNodeForAddress(given.address())) : nullptr;
    Ref<J5OSCNodeValue> value = node ? node->nodeValue() : nullptr;
    // The reference is taken anew from the mirror, because the number of values it covers and the
    // key must match the tree as it is now, not as it was when the given one was made.
    const int32_t index = given.index();
    Ref<J5OSCNodeValueRef> ref =
        value && index >= 0 && index < value->numberOfValues() ? value->valueRefForIndex(index) : nullptr;
    if (!ref) {
        KXLog("\t\terr: bailing, problem with node or value, %s: %s, %s, %d", kCreate, given.address().c_str(),
              value ? value->description().c_str() : "(null)", index);
        return std::nullopt;
    }
    const std::string key = ref->generateKeyString();
    if (!isKeyUnique(key)) {
        KXLog("\t\terr: bailing, key already in use (%s), %s", key.c_str(), kCreate);
        return std::nullopt;
    }
    if (keys().size() >= kMaxControls) {
        KXLog("\t\terr: bailing, already %zu controls, %s", kMaxControls, kCreate);
        return std::nullopt;
    }
    Binding b;
    b.itemType = oscqitems::itemTypeForValueRef(*ref, *value);
    b.count = std::max(1, ref->valueCount());
    const auto current = value->currentValForIndex(index);
    bool made = false;
    // Building a control can mark it as changed, and without quietly its start value would be sent
    // to the remote as if the user had chosen it.
    quietly({key}, [&] {
        switch (b.itemType) {
            case kItemPopUpButton: {
                Ref<PopUpElement> popUp = createPopUpElementForKey(key);
                if (!(made = bool(popUp))) break;
                popUp->popUpButton()->setUserEditableContents(false);
                popUp->popUpButton()->removeAllItems();
                int32_t selected = -1;
                // Values, titles and menu rows are added in step, so one index serves for all
                // three. The size before the push is this item's index, and the first item equal
                // to the current value wins; with no match nothing is selected here.
                for (const oscqitems::PopUpItem& item : oscqitems::popUpItems(*value, index)) {
                    if (current && selected < 0 && item.value == *current) selected = int32_t(b.popUpValues.size());
                    popUp->popUpButton()->addItemWithTitle(item.title);
                    b.popUpValues.push_back(item.value);
                    b.popUpTitles.push_back(item.title);
                }
                if (selected >= 0) popUp->popUpButton()->selectItemAtIndex(selected, false);
                break;
            }
            case kItemToggle:
                made = bool(createButtonForKey(key, current && current->calculateDoubleValue() > 0));
                break;
            case kItemMomentaryButton: made = bool(createMomentaryButtonForKey(key)); break;
            // Without a usable current value the slider starts in the middle: 5 for a range of 0
            // to 10. A current value of 12 is clamped to 10.
            case kItemSlider: {
                const auto [lo, hi] = oscqitems::sliderRange(*value, index);
                made = bool(createSliderForKey(key, lo, hi, std::clamp(doubleOr(current, lo + (hi - lo) / 2), lo, hi)));
                break;
            }
            case kItemTextInput:
                made = bool(createStringElementForKey(key, current ? current->calculateStringValue() : std::string()));
                break;
            // A missing value, or one that isn't a colour, starts the wheel at opaque white.
            case kItemColorInput: {
                const OSCColor c =
                    current && current->type() == OSCValueType::Color ? current->colorValue() : OSCColor{1, 1, 1, 1};
                made = bool(createColorElementHSVForKey(key, CIColor::colorWithRed(c.red, c.green, c.blue, c.alpha)));
                break;
            }
            // Takes two neighbouring values, X at index and Y at index + 1, and their maxima as
            // the size in pixels. With maxima of 1920 and 1080 and no current values, the point
            // starts at 960, 540.
            case kItem2DPosition: {
                const gfx::Size size{sizeSide(value->maxValForIndex(index)),
                                     sizeSide(value->maxValForIndex(index + 1))};
                const auto y = value->currentValForIndex(index + 1);
                made = bool(createPositionElementForKey(
                    key, CIVector::vectorWithXY(doubleOr(current, size.width / 2), doubleOr(y, size.height / 2)),
                    size));
                break;
            }
            // The grid has one range, taken from the first of the values it covers.
            case kItemMultiSlider: {
                const auto [columns, rows] = oscqitems::elementSplit(b.count);
                Ref<MultiSliderElement> grid = createMultiSliderElementForKey(key, columns, rows);
                if (!(made = bool(grid))) break;
                const auto [lo, hi] = oscqitems::sliderRange(*value, index);
                grid->setMinRange(lo);
                grid->setMaxRange(hi);
                break;
            }
            // Mutex is switched off because the buttons stand for separate remote values: turning
            // one on must not turn its neighbours off.
            case kItemMultiMomentary:
            case kItemMultiToggle: {
                const auto [columns, rows] = oscqitems::elementSplit(b.count);
                Ref<MultiButtonElement> grid = createMultiButtonElementForKey(key, columns, rows);
                if (!(made = bool(grid))) break;
                grid->mbg()->setToggleFlag(b.itemType == kItemMultiToggle, false);
                grid->mbg()->setMutexFlag(false, false);
                break;
            }
            default: break;
        }
        // Leaves the lambda alone; the method itself returns at the same test after quietly has
        // finished.
        if (!made) return;
        b.item = OSCQClientItem::make(selfRef<OSCQueryClientView>(), key, b.itemType);
        // The lookups from here on yield null for controls of another kind, so just the lines that
        // fit the new control act.
        if (Ref<SliderUIObject> s = sliderForKey(key)) s->setDelegate(b.item);
        if (Ref<ButtonUIObject> button = buttonForKey(key)) button->setDelegate(b.item);
        // Clicks on the elements (and their inner controls) bring the item's pane.
        if (Ref<PopUpElement> popUp = popUpElementForKey(key)) {
            popUp->popUpButton()->setDelegate(b.item);
            popUp->setInspectFollower(b.item);
        }
        if (Ref<StringElement> text = stringElementForKey(key)) {
            text->textField()->setDelegate(b.item);
            text->setInspectFollower(b.item);
        }
        if (Ref<PositionElement> position = positionElementForKey(key)) {
            position->setInspectFollower(b.item);
            // The axis sliders get a guard each in place of the item, since a receiver on the X
            // slider may listen to Y but not to X. The binding keeps references to the guards, so
            // they last as long as it does.
            for (size_t axis = 0; axis < 2; ++axis) {
                auto guard = std::make_shared<AxisGuard>(selfRef<OSCQueryClientView>(), key, axis);
                (axis == 0 ? position->xSlider() : position->ySlider())->setDelegate(guard);
                b.axisGuards.push_back(guard);
            }
        }
        if (Ref<ElementBox> box = elementForKey(key)) box->setInspectFollower(b.item);
        b.item->applyLabel();
        {
            // The binding goes in before the send nodes are made, because rebuildSendNodes returns
            // at once for a key that has none.
            std::lock_guard lk(bindLock_);
            bindings_[key] = b;
        }
        // These two kinds were created without values. Toggles, sliders, pop-ups, texts, colours
        // and positions already took the current value when they were made.
        if (b.itemType == kItemMultiSlider || b.itemType == kItemMultiToggle) showValues(key, b, *value, index);
    });
    if (!made) return std::nullopt;
    // The send node, the drag sources and the listener follow in this order: drag sources are
    // drawn from the send nodes, and the listener's address is read from the keys of the controls
    // now present.
    makeSendNode(key);
    b.item->updateDragSourceSnapshots();
    syncListening();
    noteItemsChanged();
    return key;
}

// Moves one control to the mirror's values. Both callers wrap it in quietly, so the marks it
// causes don't turn into an echo. A value that is missing, of the wrong type or not finite leaves
// the control, or that part of it, as it stands.
void OSCQueryClientView::showValues(const std::string& key, const Binding& b, J5OSCNodeValue& value, int32_t index) {
    const auto current = value.currentValForIndex(index);
    switch (b.itemType) {
        // The remote value is compared with the stored values, not the titles. One that matches no
        // item leaves the selection alone.
        case kItemPopUpButton:
            if (Ref<PopUpElement> popUp = popUpElementForKey(key); popUp && current)
                for (size_t i = 0; i < b.popUpValues.size(); ++i)
                    if (b.popUpValues[i] == *current) {
                        popUp->popUpButton()->selectItemAtIndex(int32_t(i), false);
                        break;
                    }
            break;
        // A momentary button shares the case but isn't moved: just a toggle follows the remote's
        // state.
        case kItemToggle:
        case kItemMomentaryButton:
            if (Ref<ButtonUIObject> button = buttonForKey(key); button && current && b.itemType == kItemToggle)
                button->setBoolValueAndOutput(current->calculateDoubleValue() > 0, false);
            break;
        // Clamped to the slider's own range, so a remote value of 15 on a slider of 0 to 10 shows
        // as 10.
        case kItemSlider:
            if (Ref<SliderUIObject> slider = sliderForKey(key);
                slider && current && isFinite(current->calculateDoubleValue()))
                slider->setValueWithRangedValue(
                    std::clamp(current->calculateDoubleValue(), slider->minRange(), slider->maxRange()), false, true);
            break;
        case kItemTextInput:
            // Only a string is text; the field's senders and receivers hear it as a typed one.
            if (Ref<StringElement> text = stringElementForKey(key);
                text && current && current->type() == OSCValueType::String) {
                text->setCurrentString(current->stringValue(), false);
                text->textField()->outputStringToSendersPerformEcho(true);
            }
            break;
        // One component that isn't finite discards the whole colour, so the wheel doesn't show a
        // mix of old and new.
        case kItemColorInput:
            if (auto wheel = std::dynamic_pointer_cast<ColorElementHSV>(elementForKey(key));
                wheel && current && current->type() == OSCValueType::Color) {
                const OSCColor c = current->colorValue();
                if (isFinite(c.red) && isFinite(c.green) && isFinite(c.blue) && isFinite(c.alpha))
                    wheel->setRawRGBColor(c.red, c.green, c.blue, c.alpha, false);
            }
            break;
        case kItem2DPosition:
            if (Ref<PositionElement> position = positionElementForKey(key); position && current) {
                // A coordinate without a usable value keeps its present place, so a node that has
                // just X still moves the point sideways.
                const gfx::Point p{doubleOr(current, position->pointInPixels().x),
                                   doubleOr(value.currentValForIndex(index + 1), position->pointInPixels().y)};
                position->setPointInPixels(p);
            }
            break;
        // Cell j shows value index + j. Cells are handled one by one, so a missing value or slider
        // doesn't hold up the others.
        case kItemMultiSlider:
            if (auto grid = std::dynamic_pointer_cast<MultiSliderElement>(elementForKey(key)))
                for (int32_t j = 0; j < b.count; ++j)
                    if (Ref<SliderUIObject> s = grid->msg()->sliderAt(j))
                        if (const auto v = value.currentValForIndex(index + j);
                            v && isFinite(v->calculateDoubleValue()))
                            s->setValueWithRangedValue(
                                std::clamp(v->calculateDoubleValue(), grid->minRange(), grid->maxRange()), false, true);
            break;
        case kItemMultiToggle:
            if (auto grid = std::dynamic_pointer_cast<MultiButtonElement>(elementForKey(key))) {
                std::vector<bool> states;
                // The list stops at the first missing button, so it isn't longer than the grid. A
                // cell without a value repeats its present state and therefore doesn't change.
                for (int32_t j = 0; j < b.count; ++j) {
                    Ref<ButtonUIObject> button = grid->mbg()->buttonAt(j);
                    if (!button) break;
                    const auto v = value.currentValForIndex(index + j);
                    states.push_back(v ? v->calculateDoubleValue() > 0 : button->boolValue());
                }
                // Through the group: its active buttons (the index it publishes) follow, and its
                // senders and receivers hear the change.
                grid->mbg()->setButtonStates(states);
            }
            break;
        default: break;
    }
}

// One remote node can feed several controls, so the references of its values are walked and those
// with a control here are updated. Two controls on /a, at index 0 and 2, are found under /a_0 and
// /a_2.
void OSCQueryClientView::showRemoteValues(J5OSCNodeValue& value) {
    if (objectDeleted()) return;
    for (const Ref<J5OSCNodeValueRef>& ref : value.valueRefs()) {
        // A reference that covers no values has no control of its own.
        if (!ref || ref->valueCount() <= 0) continue;
        const std::string key = ref->generateKeyString();
        const auto b = bindingForKey(key);
        if (!b) continue;
        quietly({key}, [&] { showValues(key, *b, value, ref->index()); });
        // quietly keeps the change from going back to the remote, which would also keep it from
        // the local send nodes; they are served directly here.
        publishVal(key);
    }
}

// Stores a control's state in the mirror, from which the client then makes the message. Sliders,
// positions and multi-sliders are written in the remote's range whatever their "Normalised" switch
// says; that switch matters to the local nodes in publishVal.
void OSCQueryClientView::writeValuesInto(const std::string& key, J5OSCNodeValue& value) {
    std::string address;
    int32_t index = 0;
    const auto b = bindingForKey(key);
    if (!b || !parseKey(key, &address, &index)) return;
    // The type of the control's first value serves for the values it covers, except in a button
    // grid, where the type is read cell by cell.
    const auto type = OSCValueType(value.valTypeForIndex(index));
    // A number or conversion that yields no value writes nothing, so the mirror keeps what it had.
    const auto set = [&](const std::optional<OSCValue>& v, int32_t at) {
        if (v) value.setVal(*v, at);
    };
    switch (b->itemType) {
        case kItemSlider:
            if (Ref<SliderUIObject> s = sliderForKey(key)) set(numberOfType(s->rangedValue(), type), index);
            break;
        case kItemToggle:
        case kItemMomentaryButton: {
            Ref<ButtonUIObject> button = buttonForKey(key);
            if (!button) break;
            // A momentary button writes on whatever its state is now, so a press already released
            // when the pass runs still goes out as 1 or true.
            const bool on = b->itemType == kItemMomentaryButton || button->boolValue();
            if (type == OSCValueType::Int)
                set(OSCValue::createWithInt(on ? 1 : 0), index);
            else if (type == OSCValueType::LongLong)
                set(OSCValue::createWithLongLong(on ? 1 : 0), index);
            else if (type == OSCValueType::Bool)
                set(OSCValue::createWithBool(on), index);
            else if (type == OSCValueType::Nil)
                set(OSCValue::createWithNil(), index);
            else if (type == OSCValueType::Infinity)
                set(OSCValue::createWithInfinity(), index);
            break;
        }
        case kItemPopUpButton:
            if (Ref<PopUpElement> popUp = popUpElementForKey(key)) {
                // Without a selection the index is -1 and nothing is written. Otherwise the stored
                // remote value goes out, not the title, converted to the node's present type.
                const int64_t at = popUp->indexNumber().value_or(-1);
                if (at >= 0 && size_t(at) < b->popUpValues.size())
                    set(b->popUpValues[size_t(at)].createValByConvertingToType(type), index);
            }
            break;
        case kItemTextInput:
            if (Ref<StringElement> text = stringElementForKey(key))
                set(OSCValue::createWithString(text->currentString().value_or("")).createValByConvertingToType(type),
                    index);
            break;
        case kItemColorInput:
            if (auto wheel = std::dynamic_pointer_cast<ColorElementHSV>(elementForKey(key))) {
                const ui::Color c = wheel->color();
                if (isFinite(c.red) && isFinite(c.green) && isFinite(c.blue) && isFinite(c.alpha))
                    set(OSCValue::createWithColor({c.red, c.green, c.blue, c.alpha}), index);
            }
            break;
        case kItem2DPosition:
            if (Ref<PositionElement> position = positionElementForKey(key)) {
                // Both coordinates are in pixels and use the type of the X value.
                const gfx::Point p = position->pointInPixels();
                set(numberOfType(p.x, type), index);
                set(numberOfType(p.y, type), index + 1);
            }
            break;
        // The cells hold 0 to 1 and are stretched to the range: 0.25 in a range of -10 to 10
        // becomes 0.25 * 20 - 10 = -5. The loop also stops at the number of values bound, so
        // surplus cells of a larger grid don't run into values behind them.
        case kItemMultiSlider:
            if (auto grid = std::dynamic_pointer_cast<MultiSliderElement>(elementForKey(key))) {
                const double lo = grid->minRange(), hi = grid->maxRange();
                const std::vector<double> cells = grid->normalizedValArray();
                for (size_t j = 0; j < cells.size() && j < size_t(b->count); ++j)
                    set(numberOfType(cells[j] * (hi - lo) + lo, type), index + int32_t(j));
            }
            break;
        case kItemMultiMomentary:
        case kItemMultiToggle:
            if (auto grid = std::dynamic_pointer_cast<MultiButtonElement>(elementForKey(key))) {
                const std::vector<double> cells = grid->normalizedValArray();
                for (size_t j = 0; j < cells.size() && j < size_t(b->count); ++j) {
                    const auto t = OSCValueType(value.valTypeForIndex(index + int32_t(j)));
                    // Nil and Infinity carry no on or off, so they are written for cells that are
                    // on, and a cell that is off leaves its value untouched.
                    if (t == OSCValueType::Nil || t == OSCValueType::Infinity) {
                        if (cells[j] > 0)
                            set(t == OSCValueType::Nil ? OSCValue::createWithNil() : OSCValue::createWithInfinity(),
                                index + int32_t(j));
                    } else if (t == OSCValueType::Bool) {
                        set(OSCValue::createWithBool(cells[j] > 0), index + int32_t(j));
                    } else {
                        set(numberOfType(cells[j], t), index + int32_t(j));
                    }
                }
            }
            break;
        default: break;
    }
}

// The control's node in the main address space: the key /a/b_0 in a client named C belongs at
// /C/a/b_0. The name is read anew on each call, so a path built after a rename is already the new
// one. Empty means no node can be made, and callers skip their work.
std::string OSCQueryClientView::sendNodePath(const std::string& key) const {
    Ref<OSCQueryClient> client = client_.lock();
    const std::string name = client ? client->pluginName() : std::string();
    if (name.empty()) return {};
    std::string_view inner(key);
    while (!inner.empty() && inner.front() == '/') inner.remove_prefix(1);
    while (!inner.empty() && inner.back() == '/') inner.remove_suffix(1);
    const std::string tail = osc::stringBySanitizingForOSCPath(inner);
    return tail.empty() ? std::string() : "/" + name + tail;
}

// The node is created here, since rebuildSendNodes looks it up without creating it and just sets
// its type.
void OSCQueryClientView::makeSendNode(const std::string& key) {
    const std::string path = sendNodePath(key);
    if (path.empty()) return;
    OSCAddressSpace::mainAddressSpace()->findNodeForAddress(path, true);
    rebuildSendNodes(key);
}

// The sub-nodes a control should have now, by kind and publish type. The order counts: publishVal
// addresses pop-up items, axes and cells by position in this list. rebuildSendNodes calls it with
// bindLock_ held, so it works from the binding it is given; looking the binding up would take that
// lock again.
std::vector<std::string> OSCQueryClientView::wantedSubPaths(const std::string& key, const Binding& b) const {
    const std::string path = sendNodePath(key);
    std::vector<std::string> out;
    if (path.empty() || !b.item) return out;
    const auto below = [&](const std::string& name) {
        out.push_back(osc::stringBySanitizingForOSCPath(path + "/" + name));
    };
    // Row by row, named column first: 3 columns and 2 rows give 0,0 then 1,0 then 2,0 then 0,1
    // then 1,1 then 2,1. publishVal sends cell i to path i, so this must stay the order in which
    // the group numbers its cells.
    const auto cells = [&](CellGroup::Counts c) {
        for (int64_t r = 0; r < int64_t(c.rows); ++r)
            for (int64_t col = 0; col < int64_t(c.columns); ++col) below(std::to_string(col) + "," + std::to_string(r));
    };
    const int32_t type = b.item->publishType();
    switch (b.itemType) {
        case kItemPopUpButton:
            if (type == 1)
                for (const std::string& title : b.popUpTitles) below(title);
            break;
        case kItemColorInput:
            // The two bits are independent. With both set (3) the nodes are R, G, B, H, S, V and a
            // single A, which the two sets share; with 0 there are none.
            if (type & 1)
                for (const char* n : {"R", "G", "B"}) below(n);
            if (type & 2)
                for (const char* n : {"H", "S", "V"}) below(n);
            if (type) below("A");
            break;
        case kItem2DPosition:
            below("X");
            below("Y");
            break;
        case kItemMultiSlider:
            if (auto grid = std::dynamic_pointer_cast<MultiSliderElement>(elementForKey(key))) cells(grid->counts());
            break;
        case kItemMultiMomentary:
        case kItemMultiToggle:
            if (auto grid = std::dynamic_pointer_cast<MultiButtonElement>(elementForKey(key)); grid && type == 2)
                cells(grid->counts());
            break;
        default: break;
    }
    return out;
}

// Brings the sub-nodes in line with the control's kind, publish type and grid. The new list is
// recorded under the lock and the address space is changed after it. Needed whenever one of these
// inputs, or the plug-in's name, has changed.
void OSCQueryClientView::rebuildSendNodes(const std::string& key) {
    std::vector<std::string> old, wanted;
    Ref<OSCQClientItem> item;
    int32_t nodeType = kOSCNodeTypeNumber;
    {
        std::lock_guard lk(bindLock_);
        auto it = bindings_.find(key);
        if (it == bindings_.end()) return;
        wanted = wantedSubPaths(key, it->second);
        old.swap(it->second.subPaths);
        it->second.subPaths = wanted;
        item = it->second.item;
        nodeType = sendNodeTypeFor(it->second.itemType, item ? item->publishType() : 0);
    }
    Ref<OSCAddressSpace> space = OSCAddressSpace::mainAddressSpace();
    // Just paths no longer wanted are removed. When a grid grows from 2 to 3 columns, the nodes of
    // the first two stay where they are and the new ones are added below.
    for (const std::string& p : old)
        if (std::find(wanted.begin(), wanted.end(), p) == wanted.end()) space->setNode(nullptr, p);
    if (const std::string path = sendNodePath(key); !path.empty())
        if (auto node = space->findNodeForAddress(path)) node->setNodeType(nodeType);
    for (const std::string& p : wanted)
        if (auto node = space->findNodeForAddress(p, true)) node->setNodeType(kOSCNodeTypeNumber);
    // Dragged out, a grid's cells name their own nodes.
    if (item) item->updateDragSourceSnapshots();
}

// Run after a rename has moved the plug-in's tree. The recorded paths still begin with the old
// name, so they are forgotten and built again from the new one.
void OSCQueryClientView::sendNodesMoved() {
    if (objectDeleted()) return;
    for (const std::string& key : keys()) {
        {
            // The old paths went with the move: nothing to remove there.
            std::lock_guard lk(bindLock_);
            auto it = bindings_.find(key);
            if (it == bindings_.end()) continue;
            it->second.subPaths.clear();
        }
        rebuildSendNodes(key);
    }
}

std::vector<std::string> OSCQueryClientView::subNodePaths(const std::string& key) const {
    const auto b = bindingForKey(key);
    return b ? b->subPaths : std::vector<std::string>{};
}

void OSCQueryClientView::gridElementChanged() {
    UIBuilder::gridElementChanged();
    if (objectDeleted()) return;
    // Compares the recorded paths with those the grid's present size asks for and rebuilds on a
    // difference alone. A multi-button that publishes a single value has both lists empty, so
    // resizing it leaves the nodes alone.
    for (const std::string& key : keys())
        if (const int32_t t = itemTypeForKey(key);
            t == kItemMultiSlider || t == kItemMultiMomentary || t == kItemMultiToggle)
            if (subNodePaths(key) != [&] {
                    const auto b = bindingForKey(key);
                    return b ? wantedSubPaths(key, *b) : std::vector<std::string>{};
                }())
                rebuildSendNodes(key);
}

// Sends a control's state to its nodes in the main address space; the remote isn't involved. It
// works on a copy of the binding, so no lock is held while receivers react to the messages.
void OSCQueryClientView::publishVal(const std::string& key) {
    const auto b = bindingForKey(key);
    const std::string path = sendNodePath(key);
    if (!b || path.empty()) return;
    Ref<OSCAddressSpace> space = OSCAddressSpace::mainAddressSpace();
    const auto send = [&](const std::string& to, const std::function<void(OSCMessage&)>& fill) {
        Ref<OSCMessage> msg = OSCMessage::createWithAddress(to);
        if (!msg) return;
        fill(*msg);
        // A message that was given no value isn't dispatched.
        if (msg->valueCount() > 0) space->dispatchMessage(msg);
    };
    // A number that isn't finite goes out as 0, so receivers don't get NaN or infinity.
    const auto floatOf = [](double v) { return float(std::isfinite(v) ? v : 0.0); };
    const bool normalized = !b->item || b->item->publishNormalized();
    const int32_t type = b->item ? b->item->publishType() : 0;
    const std::vector<std::string>& below = b->subPaths;
    switch (b->itemType) {
        // For a slider at 5 in a range of 0 to 10 this sends 0.5 when normalised and 5 otherwise.
        case kItemSlider:
            if (Ref<SliderUIObject> s = sliderForKey(key))
                send(path,
                     [&](OSCMessage& m) { m.addFloat(floatOf(normalized ? s->doubleValue() : s->rangedValue())); });
            break;
        case kItemToggle:
        case kItemMomentaryButton:
            if (Ref<ButtonUIObject> button = buttonForKey(key))
                send(path, [&](OSCMessage& m) { m.addBOOL(button->boolValue()); });
            break;
        case kItemPopUpButton:
            if (Ref<PopUpElement> popUp = popUpElementForKey(key)) {
                const int64_t at = popUp->indexNumber().value_or(-1);
                // No selection, or an index beyond the stored titles, sends nothing in the three
                // modes.
                if (at < 0 || size_t(at) >= b->popUpTitles.size()) return;
                if (type == 0) {
                    send(path, [&](OSCMessage& m) { m.addInt(int32_t(at)); });
                } else if (type == 2) {
                    send(path, [&](OSCMessage& m) { m.addString(b->popUpTitles[size_t(at)]); });
                } else {
                    // Each item's node stands for that item, whatever its title became in the path.
                    for (size_t i = 0; i < below.size(); ++i)
                        send(below[i], [&](OSCMessage& m) { m.addBOOL(int64_t(i) == at); });
                }
            }
            break;
        case kItemTextInput:
            if (Ref<StringElement> text = stringElementForKey(key))
                send(path, [&](OSCMessage& m) { m.addString(text->currentString().value_or("")); });
            break;
        case kItemColorInput:
            if (auto wheel = std::dynamic_pointer_cast<ColorElementHSV>(elementForKey(key))) {
                const ui::Color c = wheel->color();
                const ColorElementHSV::HSVA hsva = wheel->getColorComponents();
                // The whole colour goes to the control's own node whatever the publish type; the
                // type decides just which component nodes exist in the loop below.
                send(path, [&](OSCMessage& m) {
                    m.addValue(OSCValue::createWithColor({c.red, c.green, c.blue, c.alpha}));
                });
                const std::map<std::string, double> parts{{"R", c.red},   {"G", c.green}, {"B", c.blue}, {"H", hsva[0]},
                                                          {"S", hsva[1]}, {"V", hsva[2]}, {"A", hsva[3]}};
                for (const std::string& p : below) {
                    // The part after the last slash names the component: a path ending in /H gets
                    // the hue. Alpha comes from the wheel's components for both sets.
                    const auto it = parts.find(p.substr(p.rfind('/') + 1));
                    if (it != parts.end()) send(p, [&](OSCMessage& m) { m.addFloat(floatOf(it->second)); });
                }
            }
            break;
        case kItem2DPosition:
            // Values go to the X and Y nodes, the first and second path. Until makeSendNode has
            // run there are no paths, and nothing is sent.
            if (Ref<PositionElement> position = positionElementForKey(key); position && below.size() == 2) {
                const gfx::Point p = normalized ? position->point() : position->pointInPixels();
                send(below[0], [&](OSCMessage& m) { m.addFloat(floatOf(p.x)); });
                send(below[1], [&](OSCMessage& m) { m.addFloat(floatOf(p.y)); });
            }
            break;
        case kItemMultiSlider:
            if (auto grid = std::dynamic_pointer_cast<MultiSliderElement>(elementForKey(key))) {
                // Nothing while the nodes wait for a grid change.
                if (below.size() != size_t(grid->counts().columns * grid->counts().rows)) return;
                for (size_t i = 0; i < below.size(); ++i)
                    if (Ref<SliderUIObject> s = grid->msg()->sliderAt(long(i)))
                        send(below[i], [&](OSCMessage& m) {
                            m.addFloat(floatOf(normalized ? s->doubleValue() : s->rangedValue()));
                        });
            }
            break;
        case kItemMultiMomentary:
        case kItemMultiToggle:
            if (auto grid = std::dynamic_pointer_cast<MultiButtonElement>(elementForKey(key))) {
                if (type == 2) {
                    if (below.size() != size_t(grid->counts().columns * grid->counts().rows)) return;
                    for (size_t i = 0; i < below.size(); ++i)
                        if (Ref<ButtonUIObject> button = grid->mbg()->buttonAt(long(i)))
                            send(below[i], [&](OSCMessage& m) { m.addBOOL(button->boolValue()); });
                } else {
                    // Type 1 sends the group's index as it is, type 0 the normalised one; both go
                    // out as a float.
                    const double v = type == 1 ? grid->mbg()->doubleValue() : grid->mbg()->normalizedValue();
                    send(path, [&](OSCMessage& m) { m.addFloat(floatOf(v)); });
                }
            }
            break;
        default: break;
    }
}

// True when the range really changed. The grid's range is read back after setting it, so the
// result tells what the grid took and not what was asked for.
bool OSCQueryClientView::setMultiSliderRange(const std::string& key, double lo, double hi) {
    auto grid = std::dynamic_pointer_cast<MultiSliderElement>(elementForKey(key));
    if (objectDeleted() || !grid || !isFinite(lo) || !isFinite(hi)) return false;
    const double oldLo = grid->minRange(), oldHi = grid->maxRange();
    grid->setMinRange(lo);
    grid->setMaxRange(hi);
    if (grid->minRange() == oldLo && grid->maxRange() == oldHi) return false;
    // The sliders keep their positions, so the values in the range moved: out they go, to the
    // sub-nodes and the remote, unless the sub-nodes get normalised values.
    Ref<OSCQClientItem> item = itemForKey(key);
    if (item && !item->publishNormalized()) grid->bang();
    if (item && item->inspected()) item->inspectorInstance()->setNeedsRefresh();
    return true;
}

// Takes a control down with its pane, binding and send nodes, sub-nodes before their parent. held_
// isn't touched, so syncWithServer can make the control again later; callers bring the listeners
// in line once they are done.
void OSCQueryClientView::deleteControl(const std::string& key) {
    const std::string path = sendNodePath(key);
    if (Ref<OSCQClientItem> item = itemForKey(key); item && item->inspected())
        OSCQClientItem::uninspectThisObject(item);
    deleteItemWithKey(key);
    // The sub-node paths are copied out before the binding that records them is erased, because
    // they are needed for the removal after the lock.
    std::vector<std::string> below;
    {
        std::lock_guard lk(bindLock_);
        if (auto it = bindings_.find(key); it != bindings_.end()) below = it->second.subPaths;
        bindings_.erase(key);
    }
    for (const std::string& p : below) OSCAddressSpace::mainAddressSpace()->setNode(nullptr, p);
    if (!path.empty()) OSCAddressSpace::mainAddressSpace()->setNode(nullptr, path);
}

// Removal for good, unlike deleteControl: the name also leaves held_, as otherwise the next sync
// would find its value on the server and make the control again.
void OSCQueryClientView::removeElementForKey(const std::string& key) {
    if (objectDeleted() || !bindingForKey(key)) return;
    deleteControl(key);
    {
        std::lock_guard lk(heldLock_);
        Value names = Value::array();
        for (const Value& n : held_["nodeNames"].asArray())
            if (!(n.isString() && n.asString() == key)) names.push_back(n);
        held_.set("nodeNames", names);
    }
    syncListening();
    noteItemsChanged();
}

// Adds the client's own settings to the entries the base class writes. An entry gets just the keys
// its kind has, so a slider may carry publishNorm and label while a colour carries pubType.
Value OSCQueryClientView::createSnapshot() {
    Value snap = createItemsFormSnapshot();
    if (objectDeleted()) return snap;
    Value items = snap["items"].isDictionary() ? snap["items"] : Value::dictionary();
    bool added = false;
    for (const std::string& key : keys()) {
        const auto b = bindingForKey(key);
        if (!b || !b->item) continue;
        Value entry = items[key].isDictionary() ? items[key] : Value::dictionary();
        if (b->itemType == kItemSlider || b->itemType == kItem2DPosition || b->itemType == kItemMultiSlider)
            entry.set("publishNorm", b->item->publishNormalized());
        if (OSCQClientItem::maxPublishType(b->itemType) > 0) entry.set("pubType", int64_t(b->item->publishType()));
        if (b->itemType == kItemMultiSlider) entry.set("fill", b->item->fillValue());
        // Elements keep their labels in their own snapshots.
        if ((sliderForKey(key) || buttonForKey(key)) && b->item->useLabel()) entry.set("label", b->item->label());
        // A control with no settings at all adds no entry, and if none adds one the base class's
        // snapshot is returned as it came.
        if (entry.empty()) continue;
        items.set(key, entry);
        added = true;
    }
    if (!added) return snap;
    if (!snap.isDictionary()) snap = Value::dictionary();
    snap.set("items", items);
    return snap;
}

// The base class restores its part first, then the settings are applied to controls that exist.
// Entries of keys without a control are skipped, which is why the callers here make the controls
// beforehand.
void OSCQueryClientView::loadSnapshot(const Value& snap) {
    if (objectDeleted() || !snap.isDictionary()) return;
    UIBuilder::loadSnapshot(snap);
    if (!snap["items"].isDictionary()) return;
    for (const auto& [key, entry] : snap["items"].asDictionary()) {
        Ref<OSCQClientItem> item = itemForKey(key);
        if (!item || !entry.isDictionary()) continue;
        // A key missing from the entry leaves that setting as it is, so older or partial entries
        // don't reset it.
        if (entry.has("publishNorm")) item->setPublishNormalized(entry["publishNorm"].toBool(true));
        if (entry.has("pubType")) item->setPublishType(int32_t(entry["pubType"].toInt(0)));
        if (entry.has("fill")) item->setFillValue(entry["fill"].toDouble(0));
        if (!sliderForKey(key) && !buttonForKey(key)) {
            item->updateDragSourceSnapshots();
            continue;
        }
        if (entry["label"].isString()) item->setLabel(entry["label"].asString());
        // createSnapshot writes a label just while its switch is on, so a missing one means off.
        item->setUseLabel(entry["label"].isString());
        item->applyLabel();
        item->updateDragSourceSnapshots();
    }
}

Value OSCQueryClientView::createLocalPresetSnapshot() {
    if (objectDeleted()) return Value();
    Value names = Value::array();
    // Names are listed in the panel's order, which is also the order in which loading makes the
    // controls again.
    for (const std::string& key : keys())
        if (parseKey(key, nullptr, nullptr)) names.push_back(Value(key));
    Value snap = Value::dictionary({{"nodeNames", names}});
    if (Value builder = createSnapshot(); !builder.isNull()) snap.set("uiBuilder", std::move(builder));
    return snap;
}

namespace {
// The well-formed, distinct names of a snapshot, at most kMaxControls (logged past it).
std::vector<std::string> nodeNamesOf(const Value& snap) {
    std::vector<std::string> out;
    std::set<std::string> seen;
    if (!snap.isDictionary() || !snap["nodeNames"].isArray()) return out;
    for (const Value& n : snap["nodeNames"].asArray()) {
        // Entries that aren't strings or don't split into address and index are passed over, so
        // callers can parse the returned names without checking the result.
        if (!n.isString() || !OSCQueryClientView::parseKey(n.asString(), nullptr, nullptr)) continue;
        if (!seen.insert(n.asString()).second) continue;
        // Tested before adding and after the duplicates are gone, so a list of exactly the maximum
        // passes without a log line.
        if (out.size() == OSCQueryClientView::kMaxControls) {
            KXLog("\t\terr: %s - more than %zu controls, the rest are cut",
                  "-[OSCQueryClientView loadLocalPresetSnapshot:]", OSCQueryClientView::kMaxControls);
            break;
        }
        out.push_back(n.asString());
    }
    return out;
}

Value namesValue(const std::vector<std::string>& names) {
    Value out = Value::array();
    for (const std::string& n : names) out.push_back(Value(n));
    return out;
}
}  // namespace

// Keeps held names that are missing from the panel near their old places while the panel's own
// order wins. Held a, b, c with current a, c: step 0 adds a, step 1 adds b (not in current) and
// then c, step 2 skips c, giving a, b, c. Held a, b with current b, a, d gives b, a, d.
Value OSCQueryClientView::mergeNodeNames(const Value& held, const Value& current) {
    const std::vector<std::string> h = nodeNamesOf(Value::dictionary({{"nodeNames", held}}));
    const std::vector<std::string> c = nodeNamesOf(Value::dictionary({{"nodeNames", current}}));
    const std::set<std::string> inCurrent(c.begin(), c.end());
    std::vector<std::string> out;
    std::set<std::string> taken;
    const auto add = [&](const std::string& n) {
        if (taken.insert(n).second) out.push_back(n);
    };
    for (size_t i = 0; i < std::max(h.size(), c.size()); ++i) {
        if (i < h.size() && (!inCurrent.count(h[i]) || (i < c.size() && c[i] == h[i]))) add(h[i]);
        if (i < c.size()) add(c[i]);
    }
    if (out.size() > kMaxControls) out.resize(kMaxControls);
    return namesValue(out);
}

Value OSCQueryClientView::serverDisappearedSnapshot() const {
    std::lock_guard lk(heldLock_);
    return held_;
}

// Folds the panel's present state into what is held, so repeated calls gather controls rather than
// replace them. The snapshot is made before heldLock_ is taken, so the lock covers just the merge.
void OSCQueryClientView::updateServerDisappearedSnapshot() {
    const Value current = createLocalPresetSnapshot();
    if (!current.isDictionary()) return;
    std::lock_guard lk(heldLock_);
    held_.set("nodeNames", mergeNodeNames(held_["nodeNames"], current["nodeNames"]));
    // Starts from the held entries and lays the current ones over them: controls present now get
    // their latest settings, absent ones keep their last known. The rest of uiBuilder comes from
    // the current snapshot.
    Value items = held_["uiBuilder"]["items"].isDictionary() ? held_["uiBuilder"]["items"] : Value::dictionary();
    if (current["uiBuilder"]["items"].isDictionary())
        for (const auto& [key, entry] : current["uiBuilder"]["items"].asDictionary()) items.set(key, entry);
    Value builder = current["uiBuilder"].isDictionary() ? current["uiBuilder"] : Value::dictionary();
    builder.set("items", items);
    held_.set("uiBuilder", builder);
}

// Replaces the panel with the snapshot's. Names and settings go into held_ first, so controls
// whose server or value isn't there yet are remembered and made by a later sync. A snapshot that
// names nothing empties the panel.
void OSCQueryClientView::loadLocalPresetSnapshot(const Value& snap) {
    if (objectDeleted()) return;
    const std::vector<std::string> names = nodeNamesOf(snap);
    {
        std::lock_guard lk(heldLock_);
        held_ = Value::dictionary({{"nodeNames", namesValue(names)}});
        if (snap.isDictionary() && snap["uiBuilder"].isDictionary()) held_.set("uiBuilder", snap["uiBuilder"]);
    }
    const std::vector<std::string> old = keys();
    quietly({old.begin(), old.end()}, [&] {
        // Controls are deleted one by one before the interface is cleared, because deleteControl
        // also removes the bindings and send nodes.
        for (const std::string& key : old) deleteControl(key);
        clearInterface();
    });
    for (const std::string& name : names) {
        std::string address;
        int32_t index = 0;
        parseKey(name, &address, &index);
        if (auto ref = J5OSCNodeValueRef::createWithAddress(address, index)) createElementForNodeValueRef(*ref);
    }
    // Settings come after the controls, as loadSnapshot passes over keys that have none. It runs
    // outside quietly, so marks left by the loaded values stay and go out with a later pass.
    if (snap.isDictionary() && snap["uiBuilder"].isDictionary()) loadSnapshot(snap["uiBuilder"]);
    syncListening();
    noteItemsChanged();
}

// Brings the panel in line with the bound server's tree in two passes: controls that no longer fit
// go, then held ones that fit come back. Without a server nothing happens and the panel stays as
// it is.
void OSCQueryClientView::syncWithServer() {
    if (objectDeleted()) return;
    Ref<J5OSCQueryServerProxy> s = server();
    if (!s) return;
    // Has to come before the deletions, which would otherwise take the controls' settings with
    // them.
    updateServerDisappearedSnapshot();
    const Value held = serverDisappearedSnapshot();
    bool changed = false;
    // Controls whose values are gone, or whose values now get another kind, leave.
    for (const std::string& key : keys()) {
        Ref<J5OSCNodeValue> value = nodeValueForKey(key, s);
        std::string address;
        int32_t index = 0;
        parseKey(key, &address, &index);
        Ref<J5OSCNodeValueRef> ref =
            value && index < value->numberOfValues() ? value->valueRefForIndex(index) : nullptr;
        // A control stays if its value still exists and would get the same kind. One whose kind
        // changed, say from slider to toggle, is deleted here and made again as the new kind
        // below, since its name is held.
        if (ref && oscqitems::itemTypeForValueRef(*ref, *value) == itemTypeForKey(key)) continue;
        quietly({key}, [&] { deleteControl(key); });
        changed = true;
    }
    // Held ones whose values are there come back with their settings.
    for (const std::string& name : nodeNamesOf(held)) {
        if (!isKeyUnique(name) || !nodeValueForKey(name, s)) continue;
        std::string address;
        int32_t index = 0;
        parseKey(name, &address, &index);
        auto ref = J5OSCNodeValueRef::createWithAddress(address, index);
        if (!ref || !createElementForNodeValueRef(*ref)) continue;
        changed = true;
        // Applied quietly, so getting a control back doesn't send its stored settings to the
        // remote as a user's change.
        if (const Value& entry = held["uiBuilder"]["items"][name]; entry.isDictionary())
            quietly({name}, [&] { loadSnapshot(Value::dictionary({{"items", Value::dictionary({{name, entry}})}})); });
    }
    syncListening();
    if (changed) noteItemsChanged();
}

// Callable from the proxy's queue: the work runs on the main thread, and calls made while one sync
// is waiting add no second one.
void OSCQueryClientView::scheduleSync() {
    if (syncQueued_.exchange(true)) return;
    WeakRef<OSCQueryClientView> weak = selfRef<OSCQueryClientView>();
    dispatch::main()->async([weak] {
        Ref<OSCQueryClientView> view = weak.lock();
        if (!view) return;
        // Cleared before the sync and not after it, so a tree change that arrives while the sync
        // is running queues another one.
        view->syncQueued_.store(false);
        view->syncWithServer();
    });
}

void OSCQueryClientView::renameAddressPrefix(const std::string& from, const std::string& to) {
    if (objectDeleted() || from.empty() || to.empty()) return;
    // The new key, or nullopt if the rename doesn't concern this one. With /a renamed to /b, /a_0
    // becomes /b_0 and /a/x_1 becomes /b/x_1, while /ab_0 stays because a slash must follow the
    // old prefix. The tail of the key keeps its index.
    const auto moved = [&](const std::string& key) -> std::optional<std::string> {
        std::string address;
        if (!parseKey(key, &address, nullptr)) return std::nullopt;
        if (address != from && address.rfind(from + "/", 0) != 0) return std::nullopt;
        return to + key.substr(from.size());
    };
    // The held names follow too, so a control the server lacked comes back at its new address.
    {
        std::lock_guard lk(heldLock_);
        Value names = Value::array(), items = Value::dictionary();
        for (const Value& n : held_["nodeNames"].asArray())
            names.push_back(n.isString() ? Value(moved(n.asString()).value_or(n.asString())) : n);
        if (held_["uiBuilder"]["items"].isDictionary())
            for (const auto& [key, entry] : held_["uiBuilder"]["items"].asDictionary())
                items.set(moved(key).value_or(key), entry);
        held_.set("nodeNames", names);
        if (held_["uiBuilder"].isDictionary()) {
            Value builder = held_["uiBuilder"];
            builder.set("items", items);
            held_.set("uiBuilder", builder);
        }
    }
    // Taken while the old controls still exist, because it is the source of the settings given to
    // their replacements.
    const Value builder = createSnapshot();
    std::set<std::string> pendingMoved;
    for (const std::string& key : keys()) {
        const auto next = moved(key);
        if (!next) continue;
        // A key is fixed for a control's life, so the control is deleted and made anew under the
        // new one. If the mirror lacks the new address, it isn't made now; its held name has
        // already moved, so a later sync can do it.
        quietly({key}, [&] { deleteControl(key); });
        std::string address;
        int32_t index = 0;
        parseKey(*next, &address, &index);
        auto ref = J5OSCNodeValueRef::createWithAddress(address, index);
        if (!ref || !createElementForNodeValueRef(*ref)) continue;
        if (const Value& entry = builder["items"][key]; entry.isDictionary())
            quietly({*next}, [&] {
                loadSnapshot(Value::dictionary({{"items", Value::dictionary({{*next, entry}})}}));
            });
        pendingMoved.insert(key);
    }
    // A change not sent yet goes to the new address.
    std::lock_guard lk(pendingLock_);
    // quietly saved the marks made before the rename under the old key, and that key has no
    // control any more. moved has a value here, as the keys in pendingMoved passed it above.
    for (const std::string& key : pendingMoved)
        if (pending_.erase(key)) pending_.insert(*moved(key));
}

// Makes the proxy's listeners match the addresses of the controls. Addresses form a set, so two
// controls on one node need one listener. A deleted view wants none and so drops what it had.
void OSCQueryClientView::syncListening() {
    Ref<J5OSCQueryServerProxy> s = objectDeleted() ? nullptr : server();
    std::set<std::string> wanted;
    if (s)
        for (const std::string& key : keys()) {
            std::string address;
            if (parseKey(key, &address, nullptr)) wanted.insert(address);
        }
    Ref<J5OSCQueryServerProxy> old;
    std::set<std::string> drop, add;
    {
        std::lock_guard lk(listenLock_);
        old = listenedServer_.lock();
        // For a new server everything is dropped from the old one and added to the new. For the
        // same one just the differences count: listening to /a and /b and wanting /b and /c drops
        // /a and adds /c.
        if (old != s) {
            drop = listened_;
            add = wanted;
        } else {
            std::set_difference(listened_.begin(), listened_.end(), wanted.begin(), wanted.end(),
                                std::inserter(drop, drop.end()));
            std::set_difference(wanted.begin(), wanted.end(), listened_.begin(), listened_.end(),
                                std::inserter(add, add.end()));
        }
        // The new state is recorded under the lock and the proxies are called after it, so a
        // callback from them doesn't meet listenLock_ held by this thread.
        listened_ = wanted;
        listenedServer_ = s;
    }
    if (old)
        for (const std::string& a : drop) old->removeListener(listenToken_.get(), a);
    if (s)
        for (const std::string& a : add) s->addListener(listenToken_, a);
}

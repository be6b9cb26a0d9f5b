/*
 * Mirrors a canvas's items into an OSC address space as typed, ranged nodes, and turns values
 * written to those nodes back into changes of the items. A sync reconciles the held entries with
 * the canvas's keys and describes each node; a publish builds one message from an item's snapshot,
 * dispatches it on the node and streams it. In the other direction a node's delegate passes an
 * incoming message on to be checked by item kind, then set or refused. The entries are the shared
 * state: sync, clear and publish copy or swap them out under the lock and call nodes and items
 * after releasing it.
 */
#include "app/plugins/controlsurface/ControlSurfaceQueryNodes.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>

#include "app/control/oscquery/KXOSCQueryProtocol.h"
#include "app/elements/popup/PopUpElement.h"
#include "app/elements/text/StringElement.h"
#include "app/plugins/controlsurface/ControlSurface.h"
#include "app/plugins/controlsurface/ControlSurfaceView.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/LogLimits.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCSenderText.h"
#include "platform/osc/OSCTreeGeneration.h"

namespace {
// "Pop-Up Button <the title selected now>".
std::string popUpDescription(const ControlSurfaceView& canvas, const std::string& key) {
    const Ref<PopUpButtonUIObject> menu = canvas.menuForKey(key);
    // Without a menu the title part is empty, so the description is still set and ends after the
    // fixed words.
    return "Pop-Up Button " + (menu ? menu->titleOfSelectedItem() : std::string());
}

// A button's title (its label when one is given), else its key.
std::string buttonTitle(const ControlSurfaceView& canvas, const std::string& key) {
    const Ref<ButtonUIObject> button = canvas.buttonForKey(key);
    return button ? button->title() : key;
}

using K = UIBuilder::Kind;
const char* const kApply = "-[ControlSurfaceQueryNodes apply:]";

// A part of a client's message as a finite number; nothing for text, nil, infinity or NaN.
std::optional<double> finiteNumber(const OSCMessage& msg, long index) {
    const OSCValue* v = msg.valueAtIndex(index);
    if (!v) return std::nullopt;
    switch (v->type()) {
        // Booleans pass as numbers here, which sliders and buttons accept; the pop-up case in
        // apply has to turn them away itself.
        case OSCValueType::Int:
        case OSCValueType::Float:
        case OSCValueType::LongLong:
        case OSCValueType::Double:
        case OSCValueType::Bool: break;
        default: return std::nullopt;
    }
    const double x = v->calculateDoubleValue();
    // The check has to come before callers clamp: std::clamp compares, and every comparison with
    // NaN is false, so a NaN would come out of it unchanged.
    return std::isfinite(x) ? std::optional<double>(x) : std::nullopt;
}

// Expects a number that is not NaN, as finiteNumber gives.
double unit(double x) { return std::clamp(x, 0.0, 1.0); }

// OSCQuery describes each part of a message by its own range entry, so the result always goes into
// an array, even for a single value.
Value rangeOf(const Value& min, const Value& max) { return Value::dictionary({{"MIN", min}, {"MAX", max}}); }

// The number of entries has to match the node's type tags: "ff" goes with unitRanges(2).
Value unitRanges(size_t n) {
    Value out = Value::array();
    for (size_t i = 0; i < n; ++i) out.push_back(rangeOf(Value(0.0), Value(1.0)));
    return out;
}

// Null both when the key has no element and when its element is of another class, so one test
// covers both.
Ref<MultiButtonElement> buttonGrid(const ControlSurfaceView& canvas, const std::string& key) {
    return std::dynamic_pointer_cast<MultiButtonElement>(canvas.elementForKey(key));
}

Ref<MultiSliderElement> sliderGrid(const ControlSurfaceView& canvas, const std::string& key) {
    return std::dynamic_pointer_cast<MultiSliderElement>(canvas.elementForKey(key));
}

// One finite number per cell, from the first (at most `cells`: the extra ones are ignored);
// nothing when the message has none or one that is not a finite number.
std::optional<std::vector<double>> cellValues(const OSCMessage& msg, size_t cells) {
    // A negative count is raised to 0 before the conversion to size_t, where it would turn into a
    // huge number. Five numbers for three cells give n = 3; two numbers for three cells give n =
    // 2, and the result is that much shorter than the grid.
    const size_t n = std::min(size_t(std::max(0L, long(msg.valueCount()))), cells);
    if (n == 0) return std::nullopt;
    std::vector<double> out;
    for (size_t k = 0; k < n; ++k) {
        const auto x = finiteNumber(msg, long(k));
        // One bad part throws away the whole message, so a grid is not left half set.
        if (!x) return std::nullopt;
        out.push_back(*x);
    }
    return out;
}

size_t menuCount(const ControlSurfaceView& canvas, const std::string& key) {
    Ref<PopUpButtonUIObject> popUp = canvas.menuForKey(key);
    // Zero stands for no menu as well as for an empty one; describe and apply treat the two alike.
    return popUp ? size_t(std::max<long>(0, long(popUp->menuItemCount()))) : 0;
}
}  // namespace

// A node's delegate: hands what clients send to the canvas, but not the node's own value.
struct ControlSurfaceQueryNodes::Receiver : OSCNodeDelegateProtocol {
    Receiver(const Ref<ControlSurfaceView>& c, std::string k) : canvas(c), key(std::move(k)) {}
    void nodeReceivedOSCMessage(const Ref<OSCNode>&, const Ref<OSCMessage>& msg) override {
        if (!msg) return;
        {
            std::lock_guard lock(lastLock);
            // Compares the references, not the contents: publish stores the very message object it
            // is about to dispatch. A client's message with equal values is another object and
            // goes on to the canvas. The lock ends with this block, because an apply that led to a
            // publish on the same thread would otherwise block itself in setLast.
            if (msg == last) return;
        }
        // The strong reference taken here keeps the canvas alive until apply returns.
        if (Ref<ControlSurfaceView> c = canvas.lock(); c && !c->objectDeleted()) c->queryNodes().apply(key, *msg);
    }
    void nodeNameChanged(const Ref<OSCNode>&) override {}
    void nodeDeleted(const Ref<OSCNode>&) override {}
    void setLast(const Ref<OSCMessage>& msg) {
        std::lock_guard lock(lastLock);
        last = msg;
    }
    // Weak, so a delegate still held by a node does not keep the canvas alive.
    WeakRef<ControlSurfaceView> canvas;
    const std::string key;
    std::mutex lastLock;
    Ref<OSCMessage> last;
};

// Only a reference is kept, so the canvas has to outlive this object.
ControlSurfaceQueryNodes::ControlSurfaceQueryNodes(ControlSurfaceView& canvas) : canvas_(canvas) {}

// An unordered_map has no defined order of iteration; sorting makes nodes go away, and be reported
// as removed, in the same order each time.
std::vector<std::string> ControlSurfaceQueryNodes::sortedKeys(const Entries& entries) {
    std::vector<std::string> keys;
    keys.reserve(entries.size());
    for (const auto& [key, entry] : entries) keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    return keys;
}

ControlSurfaceQueryNodes::~ControlSurfaceQueryNodes() { clear(); }

void ControlSurfaceQueryNodes::drop(Entry& entry) {
    if (!entry.node) return;
    // The delegate is taken off by its raw pointer, so the receiver has to be alive here; the
    // entry that owns it is reset last.
    entry.node->removeDelegate(entry.receiver.get());
    // The node is taken out of the space only while the space still finds this same node at its
    // path. If another node has taken that path since, clearing it would remove a stranger's node.
    if (Ref<OSCAddressSpace> space = entry.node->addressSpace())
        if (const std::string path = entry.node->fullName(); space->findNodeForAddress(path) == entry.node)
            space->setNode(nullptr, path);
    // An emptied entry has no node, so dropping it a second time does nothing.
    entry = {};
}

void ControlSurfaceQueryNodes::clear() {
    std::lock_guard serial(syncLock_);
    Entries old;
    {
        std::lock_guard lock(lock_);
        // Swapping lets drop call the nodes and the address space without lock_. A publish that
        // runs meanwhile finds no entry and sends nothing.
        old.swap(entries_);
    }
    for (const std::string& key : sortedKeys(old)) drop(old[key]);
}

ControlSurfaceQueryNodes::Changes ControlSurfaceQueryNodes::sync() {
    // Held until the function returns, through the publishes for new nodes as well. The mutex is
    // not recursive, so nothing those publishes reach may start a sync or clear on the same
    // thread.
    std::lock_guard serial(syncLock_);
    Changes out;
    Ref<ControlSurface> surface = canvas_.controlSurface();
    Ref<OSCAddressSpace> space = ControlSurface::oscQueryAddressSpace();
    // When one of these fails the loop below gets no keys, so each old entry is left over and is
    // dropped at the end: switching off needs no path of its own.
    const bool on = surface && !surface->deleted() && !canvas_.objectDeleted() && surface->oscQueryEnableState() &&
                    space && !surface->pluginName().empty();
    Entries old, next;
    std::vector<std::string> madeKeys;
    {
        std::lock_guard lock(lock_);
        // Entries that still fit are moved from old to next, and what remains in old is dropped.
        // Until next is stored, publishes find nothing.
        old.swap(entries_);
    }
    const std::string root = surface ? surface->oscQueryPath() : std::string();
    // Read before the nodes are looked up. If a path changes during the loop, the stored
    // generation is already behind and the next publish builds the address anew, instead of
    // trusting a stale one.
    const uint64_t generation = osc::pathGeneration();
    for (const std::string& key : on ? canvas_.keys() : std::vector<std::string>{}) {
        // Skipped before the lookup in old, so a node that such an item had earlier is dropped
        // with the leftovers.
        if (canvas_.kindNameForKey(key).empty()) continue;
        const std::string path = root + "/" + key;
        Entry entry;
        // A node is kept only when it sits at the expected path in the current space. After the
        // surface is renamed the paths differ, so the old node goes and a new one is made below.
        if (auto it = old.find(key); it != old.end()) {
            if (it->second.node && it->second.node->fullName() == path && it->second.node->addressSpace() == space)
                entry = std::move(it->second);
            else
                drop(it->second);
            old.erase(it);
        }
        // True for a new key and also for one whose old node was dropped just above.
        const bool made = !entry.node;
        if (made) {
            entry.node = space->findNodeForAddress(path, true);
            // The key then has no entry, and publish passes over it until a later sync succeeds.
            if (!entry.node) continue;
            entry.receiver = std::make_shared<Receiver>(canvas_.selfRef<ControlSurfaceView>(), key);
            entry.node->addDelegate(entry.receiver);
            out.added.push_back(path);
            madeKeys.push_back(key);
        }
        const auto description = [&] {
            return std::tuple{entry.node->typeTagString(), entry.node->range(), entry.node->oscDescription()};
        };
        // Taken before describe overwrites the node, so a kept node counts as changed only when
        // its tags, range or description really differ. A new node is reported as added and not as
        // changed too.
        const auto before = description();
        describe(key, *entry.node);
        if (!made && description() != before) out.changed.push_back(path);
        entry.address = OSCCheckedAddress::make(path);
        entry.treeGeneration = generation;
        next.emplace(key, std::move(entry));
    }
    for (const std::string& key : sortedKeys(old)) {
        Entry& entry = old[key];
        // The path has to be read first, since drop resets the entry.
        if (entry.node) out.removed.push_back(entry.node->fullName());
        drop(entry);
    }
    {
        std::lock_guard lock(lock_);
        // Has to come before the publishes below: they look their keys up in entries_ and would
        // find nothing.
        entries_ = std::move(next);
    }
    // A new node carries its item's value from the start (an added item's never changed yet).
    for (const std::string& key : madeKeys) publish(key);
    return out;
}

std::string ControlSurfaceQueryNodes::pathForKey(const std::string& key) const {
    std::lock_guard lock(lock_);
    auto it = entries_.find(key);
    return it == entries_.end() || !it->second.node ? std::string() : it->second.node->fullName();
}

// The tags and ranges set here announce what valueMessage sends and what apply takes. The three
// switches over the kind have to stay in step, or clients are told one form and sent another.
void ControlSurfaceQueryNodes::describe(const std::string& key, OSCNode& node) const {
    const std::optional<K> kind = canvas_.kindForKey(key);
    if (!kind) return;
    // In OSCQuery 3 means readable and writable: values go out through publish and come in through
    // apply.
    node.setAccess(3);
    // The default for the cases below; colours, strings and pop-ups that publish titles replace
    // it.
    node.setNodeType(kOSCNodeTypeNumber);
    switch (*kind) {
        case K::Slider: {
            node.setTypeTagString("f");
            const Ref<SliderUIObject> s = canvas_.sliderForKey(key);
            // The slider's name (its label when one is given), else its key.
            node.setOSCDescription("Slider " + (s ? s->sliderName() : key));
            // A slider from 20 to 80 is announced with MIN 20 and MAX 80 unless it publishes
            // normalised values; a key without a slider object falls back to 0...1.
            if (canvas_.publishNormalizedOSCQ(key) || !s)
                node.setRange(unitRanges(1));
            else
                node.setRange(Value::array({rangeOf(Value(s->minRange()), Value(s->maxRange()))}));
            break;
        }
        case K::Toggle:
            node.setTypeTagString("i");
            node.setOSCDescription("Toggle " + buttonTitle(canvas_, key));
            node.setRange(Value::array({rangeOf(Value(0), Value(1))}));
            break;
        case K::Momentary:
            node.setTypeTagString("i");
            node.setOSCDescription("Event " + buttonTitle(canvas_, key));
            // Both ends are 1 because valueMessage sends 1 for this kind whatever the button's
            // state.
            node.setRange(Value::array({rangeOf(Value(1), Value(1))}));
            break;
        case K::PopUp:
        case K::PopUpButton:
            node.setOSCDescription(popUpDescription(canvas_, key));
            // The same test picks the form in valueMessage: a title as a string, or else an index
            // as an integer.
            if (canvas_.menuPublishTypeOSCQ(key) == ControlSurfaceView::kMenuOSCQTitle) {
                // The title: a string node listing every title.
                Value titles = Value::array();
                if (Ref<PopUpButtonUIObject> p = canvas_.menuForKey(key))
                    for (const std::string& title : p->allItemNamesRecursively()) titles.push_back(Value(title));
                node.setNodeType(kOSCNodeTypeString);
                node.setTypeTagString("s");
                // A list of allowed values takes the place of MIN and MAX here, still wrapped in
                // an array with one entry for the single "s" tag.
                node.setRange(Value::array({Value::dictionary({{kKXOSCQ_OptAttr_Range_Vals, titles}})}));
                break;
            }
            node.setNodeType(kOSCNodeTypeNumber);
            node.setTypeTagString("i");
            // Five entries give 0...4. A menu without entries is counted as one, which gives 0...0
            // and not an upper end of -1.
            node.setRange(
                Value::array({rangeOf(Value(0), Value(long(std::max<size_t>(menuCount(canvas_, key), 1)) - 1))}));
            break;
        case K::Color:
            node.setNodeType(kOSCNodeTypeColor);
            node.setTypeTagString("r");
            node.setOSCDescription("Color " + key);
            // Set even though there is no range to give, because a kept node may still hold one
            // from an earlier description.
            node.setRange(Value());
            break;
        case K::String:
            node.setNodeType(kOSCNodeTypeString);
            node.setTypeTagString("s");
            node.setOSCDescription("String " + key);
            node.setRange(Value());
            break;
        case K::Position:
            node.setTypeTagString("ff");
            node.setOSCDescription("2d Position " + key);
            // Two ranges in the order X, Y, the order in which valueMessage adds its floats. A
            // size of 200 by 100 gives 0...200 and 0...100.
            if (const std::optional<gfx::Size> size = canvas_.positionSize(key);
                size && !canvas_.publishNormalizedOSCQ(key))
                node.setRange(
                    Value::array({rangeOf(Value(0.0), Value(size->width)), rangeOf(Value(0.0), Value(size->height))}));
            else
                node.setRange(unitRanges(2));
            break;
        case K::ButtonGrid: {
            const size_t cells = canvas_.normalizedValArrayForKey(key).size();
            node.setOSCDescription("Multi-Button " + key);
            switch (canvas_.publishTypeOSCQ(key)) {
                case ControlSurfaceView::kPublishNormalized:
                    node.setTypeTagString("f");
                    node.setRange(unitRanges(1));
                    break;
                case ControlSurfaceView::kPublishIndex:
                    node.setTypeTagString("i");
                    // Twelve cells give 0...11. The test for an empty grid comes before the
                    // subtraction, because cells is unsigned and 0 - 1 would wrap round.
                    node.setRange(Value::array({rangeOf(Value(0), Value(long(cells < 1 ? 0 : cells - 1)))}));
                    break;
                default: {
                    // One tag per cell, so four cells read "iiii"; an empty grid still gets one
                    // tag and one range, keeping the two of equal length.
                    node.setTypeTagString(std::string(std::max<size_t>(cells, 1), 'i'));
                    Value ranges = Value::array();
                    for (size_t i = 0; i < std::max<size_t>(cells, 1); ++i)
                        ranges.push_back(rangeOf(Value(0), Value(1)));
                    node.setRange(ranges);
                }
            }
            break;
        }
        case K::SliderGrid: {
            // Counted as at least one, so the tags and the ranges below agree in length for an
            // empty grid too.
            const size_t cells = std::max<size_t>(canvas_.normalizedValArrayForKey(key).size(), 1);
            node.setTypeTagString(std::string(cells, 'f'));
            node.setOSCDescription("Multi-Slider " + key);
            const Ref<MultiSliderElement> e = sliderGrid(canvas_, key);
            if (canvas_.publishNormalizedOSCQ(key) || !e) {
                node.setRange(unitRanges(cells));
                break;
            }
            Value ranges = Value::array();
            for (size_t i = 0; i < cells; ++i) ranges.push_back(rangeOf(Value(e->minRange()), Value(e->maxRange())));
            node.setRange(ranges);
            break;
        }
        default: break;
    }
}

Ref<OSCMessage> ControlSurfaceQueryNodes::valueMessage(const ControlSurfaceItem& item,
                                                       const OSCCheckedAddress& address) {
    // Everything added below is read from the item's snapshot and not from the canvas, so the
    // kind, the publish options and the value belong together.
    Ref<OSCMessage> msg = OSCMessage::createWithAddress(address);
    if (!msg) return nullptr;
    switch (item.kind) {
        case K::Slider:
            if (item.slider)
                msg->addFloat(float(item.publishNormOSCQ ? item.slider->doubleValue() : item.slider->rangedValue()));
            break;
        case K::Toggle:
            if (item.button) msg->addInt(item.button->boolValue() ? 1 : 0);
            break;
        case K::Momentary: msg->addInt(1); break;
        case K::PopUp:
        case K::PopUpButton:
            if (item.menuPubOSCQ == ControlSurfaceView::kMenuOSCQTitle)
                msg->addString(item.title);
            else
                msg->addInt(int32_t(item.value.number()));
            break;
        case K::String:
            if (item.string) msg->addString(item.string->currentString().value_or(""));
            break;
        case K::Color: {
            const CIColor& c = item.value.color();
            msg->addColor({c.red(), c.green(), c.blue(), c.alpha()});
            break;
        }
        case K::Position: {
            // The stored point is normalised. With factors of 1 it goes out as it is; otherwise an
            // X of 0.25 in a width of 200 goes out as 50.
            const double w = item.publishNormOSCQ ? 1 : item.size.width,
                         h = item.publishNormOSCQ ? 1 : item.size.height;
            msg->addFloat(float(item.value.vector().X() * w));
            msg->addFloat(float(item.value.vector().Y() * h));
            break;
        }
        case K::ButtonGrid:
            if (const Ref<MultiButtonElement>& e = item.buttonGrid) switch (item.pubTypeOSCQ) {
                    case ControlSurfaceView::kPublishNormalized:
                        msg->addFloat(float(e->mbg()->normalizedValue()));
                        break;
                    case ControlSurfaceView::kPublishIndex:
                        // Rounded and not cut off, so an index held as 2.9999 goes out as 3.
                        msg->addInt(int32_t(std::lround(e->mbg()->doubleValue())));
                        break;
                    default:
                        for (double cell : e->normalizedValArray()) msg->addInt(cell > 0 ? 1 : 0);
                }
            break;
        case K::SliderGrid: {
            // Normalised, or mapped onto the display range.
            const Ref<MultiSliderElement>& e = item.sliderGrid;
            if (!e) break;
            const bool normalized = item.publishNormOSCQ;
            const double lo = e->minRange(), hi = e->maxRange();
            // With a display range of 20 to 120 a cell at 0.25 goes out as 0.25 * 100 + 20 = 45.
            for (double cell : e->normalizedValArray()) msg->addFloat(float(normalized ? cell : cell * (hi - lo) + lo));
            break;
        }
        default: return nullptr;
    }
    // An item whose slider, button, text or grid is absent has added nothing, and publish takes
    // the null as nothing to send.
    return msg->valueCount() > 0 ? msg : nullptr;
}

void ControlSurfaceQueryNodes::publish(const std::string& key) {
    if (const std::optional<ControlSurfaceItem> item = canvas_.publishedItem(key)) publish(*item);
}

void ControlSurfaceQueryNodes::publish(const ControlSurfaceItem& item) {
    Entry entry;
    {
        std::lock_guard lock(lock_);
        auto it = entries_.find(item.key);
        if (it == entries_.end()) return;
        // The copy shares ownership of the node and the receiver, so both stay alive for the calls
        // below even if a sync drops the entry in the meantime.
        entry = it->second;
    }
    if (!entry.node) return;
    // A pop-up's description names the item selected now.
    if (const std::optional<K> kind = canvas_.kindForKey(item.key); kind == K::PopUp || kind == K::PopUpButton)
        entry.node->setOSCDescription(popUpDescription(canvas_, item.key));
    // The address kept while no node has left its path since; else the node's own, kept anew.
    if (const uint64_t generation = osc::pathGeneration(); !entry.address || entry.treeGeneration != generation) {
        entry.address = OSCCheckedAddress::make(entry.node->fullName());
        entry.treeGeneration = generation;
        std::lock_guard lock(lock_);
        // The lock was released since the copy was made, so a sync may have replaced the entry.
        // The new address is written back only if the entry still holds the same node.
        if (auto it = entries_.find(item.key); it != entries_.end() && it->second.node == entry.node) {
            it->second.address = entry.address;
            it->second.treeGeneration = generation;
        }
    }
    Ref<OSCMessage> msg = entry.address ? valueMessage(item, *entry.address) : nullptr;
    if (!msg) return;
    // Has to come before the dispatch, which can hand the message to our own receiver. In the
    // other order the receiver would take the canvas's value for a client's and apply it again.
    entry.receiver->setLast(msg);
    entry.node->dispatchMessage(msg);
    ControlSurface::oscQueryStream(msg);
}

// Each case checks the whole message before it touches the item, so a refused message leaves the
// item as it was.
bool ControlSurfaceQueryNodes::apply(const std::string& key, const OSCMessage& msg) {
    const std::optional<K> kind = canvas_.kindForKey(key);
    const auto refuse = [&] {
        // Any sender can repeat a refused value at will: counted per item and sender.
        static logging::RepeatedLines refusals;
        // Counted under the key and the sender's address, with a newline between them so the two
        // parts do not run together. The message and the key are capped because their length is
        // not known here.
        refusals.log(key + "\n" + std::to_string(msg.txAddress()),
                     "\t\terr: " + std::string(kApply) + " - refused " + logging::capped(msg.description()) +
                         " for \"" + logging::capped(key) + "\" from " + osc::senderText(msg));
        return false;
    };
    if (!kind) return refuse();
    switch (*kind) {
        case K::Slider: {
            const auto x = finiteNumber(msg, 0);
            Ref<SliderUIObject> s = canvas_.sliderForKey(key);
            if (!x || !s) return refuse();
            // In display units the bounds are sorted first, since a slider's range may run
            // backwards and std::clamp needs the lower bound first. For a range from 100 to 0 a
            // value of 130 becomes 100.
            if (canvas_.publishNormalizedOSCQ(key))
                s->setDoubleValue(unit(*x));
            else
                s->setValueWithRangedValue(
                    std::clamp(*x, std::min(s->minRange(), s->maxRange()), std::max(s->minRange(), s->maxRange())));
            return true;
        }
        case K::Toggle:
        case K::Momentary: {
            const auto x = finiteNumber(msg, 0);
            Ref<ButtonUIObject> b = canvas_.buttonForKey(key);
            if (!x || !b) return refuse();
            // Any number other than zero is on, 0.2 and -1 included.
            b->setBoolValueAndOutput(*x != 0, true);
            return true;
        }
        case K::PopUp:
        case K::PopUpButton: {
            // A title picks the item of that title.
            if (const OSCValue* v = msg.valueAtIndex(0); v && v->type() == OSCValueType::String) {
                Ref<PopUpButtonUIObject> p = canvas_.menuForKey(key);
                const std::vector<std::string> titles = p ? p->allItemNames() : std::vector<std::string>{};
                // The search stops at the first match, so of several entries with one title the
                // first is picked.
                const auto at = std::find(titles.begin(), titles.end(), v->stringValue());
                if (at == titles.end()) return refuse();
                return canvas_.setValueForKey(CIValue(double(at - titles.begin())), key);
            }
            // Only a number picks by index: a boolean names no entry.
            if (const OSCValue* v = msg.valueAtIndex(0); v && v->type() == OSCValueType::Bool) return refuse();
            const auto x = finiteNumber(msg, 0);
            const size_t n = menuCount(canvas_, key);
            if (!x || n == 0) return refuse();
            // With four entries 2.6 gives 3, 9 gives 3 and -1 gives 0. An empty menu was refused
            // above, so n - 1 cannot wrap.
            const double at = std::round(std::clamp(*x, 0.0, double(n - 1)));
            return canvas_.setValueForKey(CIValue(at), key);
        }
        case K::String: {
            const OSCValue* v = msg.valueAtIndex(0);
            Ref<StringElement> s = canvas_.stringElementForKey(key);
            if (!v || v->type() != OSCValueType::String || !s) return refuse();
            s->setCurrentString(v->stringValue(), true);
            // The field's senders and receivers hear it as they do a typed text.
            s->textField()->outputStringToSendersPerformEcho(true);
            return true;
        }
        case K::Color: {
            // An OSC colour, or three or four numbers (red, green, blue, alpha); clamped.
            std::optional<OSCColor> c;
            if (const OSCValue* v = msg.valueAtIndex(0); v && v->type() == OSCValueType::Color) {
                c = v->colorValue();
            } else if (msg.valueCount() >= 3) {
                const auto r = finiteNumber(msg, 0), g = finiteNumber(msg, 1), b = finiteNumber(msg, 2);
                // With three numbers alpha is 1. A fourth that is not a finite number leaves a
                // empty, and the message is refused instead of falling back to 1.
                const auto a = msg.valueCount() >= 4 ? finiteNumber(msg, 3) : std::optional<double>(1.0);
                if (r && g && b && a) c = OSCColor{*r, *g, *b, *a};
            }
            // The parts of an OSC colour have not been through finiteNumber, so they are checked
            // here, before unit would let a NaN pass.
            if (!c || !std::isfinite(c->red) || !std::isfinite(c->green) || !std::isfinite(c->blue) ||
                !std::isfinite(c->alpha))
                return refuse();
            return canvas_.setValueForKey(
                CIValue(CIColor::colorWithRed(unit(c->red), unit(c->green), unit(c->blue), unit(c->alpha))), key);
        }
        case K::Position: {
            // Exactly a point: one value or three are no position.
            if (msg.valueCount() != 2) return refuse();
            auto x = finiteNumber(msg, 0), y = finiteNumber(msg, 1);
            if (!x || !y) return refuse();
            // The point in the position's size, unless normalised.
            if (const std::optional<gfx::Size> size = canvas_.positionSize(key);
                size && !canvas_.publishNormalizedOSCQ(key)) {
                *x /= size->width;
                *y /= size->height;
            }
            // Clamped after the division: 50 in a width of 200 gives 0.25, while 250 gives 1.25
            // and ends up at 1.
            return canvas_.setValueForKey(CIValue(CIVector::vectorWithXY(unit(*x), unit(*y))), key);
        }
        case K::ButtonGrid: {
            Ref<MultiButtonElement> e = buttonGrid(canvas_, key);
            if (!e || !e->mbg()) return refuse();
            const long n = e->mbg()->cellCount();
            // A position and an index each take one number and ignore the rest of the message;
            // only the form with one value per cell reads further.
            if (canvas_.publishTypeOSCQ(key) != ControlSurfaceView::kPublishPerCell) {
                const auto x = finiteNumber(msg, 0);
                if (!x || n < 1) return refuse();
                // An index picks that button, clamped to the grid.
                if (canvas_.publishTypeOSCQ(key) == ControlSurfaceView::kPublishIndex)
                    e->mbg()->selectButtonAtIndex(long(std::clamp(std::round(*x), 0.0, double(n - 1))));
                else
                    e->mbg()->setNormalizedValue(unit(*x), true);
                return true;
            }
            const auto states = cellValues(msg, size_t(std::max(0L, n)));
            // Also the way out for a grid without cells, for which cellValues gives nothing.
            if (!states) return refuse();
            std::vector<bool> on;
            // So 0.9 and -3 are off and 1.2 is on, unlike a single button, where each of them is
            // on.
            for (double v : *states) on.push_back(std::trunc(v) > 0);  // its integer part
            e->mbg()->setButtonStates(on);
            return true;
        }
        case K::SliderGrid: {
            Ref<MultiSliderElement> e = sliderGrid(canvas_, key);
            if (!e || !e->msg()) return refuse();
            const auto values = cellValues(msg, size_t(std::max(0L, e->msg()->cellCount())));
            if (!values) return refuse();
            // Normalised values, or values in the display range (each clamped to it).
            const bool normalized = canvas_.publishNormalizedOSCQ(key);
            const double lo = e->minRange(), hi = e->maxRange();
            bool changed = false;
            // Runs over the values received, so sliders beyond the end of a shorter message keep
            // theirs.
            for (size_t k = 0; k < values->size(); ++k) {
                Ref<SliderUIObject> s = e->msg()->sliderAt(long(k));
                if (!s) continue;
                if (normalized && s->doubleValue() != unit((*values)[k])) {
                    s->setDoubleValue(unit((*values)[k]), false);
                    changed = true;
                } else if (const double x = std::clamp((*values)[k], lo, hi); !normalized && s->rangedValue() != x) {
                    s->setValueWithRangedValue(x, false);
                    changed = true;
                }
            }
            // One bang for the whole message instead of one per slider, and none when each slider
            // already had its value.
            if (changed) e->msg()->bang();
            return true;
        }
        default: return refuse();
    }
}

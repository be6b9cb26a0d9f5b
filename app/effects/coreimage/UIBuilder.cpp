/*
 * Builds a panel of keyed controls and elements, saves and restores their state, and collects the
 * values that change between two renders. The create calls make a model, hook its action or
 * delegate back to the panel, and end in addItem, which files it under its key. Using a control
 * comes back through that hook into the maps of marked values, which the take calls empty. A
 * rebuild gets a generation number and runs on the main thread; a snapshot that arrives while one
 * is outstanding waits in pendingSnap_ for the new items. Loading first brings the nested, flat
 * and older snapshot forms to one entry form, then restores entry by entry. The items, their order
 * and the marks are shared between threads under lock_, so code that adds, removes or reads them
 * must hold it.
 */
#include "app/effects/coreimage/UIBuilder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <set>

#include "app/effects/coreimage/UIBuilderInspector.h"
#include "app/elements/color/ColorElementHSV.h"
#include "app/elements/color/ColorElementRGB.h"
#include "app/elements/file/FileElement.h"
#include "app/elements/position/PositionElement.h"
#include "app/elements/rectangle/RectangleElement.h"
#include "app/elements/taps/AudioElement.h"
#include "app/elements/text/StringElement.h"
#include "app/elements/text/StringElementTextField.h"
#include "app/foundation/menus/KXFontUtils.h"
#include "app/foundation/windows/WindowGeometry.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

namespace {
const char* const kLoad = "-[UIBuilder loadSnapshot:]";
// Raised by addItem on whichever thread makes the control, hence atomic.
std::atomic<uint64_t> offMainControls{0};

// Tells whether the number, the vector components or the colour channels are finite.
// setValueForKey needs this because NaN slips through a range test: with v = NaN both v < min and
// v > max are false, so a slider would take it. Other kinds pass.
bool finite(const CIValue& v) {
    switch (v.kind()) {
        case CIValue::Kind::Number: return std::isfinite(v.number());
        case CIValue::Kind::Vector:
            // Four components are read whatever the vector's count, so a two-component point is
            // tested on indices 2 and 3 as well.
            for (size_t i = 0; i < 4; ++i)
                if (!std::isfinite(v.vector().valueAtIndex(i))) return false;
            return true;
        case CIValue::Kind::Color:
            return std::isfinite(v.color().red()) && std::isfinite(v.color().green()) &&
                   std::isfinite(v.color().blue()) && std::isfinite(v.color().alpha());
        default: return true;
    }
}

// The kinds whose item may hold a tap consumer, saved under "rTap". AudioSpectrum is not among
// them: its item has an element and no tap, so it is saved through the element.
bool isTapKind(UIBuilder::Kind kind) {
    using K = UIBuilder::Kind;
    return kind == K::TapInput || kind == K::AudioInput || kind == K::AudioFFTInput;
}

// Hands an element's "used" callback to the panel.
class ElementRelay : public Object, public PositionElementDelegate, public StringElementDelegate {
public:
    // The element pointer passed to the callbacks is dropped. The closure carries its own weak
    // references to the panel and the element, with the key, and checks that both still exist
    // before it marks anything.
    explicit ElementRelay(std::function<void()> used) : used_(std::move(used)) {}
    void positionElementUsed(PositionElement*) override { used_(); }
    void stringElementUsed(StringElement*) override { used_(); }

private:
    std::function<void()> used_;
};

// Gives a position's value in the units the item was created with. In pixels the normalised point
// is scaled by the element's size: (0.25, 0.5) in a 640 by 480 element reads as (160, 240).
CIValue pointValue(const PositionElement& element, bool pixels) {
    const gfx::Point p = pixels ? element.pointInPixels() : element.point();
    return CIValue(CIVector::vectorWithXY(p.x, p.y));
}

// The gate of setValueForKey: tells whether an item of this kind can be set from a value of this
// type. Kinds that have no single value, such as taps, grids, files and texts, answer false; texts
// go through setStringForKey instead. A position takes two components or more, a rectangle exactly
// four.
bool fits(UIBuilder::Kind kind, const CIValue& v) {
    using K = UIBuilder::Kind;
    // There is no default label, so a Kind added later ends at the final false and is refused
    // until it gets a case here.
    switch (kind) {
        case K::Slider:
        case K::Toggle: return v.isNumber();
        case K::Position: return v.kind() == CIValue::Kind::Vector && v.vector().count() >= 2;
        case K::Rectangle: return v.kind() == CIValue::Kind::Vector && v.vector().count() == 4;
        case K::Color: return v.kind() == CIValue::Kind::Color;
        case K::TapInput:
        case K::AudioInput:
        case K::AudioFFTInput:
        case K::AudioSpectrum:
        case K::OSCNode:
        case K::ButtonGrid:
        case K::SliderGrid:
        case K::Momentary:
        case K::File: return false;
        case K::String: return false;
        case K::PopUp:
        case K::PopUpButton: return v.isNumber();
        case K::MeasurePos:
        case K::BPM:
        case K::DMXReceiver:
        case K::SourceElement: return false;
    }
    return false;
}

// A rebuilt menu item's entries and its first choice (quietly).
void fillMenu(PopUpButtonUIObject& popUp, const UIBuilder::ItemSpec& spec) {
    popUp.addItemsWithTitles(spec.titles);
    // A missing or unusable first choice leaves the menu as addItemsWithTitles left it: the
    // fallback -1 fails the test for at >= 0. The index is cut to a whole number, so with three
    // titles 1.7 picks entry 1, while 3 is past the end and picks nothing.
    const double at = spec.initial.number(-1);
    if (std::isfinite(at) && at >= 0 && at < double(popUp.menuItemCount())) popUp.selectItemAtIndex(int32_t(at), false);
}

// Hands a colour element's changes to the panel under the element's key.
class ColorElementGlue : public Object, public ColorElementDelegate {
public:
    ColorElementGlue(WeakRef<UIBuilder> panel, std::string key) : panel_(std::move(panel)), key_(std::move(key)) {}
    void colorElementUsed(ElementBox* element) override {
        // The panel's item owns this glue, so the glue holds the panel weakly; a strong reference
        // would close a cycle and keep both alive.
        Ref<UIBuilder> panel = panel_.lock();
        if (!panel) return;
        // Stays empty when the element is neither an RGB nor an HSV colour element, and then
        // nothing is reported.
        std::optional<ui::Color> c;
        if (auto rgb = dynamic_cast<ColorElementRGB*>(element)) c = rgb->color();
        if (auto hsv = dynamic_cast<ColorElementHSV*>(element)) c = hsv->color();
        if (c) panel->elementValueChanged(key_, CIValue(CIColor::colorWithRed(c->red, c->green, c->blue, c->alpha)));
    }
    bool isReceiverPathSafeForColorElement(KXNodeReceiver*, const std::string& path, ElementBox*) override {
        Ref<UIBuilder> panel = panel_.lock();
        // With the panel gone there is nothing left to ask, so the path is allowed.
        return !panel || panel->isReceiverPathSafeForKey(key_, path);
    }

private:
    const WeakRef<UIBuilder> panel_;
    const std::string key_;
};

// The delegate of a slider's, button's or pop-up button's model: asks the panel whether a
// receiver of the item may bind to a path.
class ControlGuard : public Object,
                     public KXSliderDelegateProtocol,
                     public ButtonUIObjDelegateProtocol,
                     public PUBUIObjDelegateProtocol {
public:
    // With a part, the panel is asked for that part of the item.
    ControlGuard(WeakRef<UIBuilder> panel, std::string key, std::string part = {})
        : panel_(std::move(panel)), key_(std::move(key)), part_(std::move(part)) {}
    bool isReceiverPathSafeForSlider(FloatNodeReceiver*, const std::string& path, SliderUIObject*) override {
        return safe(path);
    }
    bool isReceiverPathSafeForButton(BoolNodeReceiver*, const std::string& path, ButtonUIObject*) override {
        return safe(path);
    }
    bool isReceiverPathSafeForPopUpButton(KXNodeReceiver*, const std::string& path, PopUpButtonUIObject*) override {
        return safe(path);
    }

private:
    bool safe(const std::string& path) {
        Ref<UIBuilder> panel = panel_.lock();
        if (!panel) return true;
        // An empty part asks about the item as a whole. createPositionElementForKey passes "X" and
        // "Y", so the two sliders of one point are judged apart although they share a key.
        return part_.empty() ? panel->isReceiverPathSafeForKey(key_, path)
                             : panel->isReceiverPathSafeForKeyPart(key_, part_, path);
    }
    const WeakRef<UIBuilder> panel_;
    const std::string key_, part_;
};

// Hands a rectangle element's changes to the panel, in pixels, under the element's key.
class RectangleElementGlue : public Object, public RectangleElementDelegate {
public:
    RectangleElementGlue(WeakRef<UIBuilder> panel, std::string key) : panel_(std::move(panel)), key_(std::move(key)) {}
    void rectangleElementUsed(RectangleElement* element) override {
        Ref<UIBuilder> panel = panel_.lock();
        if (!element || !panel) return;
        // The vector carries x, y, width and height, the same order in which
        // createRectangleElementForKey reads X, Y, Z and W.
        const gfx::Rect r = element->rectInPixels();
        panel->elementValueChanged(key_, CIValue(CIVector::vectorWithXYZW(r.x(), r.y(), r.width(), r.height())));
    }

private:
    const WeakRef<UIBuilder> panel_;
    const std::string key_;
};
}  // namespace

Ref<UIBuilder> UIBuilder::make() { return makeObject<UIBuilder>(); }

// A repeated call returns at once. The items go before the base class does its part, and with
// false, so file elements the panel made itself are torn down too; elements marked hostsElement
// are still left to their host.
void UIBuilder::prepareToBeDeleted() {
    if (objectDeleted()) return;
    clearItems(false);
    Object::prepareToBeDeleted();
}

// A repopulation leaves file elements to their host; the builder going tears down every element.
void UIBuilder::clearInterface() { clearItems(true); }

// Swaps the items out under the lock and tears them down after it is released. A control that
// calls back during its teardown then finds the lock free and its key already gone. Order and
// marks are emptied in the same locked step, so no reader sees a key in order_ without its item.
void UIBuilder::clearItems(bool keepFileElements) {
    std::map<std::string, Item> old;
    {
        std::lock_guard lock(lock_);
        old.swap(items_);
        order_.clear();
        triggered_.clear();
        triggeredStrings_.clear();
        triggeredItemVals_.clear();
    }
    for (auto& [key, item] : old) tearDown(item, keepFileElements);
}

// Ends the item's controls and elements. The generic element is spared in two cases: its host owns
// it, or it is a file element and the panel is being repopulated, where the next list can hand the
// same element back through ItemSpec::fileElement.
void UIBuilder::tearDown(Item& item, bool keepFileElement) {
    if (item.slider) item.slider->prepareToBeDeleted();
    if (item.button) item.button->prepareToBeDeleted();
    if (item.element && !item.hostsElement && !(keepFileElement && item.kind == Kind::File))
        item.element->prepareToBeDeleted();
    if (item.tap) item.tap->prepareToBeDeleted();
    if (item.popUp) item.popUp->prepareToBeDeleted();
    if (item.popUpButton) item.popUpButton->prepareToBeDeleted();
    if (item.position) item.position->prepareToBeDeleted();
    if (item.string) item.string->prepareToBeDeleted();
}

bool UIBuilder::isKeyUnique(const std::string& key) const {
    std::lock_guard lock(lock_);
    return !items_.count(key);
}

// Tries the base itself, then adds numbers from 2 up: with "Blur" and "Blur 2" in use the answer
// is "Blur 3". The key is free at the moment of the call and is not reserved; if another thread
// files it first, addItem refuses the later one. A deleted panel answers with an empty string,
// which addItem refuses too.
std::string UIBuilder::uniqueKeyForBaseString(const std::string& base) const {
    if (objectDeleted()) return {};
    std::lock_guard lock(lock_);
    if (!items_.count(base)) return base;
    for (uint64_t n = 2;; ++n)
        if (std::string key = base + " " + std::to_string(n); !items_.count(key)) return key;
}

// The marks and recorded values go together with the item, so the next take call does not report a
// key that has no item. An unknown key changes nothing and posts nothing.
void UIBuilder::deleteItemWithKey(const std::string& key) {
    Item item;
    {
        std::lock_guard lock(lock_);
        auto it = items_.find(key);
        if (it == items_.end()) return;
        item = std::move(it->second);
        items_.erase(it);
        order_.erase(std::find(order_.begin(), order_.end(), key));
        triggered_.erase(key);
        triggeredStrings_.erase(key);
        triggeredItemVals_.erase(key);
    }
    // Torn down after the lock is released, as in clearItems, and the views hear of it last.
    tearDown(item);
    postChanged();
}

// Here `to` is a gap in the list as it stands before the move, from 0 to the size. Moving to the
// item's own gap or the one right after it would change nothing, so both answer false without a
// notification.
bool UIBuilder::moveItem(size_t from, size_t to) {
    {
        std::lock_guard lock(lock_);
        if (from >= order_.size() || to > order_.size() || to == from || to == from + 1) return false;
        std::string key = std::move(order_[from]);
        order_.erase(order_.begin() + long(from));
        // Taking the item out shifts later gaps down by one. In [A, B, C], moving 0 to gap 2
        // inserts at 1 and gives [B, A, C]; moving 2 to gap 0 needs no shift and gives [C, A, B].
        order_.insert(order_.begin() + long(from < to ? to - 1 : to), std::move(key));
    }
    postChanged();
    return true;
}

// Unlike moveItem, the index counts in the list after the item has been taken out: in [A, B, C],
// moving A to index 2 gives [B, C, A]. An index past the end is cut to the end.
bool UIBuilder::moveItemWithKey(const std::string& key, size_t index) {
    {
        std::lock_guard lock(lock_);
        auto at = std::find(order_.begin(), order_.end(), key);
        if (at == order_.end()) return false;
        order_.erase(at);
        order_.insert(order_.begin() + long(std::min(index, order_.size())), key);
    }
    postChanged();
    return true;
}

// Tells the views that items were added, removed or moved, under the same name a rebuild uses. It
// is queued even when called on the main thread, so listeners run after the caller has finished
// and released its lock. The weak reference lets the panel go meanwhile, and then nothing is
// posted.
void UIBuilder::postChanged() {
    WeakRef<UIBuilder> weak = selfRef<UIBuilder>();
    dispatch::async(dispatch::main(), [weak] {
        Ref<UIBuilder> builder = weak.lock();
        if (builder && !builder->objectDeleted())
            NotificationCenter::defaultCenter().post(kRebuiltNotification, builder);
    });
}

uint64_t UIBuilder::controlsMadeOffMainThread() { return offMainControls.load(); }

// The number taken here decides which request counts. If a worker thread asks for generation 5 and
// the main thread then asks for 6, number 6 is built at once; when the queued 5 finally runs, it
// no longer matches rebuildGeneration_ and leaves the panel as it is.
void UIBuilder::rebuildInterface(std::vector<ItemSpec> items) {
    uint64_t generation;
    {
        std::lock_guard lock(lock_);
        generation = ++rebuildGeneration_;
    }
    if (dispatch::isMainThread()) {
        applyRebuild(generation, items);
        return;
    }
    WeakRef<UIBuilder> weak = selfRef<UIBuilder>();
    // The list moves into the queued block, so the caller need not keep it. The panel is held
    // weakly and may go before its turn comes.
    dispatch::async(dispatch::main(), [weak, generation, items = std::move(items)] {
        if (Ref<UIBuilder> panel = weak.lock()) panel->applyRebuild(generation, items);
    });
}

// Makes the new items on the main thread. The old ones are cleared just before, so until this runs
// renders still see them. The generation is tested twice: at the start, to drop an outdated
// request, and at the end, in case another thread asked again while the items were being made.
void UIBuilder::applyRebuild(uint64_t generation, const std::vector<ItemSpec>& items) {
    {
        std::lock_guard lock(lock_);
        if (objectDeleted() || generation != rebuildGeneration_) return;  // superseded
    }
    clearInterface();
    // Set and cleared on the main thread, and read there by addItem. While it is set, the new
    // items do not queue a notification of their own; the post at the end stands for them all.
    rebuilding_ = true;
    std::set<std::string> made;
    for (const ItemSpec& spec : items) {
        // The first spec of a key wins. A repeated one is passed over before a control is made,
        // which addItem would only refuse and tear down again.
        if (spec.key.empty() || !made.insert(spec.key).second) continue;
        switch (spec.kind) {
            case Kind::Slider: {
                // std::clamp needs its bounds in order, so a range given backwards is sorted for
                // it. With range 0 to 10, a first value of 15 becomes 10; a value that is not a
                // finite number becomes the low end.
                const double lo = std::min(spec.min, spec.max), hi = std::max(spec.min, spec.max);
                const double v = spec.initial.isNumber() && std::isfinite(spec.initial.number())
                                     ? std::clamp(double(spec.initial.number()), lo, hi)
                                     : lo;
                Ref<SliderUIObject> slider = createSliderForKey(spec.key, spec.min, spec.max, v);
                // Setting the value once more with output runs the slider's action, which marks
                // the key and records the normalised value. That is why this case skips the common
                // mark after the switch.
                if (spec.send) slider->setValueWithRangedValue(v, true, true);
                continue;
            }
            case Kind::Toggle: createButtonForKey(spec.key, spec.initial.boolValue()); break;
            case Kind::Momentary: createMomentaryButtonForKey(spec.key); continue;
            case Kind::File:
                // addFileElement files an element under the element's own key, so a host's element
                // is taken just when that key matches the spec. Otherwise a new one is made under
                // the key the spec asks for.
                if (spec.fileElement && spec.fileElement->key() == spec.key)
                    addFileElement(spec.fileElement);
                else
                    createFileElementForKey(spec.key);
                continue;
            case Kind::Position:
                createPositionElementForKey(
                    spec.key,
                    spec.initial.kind() == CIValue::Kind::Vector ? spec.initial.vector() : CIVector::vectorWithXY(0, 0),
                    spec.pixelSize, spec.range);
                break;
            case Kind::Rectangle:
                createRectangleElementForKey(spec.key, spec.initial.kind() == CIValue::Kind::Vector
                                                           ? spec.initial.vector()
                                                           : CIVector::vectorWithXYZW(0, 0, 0, 0));
                break;
            case Kind::Color:
                createColorElementRGBForKey(spec.key, spec.initial.kind() == CIValue::Kind::Color
                                                          ? spec.initial.color()
                                                          : CIColor::colorWithRed(0, 0, 0, 1));
                break;
            case Kind::TapInput: createTapElementForKey(spec.key); continue;
            case Kind::AudioInput: createAudioElementForKey(spec.key); continue;
            case Kind::AudioFFTInput: createAudioFFTElementForKey(spec.key); continue;
            case Kind::AudioSpectrum: createAudioSpectrumReceiverForKey(spec.key); continue;
            case Kind::OSCNode: createOSCNodeElementForKey(spec.key); continue;
            case Kind::PopUp: {
                if (spec.fontMenu) {
                    Ref<PopUpElement> font = createFontMenuElementForKey(spec.key);
                    // A font menu picks its first entry by title from the spec's text, since its
                    // entries come from the installed fonts and not from spec.titles.
                    if (font && !spec.text.empty()) font->popUpButton()->selectItemWithTitle(spec.text, false);
                    break;
                }
                if (Ref<PopUpElement> element = createPopUpElementForKey(spec.key))
                    fillMenu(*element->popUpButton(), spec);
                break;
            }
            case Kind::PopUpButton:
                if (Ref<PopUpButtonUIObject> p = createPopUpButtonForKey(spec.key)) fillMenu(*p, spec);
                break;
            case Kind::ButtonGrid:
            case Kind::SliderGrid: createGridForSpec(spec); continue;
            case Kind::String: createStringElementForKey(spec.key, spec.text); continue;
            case Kind::MeasurePos: createMeasurePosElementForKey(spec.key); continue;
            case Kind::BPM: createBPMElementForKey(spec.key); continue;
            case Kind::DMXReceiver: createDMXReceiverElementForKey(spec.key); continue;
            case Kind::SourceElement: addSourceElement(spec.sourceElement); continue;
        }
        // Reached by the cases that end in break. The value is read back from the new item and not
        // taken from the spec, so a position goes out in its own units and a menu as the index it
        // really shows.
        if (spec.send) markTriggered(spec.key, valueForKey(spec.key));
    }
    // Titles are set in a pass of their own, because the create calls have just put the key, or a
    // fixed text, in their place.
    for (const ItemSpec& spec : items)
        if (!spec.title.empty()) setTitleForKey(spec.title, spec.key);
    rebuilding_ = false;
    Value snap;
    {
        std::lock_guard lock(lock_);
        // Leaves builtGeneration_ behind and pendingSnap_ where it is. rebuildPending then stays
        // true and the snapshot waits for the newer rebuild, whose items may be different ones.
        if (generation != rebuildGeneration_) return;  // a newer rebuild takes the snapshot
        builtGeneration_ = generation;
        snap = std::move(pendingSnap_);
        pendingSnap_ = Value();
    }
    // Applied after builtGeneration_ is stored and the lock released, and before the post, so
    // listeners find the items with their restored values.
    if (!snap.isNull()) applySnapshot(snap);
    NotificationCenter::defaultCenter().post(kRebuiltNotification, selfRef<Object>());
}

// Copies the item's references under the lock and sets the titles after it, so that work in the
// views does not hold up a render. A button gets both its titles. An item that is just a plain
// pop-up button has no title to set here, and the answer is still true.
bool UIBuilder::setTitleForKey(const std::string& title, const std::string& key) {
    Item item;
    {
        std::lock_guard lock(lock_);
        const auto it = items_.find(key);
        if (it == items_.end()) return false;
        item = it->second;
    }
    if (item.slider) item.slider->setSliderName(title);
    if (item.button) {
        item.button->setTitle(title);
        item.button->setTitle2(title);
    }
    for (const Ref<ElementBox>& e :
         {item.element, Ref<ElementBox>(item.position), Ref<ElementBox>(item.string), Ref<ElementBox>(item.popUp)})
        if (e) e->setTitle(title);
    return true;
}

// Pending lasts from the request until applyRebuild stores its number, so it also covers the time
// in which the items are being made. loadSnapshot makes the same comparison.
bool UIBuilder::rebuildPending() const {
    std::lock_guard lock(lock_);
    return builtGeneration_ != rebuildGeneration_;
}

// Takes ownership of the item and files it, or tears it down and answers false. Callers turn that
// false into a null result, so they don't hand out a control that has already ended. items_ and
// order_ get the key in one locked step and must hold the same keys; keysOfKind relies on it.
bool UIBuilder::addItem(const std::string& key, Item item) {
    const bool onMain = dispatch::isMainThread();
    if (!onMain) {
        ++offMainControls;
        KXLog("%s - control \"%s\" made off the main thread (its views follow there)", "-[UIBuilder addItem]",
              key.c_str());
    }
    bool kept = false;
    std::string description;
    // The parts that take the panel's description (kept past the move into the list).
    const Ref<SliderUIObject> slider = item.slider;
    const Ref<ButtonUIObject> button = item.button;
    const Ref<PopUpButtonUIObject> popUpButton = item.popUpButton;
    std::vector<Ref<ElementBox>> elements;
    for (const Ref<ElementBox>& e :
         {item.element, Ref<ElementBox>(item.popUp), Ref<ElementBox>(item.position), Ref<ElementBox>(item.string)})
        if (e) elements.push_back(e);
    {
        std::lock_guard lock(lock_);
        description = uiItemDescription_;
        // Tested under the lock that also inserts, so of two threads using one key just one
        // succeeds. A deleted panel refuses as well, as nothing would tear the new item down
        // later.
        if (key.empty() || items_.count(key) || objectDeleted()) {
            KXLog("\t\terr: %s - refused the key \"%s\" (%s)", "-[UIBuilder addItem]", key.c_str(),
                  key.empty() ? "empty" : "in use");
        } else {
            order_.push_back(key);
            items_.emplace(key, std::move(item));
            kept = true;
        }
    }
    if (!kept) {
        tearDown(item);
        return false;
    }
    // A description set before the item existed is passed on now. With "Layer 1" and the key
    // "blur", a slider becomes "Layer 1 -> blur", while elements get the bare description.
    if (!description.empty()) {
        if (slider) slider->setUIItemDescription(description + " -> " + key);
        if (button) button->setUIItemDescription(description + " -> " + key);
        if (popUpButton) popUpButton->setUIItemDescription(description + " -> " + key);
        for (const Ref<ElementBox>& e : elements) e->setUIItemDescription(description);
    }
    // onMain is tested first, so another thread does not read rebuilding_. An item made off the
    // main thread therefore queues its own notification even while a rebuild is running.
    if (!(onMain && rebuilding_)) postChanged();
    return true;
}

// The one map keeps the latest value per key, the other every recorded one. A slider moved three
// times between two renders leaves one entry in triggered_ and, while storing is on, three in
// triggeredItemVals_. It takes lock_ itself, so callers release theirs first.
void UIBuilder::markTriggered(const std::string& key, const CIValue& value, const Value* recorded) {
    std::lock_guard lock(lock_);
    triggered_[key] = value;
    // Looked up or made under the one lock: two threads using one key keep every value.
    if (storeAllVals_ && recorded) triggeredItemVals_[key].push_back(*recorded);
    // Raised while the lock is held and after the value is stored, so whoever sees the new number
    // and then takes the lock also finds the value.
    changeGeneration_.fetch_add(1, std::memory_order_acq_rel);
}

// A real change drops what was recorded, so a list does not mix values from before and after the
// switch. Setting the same flag again keeps the recorded values.
void UIBuilder::setStoreAllVals(bool flag) {
    std::lock_guard lock(lock_);
    if (storeAllVals_ == flag) return;
    storeAllVals_ = flag;
    triggeredItemVals_.clear();
}

bool UIBuilder::storeAllVals() const {
    std::lock_guard lock(lock_);
    return storeAllVals_;
}

// Swapping under the lock hands over the whole list in one step: a value recorded at the same
// moment lands either in this result or in the next, not in both.
std::map<std::string, std::vector<Value>> UIBuilder::takeTriggeredItemVals() {
    std::map<std::string, std::vector<Value>> taken;
    std::lock_guard lock(lock_);
    taken.swap(triggeredItemVals_);
    return taken;
}

// The range goes in before the value, which is given in the filter's units and depends on it. The
// first value is set before the action is attached, so making a slider marks nothing; applyRebuild
// does that on request.
Ref<SliderUIObject> UIBuilder::createSliderForKey(const std::string& key, double min, double max, double initial) {
    Ref<SliderUIObject> slider = SliderUIObject::make();
    slider->setSliderName(key);
    slider->setMinRange(min);
    slider->setMaxRange(max);
    slider->setValueWithRangedValue(initial, false, true);
    slider->setTarget(selfRef<Object>());
    // The slider holds its action, so the action holds the slider weakly; a strong capture would
    // keep the slider alive through itself.
    WeakRef<SliderUIObject> weakSlider = slider;
    slider->setAction([key, weakSlider](const Ref<Object>& target, const Ref<Object>&) {
        auto panel = std::dynamic_pointer_cast<UIBuilder>(target);
        auto s = weakSlider.lock();
        if (!panel || !s || panel->objectDeleted()) return;
        // Two readings of one move: the host's value is in the filter's units, the recorded one is
        // the slider's own. On a slider from 0 to 200 standing at a quarter, the mark is 50 and
        // the recorded value 0.25.
        const Value normalised(s->doubleValue());
        panel->markTriggered(key, CIValue(float(s->rangedValue())), &normalised);
    });
    // The item keeps the guard in relay, so the delegate lives as long as the item does.
    auto guard = std::make_shared<ControlGuard>(selfRef<UIBuilder>(), key);
    slider->setDelegate(guard);
    return addItem(key, Item{.kind = Kind::Slider, .slider = slider, .relay = guard}) ? slider : nullptr;
}

// Shared by toggles and momentary buttons, which differ in button type, Kind and first state. The
// first state is set without output and before the action is attached, so making a button marks
// nothing.
Ref<ButtonUIObject> UIBuilder::makeButton(const std::string& key, int64_t type, Kind kind, bool initial) {
    Ref<ButtonUIObject> button = ButtonUIObject::make();
    button->setTitle(key);
    button->setTitle2(key);
    button->setKey(key);
    button->setButtonType(type);
    button->setBoolValueAndOutput(initial, false);
    button->setTarget(selfRef<Object>());
    WeakRef<ButtonUIObject> weakButton = button;
    button->setAction([key, weakButton](const Ref<Object>& target, const Ref<Object>&) {
        auto panel = std::dynamic_pointer_cast<UIBuilder>(target);
        auto b = weakButton.lock();
        if (!panel || !b || panel->objectDeleted()) return;
        const Value state(b->boolValue());
        panel->markTriggered(key, CIValue(b->boolValue()), &state);
        // Called after the mark and outside the lock, so code reached from here can already take
        // the new value.
        panel->buttonUsed(key);
    });
    auto guard = std::make_shared<ControlGuard>(selfRef<UIBuilder>(), key);
    button->setDelegate(guard);
    return addItem(key, Item{.kind = kind, .relay = guard, .button = button}) ? button : nullptr;
}

Ref<ButtonUIObject> UIBuilder::createButtonForKey(const std::string& key, bool initial) {
    return makeButton(key, ButtonUIObject::kToggle, Kind::Toggle, initial);
}

Ref<ButtonUIObject> UIBuilder::createMomentaryButtonForKey(const std::string& key) {
    return makeButton(key, ButtonUIObject::kMomentary, Kind::Momentary, false);
}

Ref<ButtonUIObject> UIBuilder::buttonForKey(const std::string& key) const {
    std::lock_guard lock(lock_);
    auto it = items_.find(key);
    return it == items_.end() ? nullptr : it->second.button;
}

// A pixel size with both sides above zero makes this a pixel position; otherwise values are
// normalised and the display range, if there is one, applies. The choice is stored in the item and
// captured by the relay, so reading, marking and saving use the same units.
Ref<PositionElement> UIBuilder::createPositionElementForKey(
    const std::string& key, const CIVector& initial, gfx::Size pixelSize,
    const std::optional<std::pair<gfx::Point, gfx::Point>>& range) {
    Ref<PositionElement> element = PositionElement::make();
    element->setKey(key);
    element->setTitle(key);
    element->setSkipBoundsRotation(true);
    const bool pixels = pixelSize.width > 0 && pixelSize.height > 0;
    if (pixels) {
        // The size comes first because the point in pixels is turned into a normalised one with
        // it.
        element->setSize(pixelSize);
        element->setPointInPixels({initial.X(), initial.Y()});
    } else {
        if (range) element->setDisplayRange(range->first, range->second);
        element->setPoint({initial.X(), initial.Y()});
    }
    WeakRef<UIBuilder> weak = selfRef<UIBuilder>();
    WeakRef<PositionElement> weakElement = element;
    // Installed after the first point is set, so that point is not marked here. Both captures are
    // weak: the element holds this relay as its delegate and the panel's item owns it.
    Ref<Object> relay = makeObject<ElementRelay>([weak, weakElement, key, pixels] {
        Ref<UIBuilder> panel = weak.lock();
        Ref<PositionElement> used = weakElement.lock();
        if (panel && used && !panel->objectDeleted()) panel->markTriggered(key, pointValue(*used, pixels));
    });
    element->setDelegate(relay);
    // Each slider's receivers may not bind to what the item publishes from that slider.
    auto guard = std::make_shared<ControlGuard>(weak, key, "X");
    auto yGuard = std::make_shared<ControlGuard>(weak, key, "Y");
    element->xSlider()->setDelegate(guard);
    element->ySlider()->setDelegate(yGuard);
    // The item owns the relay and both slider guards, which keeps them alive as long as the
    // element needs them.
    Item item{.kind = Kind::Position,
              .value = pointValue(*element, pixels),
              .elementDelegate = guard,
              .partDelegate = yGuard,
              .position = element,
              .relay = relay};
    item.pixels = pixels;
    return addItem(key, std::move(item)) ? element : nullptr;
}

// Just the positions read in pixels follow the size. A point in the middle of 640 by 480 stands at
// (320, 240); after a change to 1280 by 720 it reads (640, 360) and is marked. An element that
// already has the size, or does not accept it, is left unmarked. The references are gathered first
// because markTriggered takes the lock itself.
void UIBuilder::setPositionPixelSize(gfx::Size size) {
    std::vector<std::pair<std::string, Ref<PositionElement>>> elements;
    {
        std::lock_guard lock(lock_);
        for (const auto& [key, item] : items_)
            if (item.position && item.pixels) elements.emplace_back(key, item.position);
    }
    // The point keeps its place on the image: its pixels change, and the host takes them.
    for (const auto& [key, element] : elements)
        if (element->size() != size && element->setSize(size)) markTriggered(key, pointValue(*element, true));
}

void UIBuilder::createRectangleElementForKey(const std::string& key, const CIVector& initial) {
    // Brings the vector to four components, the count that fits asks of a rectangle.
    const CIVector v = CIVector::vectorWithXYZW(initial.X(), initial.Y(), initial.Z(), initial.W());
    Ref<RectangleElement> element = RectangleElement::make();
    element->setKey(key);
    element->setTitle(key);
    // The canvas the filter's rectangle is measured in: at least the one it starts in.
    const double width = v.X() + v.Z(), height = v.Y() + v.W();
    element->setSize({std::isfinite(width) ? std::max(width, 320.0) : 320.0,
                      std::isfinite(height) ? std::max(height, 240.0) : 240.0});
    element->setRectInPixels({v.X(), v.Y(), v.Z(), v.W()});
    auto glue = std::make_shared<RectangleElementGlue>(selfRef<UIBuilder>(), key);
    element->setDelegate(glue);
    addItem(key, Item{.kind = Kind::Rectangle, .value = CIValue(v), .element = element, .elementDelegate = glue});
}

void UIBuilder::createColorElementRGBForKey(const std::string& key, const CIColor& initial) {
    Ref<ColorElementRGB> element = ColorElementRGB::make();
    element->setKey(key);
    element->setTitle(key);
    element->setRawRGBColor(initial.red(), initial.green(), initial.blue(), initial.alpha());
    // The element reports its own changes: through the glue, once it is in place.
    auto glue = std::make_shared<ColorElementGlue>(selfRef<UIBuilder>(), key);
    element->setDelegate(glue);
    addItem(key, Item{.kind = Kind::Color, .value = CIValue(initial), .element = element, .elementDelegate = glue});
}

Ref<ColorElementHSV> UIBuilder::createColorElementHSVForKey(const std::string& key, const CIColor& initial) {
    Ref<ColorElementHSV> element = ColorElementHSV::make();
    element->setKey(key);
    element->setTitle(key);
    // Set before the glue is attached, so the first colour does not come back as a change.
    element->setRawRGBColor(initial.red(), initial.green(), initial.blue(), initial.alpha(), false);
    auto glue = std::make_shared<ColorElementGlue>(selfRef<UIBuilder>(), key);
    element->setDelegate(glue);
    return addItem(key,
                   Item{.kind = Kind::Color, .value = CIValue(initial), .element = element, .elementDelegate = glue})
               ? element
               : nullptr;
}

// Where the colour and rectangle glues deliver. The value is kept in the item as well as marked,
// because valueOfItem and the snapshot read these kinds from item.value. A late callback, whose
// key is gone or now belongs to an item without an element, is ignored.
void UIBuilder::elementValueChanged(const std::string& key, const CIValue& value) {
    std::lock_guard lock(lock_);
    auto it = items_.find(key);
    if (it == items_.end() || !it->second.element) return;
    it->second.value = value;
    triggered_[key] = value;
}

// Files the tap and the element that shows it as one item: renders read frames from the tap, the
// view shows the element, and teardown ends both.
void UIBuilder::addTapElement(const std::string& key, Kind kind, const Ref<VidFXTapInput>& tap,
                              Ref<TapElement> element) {
    element->setKey(key);
    element->setTitle(key);
    addItem(key, Item{.kind = kind, .tap = tap, .element = std::move(element)});
}

void UIBuilder::addElement(const std::string& key, Kind kind, Ref<ElementBox> element, const std::string& title) {
    element->setKey(key);
    element->setTitle(title);
    addItem(key, Item{.kind = kind, .element = std::move(element)});
}

void UIBuilder::createAudioSpectrumReceiverForKey(const std::string& key) {
    addElement(key, Kind::AudioSpectrum, KXAudioSpectrumReceiver::make(), "Choose Audio Input");
}

void UIBuilder::createOSCNodeElementForKey(const std::string& key) {
    addElement(key, Kind::OSCNode, OSCNodeElement::make(), key);
}

// One consumer is shared by the item and its element, so what the user picks in the element is
// what allocTapBuffers reads. The element subclass is what sets the audio versions below apart.
void UIBuilder::createTapElementForKey(const std::string& key) {
    Ref<VidFXTapInput> tap = vidfxservices::makeTapInput();
    addTapElement(key, Kind::TapInput, tap, TapElement::initWithReceiver(tap));
}

void UIBuilder::createAudioElementForKey(const std::string& key) {
    Ref<VidFXTapInput> tap = vidfxservices::makeTapInput();
    addTapElement(key, Kind::AudioInput, tap, AudioElement::initWithReceiver(tap));
}

void UIBuilder::createAudioFFTElementForKey(const std::string& key) {
    Ref<VidFXTapInput> tap = vidfxservices::makeTapInput();
    addTapElement(key, Kind::AudioFFTInput, tap, AudioFFTElement::initWithReceiver(tap));
}

Ref<PopUpElement> UIBuilder::createPopUpElementForKey(const std::string& key) {
    Ref<PopUpElement> element = PopUpElement::make();
    element->setKey(key);
    element->setTitle(key);
    // The panel itself is the delegate; choices come back through popUpElementUsed.
    element->setDelegate(selfRef<Object>());
    return addItem(key, Item{.kind = Kind::PopUp, .popUp = element}) ? element : nullptr;
}

// An ordinary pop-up item, stored as Kind::PopUp, whose menu is then replaced by the font list and
// which gives out titles instead of indexes. It gets its own copy of the menu, so changes to it
// stay with this element.
Ref<PopUpElement> UIBuilder::createFontMenuElementForKey(const std::string& key) {
    Ref<PopUpElement> element = createPopUpElementForKey(key);
    if (!element) return nullptr;
    element->setOutputAsString(true);
    element->popUpButton()->setButtonMenuWithMenuRep(KXFontUtils::createFontMenuRepCopy());
    return element;
}

Ref<PopUpElement> UIBuilder::popUpElementForKey(const std::string& key) const {
    std::lock_guard lock(lock_);
    auto it = items_.find(key);
    return it == items_.end() ? nullptr : it->second.popUp;
}

Ref<PopUpButtonUIObject> UIBuilder::createPopUpButtonForKey(const std::string& key) {
    Ref<PopUpButtonUIObject> popUp = PopUpButtonUIObject::make();
    popUp->setKey(key);
    bindModelAction(popUp, selfRef<UIBuilder>(),
                    [](UIBuilder& panel, PopUpButtonUIObject& used) { panel.popUpButtonUsed(used); });
    auto guard = std::make_shared<ControlGuard>(selfRef<UIBuilder>(), key);
    popUp->setDelegate(guard);
    return addItem(key, Item{.kind = Kind::PopUpButton, .relay = guard, .popUpButton = popUp}) ? popUp : nullptr;
}

Ref<PopUpButtonUIObject> UIBuilder::popUpButtonForKey(const std::string& key) const {
    std::lock_guard lock(lock_);
    auto it = items_.find(key);
    return it == items_.end() ? nullptr : it->second.popUpButton;
}

// Gives the menu model of either pop-up kind, so a caller need not know whether an element wraps
// it. Items of other kinds give null.
Ref<PopUpButtonUIObject> UIBuilder::menuForKey(const std::string& key) const {
    std::lock_guard lock(lock_);
    auto it = items_.find(key);
    if (it == items_.end()) return nullptr;
    if (it->second.popUp) return it->second.popUp->popUpButton();
    return it->second.popUpButton;
}

void UIBuilder::popUpButtonUsed(PopUpButtonUIObject& popUp) {
    if (objectDeleted()) return;
    const std::string key = popUp.key();
    // A key can be reused by a rebuild, so the object is compared as well as the key. Without
    // this, a late action of the old menu would mark the new item with the old choice.
    if (popUpButtonForKey(key).get() != &popUp) return;  // a pop-up of an earlier rebuild
    // An empty choice is reported as -1, the same number valueOfItem gives for it.
    markTriggered(key, CIValue(double(popUp.selectedItem() ? popUp.indexOfSelectedItem() : -1)));
}

void UIBuilder::popUpElementUsed(PopUpElement* element) {
    if (!element || objectDeleted()) return;
    const std::string key = element->key();
    if (popUpElementForKey(key).get() != element) return;  // an element of an earlier rebuild
    markTriggered(key, CIValue(double(element->indexNumber().value_or(-1))));
}

std::vector<std::string> UIBuilder::keys() const {
    std::lock_guard lock(lock_);
    return order_;
}

std::optional<UIBuilder::Kind> UIBuilder::kindForKey(const std::string& key) const {
    std::lock_guard lock(lock_);
    auto it = items_.find(key);
    if (it == items_.end()) return std::nullopt;
    return it->second.kind;
}

Ref<SliderUIObject> UIBuilder::sliderForKey(const std::string& key) const {
    std::lock_guard lock(lock_);
    auto it = items_.find(key);
    return it == items_.end() ? nullptr : it->second.slider;
}

// Checks the value and picks the control under the lock, then drives the control after releasing
// it, since its action may come back to markTriggered and take the lock. Positions are the
// exception and are set and marked inside. At most one of the four references below is filled, and
// the code after the block goes by which one it is.
bool UIBuilder::setValueForKey(const CIValue& value, const std::string& key) {
    Ref<SliderUIObject> slider;
    Ref<PopUpButtonUIObject> popUp;
    Ref<ElementBox> element;
    Ref<ButtonUIObject> button;
    {
        std::lock_guard lock(lock_);
        auto it = items_.find(key);
        // The order matters: an unknown key must be caught before its kind is read. Passing fits
        // also means that value.vector(), value.color() and value.number() further down match the
        // value's real type.
        if (it == items_.end() || !fits(it->second.kind, value) || !finite(value)) {
            KXLog("\t\terr: %s - refused %s for \"%s\"", "-[UIBuilder setValueForKey:]", value.description().c_str(),
                  key.c_str());
            return false;
        }
        if (it->second.kind == Kind::PopUp || it->second.kind == Kind::PopUpButton) {
            popUp = it->second.popUp ? it->second.popUp->popUpButton() : it->second.popUpButton;
        } else if (it->second.kind == Kind::Slider) {
            slider = it->second.slider;
        } else if (it->second.button) {
            button = it->second.button;
        } else if (it->second.position) {
            const gfx::Point p{value.vector().X(), value.vector().Y()};
            // A point the element does not take ends here with nothing marked.
            if (!(it->second.pixels ? it->second.position->setPointInPixels(p) : it->second.position->setPoint(p)))
                return false;
            // Read back from the element, so the mark holds the point it kept, in the item's
            // units.
            triggered_[key] = pointValue(*it->second.position, it->second.pixels);
            return true;
        } else {
            // Colours and rectangles are stored and marked here, under the lock; the branches
            // after it then move the element to match.
            it->second.value = it->second.kind == Kind::Toggle ? CIValue(value.boolValue()) : value;
            triggered_[key] = it->second.value;
            element = it->second.element;
            if (!element) return true;
        }
    }
    if (button) {
        // Set without output, then marked by hand with the state the button ended up in. The
        // action does not run this way, so buttonUsed is not called for a value set from code.
        button->setBoolValueAndOutput(value.boolValue(), false);
        const Value state(button->boolValue());
        markTriggered(key, CIValue(button->boolValue()), &state);
        return true;
    }
    if (popUp) {
        // The choice marks the key through the element or the pop-up's action.
        const double at = value.number();
        // Menus take whole indexes of existing entries. With four entries 3 is accepted, while 4,
        // -1 and 2.5 are refused and logged.
        if (at < 0 || at >= double(popUp->menuItemCount()) || at != std::floor(at)) {
            KXLog("\t\terr: %s - %g is no entry of \"%s\"", "-[UIBuilder setValueForKey:]", at, key.c_str());
            return false;
        }
        popUp->selectItemAtIndex(int32_t(at), true);
        return true;
    }
    // The value is already stored and marked; this brings the element's own controls in line with
    // it.
    if (auto color = std::dynamic_pointer_cast<ColorElementRGB>(element)) {
        const CIColor& c = value.color();
        color->setRawRGBColor(c.red(), c.green(), c.blue(), c.alpha());
        return true;
    }
    if (auto wheel = std::dynamic_pointer_cast<ColorElementHSV>(element)) {
        const CIColor& c = value.color();
        wheel->setRawRGBColor(c.red(), c.green(), c.blue(), c.alpha());
        return true;
    }
    if (auto rect = std::dynamic_pointer_cast<RectangleElement>(element)) {
        const CIVector& v = value.vector();
        rect->setRectInPixels({v.X(), v.Y(), v.Z(), v.W()});
        return true;
    }
    // What is left is a slider: fits lets a number through for sliders, buttons and menus, and the
    // latter two have returned above. A number outside the range is refused, not clamped: on a
    // slider from 0 to 1, 1.5 answers false and leaves it where it was.
    const double v = value.number();
    if (v < slider->minRange() || v > slider->maxRange()) {
        KXLog("\t\terr: %s - %g is outside %g...%g for \"%s\"", "-[UIBuilder setValueForKey:]", v, slider->minRange(),
              slider->maxRange(), key.c_str());
        return false;
    }
    // Output is on, so the slider's action marks the key.
    slider->setValueWithRangedValue(v, true, true);
    return true;
}

// Controls are asked for their live state; item.value serves colours and rectangles, whose glue
// keeps it up to date. A menu without a choice reads as -1.
CIValue UIBuilder::valueOfItem(const Item& item) {
    if (item.slider) return CIValue(float(item.slider->rangedValue()));
    if (item.button) return CIValue(item.button->boolValue());
    if (item.popUp) return CIValue(double(item.popUp->indexNumber().value_or(-1)));
    if (const Ref<PopUpButtonUIObject>& p = item.popUpButton)
        return CIValue(double(p->selectedItem() ? p->indexOfSelectedItem() : -1));
    if (item.position) return pointValue(*item.position, item.pixels);
    return item.value;
}

CIValue UIBuilder::valueForKey(const std::string& key) const {
    std::lock_guard lock(lock_);
    auto it = items_.find(key);
    return it == items_.end() ? CIValue() : valueOfItem(it->second);
}

// Reads the kind, the parts and the value under one lock, so they belong to the same item.
// Separate calls could straddle a rebuild and mix an old control with a new value.
std::optional<UIBuilder::ItemRead> UIBuilder::readItemForKey(const std::string& key) const {
    std::lock_guard lock(lock_);
    auto it = items_.find(key);
    if (it == items_.end()) return std::nullopt;
    const Item& item = it->second;
    return ItemRead{item.kind, item.slider, item.button, item.string, item.element, valueOfItem(item)};
}

std::vector<std::string> UIBuilder::tapInputKeys() const { return keysOfKind(Kind::TapInput); }

Ref<VidFXTapInput> UIBuilder::tapInputForKey(const std::string& key) const {
    std::lock_guard lock(lock_);
    auto it = items_.find(key);
    return it == items_.end() ? nullptr : it->second.tap;
}

Ref<ElementBox> UIBuilder::elementForKey(const std::string& key) const {
    std::lock_guard lock(lock_);
    auto it = items_.find(key);
    return it == items_.end() ? nullptr : it->second.element;
}

// Null for an unknown key as well as for an element of another class, as the cast fails on both.
Ref<TapElement> UIBuilder::tapElementForKey(const std::string& key) const {
    return std::dynamic_pointer_cast<TapElement>(elementForKey(key));
}

Ref<KXAudioSpectrumReceiver> UIBuilder::audioSpectrumReceiverForKey(const std::string& key) const {
    return std::dynamic_pointer_cast<KXAudioSpectrumReceiver>(elementForKey(key));
}

Ref<OSCNodeElement> UIBuilder::oscNodeElementForKey(const std::string& key) const {
    return std::dynamic_pointer_cast<OSCNodeElement>(elementForKey(key));
}

std::vector<std::string> UIBuilder::keysOfKind(Kind kind) const {
    std::lock_guard lock(lock_);
    std::vector<std::string> keys;
    // Goes by order_, so the keys come in panel order and not sorted as in items_. at() would
    // throw if the two had drifted apart, which is why they are changed together under the lock.
    for (const std::string& key : order_)
        if (items_.at(key).kind == kind) keys.push_back(key);
    return keys;
}

Ref<StringElement> UIBuilder::createStringElementForKey(const std::string& key, const std::string& initial) {
    Ref<StringElement> element = StringElement::make();
    element->setKey(key);
    element->setTitle(key);
    element->setCurrentString(initial, false);
    WeakRef<UIBuilder> weak = selfRef<UIBuilder>();
    WeakRef<StringElement> weakElement = element;
    // Texts go to triggeredStrings_ and not to triggered_, so takeTriggeredItems does not report
    // them. The text is read from the element before the lock is taken, and an element without a
    // text counts as an empty one.
    Ref<Object> relay = makeObject<ElementRelay>([weak, weakElement, key] {
        Ref<UIBuilder> panel = weak.lock();
        Ref<StringElement> used = weakElement.lock();
        if (!panel || !used || panel->objectDeleted()) return;
        const std::optional<std::string> text = used->currentString();
        std::lock_guard lock(panel->lock_);
        panel->triggeredStrings_[key] = text.value_or(std::string());
    });
    element->setDelegate(relay);
    // The guard goes on the text field, where there is one, and not on the element: the field is
    // what binds a receiver to a path.
    if (const Ref<StringElementTextField>& field = element->textField())
        field->setPathGuard([weak, key](const std::string& path) {
            Ref<UIBuilder> panel = weak.lock();
            return !panel || panel->isReceiverPathSafeForKey(key, path);
        });
    Item item{.kind = Kind::String};
    item.relay = relay;
    item.string = element;
    return addItem(key, std::move(item)) ? element : nullptr;
}

Ref<StringElement> UIBuilder::stringElementForKey(const std::string& key) const {
    std::lock_guard lock(lock_);
    auto it = items_.find(key);
    return it == items_.end() ? nullptr : it->second.string;
}

// The change is made without output, so the relay does not mark the key and the host is not handed
// its own text at the next take.
bool UIBuilder::setStringForKey(const std::string& text, const std::string& key) {
    Ref<StringElement> element = stringElementForKey(key);
    if (!element) return false;
    element->setCurrentString(text, false);
    return true;
}

std::map<std::string, std::string> UIBuilder::takeTriggeredStrings() {
    std::map<std::string, std::string> taken;
    std::lock_guard lock(lock_);
    taken.swap(triggeredStrings_);
    return taken;
}

Ref<PositionElement> UIBuilder::positionElementForKey(const std::string& key) const {
    std::lock_guard lock(lock_);
    auto it = items_.find(key);
    return it == items_.end() ? nullptr : it->second.position;
}

std::map<std::string, Ref<KXBuffer>> UIBuilder::allocTapBuffers(bool rectNonH264) const {
    // The references keep these taps alive during the reads below, even if another thread clears
    // the panel meanwhile.
    std::vector<std::pair<std::string, Ref<VidFXTapInput>>> taps;
    {
        std::lock_guard lock(lock_);
        for (const auto& [key, item] : items_)
            if (item.tap) taps.emplace_back(key, item.tap);
    }
    // The taps are asked outside the panel's lock.
    std::map<std::string, Ref<KXBuffer>> buffers;
    for (const auto& [key, tap] : taps)
        if (Ref<KXBuffer> b = rectNonH264 ? tap->allocSafelyGetRectNonH264Buffer() : tap->allocAndSafelyGetBuffer())
            buffers[key] = std::move(b);
    // A tap with no frame yet has no entry, so callers must look a key up and not expect one per
    // tap.
    return buffers;
}

// The caller gets all marks at once and the panel starts from an empty map; a key changed several
// times comes once, with its latest value.
std::map<std::string, CIValue> UIBuilder::takeTriggeredItems() {
    std::map<std::string, CIValue> taken;
    std::lock_guard lock(lock_);
    taken.swap(triggered_);
    return taken;
}

size_t UIBuilder::triggeredCount() const {
    std::lock_guard lock(lock_);
    return triggered_.size();
}

namespace {
// The members of an item entry that hold its control's or element's own snapshot.
constexpr const char* kEntryParts[] = {"slider", "button", "popUp",    "popUpButton",
                                       "rTap",   "string", "position", "element"};

bool isEntryPart(const std::string& name) {
    for (const char* part : kEntryParts)
        if (name == part) return true;
    return false;
}

bool isGridMember(const std::string& name) { return name == "KXGridMode" || name == "KXGridSize"; }
}  // namespace

// Builds one entry per item in the nested form, where the control's snapshot sits under the name
// of its part, as in {"slider": {...}}. createSnapshot flattens these and createItemsFormSnapshot
// keeps them. A control whose snapshot is null gets no entry, and a tap kind without a tap writes
// none either.
Value UIBuilder::createItemEntries() {
    Value items = Value::dictionary();
    std::lock_guard lock(lock_);
    for (const auto& [key, item] : items_) {
        if (item.kind == Kind::SourceElement) continue;  // its host keeps the choice
        if (item.slider) {
            Value s = item.slider->createSnapshot();
            if (!s.isNull()) items.set(key, Value::dictionary({{"slider", std::move(s)}}));
        } else if (item.button) {
            // A momentary button holds no state.
            if (item.kind == Kind::Toggle) {
                // The button's own snapshot is used when it carries "val"; otherwise the bare
                // state is stored, which applySnapshot can restore through its value form.
                Value b = item.button->createSnapshot();
                if (b.isDictionary() && b.has("val"))
                    items.set(key, Value::dictionary({{"button", std::move(b)}}));
                else
                    items.set(key, Value::dictionary({{"value", Value(item.button->boolValue())}}));
            }
        } else if (item.popUp) {
            Value p = item.popUp->createSnapshot();
            if (!p.isNull()) items.set(key, Value::dictionary({{"popUp", std::move(p)}}));
        } else if (item.popUpButton) {
            Value p = item.popUpButton->createSnapshot();
            if (!p.isNull()) items.set(key, Value::dictionary({{"popUpButton", std::move(p)}}));
        } else if (item.tap) {
            Value t = item.tap->createSnapshot();
            if (!t.isNull()) items.set(key, Value::dictionary({{"rTap", std::move(t)}}));
        } else if (item.string) {
            Value e = item.string->createSnapshot();
            if (e.isDictionary()) items.set(key, Value::dictionary({{"string", std::move(e)}}));
        } else if (item.position) {
            // The value in the item's units stands beside the element's snapshot. On loading, the
            // snapshot is preferred and the value serves when it is missing.
            Value entry = Value::dictionary({{"value", pointValue(*item.position, item.pixels).propertyList()}});
            if (Value p = item.position->createSnapshot(); p.isDictionary() && !p.empty())
                entry.set("position", std::move(p));
            items.set(key, std::move(entry));
        } else if (item.element && !isTapKind(item.kind) && item.kind != Kind::Color && item.kind != Kind::Rectangle) {
            // For kinds whose state lives in the element alone, such as grids, files and the audio
            // spectrum.
            Value e = item.element->createSnapshot();
            if (!e.isNull()) items.set(key, Value::dictionary({{"element", std::move(e)}}));
        } else if (item.element && (item.kind == Kind::Color || item.kind == Kind::Rectangle)) {
            // Colours and rectangles keep their value form beside the element, whose item
            // controls hold receivers, senders and presets.
            Value entry = Value::dictionary({{"value", item.value.propertyList()}});
            if (Value e = item.element->createSnapshot(); e.isDictionary()) entry.set("element", std::move(e));
            items.set(key, std::move(entry));
        } else if (!isTapKind(item.kind)) {
            items.set(key, Value::dictionary({{"value", item.value.propertyList()}}));
        }
    }
    // Each placed item's frame on the grid.
    for (const auto& [key, item] : items_) {
        // A pass of its own, because an item may have a frame and no entry yet: a placed momentary
        // button then gets {"grdFrm": ...} alone, which applySnapshot recognises by its size of 1.
        // An item that was not placed has the empty frame and is passed over.
        if (item.gridFrame == gfx::Rect()) continue;
        Value entry = items[key].isDictionary() ? items[key] : Value::dictionary();
        entry.set("grdFrm", windowgeom::stringFromRect(item.gridFrame));
        items.set(key, std::move(entry));
    }
    return items;
}

// Turns a nested entry into the flat form by lifting the part's snapshot up and putting the other
// members beside it: {"slider": {"val": 0.5}, "grdFrm": f} becomes {"val": 0.5, "grdFrm": f}. An
// entry without a part, such as {"value": 1}, is already flat and comes back as it is.
Value UIBuilder::snapshotOfEntry(const Value& entry) {
    if (!entry.isDictionary()) return entry;
    const char* part = nullptr;
    // The first name found decides. "element" is last in the list, so a specific part is preferred
    // when both are there.
    for (const char* name : kEntryParts)
        if (entry[name].isDictionary()) {
            part = name;
            break;
        }
    if (!part) return entry;
    // A colour or a rectangle keeps its value form, the element beside it.
    if (std::string(part) == "element" && entry.has("value")) return entry;
    Value out = entry[part];
    // A position's value is its element's point: the element's snapshot holds it.
    for (const auto& [name, value] : entry.asDictionary())
        if (!isEntryPart(name) && name != "value") out.set(name, value);
    return out;
}

// Gives the flat form: the item keys stand at the top level, with the grid settings beside them.
// During a queued rebuild the waiting snapshot is given back, because the old items do not show
// what was loaded.
Value UIBuilder::createSnapshot() {
    if (objectDeleted()) return Value();
    {
        std::lock_guard lock(lock_);
        if (!pendingSnap_.isNull()) return pendingSnap_;
    }
    // createItemEntries takes the lock itself, so the check above is closed in a block of its own
    // and the grid members are read under a second lock.
    const Value entries = createItemEntries();
    Value snap = Value::dictionary();
    for (const auto& [key, entry] : entries.asDictionary()) snap.set(key, snapshotOfEntry(entry));
    std::lock_guard lock(lock_);
    if (gridMode_) snap.set("KXGridMode", true);
    if (!(gridSize_ == gfx::Size{})) snap.set("KXGridSize", windowgeom::stringFromSize(gridSize_));
    return snap;
}

// The same state in the nested form, with the entries under "items" and not flattened.
// itemEntriesOfSnapshot reads both forms, so either can be given to loadSnapshot.
Value UIBuilder::createItemsFormSnapshot() {
    {
        std::lock_guard lock(lock_);
        if (!pendingSnap_.isNull()) return pendingSnap_;
    }
    Value items = createItemEntries();
    std::lock_guard lock(lock_);
    if (gridMode_ || !(gridSize_ == gfx::Size{-1, -1})) {
        Value snap = Value::dictionary({{"items", std::move(items)}});
        if (gridMode_) snap.set("KXGridMode", true);
        if (!(gridSize_ == gfx::Size{})) snap.set("KXGridSize", windowgeom::stringFromSize(gridSize_));
        return snap;
    }
    if (items.empty()) return Value();
    return Value::dictionary({{"items", std::move(items)}});
}

// Brings a snapshot of any form to the nested entries applySnapshot works on. Entries under
// "items" are taken first and win over a top-level member of the same key. Top-level keys that
// name no item here are dropped.
Value UIBuilder::itemEntriesOfSnapshot(const Value& snap) const {
    Value entries = Value::dictionary();
    if (!snap.isDictionary()) return entries;
    // The form saved until now keeps the entries under "items" (a key of its own when no item has it).
    const Value& items = snap["items"];
    // A panel may have an item that is itself called "items". Then the dictionary counts as the
    // nested form if all its keys name existing items; {"items": {"val": 0.5}} is otherwise read
    // as that item's own snapshot, "val" being no item.
    bool itemsForm = items.isDictionary();
    if (itemsForm && kindForKey("items"))
        for (const std::string& key : items.keys()) itemsForm = itemsForm && kindForKey(key).has_value();
    if (itemsForm)
        for (const auto& [key, entry] : items.asDictionary()) entries.set(key, entry);
    for (const auto& [key, value] : snap.asDictionary()) {
        if (isGridMember(key) || (itemsForm && key == "items") || entries.has(key)) continue;
        const std::optional<Kind> kind = kindForKey(key);
        if (!kind || value.isNull()) continue;
        if (TapElement::_isB7SnapDict(value) || RectangleElement::_isB7SnapDict(value) ||
            PositionElement::_isB7SnapDict(value) || ColorElementRGB::_isB7SnapDict(value) ||
            SliderUIObject::_isB7SnapDict(value) || FileElement::_isB7SnapDict(value) ||
            ButtonUIObject::_isB7SnapDict(value)) {
            // An element's older snapshot; one that no kind converts is dropped.
            const Value converted = _convertB7SnapDict(Value::dictionary({{key, value}}));
            // The converter answers in nested form, so the entry is picked out from under "items"
            // again.
            if (const Value& entry = converted["items"][key]; entry.isDictionary()) entries.set(key, entry);
            continue;
        }
        // The element's own snapshot; a value form or a bare grid frame is an entry already.
        if (!value.isDictionary() || value.has("value") || (value.size() == 1 && value.has("grdFrm"))) {
            // A plain value, which is no dictionary, goes through unchanged too; applySnapshot
            // logs it if it cannot use it.
            entries.set(key, value);
            continue;
        }
        // Names the part under which applySnapshot looks for this kind's snapshot. It must match
        // the names createItemEntries writes, and the kinds not listed keep "element".
        const char* part = "element";
        switch (*kind) {
            case Kind::Slider: part = "slider"; break;
            case Kind::Toggle:
            case Kind::Momentary: part = "button"; break;
            case Kind::PopUp: part = "popUp"; break;
            case Kind::PopUpButton: part = "popUpButton"; break;
            case Kind::String: part = "string"; break;
            case Kind::Position: part = "position"; break;
            case Kind::TapInput:
            case Kind::AudioInput:
            // Without a tap there is nothing that could read "rTap", so the snapshot is offered to
            // the element.
            case Kind::AudioFFTInput: part = tapInputForKey(key) ? "rTap" : "element"; break;
            default: break;
        }
        // The members beside the snapshot stay readable for what the owner keeps per item.
        Value entry = value;
        // The snapshot is nested into a copy of itself: for a slider, {"val": 0.5, "grdFrm": f}
        // becomes the same dictionary with "slider" added, so "grdFrm" is still found at the top
        // of the entry.
        entry.set(part, value);
        entries.set(key, std::move(entry));
    }
    return entries;
}

void UIBuilder::loadSnapshot(const Value& given) {
    if (objectDeleted() || !given.isDictionary()) return;
    {
        std::lock_guard lock(lock_);
        if (builtGeneration_ != rebuildGeneration_) {
            // Read once the queued rebuild has made the items it names.
            pendingSnap_ = given;
            return;
        }
    }
    applySnapshot(given);
}

// Restores entry by entry. A bad entry is logged and the rest go on. The tests run from the
// specific part of a kind down to the plain value form at the end, so their order decides what is
// used when an entry holds both.
void UIBuilder::applySnapshot(const Value& snap) {
    if (snap.has("items") && !snap["items"].isDictionary() && !kindForKey("items"))
        KXLog("\t\terr: %s - bad value for \"items\"", kLoad);
    const Value items = itemEntriesOfSnapshot(snap);
    for (const std::string& key : items.keys()) {
        const Value& entry = items[key];
        const std::optional<Kind> kind = kindForKey(key);
        if (!kind) continue;  // an input the filter no longer has
        // A frame is restored from its string. An entry without one puts the item back to the
        // empty frame, so a placement from before the load does not linger; a frame of another
        // type is logged and changes nothing.
        if (const Value& frame = entry["grdFrm"]; frame.isString())
            setGridFrameForKey(windowgeom::rectFromString(frame.asString()), key);
        else if (!frame.isNull())
            KXLog("\t\terr: %s - bad value for \"grdFrm\" of \"%s\"", kLoad, key.c_str());
        else if (entry.isDictionary())
            setGridFrameForKey(gfx::Rect(), key);
        // The entry holds a frame and no state, so the control stays as it is and no bad value is
        // logged.
        if (entry.isDictionary() && entry.size() == 1 && entry.has("grdFrm")) continue;
        if (*kind == Kind::SourceElement) continue;  // its host restores the choice
        // A slider entry without this part falls through to the value form at the end.
        if (*kind == Kind::Slider && entry["slider"].isDictionary()) {
            sliderForKey(key)->loadSnapshot(entry["slider"]);
            continue;
        }
        if (*kind == Kind::AudioSpectrum || *kind == Kind::OSCNode || *kind == Kind::ButtonGrid ||
            *kind == Kind::SliderGrid || *kind == Kind::MeasurePos || *kind == Kind::BPM) {
            Ref<ElementBox> element = elementForKey(key);
            if (element && entry["element"].isDictionary())
                element->loadSnapshot(entry["element"]);
            else
                KXLog("\t\terr: %s - bad value for \"%s\"", kLoad, key.c_str());
            continue;
        }
        if (*kind == Kind::PopUp) {
            Ref<PopUpElement> popUp = popUpElementForKey(key);
            // Read from the "slider" part, where a menu's state lies if it was saved as a slider.
            const Value& older = entry["slider"]["val"];
            if (entry["popUp"].isDictionary()) {
                popUp->loadSnapshot(entry["popUp"]);
            } else if (older.isNumber() && older.toDouble() >= 0 && older.toDouble() <= 1) {
                // Stored when a menu was a slider over its positions (normalised).
                const int32_t last = popUp->popUpButton()->menuItemCount() - 1;
                if (last >= 0) popUp->popUpButton()->selectItemAtIndex(int32_t(std::lround(older.toDouble() * last)));
            } else {
                KXLog("\t\terr: %s - bad value for \"%s\"", kLoad, key.c_str());
            }
            continue;
        }
        if (*kind == Kind::PopUpButton) {
            // Restored with output: the action marks the key.
            if (Ref<PopUpButtonUIObject> p = popUpButtonForKey(key); p && entry["popUpButton"].isDictionary())
                p->loadSnapshotAndOutput(entry["popUpButton"], true);
            else
                KXLog("\t\terr: %s - bad value for \"%s\"", kLoad, key.c_str());
            continue;
        }
        if (*kind == Kind::Momentary) continue;
        if (*kind == Kind::Toggle && entry["button"].isDictionary()) {
            if (Ref<ButtonUIObject> button = buttonForKey(key)) {
                button->loadSnapshot(entry["button"]);
                const Value state(button->boolValue());
                // Marked here with the state the button shows after loading, so the next render
                // takes it. A toggle saved in value form goes through setValueForKey, which marks
                // it in the same way.
                markTriggered(key, CIValue(button->boolValue()), &state);
            }
            continue;
        }
        // Comes before the tap branch, so an entry that holds both "element" and "rTap" is
        // restored through the element. Colours and rectangles without "element" go on to the
        // value form.
        if ((isTapKind(*kind) || *kind == Kind::Color || *kind == Kind::Rectangle || *kind == Kind::File ||
             *kind == Kind::DMXReceiver) &&
            entry["element"].isDictionary()) {
            // The element restores itself; a colour's sliders move without output, so the item
            // takes the colour they now show.
            Ref<ElementBox> element = elementForKey(key);
            if (!element) continue;
            element->loadSnapshot(entry["element"]);
            // Filled for the two colour elements; other elements need nothing more here.
            std::optional<ui::Color> shown;
            if (auto rgb = std::dynamic_pointer_cast<ColorElementRGB>(element)) shown = rgb->color();
            if (auto hsv = std::dynamic_pointer_cast<ColorElementHSV>(element)) shown = hsv->color();
            if (shown)
                elementValueChanged(
                    key, CIValue(CIColor::colorWithRed(shown->red, shown->green, shown->blue, shown->alpha)));
            continue;
        }
        // Here "rTap" is all that can help. An item without a tap and an entry without "rTap"
        // agree with each other, so that case passes without a log line.
        if (isTapKind(*kind)) {
            Ref<VidFXTapInput> tap = tapInputForKey(key);
            if (tap && entry["rTap"].isDictionary())
                tap->loadSnapshot(entry["rTap"]);
            else if (tap || !entry["rTap"].isNull())
                KXLog("\t\terr: %s - bad value for \"%s\"", kLoad, key.c_str());
            continue;
        }
        if (*kind == Kind::String) {
            Ref<StringElement> element = stringElementForKey(key);
            if (element && entry["string"].isDictionary())
                element->loadSnapshot(entry["string"]);
            else
                KXLog("\t\terr: %s - bad value for \"%s\"", kLoad, key.c_str());
            continue;
        }
        // The element's snapshot wins over "value"; an entry with the value alone is handled
        // below.
        if (*kind == Kind::Position && entry["position"].isDictionary()) {
            if (Ref<PositionElement> element = positionElementForKey(key)) element->loadSnapshot(entry["position"]);
            continue;
        }
        // The value form, used for sliders, toggles, positions, rectangles and colours. A file or
        // DMX item that gets this far had no usable "element" and is refused by fits, which ends
        // in the log line.
        const Value& raw = entry["value"];
        Value description;
        // The description names the class so that the list is read as a colour; fits refuses a
        // colour item any other type.
        if (*kind == Kind::Color) description = Value::dictionary({{"CIAttributeClass", "CIColor"}});
        CIValue value = CIValue::fromPropertyList(raw, description);
        // A stored boolean is turned into the value a toggle takes, whatever the general reader
        // made of it.
        if (*kind == Kind::Toggle && raw.isBool()) value = CIValue(raw.toBool());
        if (raw.isNull() || !setValueForKey(value, key))
            KXLog("\t\terr: %s - bad value for \"%s\"", kLoad, key.c_str());
    }
    // Last, and with the whole snapshot: the grid members stand beside the items, not in their
    // entries.
    applyGridSnapshot(snap);
}

// Turns a dictionary of older element snapshots into the nested form. Values that no class
// recognises, or that fail to convert, are left out, so "items" may come back empty; an empty or
// wrong input gives null. itemEntriesOfSnapshot calls it with one key at a time.
Value UIBuilder::_convertB7SnapDict(const Value& legacy) {
    if (!legacy.isDictionary() || legacy.empty()) return Value();
    Value items = Value::dictionary();
    for (const std::string& key : legacy.keys()) {
        const Value& old = legacy[key];
        if (old.isNull()) continue;
        // The first kind that knows the value converts it; the entry keeps the key.
        Value entry;
        // The tests run in a fixed order and the first match decides, so a value that two classes
        // would accept goes to the earlier one. Each branch stores its result under the part name
        // that applySnapshot reads for that kind.
        if (TapElement::_isB7SnapDict(old)) {
            if (Value c = TapElement::_convertB7SnapDict(old); !c.isNull()) entry = Value::dictionary({{"element", c}});
        } else if (RectangleElement::_isB7SnapDict(old)) {
            if (Value c = RectangleElement::_convertB7SnapDict(old); !c.isNull())
                entry = Value::dictionary({{"element", c}});
        } else if (PositionElement::_isB7SnapDict(old)) {
            if (Value c = PositionElement::_convertB7SnapDict(old); !c.isNull())
                entry = Value::dictionary({{"position", c}});
        } else if (ColorElementRGB::_isB7SnapDict(old)) {
            if (Value c = ColorElementRGB::_convertB7SnapDict(old); !c.isNull())
                entry = Value::dictionary({{"element", c}});
        } else if (SliderUIObject::_isB7SnapDict(old)) {
            if (Value c = SliderUIObject::_convertB7SnapDict(old); !c.isNull())
                entry = Value::dictionary({{"slider", c}});
        } else if (FileElement::_isB7SnapDict(old)) {
            if (Value c = FileElement::_convertB7SnapDict(old); !c.isNull())
                entry = Value::dictionary({{"element", c}});
        } else if (ButtonUIObject::_isB7SnapDict(old)) {
            if (Value c = ButtonUIObject::_convertB7SnapDict(old); !c.isNull())
                entry = Value::dictionary({{"button", c}});
        }
        if (entry.isDictionary()) items.set(key, std::move(entry));
    }
    return Value::dictionary({{"items", std::move(items)}});
}

void UIBuilder::setPads(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    lPad_.store(left);
    tPad_.store(top);
    rPad_.store(right);
    bPad_.store(bottom);
}

std::string UIBuilder::uiItemDescription() const {
    std::lock_guard lock(lock_);
    return uiItemDescription_;
}

Ref<InspectorObject> UIBuilder::classInspector() { return UIBuilderInspector::shared(); }

void UIBuilder::inspectThisObject(const Ref<UIBuilder>& builder) {
    if (builder) classInspector()->inspectThisObject(builder);
}

void UIBuilder::uninspectThisObject(const Ref<UIBuilder>& builder) {
    if (builder) classInspector()->uninspectThisObject(builder);
}

// exchange gives the former state, so the items are released just on the step from inspected to
// not inspected; a repeated false does nothing.
void UIBuilder::setInspected(bool inspected) {
    if (inspected_.exchange(inspected) && !inspected) uninspectAllItems();
}

// Gathers the controls under the lock and releases them outside it. Those that are not being
// inspected are passed over.
void UIBuilder::uninspectAllItems() {
    std::vector<Ref<SliderUIObject>> sliders;
    std::vector<Ref<ButtonUIObject>> buttons;
    {
        std::lock_guard lock(lock_);
        for (const auto& [key, item] : items_) {
            if (item.slider) sliders.push_back(item.slider);
            if (item.button) buttons.push_back(item.button);
        }
    }
    for (const Ref<SliderUIObject>& slider : sliders)
        if (slider->inspected()) SliderUIObject::uninspectThisObject(slider.get());
    for (const Ref<ButtonUIObject>& button : buttons)
        if (button->inspected()) ButtonUIObject::uninspectThisObject(button.get());
}

void UIBuilder::setUIItemDescription(const std::string& description) {
    std::vector<std::pair<std::string, Ref<SliderUIObject>>> sliders;
    std::vector<std::pair<std::string, Ref<ButtonUIObject>>> buttons;
    std::vector<std::pair<std::string, Ref<PopUpButtonUIObject>>> popUps;
    std::vector<Ref<ElementBox>> elements;
    {
        std::lock_guard lock(lock_);
        // Kept for items made later: addItem reads it and passes it on.
        uiItemDescription_ = description;
        for (const auto& [key, item] : items_) {
            if (item.button) buttons.emplace_back(key, item.button);
            if (item.popUpButton) popUps.emplace_back(key, item.popUpButton);
            if (item.slider) sliders.emplace_back(key, item.slider);
            if (item.element) elements.push_back(item.element);
            if (item.popUp) elements.push_back(item.popUp);
            if (item.position) elements.push_back(item.position);
            if (item.string) elements.push_back(item.string);
        }
    }
    // Controls get the key added and can be told apart in lists; elements get the bare
    // description, as in addItem.
    for (const auto& [key, slider] : sliders) slider->setUIItemDescription(description + " -> " + key);
    for (const auto& [key, button] : buttons) button->setUIItemDescription(description + " -> " + key);
    for (const auto& [key, popUp] : popUps) popUp->setUIItemDescription(description + " -> " + key);
    for (const Ref<ElementBox>& element : elements) element->setUIItemDescription(description);
}

namespace {
// Marks a file element's key with its current unit after each step or edit.
class FileElementGlue : public Object, public FileElementDelegate {
public:
    FileElementGlue(WeakRef<UIBuilder> builder, std::string key) : builder_(std::move(builder)), key_(std::move(key)) {}
    // A file element without a current unit is reported as an empty text.
    void fileElementUsed(FileElement* element) override {
        Ref<UIBuilder> builder = builder_.lock();
        if (element && builder && !builder->objectDeleted())
            builder->markStringUsed(key_, element->currentString().value_or(std::string()));
    }

private:
    const WeakRef<UIBuilder> builder_;
    const std::string key_;
};
}  // namespace

// For a file element the panel makes itself: it gets the glue, so its steps and edits mark the
// key. An element brought by a host goes through addFileElement and keeps the delegate it came
// with.
Ref<FileElement> UIBuilder::createFileElementForKey(const std::string& key) {
    Ref<FileElement> element = FileElement::make();
    element->setKey(key);
    element->setTitle(key);
    auto glue = std::make_shared<FileElementGlue>(selfRef<UIBuilder>(), key);
    element->setDelegate(glue);
    return addItem(key, Item{.kind = Kind::File, .element = element, .elementDelegate = glue}) ? element : nullptr;
}

// Files an element the host made, under the element's own key. hostsElement keeps tearDown off it,
// so it outlives the item and its host must end it. Null, or a key already in use, answers false.
bool UIBuilder::addFileElement(const Ref<FileElement>& element) {
    return element && addItem(element->key(), Item{.kind = Kind::File, .element = element, .hostsElement = true});
}

// Owned by its host like a hosted file element, and left out of snapshots too, apart from its
// frame on the grid.
bool UIBuilder::addSourceElement(const Ref<ElementBox>& element) {
    return element &&
           addItem(element->key(), Item{.kind = Kind::SourceElement, .element = element, .hostsElement = true});
}

Ref<FileElement> UIBuilder::fileElementForKey(const std::string& key) const {
    return std::dynamic_pointer_cast<FileElement>(elementForKey(key));
}

// A file step shows up in both take calls: the text in takeTriggeredStrings, and the key with an
// empty value in takeTriggeredItems. A key that has no item any more is ignored.
void UIBuilder::markStringUsed(const std::string& key, const std::string& text) {
    {
        std::lock_guard lock(lock_);
        if (!items_.count(key)) return;
        triggeredStrings_[key] = text;
    }
    // After the text and outside the block: markTriggered takes the lock itself, and whoever
    // notices the mark already finds the text in place.
    markTriggered(key, CIValue());
}

/*
 * Keeps a set of controls by key and collects their changes for a host that polls for them. A
 * rebuild tears down the old controls, makes new ones from item specs and then applies a snapshot
 * that arrived while it was pending. When a control is used, its callback stores the new value
 * under its key in a triggered map, which the host empties with a take call. The items, their
 * order, the triggered maps and the rebuild counters share one lock; comparing the two counters
 * tells whether the current controls belong to the latest request.
 */
#include "app/effects/coreimage/FXParameterPanel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <set>

#include "app/elements/color/ColorElementRGB.h"
#include "app/elements/position/PositionElement.h"
#include "app/elements/rectangle/RectangleElement.h"
#include "app/elements/taps/AudioElement.h"
#include "app/elements/text/StringElement.h"
#include "app/foundation/menus/KXFontUtils.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

namespace {
const char* const kLoad = "-[FXParameterPanel loadSnapshot:]";
// Shared by all panels in the process.
std::atomic<uint64_t> offMainControls{0};

// Keeps NaN and infinity away from the controls. Kinds that hold no numbers pass, since there is
// nothing to test.
bool finite(const CIValue& v) {
    switch (v.kind()) {
        case CIValue::Kind::Number: return std::isfinite(v.number());
        case CIValue::Kind::Vector:
            for (size_t i = 0; i < 4; ++i)
                if (!std::isfinite(v.vector().valueAtIndex(i))) return false;
            return true;
        case CIValue::Kind::Color:
            return std::isfinite(v.color().red()) && std::isfinite(v.color().green()) &&
                   std::isfinite(v.color().blue()) && std::isfinite(v.color().alpha());
        default: return true;
    }
}

// The kinds whose item holds a tap input. AudioSpectrum is not among them: it is held as a plain
// element and saved as one.
bool isTapKind(FXParameterPanel::Kind kind) {
    using K = FXParameterPanel::Kind;
    return kind == K::TapInput || kind == K::AudioInput || kind == K::AudioFFTInput;
}

// Hands an element's "used" callback to the panel.
class ElementRelay : public Object, public PositionElementDelegate, public StringElementDelegate {
public:
    // The callback ignores which element called. The closure it runs already carries the key and
    // weak references to the panel and the element.
    explicit ElementRelay(std::function<void()> used) : used_(std::move(used)) {}
    void positionElementUsed(PositionElement*) override { used_(); }
    void stringElementUsed(StringElement*) override { used_(); }

private:
    std::function<void()> used_;
};

// The flag must be the one the item was created with; otherwise a position in pixels would be read
// on the element's other scale.
CIValue pointValue(const PositionElement& element, bool pixels) {
    const gfx::Point p = pixels ? element.pointInPixels() : element.point();
    return CIValue(CIVector::vectorWithXY(p.x, p.y));
}

// Tells whether setValueForKey may set this type of value on a control of this kind; ranges are
// checked later. Kinds that answer false take their state by other routes: strings through
// setStringForKey, taps and the other elements through their own snapshots.
bool fits(FXParameterPanel::Kind kind, const CIValue& v) {
    using K = FXParameterPanel::Kind;
    switch (kind) {
        case K::Slider:
        case K::Toggle: return v.isNumber();
        // A position uses the first two components, so longer vectors are accepted. A rectangle
        // needs exactly four.
        case K::Position: return v.kind() == CIValue::Kind::Vector && v.vector().count() >= 2;
        case K::Rectangle: return v.kind() == CIValue::Kind::Vector && v.vector().count() == 4;
        case K::Color: return v.kind() == CIValue::Kind::Color;
        case K::TapInput:
        case K::AudioInput:
        case K::AudioFFTInput:
        case K::AudioSpectrum:
        case K::OSCNode:
        case K::ButtonGrid:
        case K::SliderGrid: return false;
        case K::String: return false;
        case K::PopUp: return v.isNumber();
    }
    return false;
}

// Hands a colour element's changes to the panel under the element's key.
class ColorElementGlue : public Object, public ColorElementDelegate {
public:
    // The panel is held weakly because its item owns this glue; a strong reference would form a
    // cycle and keep both alive.
    ColorElementGlue(WeakRef<FXParameterPanel> panel, std::string key)
        : panel_(std::move(panel)), key_(std::move(key)) {}
    void colorElementUsed(ElementBox* element) override {
        auto e = dynamic_cast<ColorElementRGB*>(element);
        Ref<FXParameterPanel> panel = panel_.lock();
        // A change that arrives after the panel has gone is dropped.
        if (!e || !panel) return;
        const ui::Color c = e->color();
        panel->elementValueChanged(key_, CIValue(CIColor::colorWithRed(c.red, c.green, c.blue, c.alpha)));
    }

private:
    const WeakRef<FXParameterPanel> panel_;
    const std::string key_;
};

// Hands a rectangle element's changes to the panel, in pixels, under the element's key.
class RectangleElementGlue : public Object, public RectangleElementDelegate {
public:
    RectangleElementGlue(WeakRef<FXParameterPanel> panel, std::string key)
        : panel_(std::move(panel)), key_(std::move(key)) {}
    void rectangleElementUsed(RectangleElement* element) override {
        Ref<FXParameterPanel> panel = panel_.lock();
        if (!element || !panel) return;
        // Pixels are the unit the rectangle was created with, so reported and stored values can be
        // compared directly.
        const gfx::Rect r = element->rectInPixels();
        panel->elementValueChanged(key_, CIValue(CIVector::vectorWithXYZW(r.x(), r.y(), r.width(), r.height())));
    }

private:
    const WeakRef<FXParameterPanel> panel_;
    const std::string key_;
};
}  // namespace

Ref<FXParameterPanel> FXParameterPanel::make() { return makeObject<FXParameterPanel>(); }

void FXParameterPanel::prepareToBeDeleted() {
    if (objectDeleted()) return;
    clearInterface();
    Object::prepareToBeDeleted();
}

// Moves the items out under the lock and shuts them down after it is released, so no control is
// torn down with the lock held. Triggered values go as well, or the host would receive keys whose
// controls no longer exist.
void FXParameterPanel::clearInterface() {
    std::map<std::string, Item> old;
    {
        std::lock_guard lock(lock_);
        old.swap(items_);
        order_.clear();
        triggered_.clear();
        triggeredStrings_.clear();
    }
    for (auto& [key, item] : old) {
        if (item.slider) item.slider->prepareToBeDeleted();
        if (item.element) item.element->prepareToBeDeleted();
        if (item.tap) item.tap->prepareToBeDeleted();
        if (item.popUp) item.popUp->prepareToBeDeleted();
        if (item.position) item.position->prepareToBeDeleted();
        if (item.string) item.string->prepareToBeDeleted();
    }
}

uint64_t FXParameterPanel::controlsMadeOffMainThread() { return offMainControls.load(); }

// Each call takes a new generation number, and only the newest one is built. If a worker queues
// generations 1 and 2, the first block finds that 1 is no longer current and returns, and the
// second builds. On the main thread the build happens before this returns; from other threads it
// is still pending.
void FXParameterPanel::rebuildInterface(std::vector<ItemSpec> items) {
    uint64_t generation;
    {
        std::lock_guard lock(lock_);
        generation = ++rebuildGeneration_;
    }
    if (dispatch::isMainThread()) {
        applyRebuild(generation, items);
        return;
    }
    // The queued block holds the panel weakly, so a panel released in the meantime is not kept
    // alive and the block does nothing.
    WeakRef<FXParameterPanel> weak = selfRef<FXParameterPanel>();
    dispatch::async(dispatch::main(), [weak, generation, items = std::move(items)] {
        if (Ref<FXParameterPanel> panel = weak.lock()) panel->applyRebuild(generation, items);
    });
}

void FXParameterPanel::applyRebuild(uint64_t generation, const std::vector<ItemSpec>& items) {
    {
        std::lock_guard lock(lock_);
        if (objectDeleted() || generation != rebuildGeneration_) return;  // superseded
    }
    clearInterface();
    std::set<std::string> made;
    for (const ItemSpec& spec : items) {
        // The insert fails for a key that was already made, so the first spec with a key wins.
        // Empty keys make no control.
        if (spec.key.empty() || !made.insert(spec.key).second) continue;
        switch (spec.kind) {
            case Kind::Slider: {
                // The limits may come in either order, while std::clamp needs the lower one first.
                // A min of 10 and a max of 0 give lo 0 and hi 10, so an initial value of 12 starts
                // at 10. A missing or non-finite initial value starts at lo.
                const double lo = std::min(spec.min, spec.max), hi = std::max(spec.min, spec.max);
                const double v = spec.initial.isNumber() && std::isfinite(spec.initial.number())
                                     ? std::clamp(double(spec.initial.number()), lo, hi)
                                     : lo;
                Ref<SliderUIObject> slider = createSliderForKey(spec.key, spec.min, spec.max, v);
                // A slider reports through its own action, so it leaves by continue and skips the
                // shared send step after the switch.
                if (spec.send) slider->setValueWithRangedValue(v, true, true);
                continue;
            }
            case Kind::Toggle: createButtonForKey(spec.key, spec.initial.boolValue()); break;
            case Kind::Position:
                createPositionElementForKey(
                    spec.key,
                    spec.initial.kind() == CIValue::Kind::Vector ? spec.initial.vector() : CIVector::vectorWithXY(0, 0),
                    spec.pixelSize);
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
            // This kind and those below that leave by continue also skip the send step, because
            // their input does not arrive as a CIValue.
            case Kind::TapInput: createTapElementForKey(spec.key); continue;
            case Kind::AudioInput: createAudioElementForKey(spec.key); continue;
            case Kind::AudioFFTInput: createAudioFFTElementForKey(spec.key); continue;
            case Kind::AudioSpectrum: createAudioSpectrumReceiverForKey(spec.key); continue;
            case Kind::OSCNode: createOSCNodeElementForKey(spec.key); continue;
            case Kind::PopUp: {
                Ref<PopUpButtonUIObject> p = createPopUpElementForKey(spec.key)->popUpButton();
                p->addItemsWithTitles(spec.titles);
                // A missing index reads as -1 and selects nothing. In a menu of three entries, 2
                // is accepted and 3 is ignored, and a fraction is cut off, so 1.7 selects entry 1.
                const double at = spec.initial.number(-1);
                if (std::isfinite(at) && at >= 0 && at < double(p->menuItemCount()))
                    p->selectItemAtIndex(int32_t(at), false);
                break;
            }
            case Kind::ButtonGrid:
            case Kind::SliderGrid: createGridForSpec(spec); continue;
            case Kind::String: createStringElementForKey(spec.key, spec.text); continue;
        }
        // Places the starting value among the triggered ones, so the host gets it with its next
        // take although nobody has touched the control.
        if (spec.send) markTriggered(spec.key, valueForKey(spec.key));
    }
    Value snap;
    {
        std::lock_guard lock(lock_);
        if (generation != rebuildGeneration_) return;  // a newer rebuild takes the snapshot
        // Marks the build as finished and takes the waiting snapshot under one hold of the lock. A
        // snapshot loaded at the same moment is therefore either stored before this and applied
        // below, or applied by its own caller; it cannot be left behind.
        builtGeneration_ = generation;
        snap = std::move(pendingSnap_);
        pendingSnap_ = Value();
    }
    // Applied once the controls exist, so saved values replace the starting values from the specs.
    // The lock is free again by now, since the snapshot code takes it key by key.
    if (!snap.isNull()) applySnapshot(snap);
    NotificationCenter::defaultCenter().post(kRebuiltNotification, selfRef<Object>());
}

// True from a rebuild request until its controls are in place. During that time loadSnapshot
// stores instead of applying.
bool FXParameterPanel::rebuildPending() const {
    std::lock_guard lock(lock_);
    return builtGeneration_ != rebuildGeneration_;
}

// A control made off the main thread is counted and logged, but still added.
void FXParameterPanel::addItem(const std::string& key, Item item) {
    if (!dispatch::isMainThread()) {
        ++offMainControls;
        KXLog("\t\terr: %s - control \"%s\" made off the main thread", "-[FXParameterPanel addItem]", key.c_str());
    }
    std::lock_guard lock(lock_);
    // A key that is already present keeps its place and only its item is replaced. This keeps
    // order_ free of duplicates and in step with items_.
    if (!items_.count(key)) order_.push_back(key);
    items_[key] = std::move(item);
}

// A later value for the same key overwrites the earlier one, so three moves of a slider between
// two takes deliver only the last.
void FXParameterPanel::markTriggered(const std::string& key, const CIValue& value) {
    std::lock_guard lock(lock_);
    triggered_[key] = value;
    // Goes up with each mark, even when the value is the same as before.
    changeGeneration_.fetch_add(1, std::memory_order_acq_rel);
}

Ref<SliderUIObject> FXParameterPanel::createSliderForKey(const std::string& key, double min, double max,
                                                         double initial) {
    Ref<SliderUIObject> slider = SliderUIObject::make();
    slider->setSliderName(key);
    slider->setMinRange(min);
    slider->setMaxRange(max);
    // The range is set first because this value is given in range units. Target and action are
    // attached afterwards, so the starting value marks nothing.
    slider->setValueWithRangedValue(initial, false, true);
    slider->setTarget(selfRef<Object>());
    // The slider owns its action, so the action must hold the slider weakly or the slider would
    // keep itself alive.
    WeakRef<SliderUIObject> weakSlider = slider;
    slider->setAction([key, weakSlider](const Ref<Object>& target, const Ref<Object>&) {
        auto panel = std::dynamic_pointer_cast<FXParameterPanel>(target);
        auto s = weakSlider.lock();
        if (panel && s && !panel->objectDeleted()) panel->markTriggered(key, CIValue(float(s->rangedValue())));
    });
    addItem(key, Item{Kind::Slider, slider, CIValue()});
    return slider;
}

// A toggle has no control object. Its state is kept in the item's value, and setValueForKey
// changes it there.
void FXParameterPanel::createButtonForKey(const std::string& key, bool initial) {
    addItem(key, Item{Kind::Toggle, nullptr, CIValue(initial)});
}

void FXParameterPanel::createPositionElementForKey(const std::string& key, const CIVector& initial,
                                                   gfx::Size pixelSize) {
    Ref<PositionElement> element = PositionElement::make();
    element->setKey(key);
    element->setTitle(key);
    element->setSkipBoundsRotation(true);
    // Only a size with both sides above zero puts the position in pixel mode. Otherwise the
    // coordinates go to the element as they are.
    const bool pixels = pixelSize.width > 0 && pixelSize.height > 0;
    if (pixels) {
        // The size has to be known before a point in pixels can be placed.
        element->setSize(pixelSize);
        element->setPointInPixels({initial.X(), initial.Y()});
    } else {
        element->setPoint({initial.X(), initial.Y()});
    }
    WeakRef<FXParameterPanel> weak = selfRef<FXParameterPanel>();
    WeakRef<PositionElement> weakElement = element;
    // The closure keeps a copy of the pixel flag, so later callbacks report on the same scale as
    // the starting value.
    Ref<Object> relay = makeObject<ElementRelay>([weak, weakElement, key, pixels] {
        Ref<FXParameterPanel> panel = weak.lock();
        Ref<PositionElement> used = weakElement.lock();
        if (panel && used && !panel->objectDeleted()) panel->markTriggered(key, pointValue(*used, pixels));
    });
    // Attached after the starting point is set, so building the control does not count as a
    // change.
    element->setDelegate(relay);
    Item item{.kind = Kind::Position, .value = pointValue(*element, pixels), .position = element, .relay = relay};
    item.pixels = pixels;
    addItem(key, std::move(item));
}

// For positions in pixel mode: when the image goes from 640 x 480 to 1280 x 960, a point at (160,
// 120) is reported as (320, 240). Positions in the other mode are left alone, and an unchanged
// size marks nothing. The elements are collected under the lock and resized after it is released.
void FXParameterPanel::setPositionPixelSize(gfx::Size size) {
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

void FXParameterPanel::createRectangleElementForKey(const std::string& key, const CIVector& initial) {
    // Rebuilt with four components, so the stored value has the form that fits() demands of a
    // rectangle even if the initial vector was shorter.
    const CIVector v = CIVector::vectorWithXYZW(initial.X(), initial.Y(), initial.Z(), initial.W());
    Ref<RectangleElement> element = RectangleElement::make();
    element->setKey(key);
    element->setTitle(key);
    // The canvas the filter's rectangle is measured in: at least the one it starts in.
    const double width = v.X() + v.Z(), height = v.Y() + v.W();
    // A rectangle at (100, 50) of 300 x 100 reaches to 400 and 150, which gives a canvas of 400 x
    // 240. A side that is not finite falls back to its minimum.
    element->setSize({std::isfinite(width) ? std::max(width, 320.0) : 320.0,
                      std::isfinite(height) ? std::max(height, 240.0) : 240.0});
    element->setRectInPixels({v.X(), v.Y(), v.Z(), v.W()});
    auto glue = std::make_shared<RectangleElementGlue>(selfRef<FXParameterPanel>(), key);
    // Attached last, so the starting rectangle is not reported as a change.
    element->setDelegate(glue);
    addItem(key, Item{.kind = Kind::Rectangle, .value = CIValue(v), .element = element, .elementDelegate = glue});
}

void FXParameterPanel::createColorElementRGBForKey(const std::string& key, const CIColor& initial) {
    Ref<ColorElementRGB> element = ColorElementRGB::make();
    element->setKey(key);
    element->setTitle(key);
    element->setRawRGBColor(initial.red(), initial.green(), initial.blue(), initial.alpha());
    // The element reports its own changes: through the glue, once it is in place.
    auto glue = std::make_shared<ColorElementGlue>(selfRef<FXParameterPanel>(), key);
    element->setDelegate(glue);
    addItem(key, Item{.kind = Kind::Color, .value = CIValue(initial), .element = element, .elementDelegate = glue});
}

// Called by the colour and rectangle glues. The value goes into the item, where valueForKey and
// snapshots read it, and into the triggered map for the next take. A key that has gone, or whose
// item has no element, is ignored.
void FXParameterPanel::elementValueChanged(const std::string& key, const CIValue& value) {
    std::lock_guard lock(lock_);
    auto it = items_.find(key);
    if (it == items_.end() || !it->second.element) return;
    it->second.value = value;
    triggered_[key] = value;
}

// The item keeps the tap beside its element: buffers and snapshots are read from the tap, while
// titles and descriptions go to the element.
void FXParameterPanel::addTapElement(const std::string& key, Kind kind, const Ref<VidFXTapInput>& tap,
                                     Ref<TapElement> element) {
    element->setKey(key);
    element->setTitle(key);
    addItem(key, Item{kind, nullptr, CIValue(), tap, std::move(element)});
}

// For elements without a tap input. Their state is saved and loaded through the element's own
// snapshot.
void FXParameterPanel::addElement(const std::string& key, Kind kind, Ref<ElementBox> element,
                                  const std::string& title) {
    element->setKey(key);
    element->setTitle(title);
    addItem(key, Item{kind, nullptr, CIValue(), nullptr, std::move(element)});
}

void FXParameterPanel::createAudioSpectrumReceiverForKey(const std::string& key) {
    addElement(key, Kind::AudioSpectrum, KXAudioSpectrumReceiver::make(), "Choose Audio Input");
}

void FXParameterPanel::createOSCNodeElementForKey(const std::string& key) {
    addElement(key, Kind::OSCNode, OSCNodeElement::make(), key);
}

void FXParameterPanel::createTapElementForKey(const std::string& key) {
    Ref<VidFXTapInput> tap = vidfxservices::makeTapInput();
    addTapElement(key, Kind::TapInput, tap, TapElement::initWithReceiver(tap));
}

void FXParameterPanel::createAudioElementForKey(const std::string& key) {
    Ref<VidFXTapInput> tap = vidfxservices::makeTapInput();
    addTapElement(key, Kind::AudioInput, tap, AudioElement::initWithReceiver(tap));
}

void FXParameterPanel::createAudioFFTElementForKey(const std::string& key) {
    Ref<VidFXTapInput> tap = vidfxservices::makeTapInput();
    addTapElement(key, Kind::AudioFFTInput, tap, AudioFFTElement::initWithReceiver(tap));
}

// The panel itself is the delegate, so a choice arrives in popUpElementUsed. The menu is left for
// the caller to fill.
Ref<PopUpElement> FXParameterPanel::createPopUpElementForKey(const std::string& key) {
    Ref<PopUpElement> element = PopUpElement::make();
    element->setKey(key);
    element->setTitle(key);
    element->setDelegate(selfRef<Object>());
    addItem(key, Item{.kind = Kind::PopUp, .popUp = element});
    return element;
}

// Registered as an ordinary pop-up, so lookups and snapshots treat it like one. The font menu is
// put in after the item has been added.
Ref<PopUpElement> FXParameterPanel::createFontMenuElementForKey(const std::string& key) {
    Ref<PopUpElement> element = createPopUpElementForKey(key);
    element->setOutputAsString(true);
    element->popUpButton()->setButtonMenuWithMenuRep(KXFontUtils::createFontMenuRepCopy());
    return element;
}

Ref<PopUpElement> FXParameterPanel::popUpElementForKey(const std::string& key) const {
    std::lock_guard lock(lock_);
    auto it = items_.find(key);
    return it == items_.end() ? nullptr : it->second.popUp;
}

void FXParameterPanel::popUpElementUsed(PopUpElement* element) {
    if (!element || objectDeleted()) return;
    const std::string key = element->key();
    if (popUpElementForKey(key).get() != element) return;  // an element of an earlier rebuild
    // An element without a selection is reported as -1.
    markTriggered(key, CIValue(double(element->indexNumber().value_or(-1))));
}

// Gives the keys in the order they were added, whereas items_ is a map sorted by key.
std::vector<std::string> FXParameterPanel::keys() const {
    std::lock_guard lock(lock_);
    return order_;
}

std::optional<FXParameterPanel::Kind> FXParameterPanel::kindForKey(const std::string& key) const {
    std::lock_guard lock(lock_);
    auto it = items_.find(key);
    if (it == items_.end()) return std::nullopt;
    return it->second.kind;
}

// Null for an unknown key and also for a key whose control is of another kind.
Ref<SliderUIObject> FXParameterPanel::sliderForKey(const std::string& key) const {
    std::lock_guard lock(lock_);
    auto it = items_.find(key);
    return it == items_.end() ? nullptr : it->second.slider;
}

// Checks the value under the lock and then acts by kind. Positions and toggles are finished while
// the lock is held; pop-ups, colours, rectangles and sliders are changed after it is released. A
// menu index or slider value out of range is refused and not clamped, and the result tells the
// caller whether the value was taken.
bool FXParameterPanel::setValueForKey(const CIValue& value, const std::string& key) {
    Ref<SliderUIObject> slider;
    Ref<PopUpElement> popUp;
    Ref<ElementBox> element;
    {
        std::lock_guard lock(lock_);
        auto it = items_.find(key);
        if (it == items_.end() || !fits(it->second.kind, value) || !finite(value)) {
            KXLog("\t\terr: %s - refused %s for \"%s\"", "-[FXParameterPanel setValueForKey:]",
                  value.description().c_str(), key.c_str());
            return false;
        }
        if (it->second.kind == Kind::PopUp) {
            popUp = it->second.popUp;
        } else if (it->second.kind == Kind::Slider) {
            slider = it->second.slider;
        } else if (it->second.position) {
            const gfx::Point p{value.vector().X(), value.vector().Y()};
            // The element may refuse the point, and the key then stays unmarked. The value
            // recorded is read back from the element and not copied from the argument.
            if (!(it->second.pixels ? it->second.position->setPointInPixels(p) : it->second.position->setPoint(p)))
                return false;
            triggered_[key] = pointValue(*it->second.position, it->second.pixels);
            return true;
        } else {
            // A toggle accepts any finite number and keeps only its boolean meaning.
            it->second.value = it->second.kind == Kind::Toggle ? CIValue(value.boolValue()) : value;
            triggered_[key] = it->second.value;
            element = it->second.element;
            // Of the kinds that get here, only a toggle has no element, and it is finished.
            // Colours and rectangles go on so that their control shows the new value.
            if (!element) return true;
        }
    }
    if (popUp) {
        // The choice marks the key through the element.
        const double at = value.number();
        // The index must be whole and inside the menu. With four entries, 3 is accepted, while -1,
        // 1.5 and 4 are refused.
        if (at < 0 || at >= double(popUp->popUpButton()->menuItemCount()) || at != std::floor(at)) {
            KXLog("\t\terr: %s - %g is no entry of \"%s\"", "-[FXParameterPanel setValueForKey:]", at, key.c_str());
            return false;
        }
        popUp->popUpButton()->selectItemAtIndex(int32_t(at), true);
        return true;
    }
    // For a slider the element is null, so this cast and the next one give null and control
    // reaches the slider code at the end.
    if (auto color = std::dynamic_pointer_cast<ColorElementRGB>(element)) {
        const CIColor& c = value.color();
        color->setRawRGBColor(c.red(), c.green(), c.blue(), c.alpha());
        return true;
    }
    if (auto rect = std::dynamic_pointer_cast<RectangleElement>(element)) {
        const CIVector& v = value.vector();
        rect->setRectInPixels({v.X(), v.Y(), v.Z(), v.W()});
        return true;
    }
    const double v = value.number();
    if (v < slider->minRange() || v > slider->maxRange()) {
        KXLog("\t\terr: %s - %g is outside %g...%g for \"%s\"", "-[FXParameterPanel setValueForKey:]", v,
              slider->minRange(), slider->maxRange(), key.c_str());
        return false;
    }
    // The key is marked by the slider's action; this method adds nothing to the triggered map for
    // sliders.
    slider->setValueWithRangedValue(v, true, true);
    return true;
}

// Sliders, pop-ups and positions are asked for their current state, because the value in their
// item is not updated when they move. Other kinds return the stored value, which is empty for taps
// and strings. An unknown key gives an empty value, and a pop-up without a selection gives -1.
CIValue FXParameterPanel::valueForKey(const std::string& key) const {
    std::lock_guard lock(lock_);
    auto it = items_.find(key);
    if (it == items_.end()) return {};
    if (it->second.slider) return CIValue(float(it->second.slider->rangedValue()));
    if (it->second.popUp) return CIValue(double(it->second.popUp->indexNumber().value_or(-1)));
    if (it->second.position) return pointValue(*it->second.position, it->second.pixels);
    return it->second.value;
}

// Lists plain taps only. The two audio kinds hold a tap as well, and allocTapBuffers reads all
// three.
std::vector<std::string> FXParameterPanel::tapInputKeys() const { return keysOfKind(Kind::TapInput); }

Ref<VidFXTapInput> FXParameterPanel::tapInputForKey(const std::string& key) const {
    std::lock_guard lock(lock_);
    auto it = items_.find(key);
    return it == items_.end() ? nullptr : it->second.tap;
}

Ref<ElementBox> FXParameterPanel::elementForKey(const std::string& key) const {
    std::lock_guard lock(lock_);
    auto it = items_.find(key);
    return it == items_.end() ? nullptr : it->second.element;
}

// Also finds the audio tap elements, which are registered as TapElements. A key with another type
// of element gives null.
Ref<TapElement> FXParameterPanel::tapElementForKey(const std::string& key) const {
    return std::dynamic_pointer_cast<TapElement>(elementForKey(key));
}

Ref<KXAudioSpectrumReceiver> FXParameterPanel::audioSpectrumReceiverForKey(const std::string& key) const {
    return std::dynamic_pointer_cast<KXAudioSpectrumReceiver>(elementForKey(key));
}

Ref<OSCNodeElement> FXParameterPanel::oscNodeElementForKey(const std::string& key) const {
    return std::dynamic_pointer_cast<OSCNodeElement>(elementForKey(key));
}

std::vector<std::string> FXParameterPanel::keysOfKind(Kind kind) const {
    std::lock_guard lock(lock_);
    std::vector<std::string> keys;
    // Walks order_ to return keys in creation order. The at() call throws for a key without an
    // item, so the two containers must be changed together under the lock.
    for (const std::string& key : order_)
        if (items_.at(key).kind == kind) keys.push_back(key);
    return keys;
}

void FXParameterPanel::createStringElementForKey(const std::string& key, const std::string& initial) {
    Ref<StringElement> element = StringElement::make();
    element->setKey(key);
    element->setTitle(key);
    // Set before the delegate is attached, so the starting text is not reported as a change.
    element->setCurrentString(initial, false);
    WeakRef<FXParameterPanel> weak = selfRef<FXParameterPanel>();
    WeakRef<StringElement> weakElement = element;
    // The item owns the relay, so the closure holds the panel and the element weakly to avoid a
    // cycle.
    Ref<Object> relay = makeObject<ElementRelay>([weak, weakElement, key] {
        Ref<FXParameterPanel> panel = weak.lock();
        Ref<StringElement> used = weakElement.lock();
        if (!panel || !used || panel->objectDeleted()) return;
        const std::optional<std::string> text = used->currentString();
        std::lock_guard lock(panel->lock_);
        // Missing text is recorded as an empty string, so clearing the field still reaches the
        // host. Strings have a map of their own because triggered_ holds CIValues.
        panel->triggeredStrings_[key] = text.value_or(std::string());
    });
    element->setDelegate(relay);
    Item item{.kind = Kind::String};
    item.relay = relay;
    item.string = element;
    addItem(key, std::move(item));
}

Ref<StringElement> FXParameterPanel::stringElementForKey(const std::string& key) const {
    std::lock_guard lock(lock_);
    auto it = items_.find(key);
    return it == items_.end() ? nullptr : it->second.string;
}

bool FXParameterPanel::setStringForKey(const std::string& text, const std::string& key) {
    Ref<StringElement> element = stringElementForKey(key);
    if (!element) return false;
    element->setCurrentString(text, false);
    return true;
}

// Swaps the pending strings for an empty map, so each change is handed out once and later edits
// wait for the next call.
std::map<std::string, std::string> FXParameterPanel::takeTriggeredStrings() {
    std::map<std::string, std::string> taken;
    std::lock_guard lock(lock_);
    taken.swap(triggeredStrings_);
    return taken;
}

Ref<PositionElement> FXParameterPanel::positionElementForKey(const std::string& key) const {
    std::lock_guard lock(lock_);
    auto it = items_.find(key);
    return it == items_.end() ? nullptr : it->second.position;
}

// The flag selects which of the tap's two buffer calls is made. A tap that gives no buffer has no
// entry in the result, so callers must take a missing key to mean no image.
std::map<std::string, Ref<KXBuffer>> FXParameterPanel::allocTapBuffers(bool rectNonH264) const {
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
    return buffers;
}

// Works like takeTriggeredStrings. A second call with no change in between returns an empty map.
std::map<std::string, CIValue> FXParameterPanel::takeTriggeredItems() {
    std::map<std::string, CIValue> taken;
    std::lock_guard lock(lock_);
    taken.swap(triggered_);
    return taken;
}

// Counts keys and not changes: five moves of one slider count as one. Strings are not included.
size_t FXParameterPanel::triggeredCount() const {
    std::lock_guard lock(lock_);
    return triggered_.size();
}

// Builds {"items": {key: {form: state}}}, where the form is a name such as "slider", "popUp" or
// "rTap" that applySnapshot looks for again. Changing a form name here without changing it there
// makes saved entries unreadable.
Value FXParameterPanel::createSnapshot() {
    Value items = Value::dictionary();
    {
        std::lock_guard lock(lock_);
        // A snapshot that waits for a rebuild is returned as it is. The current controls do not
        // show it yet, so saving their state now would lose the loaded values.
        if (!pendingSnap_.isNull()) return pendingSnap_;
        for (const auto& [key, item] : items_) {
            // The order of these tests matters: a tap item also has an element, so the tap must be
            // tried before the element.
            if (item.slider) {
                Value s = item.slider->createSnapshot();
                if (!s.isNull()) items.set(key, Value::dictionary({{"slider", std::move(s)}}));
            } else if (item.popUp) {
                Value p = item.popUp->createSnapshot();
                if (!p.isNull()) items.set(key, Value::dictionary({{"popUp", std::move(p)}}));
            } else if (item.tap) {
                Value t = item.tap->createSnapshot();
                if (!t.isNull()) items.set(key, Value::dictionary({{"rTap", std::move(t)}}));
            } else if (item.string) {
                Value e = item.string->createSnapshot();
                if (e.isDictionary()) items.set(key, Value::dictionary({{"string", std::move(e)}}));
            } else if (item.position) {
                // Saved in two forms: the plain value and, if the element gives one, its own
                // state. Loading prefers the element's state and falls back to the value.
                Value entry = Value::dictionary({{"value", pointValue(*item.position, item.pixels).propertyList()}});
                if (Value p = item.position->createSnapshot(); p.isDictionary() && !p.empty())
                    entry.set("position", std::move(p));
                items.set(key, std::move(entry));
            } else if (item.element && !isTapKind(item.kind) && item.kind != Kind::Color &&
                       item.kind != Kind::Rectangle) {
                // Colours and rectangles keep their value form.
                Value e = item.element->createSnapshot();
                if (!e.isNull()) items.set(key, Value::dictionary({{"element", std::move(e)}}));
            } else if (!isTapKind(item.kind)) {
                // Toggles, colours and rectangles end up here, since the item's value holds their
                // current state.
                items.set(key, Value::dictionary({{"value", item.value.propertyList()}}));
            }
        }
    }
    // A panel with nothing to save gives null and not an empty dictionary, and loadSnapshot
    // ignores null.
    if (items.empty()) return Value();
    return Value::dictionary({{"items", std::move(items)}});
}

void FXParameterPanel::loadSnapshot(const Value& snap) {
    if (objectDeleted() || !snap.isDictionary()) return;
    {
        std::lock_guard lock(lock_);
        // The controls for the latest request do not exist yet, so the snapshot waits and
        // applyRebuild applies it. A second one loaded in the meantime replaces the first.
        if (builtGeneration_ != rebuildGeneration_) {
            pendingSnap_ = snap;
            return;
        }
    }
    applySnapshot(snap);
}

// Goes through the saved keys one by one. A bad entry is logged and the rest still load, and
// controls without an entry keep their values.
void FXParameterPanel::applySnapshot(const Value& snap) {
    const Value& items = snap["items"];
    if (!items.isDictionary()) {
        if (!items.isNull()) KXLog("\t\terr: %s - bad value for \"items\"", kLoad);
        return;
    }
    for (const std::string& key : items.keys()) {
        const Value& entry = items[key];
        const std::optional<Kind> kind = kindForKey(key);
        if (!kind) continue;  // an input the filter no longer has
        // A slider without a "slider" dictionary is not skipped: it falls through to the plain
        // "value" form at the end of the loop.
        if (*kind == Kind::Slider && entry["slider"].isDictionary()) {
            sliderForKey(key)->loadSnapshot(entry["slider"]);
            continue;
        }
        if (*kind == Kind::AudioSpectrum || *kind == Kind::OSCNode || *kind == Kind::ButtonGrid ||
            *kind == Kind::SliderGrid) {
            Ref<ElementBox> element = elementForKey(key);
            if (element && entry["element"].isDictionary())
                element->loadSnapshot(entry["element"]);
            else
                KXLog("\t\terr: %s - bad value for \"%s\"", kLoad, key.c_str());
            continue;
        }
        if (*kind == Kind::PopUp) {
            Ref<PopUpElement> popUp = popUpElementForKey(key);
            const Value& older = entry["slider"]["val"];
            if (entry["popUp"].isDictionary()) {
                popUp->loadSnapshot(entry["popUp"]);
            } else if (older.isNumber() && older.toDouble() >= 0 && older.toDouble() <= 1) {
                // Stored when a menu was a slider over its positions (normalised).
                const int32_t last = popUp->popUpButton()->menuItemCount() - 1;
                // With four entries the last index is 3, so a stored 0.5 becomes 1.5, rounds to 2
                // and selects the third entry. An empty menu has last at -1 and selects nothing.
                if (last >= 0) popUp->popUpButton()->selectItemAtIndex(int32_t(std::lround(older.toDouble() * last)));
            } else {
                KXLog("\t\terr: %s - bad value for \"%s\"", kLoad, key.c_str());
            }
            continue;
        }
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
        // Entries that have only a plain value go on to the code below.
        if (*kind == Kind::Position && entry["position"].isDictionary()) {
            if (Ref<PositionElement> element = positionElementForKey(key)) element->loadSnapshot(entry["position"]);
            continue;
        }
        const Value& raw = entry["value"];
        Value description;
        // The class tells the conversion to read the stored value as a colour.
        if (*kind == Kind::Color) description = Value::dictionary({{"CIAttributeClass", "CIColor"}});
        CIValue value = CIValue::fromPropertyList(raw, description);
        // A stored boolean is converted directly, replacing whatever the general conversion made
        // of it.
        if (*kind == Kind::Toggle && raw.isBool()) value = CIValue(raw.toBool());
        // Going through setValueForKey applies the same checks of type and range as a live change
        // and marks the key, so the host receives the loaded value.
        if (raw.isNull() || !setValueForKey(value, key))
            KXLog("\t\terr: %s - bad value for \"%s\"", kLoad, key.c_str());
    }
}

// Sliders get their key appended, so "Blur" becomes "Blur -> inputRadius" for that key, while
// other controls get the description unchanged. The controls are collected under the lock and
// updated after it is released. Toggles have no control object and are passed over.
void FXParameterPanel::setUIItemDescription(const std::string& description) {
    std::vector<std::pair<std::string, Ref<SliderUIObject>>> sliders;
    std::vector<Ref<ElementBox>> elements;
    {
        std::lock_guard lock(lock_);
        for (const auto& [key, item] : items_) {
            if (item.slider) sliders.emplace_back(key, item.slider);
            if (item.element) elements.push_back(item.element);
            if (item.popUp) elements.push_back(item.popUp);
            if (item.position) elements.push_back(item.position);
            if (item.string) elements.push_back(item.string);
        }
    }
    for (const auto& [key, slider] : sliders) slider->setUIItemDescription(description + " -> " + key);
    for (const Ref<ElementBox>& element : elements) element->setUIItemDescription(description);
}

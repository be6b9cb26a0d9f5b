/*
 * Builds one inspector pane per group of item kinds and keeps its controls in step with the canvas
 * item it shows. Each control is an entry with a show function, which reads the canvas into the
 * control, and a used function, which writes the control back. An action arrives in used(), which
 * writes to the canvas and then refreshes the whole pane, so the controls end up showing what the
 * canvas took. The item is known by canvas and key and is looked up again at each use. Panes are
 * made on first request, shared by all canvases and kept for the process.
 */
#include "app/plugins/controlsurface/ControlSurfaceItemInspector.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>

#include "app/foundation/chains/ObjectChainObjectView.h"
#include "app/foundation/containers/KXSafeString.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/foundation/inspectors/InspectorObjectView.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/foundation/Log.h"

namespace {
using K = UIBuilder::Kind;
using Pane = ControlSurfaceItemInspector::Pane;
constexpr auto shownNumber = &ControlSurfaceItemInspector::shownNumber;

// The number typed, or nothing (logged the way the pane's operation logs it).
std::optional<double> typedNumber(const std::string& text, const char* op, const char* verb = "parse") {
    // Empty text fails as well, so clearing a number field leaves the item alone and the refresh
    // that follows puts the old number back.
    const std::optional<double> v = ControlSurfaceItemInspector::parsedNumber(text);
    if (!v) KXLog("\t\terr: %s, couldnt %s string %s, bailing", op, verb, text.c_str());
    return v;
}

const char* paneName(Pane pane) {
    switch (pane) {
        case Pane::Slider: return "Ctl. Surf. Slider";
        case Pane::Button: return "Ctl. Surf. Button";
        case Pane::PopUp: return "Ctl. Surf. PopUp Button";
        case Pane::ButtonGrid: return "Ctl. Surf. Multi-Button";
        case Pane::SliderGrid: return "Ctl. Surf. Multi-Slider";
        case Pane::Position: return "Ctl. Surf. Position";
        case Pane::Color: return "Ctl. Surf. Color Wheel";
    }
    return "";
}

// Finds the cell group under either grid element, so the Columns and Rows fields serve both grid
// panes. Any other element gives null, which the getters show as empty text.
Ref<CellGroup> gridOf(ControlSurfaceView& c, const std::string& key) {
    const Ref<ElementBox> e = c.elementForKey(key);
    if (auto b = std::dynamic_pointer_cast<MultiButtonElement>(e)) return b->mbg();
    if (auto s = std::dynamic_pointer_cast<MultiSliderElement>(e)) return s->msg();
    return nullptr;
}

// Narrower than gridOf(): a slider grid gives null here, so the toggle and mutex settings do
// nothing on it.
Ref<MultiButtonGroup> buttonGridOf(ControlSurfaceView& c, const std::string& key) {
    auto e = std::dynamic_pointer_cast<MultiButtonElement>(c.elementForKey(key));
    return e ? e->mbg() : nullptr;
}

// Answers the element rather than its group, because the range is read from the element while the
// fill is read from the group inside it.
Ref<MultiSliderElement> sliderGridOf(ControlSurfaceView& c, const std::string& key) {
    return std::dynamic_pointer_cast<MultiSliderElement>(c.elementForKey(key));
}

// A grid of other counts (each at least 1); the counts it has otherwise.
void setGridCount(ControlSurfaceView& c, const std::string& key, const std::string& text, bool columns) {
    Ref<CellGroup> g = gridOf(c, key);
    const std::optional<double> v = typedNumber(text, "-[CSMultiButtonElementInspector otherUIItemUsed:]");
    // The test comes before the cast to int, so 0.5 is refused while 2.9 passes and becomes 2.
    if (!g || !v || *v < 1) return;
    // Starting from both present counts carries the one that isn't being edited into the clamp and
    // the cell check, which need the pair.
    CellGroup::Counts counts = g->counts();
    (columns ? counts.columns : counts.rows) = int(*v);
    // Clamping comes first so that the room test, and its log line, judge the counts that would
    // really be set.
    counts = CellGroup::clampedCounts(counts.columns, counts.rows, "-[CSMultiButtonElementInspector otherUIItemUsed:]");
    // Within the cells the surface's other items leave.
    if (const int room = c.cellsLeftFor(key); counts.cells() > room) {
        // Too large a grid is refused whole rather than cut to fit: with 20 cells left, 6 x 4
        // needs 24, so the grid keeps its old counts.
        KXLog("\t\terr: -[CSMultiButtonElementInspector otherUIItemUsed:] - %d x %d cells are more than the %d left",
              counts.columns, counts.rows, room);
        return;
    }
    // A number that is already set, or that clamps to the one already set, makes no call.
    if (counts != g->counts()) g->setCounts(counts, true);
}
}  // namespace

// %g keeps six significant digits and drops trailing zeros, so 0.50 shows as 0.5 and 1234567 as
// 1.23457e+06. The longest such text is far shorter than the 32 characters reserved.
std::string ControlSurfaceItemInspector::shownNumber(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// The whole text must be a number, trailing spaces aside: "12 " gives 12 and "12px" gives nothing.
// strtod also takes exponents, so text written by shownNumber() can be read back. Infinity and NaN
// are refused by the finite test, and so is a number too large for a double, such as 1e999.
std::optional<double> ControlSurfaceItemInspector::parsedNumber(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    const double v = std::strtod(begin, &end);
    while (end && *end == ' ') ++end;
    if (end == begin || !end || *end != '\0' || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Keeps the canvas and the key rather than the item itself, so the reference can outlast the item;
// refresh() finds out when the key no longer leads anywhere.
Ref<ControlSurfaceItemRef> ControlSurfaceItemRef::make(const Ref<ControlSurfaceView>& canvas, const std::string& key) {
    Ref<ControlSurfaceItemRef> r = makeObject<ControlSurfaceItemRef>();
    r->canvas_ = canvas;
    r->key_ = key;
    return r;
}

// Chooses the pane by the kind the item has now and makes that pane if it is the first of its
// sort. Null without a canvas, for a key the canvas doesn't know and for a kind that has no pane.
Ref<InspectorObject> ControlSurfaceItemRef::inspectorInstance() const {
    Ref<ControlSurfaceView> c = canvas();
    const std::optional<K> kind = c ? c->kindForKey(key_) : std::nullopt;
    const std::optional<Pane> pane = kind ? ControlSurfaceItemInspector::paneFor(*kind) : std::nullopt;
    return pane ? ControlSurfaceItemInspector::shared(*pane) : nullptr;
}

namespace {
// Guards the map alone; panes are built and registered with it released. The mutex is never freed,
// so it can still be locked while static objects are being destroyed.
std::mutex& panesLock() {
    static auto* lock = new std::mutex;
    return *lock;
}
// Each lives for the process: its views must not outlive the window system at exit.
std::map<Pane, Ref<ControlSurfaceItemInspector>>& panes() {
    static auto* made = new std::map<Pane, Ref<ControlSurfaceItemInspector>>;
    return *made;
}
// The panes made so far (any thread).
std::vector<Ref<ControlSurfaceItemInspector>> madePanes() {
    // Copying under the lock lets callers loop without holding it. The calls they make on a pane
    // may lead back to shared(), which would deadlock on this non-recursive mutex if it were still
    // held.
    std::lock_guard lock(panesLock());
    std::vector<Ref<ControlSurfaceItemInspector>> out;
    for (const auto& [pane, inspector] : panes()) out.push_back(inspector);
    return out;
}
}  // namespace

// Looks the pane up, builds it with the lock released, then looks again before storing. Two
// callers can therefore both build one, but the first stored wins and the other is dropped without
// being registered.
Ref<ControlSurfaceItemInspector> ControlSurfaceItemInspector::shared(Pane pane) {
    {
        std::lock_guard lock(panesLock());
        if (auto it = panes().find(pane); it != panes().end()) return it->second;
    }
    Ref<ControlSurfaceItemInspector> made = makeObject<ControlSurfaceItemInspector>();
    made->setWorkspaceInspector(true);
    made->setName(paneName(pane));
    // Needs the pane set up as an object first, since the controls' actions take a weak reference
    // from selfRef().
    made->build(pane);
    made->awakeFromNib();
    {
        std::lock_guard lock(panesLock());
        if (auto it = panes().find(pane); it != panes().end()) return it->second;
        panes()[pane] = made;
    }
    // Only the caller whose pane went into the map gets this far, so each pane is registered once,
    // and outside the lock.
    InspectorChainManager::registerInspectorObject(made);
    return made;
}

// Toggle and Momentary share a pane, so switching a button between them changes its kind without
// refresh() dropping it. The two pop-up kinds share one in the same way. A kind not listed can't
// be inspected.
std::optional<Pane> ControlSurfaceItemInspector::paneFor(UIBuilder::Kind kind) {
    switch (kind) {
        case K::Slider: return Pane::Slider;
        case K::Toggle:
        case K::Momentary: return Pane::Button;
        case K::PopUp:
        case K::PopUpButton: return Pane::PopUp;
        case K::ButtonGrid: return Pane::ButtonGrid;
        case K::SliderGrid: return Pane::SliderGrid;
        case K::Position: return Pane::Position;
        case K::Color: return Pane::Color;
        default: return std::nullopt;
    }
}

// Shows one item across all the panes. An item already shown is left as it is; otherwise every
// pane is emptied first, even when the new item has none. A null canvas or an unknown key
// therefore clears the panes and returns null.
Ref<ControlSurfaceItemInspector> ControlSurfaceItemInspector::inspectItem(const Ref<ControlSurfaceView>& canvas,
                                                                          const std::string& key) {
    const std::optional<K> kind = canvas ? canvas->kindForKey(key) : std::nullopt;
    const std::optional<Pane> pane = kind ? paneFor(*kind) : std::nullopt;
    if (pane) {
        Ref<ControlSurfaceItemInspector> i = shared(*pane);
        if (i->canvas() == canvas && i->key() == key) return i;  // already shown
    }
    // inspectThisObject() empties only its own pane. Without this call, a slider shown earlier
    // would stay in the slider pane while a pop-up appears in another.
    uninspectCSItems();
    if (!pane) return nullptr;
    Ref<ControlSurfaceItemInspector> i = shared(*pane);
    i->inspectThisObject(ControlSurfaceItemRef::make(canvas, key));
    return i;
}

// Visits only the panes made so far, so clearing never builds one.
void ControlSurfaceItemInspector::uninspectCSItems() {
    for (const Ref<ControlSurfaceItemInspector>& i : madePanes())
        if (i->countOfObjectsInInspector() > 0) i->uninspectAll();
}

// The pointer is compared and not followed. The count is tested first because an empty pane has a
// null canvas, which would match a null argument.
void ControlSurfaceItemInspector::uninspectItemsOf(const ControlSurfaceView* canvas) {
    for (const Ref<ControlSurfaceItemInspector>& i : madePanes())
        if (i->countOfObjectsInInspector() > 0 && i->canvas().get() == canvas) i->uninspectAll();
}

// Asks the panes showing this canvas for a refresh instead of running refresh() here; panes
// showing another canvas are left alone.
void ControlSurfaceItemInspector::refreshItemsOf(const ControlSurfaceView* canvas) {
    for (const Ref<ControlSurfaceItemInspector>& i : madePanes())
        if (i->countOfObjectsInInspector() > 0 && i->canvas().get() == canvas) i->setNeedsRefresh();
}

// Takes nothing but a ControlSurfaceItemRef, the type canvas() and key() look for. Any other
// object is ignored and the item shown stays.
void ControlSurfaceItemInspector::inspectThisObject(const Ref<Object>& object) {
    if (deleted() || !std::dynamic_pointer_cast<ControlSurfaceItemRef>(object)) return;
    // One item at a time.
    InspectorObject::uninspectAll();
    InspectorObject::inspectThisObject(object);
}

// Reads the first inspected object, which is the only one because inspectThisObject() empties the
// pane beforehand. With no item the canvas is null and key() is empty, so callers test the canvas.
Ref<ControlSurfaceView> ControlSurfaceItemInspector::canvas() const {
    auto r = std::dynamic_pointer_cast<ControlSurfaceItemRef>(firstInspectedObject());
    return r ? r->canvas() : nullptr;
}

std::string ControlSurfaceItemInspector::key() const {
    auto r = std::dynamic_pointer_cast<ControlSurfaceItemRef>(firstInspectedObject());
    return r ? r->key() : std::string();
}

// The string refresh() sets beside the view's title: the key in brackets, such as "(fader)" for
// the key fader. Empty when the view has none.
std::string ControlSurfaceItemInspector::title() const {
    auto view = std::dynamic_pointer_cast<ObjectChainObjectView>(objectView());
    return view && view->rightJustifiedString() ? view->rightJustifiedString()->string() : std::string();
}

// Title and type must both match, so asking here for the title of a field or a menu gives null.
// The lookups that follow work the same way for their own types.
Ref<ui::Button> ControlSurfaceItemInspector::checkBox(const std::string& title) const {
    for (const Control& c : controls_)
        if (c.title == title && c.box) return c.box;
    return nullptr;
}

Ref<ui::TextField> ControlSurfaceItemInspector::field(const std::string& title) const {
    for (const Control& c : controls_)
        if (c.title == title && c.text) return c.text;
    return nullptr;
}

Ref<ui::PopUpButton> ControlSurfaceItemInspector::menu(const std::string& title) const {
    for (const Control& c : controls_)
        if (c.title == title && c.popUp) return c.popUp;
    return nullptr;
}

// A stepper has no title of its own and goes by its field's: "Columns" finds the one beside the
// Columns field.
Ref<ui::Stepper> ControlSurfaceItemInspector::stepper(const std::string& title) const {
    for (const Control& c : controls_)
        if (c.title == title && c.stepper) return c.stepper;
    return nullptr;
}

// The order is that of the add calls, which is also the order of the rows from the top. A stepper
// adds no title.
std::vector<std::string> ControlSurfaceItemInspector::controlTitles() const {
    std::vector<std::string> out;
    for (const Control& c : controls_) out.push_back(c.title);
    return out;
}

// First drops an item that can no longer be shown here: its canvas is gone or deleted, its key is
// unknown, or its kind now belongs to another pane. Then the base class refreshes, and each
// control reads its value from the canvas. When no item is left, the controls keep their last
// values.
bool ControlSurfaceItemInspector::refresh() {
    if (deleted()) return false;
    // An item deleted or renamed leaves its pane.
    if (Ref<ControlSurfaceView> c = canvas();
        countOfObjectsInInspector() > 0 &&
        (!c || c->objectDeleted() || !c->kindForKey(key()) || paneFor(*c->kindForKey(key())) != pane_))
        InspectorObject::uninspectAll();
    const bool result = InspectorObject::refresh();
    // Asked for again because the check above may just have emptied the pane.
    Ref<ControlSurfaceView> c = canvas();
    const std::string k = key();
    if (auto view = std::dynamic_pointer_cast<ObjectChainObjectView>(objectView()))
        view->setRightJustifiedStringTitle(c ? std::optional<std::string>("(" + k + ")") : std::nullopt);
    if (!c) return result;
    for (Control& control : controls_) control.show(*c, k);
    return result;
}

// Carries one control's new value to the canvas. The refresh matters even when the setter refuses:
// typing 0 into Columns of a four-column grid changes nothing, and the field goes back to 4. An
// action that arrives after the item or its canvas has gone is ignored.
void ControlSurfaceItemInspector::used(size_t index) {
    Ref<ControlSurfaceView> c = canvas();
    if (deleted() || !c || c->objectDeleted() || index >= controls_.size()) return;
    controls_[index].used(*c, key());
    refresh();
}

// The action holds the inspector weakly, because the inspector owns the box and the box owns the
// action; a strong reference would keep all three alive for good. It finds its entry by index,
// since a pointer into controls_ would dangle once the vector grows.
void ControlSurfaceItemInspector::addBox(const std::string& title,
                                         std::function<bool(ControlSurfaceView&, const std::string&)> get,
                                         std::function<void(ControlSurfaceView&, const std::string&, bool)> set) {
    WeakRef<ControlSurfaceItemInspector> weak = selfRef<ControlSurfaceItemInspector>();
    const size_t index = controls_.size();
    Control c;
    c.title = title;
    c.box = ui::Button::checkboxWithTitle(title, ui::Action([weak, index](Object*) {
                                              if (auto i = weak.lock()) i->used(index);
                                          }));
    // A plain pointer is enough for the two functions, as the entry that stores them also owns the
    // box. Moving the entry into controls_ passes on that ownership without moving the box.
    ui::Button* box = c.box.get();
    c.show = [box, get](ControlSurfaceView& v, const std::string& key) {
        box->setState(get(v, key) ? ui::ControlState::On : ui::ControlState::Off);
    };
    c.used = [box, set](ControlSurfaceView& v, const std::string& key) {
        set(v, key, box->state() == ui::ControlState::On);
    };
    controls_.push_back(std::move(c));
}

// Works like addBox(), but with text: the setter does its own parsing and may ignore what was
// typed, in which case the refresh restores the text from the getter.
void ControlSurfaceItemInspector::addField(
    const std::string& title, std::function<std::string(ControlSurfaceView&, const std::string&)> get,
    std::function<void(ControlSurfaceView&, const std::string&, const std::string&)> set) {
    WeakRef<ControlSurfaceItemInspector> weak = selfRef<ControlSurfaceItemInspector>();
    const size_t index = controls_.size();
    Control c;
    c.title = title;
    c.text = ui::TextField::initWithFrame(gfx::Rect(0, 0, 100, 22));
    c.text->setAction(ui::Action([weak, index](Object*) {
        if (auto i = weak.lock()) i->used(index);
    }));
    ui::TextField* text = c.text.get();
    c.show = [text, get](ControlSurfaceView& v, const std::string& key) { text->setStringValue(get(v, key)); };
    c.used = [text, set](ControlSurfaceView& v, const std::string& key) { set(v, key, text->stringValue()); };
    controls_.push_back(std::move(c));
}

// Extends the entry added last, so it must directly follow the addField() call it belongs to. No
// new entry is made: field and stepper share one index and one setter.
void ControlSurfaceItemInspector::addStepperToLastField(double lo, double hi) {
    Control& c = controls_.back();
    WeakRef<ControlSurfaceItemInspector> weak = selfRef<ControlSurfaceItemInspector>();
    const size_t index = controls_.size() - 1;
    c.stepper = ui::Stepper::initWithFrame(gfx::Rect(0, 0, 15, 22));
    c.stepper->setRange(lo, hi);
    ui::TextField* text = c.text.get();
    ui::Stepper* stepper = c.stepper.get();
    // A step writes its number into the field, which the field's setter then reads.
    c.stepper->setAction(ui::Action([weak, index, text, stepper](Object*) {
        text->setStringValue(stepper->stringValue());
        if (auto i = weak.lock()) i->used(index);
    }));
    // Wraps the field's own show function, which is moved into the new one before the assignment
    // replaces it. The field is filled first because the stepper copies its number from there.
    c.show = [stepper, text, show = std::move(c.show)](ControlSurfaceView& v, const std::string& key) {
        show(v, key);
        stepper->setStringValue(text->stringValue());
    };
}

// An item's position is also its value: the getter's number selects the item, and the chosen index
// goes to the setter unchanged. The titles must therefore stand in the order of the canvas's
// publish types.
void ControlSurfaceItemInspector::addMenu(const std::string& title, const std::vector<std::string>& items,
                                          std::function<int(ControlSurfaceView&, const std::string&)> get,
                                          std::function<void(ControlSurfaceView&, const std::string&, int)> set) {
    WeakRef<ControlSurfaceItemInspector> weak = selfRef<ControlSurfaceItemInspector>();
    const size_t index = controls_.size();
    Control c;
    c.title = title;
    c.popUp = ui::PopUpButton::initWithFrame(gfx::Rect(0, 0, 140, 22));
    for (const std::string& item : items) c.popUp->addItemWithTitle(item);
    c.popUp->setAction(ui::Action([weak, index](Object*) {
        if (auto i = weak.lock()) i->used(index);
    }));
    ui::PopUpButton* popUp = c.popUp.get();
    c.show = [popUp, get](ControlSurfaceView& v, const std::string& key) { popUp->selectItemAtIndex(get(v, key)); };
    c.used = [popUp, set](ControlSurfaceView& v, const std::string& key) { set(v, key, popUp->indexOfSelectedItem()); };
    controls_.push_back(std::move(c));
}

// Adds the two rows that end every pane. The box's setter acts only on a real change, so a
// repeated On doesn't reset an edited label to the key.
void ControlSurfaceItemInspector::addLabel() {
    addBox(
        "Label", [](ControlSurfaceView& v, const std::string& key) { return v.itemLabel(key).has_value(); },
        [](ControlSurfaceView& v, const std::string& key, bool on) {
            // On, the label starts as the item's key.
            if (on != v.itemLabel(key).has_value())
                v.setItemLabel(key, on ? std::optional<std::string>(key) : std::nullopt);
        });
    addField(
        "Label Text", [](ControlSurfaceView& v, const std::string& key) { return v.itemLabel(key).value_or(""); },
        [](ControlSurfaceView& v, const std::string& key, const std::string& text) {
            // Text typed without a label is dropped, so only the box can create one.
            if (v.itemLabel(key)) v.setItemLabel(key, text);
        });
    // The field only while a label is used.
    ui::TextField* text = controls_.back().text.get();
    // Copied before it is replaced, because the new function calls the old one and then sets
    // whether the field is enabled.
    auto show = controls_.back().show;
    controls_.back().show = [text, show](ControlSurfaceView& v, const std::string& key) {
        show(v, key);
        text->setEnabled(v.itemLabel(key).has_value());
    };
}

// Runs once per pane, from shared(). The order of the add calls fixes both the rows and the
// indexes the actions use. The getters and setters keep no item: they ask the canvas by key each
// time, and where a lookup can fail they show empty text or do nothing.
void ControlSurfaceItemInspector::build(Pane pane) {
    pane_ = pane;
    using V = ControlSurfaceView;
    using S = const std::string&;
    // The two scale boxes of the slider, slider grid and position panes. The main address space
    // and OSCQuery have separate flags, so one can publish normalized values while the other
    // doesn't.
    const auto scales = [this] {
        addBox(
            "Normalized", [](V& v, S key) { return v.publishNormalizedDS(key); },
            [](V& v, S key, bool on) { v.setPublishNormalizedDS(key, on); });
        addBox(
            "OSCQuery Normalized", [](V& v, S key) { return v.publishNormalizedOSCQ(key); },
            [](V& v, S key, bool on) { v.setPublishNormalizedOSCQ(key, on); });
    };
    const auto counts = [this] {
        addField(
            "Columns",
            [](V& v, S key) {
                Ref<CellGroup> g = gridOf(v, key);
                return g ? std::to_string(g->counts().columns) : std::string();
            },
            [](V& v, S key, S text) { setGridCount(v, key, text, true); });
        // Limits stepping only. A larger number can still be typed and is brought into range by
        // setGridCount().
        addStepperToLastField(1, CellGroup::kMaxCount);
        addField(
            "Rows",
            [](V& v, S key) {
                Ref<CellGroup> g = gridOf(v, key);
                return g ? std::to_string(g->counts().rows) : std::string();
            },
            [](V& v, S key, S text) { setGridCount(v, key, text, false); });
        addStepperToLastField(1, CellGroup::kMaxCount);
    };
    switch (pane) {
        case Pane::Slider: {
            // A constexpr local, so the lambdas below can use it without a capture.
            constexpr const char* op = "-[CSSliderInspector rangeFieldUsed:]";
            addField(
                "Min",
                [](V& v, S key) {
                    Ref<SliderUIObject> s = v.sliderForKey(key);
                    return s ? shownNumber(s->minRange()) : std::string();
                },
                [](V& v, S key, S text) {
                    Ref<SliderUIObject> s = v.sliderForKey(key);
                    // The canvas takes both ends together, so the other one is passed as it
                    // stands: typing 2 into Min on a slider from 0 to 10 sets 2 to 10.
                    if (const auto x = typedNumber(text, op, "evaluate"); s && x)
                        v.setSliderRange(key, *x, s->maxRange());
                });
            addField(
                "Max",
                [](V& v, S key) {
                    Ref<SliderUIObject> s = v.sliderForKey(key);
                    return s ? shownNumber(s->maxRange()) : std::string();
                },
                [](V& v, S key, S text) {
                    Ref<SliderUIObject> s = v.sliderForKey(key);
                    if (const auto x = typedNumber(text, op, "evaluate"); s && x)
                        v.setSliderRange(key, s->minRange(), *x);
                });
            scales();
            break;
        }
        case Pane::Button: {
            // The box shows the item's kind, not a flag, because toggle and momentary buttons are
            // two kinds.
            addBox(
                "Toggle", [](V& v, S key) { return v.kindForKey(key) == K::Toggle; },
                [](V& v, S key, bool on) { v.setButtonToggle(key, on); });
            addBox(
                "Mutex Group", [](V& v, S key) { return v.mutexFlag(key); },
                [](V& v, S key, bool on) { v.setMutexFlag(key, on); });
            addField(
                "Group", [](V& v, S key) { return v.mutexGroup(key); },
                [](V& v, S key, S text) { v.setMutexGroup(key, text); });
            // A group only for a toggle.
            for (size_t at : {controls_.size() - 2, controls_.size() - 1}) {
                // These are the two entries just added, the Mutex Group box and the Group field,
                // so a control added between them and this loop would shift the positions. One
                // entry holds a box and the other a field, hence the choice of pointer.
                ui::Control* control = controls_[at].box ? static_cast<ui::Control*>(controls_[at].box.get())
                                                         : static_cast<ui::Control*>(controls_[at].text.get());
                auto show = controls_[at].show;
                controls_[at].show = [control, show](V& v, S key) {
                    show(v, key);
                    control->setEnabled(v.kindForKey(key) == K::Toggle);
                };
            }
            break;
        }
        case Pane::PopUp:
            // The two menus number their titles differently: Title is 2 under Send but 1 under
            // OSCQuery, so an index from one means something else to the other's setter.
            addMenu(
                "Send", {"Index", "Per Item", "Title"}, [](V& v, S key) { return int(v.menuPublishTypeDS(key)); },
                [](V& v, S key, int type) { v.setMenuPublishTypeDS(key, type); });
            addMenu(
                "OSCQuery", {"Index", "Title"}, [](V& v, S key) { return int(v.menuPublishTypeOSCQ(key)); },
                [](V& v, S key, int type) { v.setMenuPublishTypeOSCQ(key, type); });
            break;
        case Pane::ButtonGrid:
            // The grid's two modes; exclusion turned on in a toggle grid switches its oldest buttons off.
            for (const auto& [title, mutex] : {std::pair{"Toggle", false}, std::pair{"Mutex", true}})
                addBox(
                    title,
                    [mutex = mutex](V& v, S key) {
                        Ref<MultiButtonGroup> g = buttonGridOf(v, key);
                        return g && (mutex ? g->mutexFlag() : g->toggleFlag());
                    },
                    [mutex = mutex](V& v, S key, bool on) {
                        // Sets only the flag of this box. The refresh in used() reads both boxes
                        // again, so a change the group makes to its other flag shows as well.
                        if (Ref<MultiButtonGroup> g = buttonGridOf(v, key))
                            mutex ? g->setMutexFlag(on) : g->setToggleFlag(on);
                    });
            counts();
            addMenu(
                "Send", {"Normalized", "Index", "Per Button"}, [](V& v, S key) { return int(v.publishTypeDS(key)); },
                [](V& v, S key, int type) { v.setPublishTypeDS(key, type); });
            addMenu(
                "OSCQuery", {"Normalized", "Index", "Per Button"},
                [](V& v, S key) { return int(v.publishTypeOSCQ(key)); },
                [](V& v, S key, int type) { v.setPublishTypeOSCQ(key, type); });
            break;
        case Pane::SliderGrid: {
            constexpr const char* op = "-[CSMultiSliderElementInspector uiItemUsed:]";
            counts();
            addField(
                "Min",
                [](V& v, S key) {
                    auto e = sliderGridOf(v, key);
                    return e ? shownNumber(e->minRange()) : std::string();
                },
                [](V& v, S key, S text) {
                    auto e = sliderGridOf(v, key);
                    if (const auto x = typedNumber(text, op); e && x) v.setSliderGridRange(key, *x, e->maxRange());
                });
            addField(
                "Max",
                [](V& v, S key) {
                    auto e = sliderGridOf(v, key);
                    return e ? shownNumber(e->maxRange()) : std::string();
                },
                [](V& v, S key, S text) {
                    auto e = sliderGridOf(v, key);
                    if (const auto x = typedNumber(text, op); e && x) v.setSliderGridRange(key, e->minRange(), *x);
                });
            // The fill origin in the display range.
            addField(
                "Fill",
                [](V& v, S key) {
                    auto e = sliderGridOf(v, key);
                    if (!e || !e->msg()) return std::string();
                    // The group stores the fill as a fraction of the range: 0.25 on a range of -10
                    // to 10 shows as -10 + 0.25 * 20 = -5.
                    return shownNumber(e->minRange() + e->msg()->fillValue() * (e->maxRange() - e->minRange()));
                },
                [](V& v, S key, S text) {
                    auto e = sliderGridOf(v, key);
                    // Turns the typed number back into a fraction: on -10 to 10, 5 becomes 15 / 20
                    // = 0.75. A number outside the range lands on its nearer end, so 40 gives 1.
                    if (const auto x = typedNumber(text, op); e && x)
                        v.setSliderGridFill(
                            key, std::clamp((*x - e->minRange()) / (e->maxRange() - e->minRange()), 0.0, 1.0));
                });
            scales();
            break;
        }
        case Pane::Position: {
            constexpr const char* op = "-[CSPositionElementInspector dimensionFieldUsed:]";
            for (bool width : {true, false})
                addField(
                    width ? "Width" : "Height",
                    [width](V& v, S key) {
                        const std::optional<gfx::Size> size = v.positionSize(key);
                        return size ? shownNumber(width ? size->width : size->height) : std::string();
                    },
                    [width](V& v, S key, S text) {
                        // The size is set as a whole, so the present one is read and one side
                        // replaced: typing 720 into Height turns 1920 x 1080 into 1920 x 720.
                        std::optional<gfx::Size> size = v.positionSize(key);
                        const std::optional<double> x = typedNumber(text, op);
                        if (!size || !x) return;
                        (width ? size->width : size->height) = *x;
                        v.setPositionSize(key, *size);
                    });
            scales();
            break;
        }
        case Pane::Color:
            for (const auto& [title, bit] : {std::pair{"Publish RGB", ControlSurfaceView::kPublishRGB},
                                             std::pair{"Publish HSV", ControlSurfaceView::kPublishHSV}})
                addBox(
                    title, [bit = bit](V& v, S key) { return (v.colorPublishType(key) & bit) != 0; },
                    [bit = bit](V& v, S key, bool on) {
                        // Changes one bit and keeps the rest, so both forms can be published
                        // together, and turning RGB off leaves HSV as it was.
                        const int32_t bits = v.colorPublishType(key);
                        v.setColorPublishType(key, on ? bits | bit : bits & ~bit);
                    });
            break;
    }
    // Comes after the switch so that the label rows are last, and before the layout, which takes
    // its height from the number of entries.
    addLabel();
    // One row each, top down: a field's and a menu's title to their left.
    const double rowHeight = 28, height = 12 + rowHeight * double(controls_.size());
    auto view = InspectorObjectView::initWithFrame(gfx::Rect(0, 0, 280, height));
    // Rows go down as y falls: with a height of 180 the first is at 144 and the sixth at 4.
    double y = height - 8 - rowHeight;
    for (Control& c : controls_) {
        // A check box draws its own title, so it takes the full width and needs no label.
        if (c.box) {
            c.box->setFrame(gfx::Rect(8, y, 264, 22));
            view->addSubview(c.box);
        } else {
            auto label = ui::TextField::labelWithString(c.title);
            label->setFrame(gfx::Rect(8, y, 100, 22));
            view->addSubview(label);
            // An entry that isn't a box holds either a field or a menu. Both are converted to a
            // view reference to give the choice a single type.
            const Ref<ui::View> control = c.text ? Ref<ui::View>(c.text) : Ref<ui::View>(c.popUp);
            // With a stepper the field ends at 252, 4 points before the stepper; without one it
            // ends at 272, level with the check boxes.
            control->setFrame(gfx::Rect(112, y, c.stepper ? 140 : 160, 22));
            view->addSubview(control);
            if (c.stepper) {
                c.stepper->setFrame(gfx::Rect(256, y, 15, 22));
                view->addSubview(c.stepper);
            }
        }
        y -= rowHeight;
    }
    view->setObject(selfRef<ControlSurfaceItemInspector>());
    // From here on refresh() and title() reach the view through objectView().
    setObjectView(view);
}

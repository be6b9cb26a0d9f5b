/*
 * Takes the render size and rate from typed fields, control nodes and snapshots, checks them, and
 * passes accepted values to the owner through setSize_ and setInterval_. The values that
 * renderSize and renderInterval return change only when _setRenderSize and _setRenderInterval are
 * called, so a request does not itself alter them here. lock_ guards size, interval, title, layer
 * and editor, and is released before editor, view or owner callbacks run, because those may read
 * the controller again. Work on the tab's view is posted to the main thread with a weak reference,
 * so it is dropped if the controller has gone by then.
 */
#include "app/render/controllers/LayerGroupController.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "app/control/receivers/ReceiverExpression.h"
#include "app/render/controllers/PanelRestore.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/View.h"

namespace {
// Empty both when the text does not parse and when evaluating it gives no value, so callers need
// one fallback for the two cases.
std::optional<double> evaluated(const std::string& text) {
    auto expression = ReceiverExpression::parse(text);
    return expression ? expression->evaluate(0, 0, 0) : std::nullopt;
}

// The whole text as one number ("12.5", " 30 "), as a number field reads it.
std::optional<double> number(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtod sets errno only on failure, so an ERANGE left by an earlier call would otherwise
    // reject a good number.
    errno = 0;
    const double v = std::strtod(begin, &end);
    if (end == begin || errno == ERANGE) return std::nullopt;
    while (*end == ' ' || *end == '\t') ++end;
    // Anything but blanks after the number refuses the text: "30 " gives 30, while "60/2" stops at
    // the slash and is left for the expression parser.
    return *end ? std::nullopt : std::optional<double>(v);
}

// The limits apply before any rounding down: 0.5 and 16384.5 are both refused, and a side that
// passes is still at least 1 after floor.
bool validSide(double v) { return std::isfinite(v) && v >= 1 && v <= LayerGroupController::kMaxRenderSide; }

// An interval whose rate lies in (0, max rate].
bool validInterval(double seconds) {
    // The shortest interval accepted is 0.001 s (1000 frames per second). There is no upper limit
    // on the interval, so very slow rates pass.
    return std::isfinite(seconds) && seconds > 0 && 1.0 / seconds <= LayerGroupController::kMaxRenderRate;
}
}  // namespace

Ref<LayerGroupController> LayerGroupController::initWithSizeSetter(std::function<void(gfx::Size)> setSize,
                                                                   std::function<void(double)> setInterval) {
    // The panel and buttons are made after the object exists, not in its constructor, because
    // their closures need a reference to the controller.
    Ref<LayerGroupController> controller = makeObject<LayerGroupController>(std::move(setSize), std::move(setInterval));
    controller->controlPanel_ = ControlPanel::make(controller->describeControls());
    controller->showHandlesToggle_ = ButtonUIObject::make();
    controller->showHandlesToggle_->setButtonType(ButtonUIObject::kToggle);
    bindModelAction(controller->showHandlesToggle_, controller,
                    [](LayerGroupController& self, ButtonUIObject& sender) { self.showHandlesToggleUsed(&sender); });
    // Pairs each button slot with the view member it fires, so one loop builds both buttons.
    const std::pair<Ref<ButtonUIObject>*, std::function<void()> SublayerView::*> zooms[] = {
        {&controller->zoomInButton_, &SublayerView::zoomIn}, {&controller->zoomOutButton_, &SublayerView::zoomOut}};
    for (const auto& [slot, zoom] : zooms) {
        *slot = ButtonUIObject::make();
        // Captures which member to call, not the function itself: the view is made later than the
        // buttons, so the function is looked up at the press. A press before then finds it empty
        // and does nothing.
        bindModelAction(*slot, controller, [zoom = zoom](LayerGroupController& self, ButtonUIObject&) {
            // Fired on whatever thread pressed it; the view zooms on the main thread.
            WeakRef<LayerGroupController> weak = self.selfRef<LayerGroupController>();
            dispatch::asyncMainOrNow([weak, zoom] {
                Ref<LayerGroupController> c = weak.lock();
                if (c && !c->objectDeleted() && c->sublayerView_.*zoom) (c->sublayerView_.*zoom)();
            });
        });
    }
    return controller;
}

// The render size in pixels and, with an interval setter, the rate in frames per second; the
// snapshot stores the rate as its interval.
std::vector<ControlDescription> LayerGroupController::describeControls() {
    using Self = LayerGroupController;
    // The controller owns the panel that holds these closures; a strong reference in them would
    // keep both alive for good.
    WeakRef<Self> weak = selfRef<Self>();
    // A side out of [1, kMaxRenderSide] (or not finite) keeps the current size.
    auto side = [weak](const char* name, const char* key, bool width) {
        ControlDescription control{.name = name, .minimum = 1, .maximum = kMaxRenderSide, .snapshotKey = key};
        control.setNumbers = [weak, width](const std::vector<double>& v) {
            Ref<Self> self = weak.lock();
            if (!self || !validSide(v[0]) || !self->setSize_) return;
            // Starts from the current size so that the other side is kept: with 1280x720, a Width
            // of 1920.7 asks for 1920x720.
            gfx::Size size = self->renderSize();
            (width ? size.width : size.height) = std::floor(v[0]);
            // The kept side is checked too: while the height is still 0, a new width alone is
            // dropped.
            if (validSide(size.width) && validSide(size.height)) self->setSize_(size);
        };
        control.value = [weak, width]() -> Value {
            Ref<Self> self = weak.lock();
            if (!self) return {};
            const gfx::Size size = self->renderSize();
            // Whole pixels; createSnapshot stores this same value under "wide" or "high".
            return int64_t(width ? size.width : size.height);
        };
        return control;
    };
    std::vector<ControlDescription> controls{side("Width", "wide", true), side("Height", "high", false)};
    if (!setInterval_) return controls;
    ControlDescription rate{.name = "Rate", .minimum = 0, .maximum = kMaxRenderRate, .snapshotKey = "RndInt"};
    rate.setNumbers = [weak](const std::vector<double>& v) {
        Ref<Self> self = weak.lock();
        // Converts frames per second to seconds, 50 becoming 0.02. Testing for above 0 first
        // avoids dividing by zero, and an infinite rate fails as an interval of 0.
        if (self && v[0] > 0 && validInterval(1.0 / v[0])) self->setInterval_(1.0 / v[0]);
    };
    rate.value = [weak]() -> Value {
        Ref<Self> self = weak.lock();
        const double interval = self ? self->renderInterval() : 0;
        // Null while no interval is known, which makes createSnapshot leave "RndInt" out.
        return interval > 0 ? Value(interval) : Value();
    };
    controls.push_back(std::move(rate));
    return controls;
}

gfx::Size LayerGroupController::renderSize() const {
    std::lock_guard lock(lock_);
    return renderSize_;
}

double LayerGroupController::renderInterval() const {
    std::lock_guard lock(lock_);
    return renderInterval_;
}

// Records the size as given, without a range check, and tells the tab's view if there is one. A
// view made later gets the size from sublayerSpriteView.
void LayerGroupController::_setRenderSize(gfx::Size size) {
    {
        std::lock_guard lock(lock_);
        renderSize_ = size;
    }
    if (objectDeleted()) return;
    WeakRef<LayerGroupController> weak = selfRef<LayerGroupController>();
    // Runs at once when already on the main thread, so lock_ must be free here: a view that calls
    // renderSize would otherwise deadlock.
    dispatch::asyncMainOrNow([weak, size] {
        Ref<LayerGroupController> c = weak.lock();
        if (c && !c->objectDeleted() && c->sublayerView_.setLastGroupSize) c->sublayerView_.setLastGroupSize(size);
    });
}

void LayerGroupController::_setRenderInterval(double interval) {
    std::lock_guard lock(lock_);
    renderInterval_ = interval;
}

// "1920/2" gives 960 and "2.5" gives 3. Text that is no expression falls back to its leading
// digits, and without any the 0 is raised to 1.
double LayerGroupController::sizeFromText(const std::string& text) {
    double v = 0;
    if (auto value = evaluated(text))
        v = std::round(*value);  // halves away from zero
    else
        v = double(std::strtol(text.c_str(), nullptr, 10));
    // clamp would let NaN through, as its comparisons are false for it; infinities need no such
    // test and end at a limit.
    if (std::isnan(v)) return 1;
    return std::clamp(v, 1.0, kMaxRenderSide);
}

// The result is not range-checked and may be negative or infinite; rateFieldUsed does that.
// "29.97" is read directly, "60/2" as an expression giving 30.
double LayerGroupController::rateFromText(const std::string& text) {
    if (auto value = number(text)) return *value;
    if (auto value = evaluated(text)) return *value;
    return 30;
}

void LayerGroupController::sizeFieldsUsed(const std::string& widthText, const std::string& heightText) {
    if (objectDeleted()) return;
    // Both sides are already within limits here, so no validSide test follows. An unreadable field
    // becomes 1 and does not keep the old side.
    const gfx::Size size{sizeFromText(widthText), sizeFromText(heightText)};
    if (setSize_) setSize_(size);
}

bool LayerGroupController::rateFieldUsed(const std::string& text) {
    if (objectDeleted() || !setInterval_) return false;
    const double rate = rateFromText(text);
    // Checked on the rate before it is inverted, so 25 passes on as 0.04 s and 0 never reaches the
    // division.
    if (!std::isfinite(rate) || !(rate > 0) || rate > kMaxRenderRate) return false;
    setInterval_(1.0 / rate);
    return true;
}

void LayerGroupController::setControllerTabTitle(const std::string& title) {
    std::lock_guard lock(lock_);
    tabTitle_ = title;
}

std::string LayerGroupController::controllerTabTitle() const {
    std::lock_guard lock(lock_);
    return tabTitle_;
}

void LayerGroupController::updateUIItemDescriptionsWithLayerName(const std::string& name) {
    if (objectDeleted()) return;
    // Without a name the address is empty, not "/Layers//Group".
    controlPanel_->setBaseAddress(name.empty() ? "" : "/Layers/" + name + "/Group");
    const std::string description = "Layer '" + name + "' Group Controls";
    for (const Ref<ButtonUIObject>& button : {zoomInButton_, zoomOutButton_})
        if (button) button->setUIItemDescription(description);
}

Hook<LayerGroupController::GroupEditor(LayerGroupController&)> LayerGroupController::groupEditorMaker{
    "LayerGroupController::groupEditorMaker", {}};
Hook<LayerGroupController::SublayerView(LayerGroupController&)> LayerGroupController::sublayerViewMaker{
    "LayerGroupController::sublayerViewMaker", {}};

Ref<ui::View> LayerGroupController::sublayerSpriteView() {
    if (objectDeleted()) return nullptr;
    // A maker that yields no view leaves the slot empty, so the next call tries again.
    if (!sublayerView_.view) {
        sublayerView_ = sublayerViewMaker(*this);
        // Sizes set before the view existed could not reach it, so it is given the current one
        // now.
        if (sublayerView_.view && sublayerView_.setLastGroupSize) sublayerView_.setLastGroupSize(renderSize());
    }
    return sublayerView_.view;
}

void LayerGroupController::showHandlesToggleUsed(ButtonUIObject* sender) {
    if (objectDeleted() || !sender) return;
    setShowHandles(sender->intValue() == 1);
}

void LayerGroupController::setLayer(const Ref<Layer>& layer) {
    std::lock_guard lock(lock_);
    // Held weakly: the controller does not keep the layer alive, and layer() gives null once it is
    // gone.
    layer_ = layer;
}

Ref<Layer> LayerGroupController::layer() const {
    std::lock_guard lock(lock_);
    return layer_.lock();
}

// Switches the editor in or out under lock_, but makes it, lays it out and tears it down with the
// lock released.
bool LayerGroupController::setShowHandles(bool show) {
    if (objectDeleted()) return false;
    GroupEditor editor;
    bool shown = false;
    if (!show) {
        std::lock_guard lock(lock_);
        // Taking the editor out under the lock means later callers of canvasSpriteManager get null
        // before its teardown starts.
        editor = std::move(editor_);
        editor_ = {};
        showHandles_ = false;
    } else {
        bool needEditor = false;
        {
            std::lock_guard lock(lock_);
            needEditor = !editor_.manager;
        }
        // Made outside the lock: the maker reads this controller.
        GroupEditor made = needEditor ? groupEditorMaker(*this) : GroupEditor{};
        std::function<void()> needsLayout;
        {
            std::lock_guard lock(lock_);
            // Tested again because the lock was free while the maker ran; an editor installed
            // meanwhile is kept.
            if (!editor_.manager) editor_ = std::move(made);
            const bool was = showHandles_;
            // Follows the editor, not the request, so a maker that gives none leaves the handles
            // hidden and the result false.
            showHandles_ = bool(editor_.manager);
            shown = showHandles_;
            // Handles already shown need no new layout.
            if (shown && !was) needsLayout = editor_.needsLayout;
        }
        if (needsLayout) needsLayout();
    }
    // A render thread still drawing the dropped editor holds it until its frame is done.
    if (editor.manager) editor.manager->prepareToBeDeleted();
    // Brings the switch in line without output, for instance back to off when it was pressed but
    // no editor could be made.
    if (showHandlesToggle_ && showHandlesToggle_->boolValue() != shown)
        showHandlesToggle_->setBoolValueAndOutput(shown, false);
    // Hiding counts as done even if nothing was shown.
    return show ? shown : true;
}

bool LayerGroupController::showHandles() const {
    std::lock_guard lock(lock_);
    return showHandles_ && editor_.manager;
}

Ref<Object> LayerGroupController::canvasSpriteManager() const {
    std::lock_guard lock(lock_);
    return editor_.manager;
}

void LayerGroupController::_sublayerSizePosChanged() {
    if (objectDeleted()) return;
    std::function<void()> needsLayout;
    {
        std::lock_guard lock(lock_);
        // A hidden editor gets no layout request; the tab's own view below gets one regardless of
        // the handles.
        if (showHandles_) needsLayout = editor_.needsLayout;
    }
    if (needsLayout) needsLayout();
    WeakRef<LayerGroupController> weak = selfRef<LayerGroupController>();
    dispatch::asyncMainOrNow([weak] {
        Ref<LayerGroupController> c = weak.lock();
        if (c && !c->objectDeleted() && c->sublayerView_.needsLayout) c->sublayerView_.needsLayout();
    });
}

// Drops the editor, then the buttons, then the tab's view. The view's teardown works on a copy
// held by its closure, so it can run after the controller is gone.
void LayerGroupController::prepareToBeDeleted() {
    if (objectDeleted()) return;
    controlPanel_->prepareToBeDeleted();
    GroupEditor editor;
    {
        std::lock_guard lock(lock_);
        editor = std::move(editor_);
        editor_ = {};
        showHandles_ = false;
    }
    if (editor.manager) editor.manager->prepareToBeDeleted();
    for (const Ref<ButtonUIObject>& button : {showHandlesToggle_, zoomInButton_, zoomOutButton_})
        if (button) button->prepareToBeDeleted();
    Object::prepareToBeDeleted();
    // The tab's view goes on the main thread.
    if (SublayerView view = std::exchange(sublayerView_, {}); view.tearDown)
        dispatch::asyncMainOrNow([view] { view.tearDown(); });
}

Value LayerGroupController::createSnapshot() {
    Value snap = Value::dictionary();
    for (const ControlDescription& control : controlPanel_->controls())
        if (Value value = control.value ? control.value() : Value(); !value.isNull())
            snap.set(control.snapshotKey, std::move(value));
    // A button in its default state is left out; loadSnapshot reads a missing key as a reset.
    for (const auto& [key, button] : buttonsByKey())
        if (button && !button->defaultState()) snap.set(key, button->createSnapshot());
    return snap;
}

// Saving, loading and nothing else share this table, which keeps their keys the same.
std::vector<std::pair<const char*, Ref<ButtonUIObject>>> LayerGroupController::buttonsByKey() const {
    return {{"hndlTgl", showHandlesToggle_}, {"zoomIn", zoomInButton_}, {"zoomOut", zoomOutButton_}};
}

void LayerGroupController::loadSnapshot(const Value& snap) {
    if (objectDeleted() || !snap.isDictionary()) return;
    // A window-only restore (a master preset's choice) keeps the render size and rate.
    if (!panelrestore::restoresContent(snap)) return;
    // The buttons' receivers, senders and presets; the handles stay as they are.
    for (const auto& [key, button] : buttonsByKey()) {
        if (!button) continue;
        if (const Value& stored = snap[key]; stored.isDictionary()) {
            Value own = stored;
            // The stored switch position is replaced by the present one in a copy, so a restore
            // neither shows nor hides the handles.
            if (button == showHandlesToggle_) own.set("val", showHandles());
            button->loadSnapshotAndOutput(own, false);
        } else {
            button->resetToDefaultAndOutput(false);
        }
    }
    // A reset in the loop may have moved the switch while the handles are showing, so it is
    // matched to them again.
    if (showHandlesToggle_ && showHandlesToggle_->boolValue() != showHandles())
        showHandlesToggle_->setBoolValueAndOutput(showHandles(), false);
    if (setInterval_) {
        // A missing key means 0.1 s, ten frames per second, whereas an unreadable value becomes
        // NaN and keeps the current interval.
        const double interval = snap.has("RndInt") ? snap["RndInt"].toDouble(NAN) : 0.1;
        if (validInterval(interval)) setInterval_(interval);
    }
    const gfx::Size current = renderSize();
    // A missing or unreadable side becomes 0, which validSide refuses.
    const double w = snap["wide"].toDouble(0), h = snap["high"].toDouble(0);
    if (!validSide(w) && !validSide(h)) return;
    // The sides are restored separately: with 1280x720 current and only "wide" 1920.5 stored,
    // 1920x720 is asked for.
    const gfx::Size size{validSide(w) ? std::floor(w) : current.width, validSide(h) ? std::floor(h) : current.height};
    if (validSide(size.width) && validSide(size.height) && setSize_) setSize_(size);
}

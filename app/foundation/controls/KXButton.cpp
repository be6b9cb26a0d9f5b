/*
 * Draws and runs a two-state button. A press goes through mouseDown, which flips a toggle through
 * setIntValueAndOutput and then calls bang to send the action; setting the value from code or from
 * a snapshot changes the look without sending it. Titles, description and action share one mutex,
 * while value, enabled and trigger-on-main are atomics, so bang can read what it needs off the
 * main thread. Drawing takes its colours, fonts and outline from one dictionary shared by the
 * buttons.
 */
#include "app/foundation/controls/KXButton.h"

#include "app/foundation/additions/DrawingAdditions.h"
#include "app/foundation/controls/KXCell.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "platform/foundation/Dispatch.h"

namespace {
using keyedarchive::colorValue;

// Builds the entries for one look. The looks differ in the four colours passed in; the red
// on-fill, the transition colours, the font, the radius and the stroke width are the same for all
// of them. The stroke colour serves three keys: off stroke, on stroke and preset fill.
Value leaf(const ui::Color& offFill, const ui::Color& stroke, const ui::Color& onText, const ui::Color& presetText) {
    const std::string font = "Bitstream Vera Sans";
    const ui::Color red = ui::Color::deviceRGB(0.770565, 0.127016, 0.122927);
    return Value::dictionary({{"offFillColor", colorValue(offFill)},
                              {"offStrokeColor", colorValue(stroke)},
                              {"onFillColor", colorValue(red)},
                              {"onStrokeColor", colorValue(stroke)},
                              {"transitionFillColor", colorValue(ui::Color::white(0.850828))},
                              {"transitionStrokeColor", colorValue(ui::Color::whiteColor())},
                              {"presetFill", colorValue(stroke)},
                              {"offFontAttribs", colorfamily::textAttribs(ui::Color::blackColor(), font, 10)},
                              {"onFontAttribs", colorfamily::textAttribs(onText, font, 10)},
                              {"transitionFontAttribs", colorfamily::textAttribs(ui::Color::blackColor(), font, 10)},
                              {"presetTextAttribs", colorfamily::textAttribs(presetText, font, 10)},
                              {"radius", Value(2.0)},
                              {"strokeWidth", Value(1.0)}});
}
}  // namespace

Value KXButton::defaultButtonColors() {
    const ui::Color green = ui::Color::deviceRGB(0.381487, 0.560484, 0.372903), grey = ui::Color::white(0.447578);
    const ui::Color orange = ui::Color::deviceRGB(0.956481, 0.705699, 0.173892), dark = ui::Color::white(0.149996);
    return Value::dictionary(
        {{"selected",
          Value::dictionary({{"sync", leaf(green, orange, ui::Color::greenColor(), ui::Color::greenColor())},
                             {"unsync", leaf(grey, orange, ui::Color::whiteColor(), dark)}})},
         {"unselected",
          Value::dictionary(
              {{"sync", leaf(green, dark, ui::Color::deviceRGB(0.043367, 0.947581, 0), ui::Color::greenColor())},
               {"unsync", leaf(grey, dark, ui::Color::whiteColor(), ui::Color::whiteColor())}})}});
}

Ref<ColorDict> KXButton::_buttonColorDict() {
    // Built on the first call and kept for the life of the process; C++ makes this initialisation
    // safe when several threads arrive together.
    static const Ref<ColorDict> dict = ColorDict::make(defaultButtonColors());
    return dict;
}

Ref<KXButton> KXButton::initWithFrame(const gfx::Rect& frame) { return makeObject<KXButton>(frame); }

KXButton::KXButton(const gfx::Rect& frame) : ui::View(frame) {}

void KXButton::prepareToBeDeleted() {
    // A second call returns here, so the base teardown is not repeated.
    if (objectDeleted()) return;
    {
        // Clearing the action makes a later bang find nothing to perform. The inner scope releases
        // the lock before the base class runs its teardown.
        std::lock_guard<std::mutex> g(lock_);
        action_ = ui::Action();
    }
    ui::View::prepareToBeDeleted();
}

void KXButton::setAction(ui::Action action) {
    std::lock_guard<std::mutex> g(lock_);
    action_ = std::move(action);
}

std::string KXButton::title() const {
    std::lock_guard<std::mutex> g(lock_);
    return title_;
}

void KXButton::setTitle(const std::string& title) {
    if (deleted()) return;
    {
        // The lock covers just the assignment. It is released before the redraw request, because
        // the mutex is not recursive and title() takes it again while drawing.
        std::lock_guard<std::mutex> g(lock_);
        title_ = title;
    }
    setNeedsDisplay(true);
}

std::string KXButton::title2() const {
    std::lock_guard<std::mutex> g(lock_);
    return title2_;
}

void KXButton::setTitle2(const std::string& title) {
    if (deleted()) return;
    {
        std::lock_guard<std::mutex> g(lock_);
        title2_ = title;
    }
    setNeedsDisplay(true);
}

void KXButton::setButtonDrawType(int type) {
    if (type == drawType_) return;
    drawType_ = type;
    setNeedsDisplay(true);
}

void KXButton::setIntValueAndOutput(int value, bool) {
    if (deleted()) return;
    // exchange stores the new state and returns the old one in a single step, so a redraw is asked
    // for only on a real change. Setting 5 on a button that is already on stores true over true
    // and draws nothing; -1 counts as off.
    if (value_.exchange(value > 0) != (value > 0)) setNeedsDisplay(true);
}

void KXButton::setEnabled(bool on) {
    enabled_.store(on);
    setNeedsDisplay(true);
}

std::string KXButton::uiItemDescription() const {
    std::lock_guard<std::mutex> g(lock_);
    return uiItemDescription_;
}

void KXButton::setUIItemDescription(const std::string& description) {
    if (deleted()) return;
    // No redraw follows, since drawRect does not show the description.
    std::lock_guard<std::mutex> g(lock_);
    uiItemDescription_ = description;
}

void KXButton::bang() {
    if (!enabled()) return;
    ui::Action action;
    {
        std::lock_guard<std::mutex> g(lock_);
        // The action is copied under the lock and performed after its release, so a handler may
        // call setTitle or setAction on this same button without deadlocking.
        action = action_;
    }
    if (!action) return;
    // The strong reference keeps the button alive until a queued block has run.
    Ref<KXButton> self = selfRef<KXButton>();
    if (triggerOnMain_.load()) {
        dispatch::async(dispatch::main(), [self, action] {
            // The button may have been torn down while the block waited, so this is checked again.
            // The enabled state is not: a button disabled in between still fires.
            if (!self->deleted()) action.perform(self.get());
        });
    } else {
        action.perform(self.get());
    }
}

// Turns the button off whatever its type, without sending the action.
void KXButton::resetToDefaultAndOutput(bool output) { setIntValueAndOutput(0, output); }

Value KXButton::createSnapshot() {
    if (deleted()) return Value();
    Value snap = Value::dictionary();
    // A toggle that is on yields {"val": true}, a momentary button an empty dictionary, and a
    // deleted button a null value.
    if (buttonType_ == kToggle) snap["val"] = Value(value_.load());
    return snap;
}

void KXButton::loadSnapshotAndOutput(const Value& snap, bool output) {
    if (deleted() || !snap.isDictionary()) return;
    const Value& val = snap["val"];
    // A snapshot without "val", such as one taken from a momentary button, leaves the state as it
    // is.
    if (buttonType_ == kToggle && !val.isNull()) setIntValueAndOutput(val.toBool() ? 1 : 0, output);
}

void KXButton::mouseDown(const ui::Event&) {
    if (!enabled()) return;
    // The state flips before bang, so an action performed at once already reads the new value from
    // its sender.
    if (buttonType_ == kToggle) setIntValueAndOutput(intValue() ? 0 : 1, true);
    bang();
}

void KXButton::drawRect(const gfx::Rect&, gfx::Context& ctx) {
    Ref<ColorDict> dict = _buttonColorDict();
    // Drawing uses this one look; the on and off states differ by key within it, not by path.
    const ColorDict::Path look{"unselected", "unsync"};
    auto color = [&](const char* key, const ui::Color& fallback) {
        ColorDict::Path p = look;
        p.push_back(key);
        return dict->colorAt(p).value_or(fallback);
    };
    const bool on = intValue() != 0;
    const double stroke = dict->valueAt({"unselected", "unsync", "strokeWidth"}).toDouble(1);
    const double radius = dict->valueAt({"unselected", "unsync", "radius"}).toDouble(2);
    // A stroke straddles its path, so the inset keeps it inside the view: with width 1, bounds of
    // 60 x 20 give a path of 59 x 19 starting at 0.5, 0.5.
    const gfx::Rect r = bounds().insetBy(stroke / 2, stroke / 2);
    // The first segment rounds its left corners, the last its right ones and the middle none, so
    // joined buttons meet with square edges. Any other type, 0 included, rounds all four.
    unsigned corners = drawType_ == 1   ? bezierpaths::kCornerMinXMaxY | bezierpaths::kCornerMinXMinY
                       : drawType_ == 2 ? 0u
                       : drawType_ == 3 ? bezierpaths::kCornerMaxXMaxY | bezierpaths::kCornerMaxXMinY
                                        : unsigned(bezierpaths::kAllCorners);
    gfx::Path path = bezierpaths::roundRectPathInRect(r, radius, corners);
    path.closePath();
    ctx.setFillColor(color(on ? "onFillColor" : "offFillColor", ui::Color::grayColor()));
    ctx.fill(path);
    ctx.setStrokeColor(color(on ? "onStrokeColor" : "offStrokeColor", ui::Color::darkGrayColor()));
    ctx.setLineWidth(stroke);
    ctx.stroke(path);
    std::optional<TextAttribs> text =
        dict->textAttribsAt({"unselected", "unsync", on ? "onFontAttribs" : "offFontAttribs"});
    // Font and colour fall back separately, so an entry that lacks one still supplies the other.
    ui::Font font = text && text->font ? *text->font : ui::Font::systemFont(10);
    ui::Color textColor = text && text->color ? *text->color : ui::Color::blackColor();
    KXCell::drawText(on ? title2() : title(), font, textColor, bounds(), ctx, gfx::TextAlignment::Center);
    // Painted last, so the translucent grey dims the title along with the fill and the outline.
    if (!enabled()) {
        ctx.setFillColor(ui::Color::white(0.5, 0.4));
        ctx.fill(path);
    }
}

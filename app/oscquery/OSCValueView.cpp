/*
 * Shows and edits one OSC value through whichever of several stacked controls suits its type and
 * hints. setType stores the type, value and hint, refills the pop-up's menu when it is given
 * values, and lets updateUIItems reveal at most one control. An edit runs the other way: the
 * control's handler works out a value for the current type, and deliver stores it and calls the
 * action block. The value is read and written under a lock.
 */
#include "app/oscquery/OSCValueView.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "platform/foundation/Log.h"
#include "platform/ui/Menu.h"

namespace {
// A possible value as a menu item's represented object.
class OSCValueItem : public Object {
public:
    explicit OSCValueItem(OSCValue v) : value(std::move(v)) {}
    const OSCValue value;
};

// fmt must fit the type of v, as snprintf reads the argument by it; that is why callers cast to
// long long or double.
std::string format(const char* fmt, auto v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

OSCValueType typeOf(int32_t t) { return static_cast<OSCValueType>(t); }
}  // namespace

// The controls lie on top of one another in the view's own coordinates, and all stay hidden until
// setType picks one. The color well and the button are at most 44 and 60 wide, less in a narrower
// frame.
Ref<OSCValueView> OSCValueView::initWithFrame(const gfx::Rect& frame) {
    auto v = makeObject<OSCValueView>(frame);
    const gfx::Rect r(0, 0, frame.size.width, frame.size.height);
    v->textField = ui::TextField::initWithFrame(r);
    v->textField->setAction(ui::Action::bind(v, &OSCValueView::textFieldUsed));
    v->colorWell = ui::ColorWell::initWithFrame(gfx::Rect(0, 0, std::min(44.0, r.size.width), r.size.height));
    v->colorWell->setAction(ui::Action::bind(v, &OSCValueView::colorWellUsed));
    v->popUpButton = ui::PopUpButton::initWithFrame(r);
    v->popUpButton->setAction(ui::Action::bind(v, &OSCValueView::popUpButtonUsed));
    v->slider = ui::Slider::initWithFrame(r);
    v->slider->setAction(ui::Action::bind(v, &OSCValueView::sliderUsed));
    v->button = ui::Button::initWithFrame(gfx::Rect(0, 0, std::min(60.0, r.size.width), r.size.height));
    v->button->setTitle("Send");
    v->button->setAction(ui::Action::bind(v, &OSCValueView::buttonUsed));
    v->toggle = ui::Button::initWithFrame(r, ui::ButtonType::Switch);
    v->toggle->setTitle("");
    v->toggle->setAction(ui::Action::bind(v, &OSCValueView::toggleUsed));
    v->labelField = ui::TextField::labelWithString("(not editable)");
    v->labelField->setFrame(r);
    // A control added here must join the lists in showOnly and visibleControl too; showOnly would
    // otherwise never hide it.
    for (ui::View* c :
         std::initializer_list<ui::View*>{v->textField.get(), v->colorWell.get(), v->popUpButton.get(), v->slider.get(),
                                          v->button.get(), v->toggle.get(), v->labelField.get()})
        v->addSubview(c->selfRef<ui::View>());
    v->showOnly(nullptr);
    return v;
}

// With the block gone, a late control action reaches nobody, since each handler tests it before
// delivering.
void OSCValueView::prepareToBeDeleted() {
    setValue(std::nullopt);
    actionBlock_ = nullptr;
    ui::View::prepareToBeDeleted();
}

// Returns a copy made under the lock, so a later setValue does not disturb the caller.
std::optional<OSCValue> OSCValueView::value() const {
    std::lock_guard lk(valueLock_);
    return value_;
}

void OSCValueView::setValue(const std::optional<OSCValue>& v) {
    std::lock_guard lk(valueLock_);
    value_ = v;
}

void OSCValueView::setType(int32_t t, const std::optional<OSCValue>& v, int64_t h, const std::vector<OSCValue>* vals) {
    type_ = t;
    // A value of another type is dropped, not converted, so updateUIItems can use the accessors of
    // the current type, such as stringValue.
    setValue(v && int32_t(v->type()) == t ? v : std::nullopt);
    hint_ = h;
    if (vals && !vals->empty()) {
        auto menu = ui::Menu::initWithTitle("");
        menu->setAutoenablesItems(false);
        for (const OSCValue& each : *vals) {
            // Entries of another type are skipped; choosing one would deliver a value that does
            // not match the view's type.
            if (int32_t(each.type()) != t) continue;
            auto item = menu->addItemWithTitle(each.calculateStringValue());
            item->setRepresentedObject(makeObject<OSCValueItem>(each));
        }
        popUpButton->setMenu(menu);
    }
    // Comes last because it searches the new menu for the item equal to the value.
    updateUIItems();
}

void OSCValueView::showOnly(const ui::View* shown) {
    for (ui::View* c : std::initializer_list<ui::View*>{textField.get(), colorWell.get(), popUpButton.get(),
                                                        slider.get(), button.get(), toggle.get(), labelField.get()})
        c->setHidden(c != shown);
}

ui::View* OSCValueView::visibleControl() const {
    for (ui::View* c : std::initializer_list<ui::View*>{textField.get(), colorWell.get(), popUpButton.get(),
                                                        slider.get(), button.get(), toggle.get(), labelField.get()})
        if (!c->isHidden()) return c;
    return nullptr;
}

void OSCValueView::updateUIItems() {
    const std::optional<OSCValue> v = value();
    // The pop-up hint wins over the type. The first item equal to the value is selected; without a
    // match the selection is left alone.
    if (hasHint(kHintPopUp)) {
        showOnly(popUpButton.get());
        if (v)
            for (long i = 0; i < popUpButton->numberOfItems(); ++i) {
                auto item = std::dynamic_pointer_cast<OSCValueItem>(popUpButton->itemAtIndex(i)->representedObject());
                if (item && item->value == *v) {
                    popUpButton->selectItemAtIndex(i);
                    break;
                }
            }
        return;
    }
    auto onOff = [&](bool on) {
        showOnly(toggle.get());
        toggle->setState(on ? ui::ControlState::On : ui::ControlState::Off);
    };
    auto text = [&](const std::string& s) {
        showOnly(textField.get());
        textField->setStringValue(s);
    };
    switch (typeOf(type_)) {
        case OSCValueType::Int:
        case OSCValueType::LongLong:
            // The hints are tried in the order button, toggle, slider, with text as the fallback.
            // A toggle is on for values above 0, so 5 shows as on and -1 as off.
            if (hasHint(kHintButton))
                showOnly(button.get());
            else if (hasHint(kHintToggle))
                onOff(v && v->calculateIntValue() > 0);
            else if (hasHint(kHintSlider))
                showOnly(slider.get());  // a ranged integer: its owner sets the range
            else if (!v)
                text("");
            else
                text(type_ == 1 ? format("%d", v->intValue()) : format("%lld", (long long)v->longLongValue()));
            break;
        case OSCValueType::Float:
        case OSCValueType::Double:
            if (hasHint(kHintSlider))
                showOnly(slider.get());
            else if (!v)
                text("");
            else
                text(type_ == 2 ? format("%f", double(v->calculateFloatValue()))
                                : format("%f", v->calculateDoubleValue()));
            break;
        case OSCValueType::String: text(v ? v->stringValue() : ""); break;
        case OSCValueType::TimeTag: text(v ? v->description() : ""); break;
        case OSCValueType::Char: text(v ? std::string(1, v->charValue()) : ""); break;
        case OSCValueType::Color:
            showOnly(colorWell.get());
            if (v) {
                const OSCColor c = v->colorValue();
                colorWell->setColor(ui::Color::deviceRGB(c.red, c.green, c.blue, c.alpha));
            }
            break;
        case OSCValueType::Bool: onOff(v && v->calculateIntValue() > 0); break;
        case OSCValueType::Nil:
        case OSCValueType::Infinity: showOnly(button.get()); break;
        case OSCValueType::MIDI:
        case OSCValueType::Array:
        case OSCValueType::Blob: showOnly(labelField.get()); break;
        default:
            if (type_ == 15)
                showOnly(labelField.get());
            else
                showOnly(nullptr);
            break;
    }
}

// Hidden controls are set as well, so a later change of type reveals a control in the same state.
void OSCValueView::setEnabled(bool enabled) {
    textField->setEnabled(enabled);
    colorWell->setEnabled(enabled);
    popUpButton->setEnabled(enabled);
    slider->setEnabled(enabled);
    button->setEnabled(enabled);
    toggle->setEnabled(enabled);
    labelField->setEnabled(enabled);
}

// The value is stored first, so a block that calls value() sees the new one, and the lock is free
// again before the block runs.
void OSCValueView::deliver(const std::optional<OSCValue>& v) {
    setValue(v);
    if (actionBlock_) actionBlock_(v);
}

// The strtol family takes the leading number and gives 0 when there is none: "12ab" becomes 12 and
// "ab" becomes 0. Types without a case deliver the held value again. Without an action block the
// edit is not stored.
void OSCValueView::textFieldUsed(Object*) {
    const std::string s = textField->stringValue();
    std::optional<OSCValue> v = value();
    switch (typeOf(type_)) {
        case OSCValueType::Int: v = OSCValue::createWithInt(int32_t(std::strtol(s.c_str(), nullptr, 10))); break;
        case OSCValueType::Float: v = OSCValue::createWithFloat(std::strtof(s.c_str(), nullptr)); break;
        case OSCValueType::String: v = OSCValue::createWithString(s); break;
        case OSCValueType::LongLong: v = OSCValue::createWithLongLong(std::strtoll(s.c_str(), nullptr, 10)); break;
        case OSCValueType::Double: v = OSCValue::createWithDouble(std::strtod(s.c_str(), nullptr)); break;
        case OSCValueType::Char:
            // An empty text has no character to take: the value stays.
            if (!s.empty()) v = OSCValue::createWithChar(s.front());
            break;
        default: break;
    }
    if (actionBlock_ && v) deliver(v);
}

void OSCValueView::colorWellUsed(Object*) {
    std::optional<OSCValue> v = value();
    if (type_ == int32_t(OSCValueType::Color)) {
        const ui::Color c = colorWell->color();
        v = OSCValue::createWithColor({c.red, c.green, c.blue, c.alpha});
    }
    if (actionBlock_ && v) deliver(v);
}

void OSCValueView::popUpButtonUsed(Object*) {
    if (!actionBlock_) return;
    Ref<ui::MenuItem> item = popUpButton->selectedItem();
    auto held = item ? std::dynamic_pointer_cast<OSCValueItem>(item->representedObject()) : nullptr;
    // Only items that setType built carry a value, so anything else selected has nothing to send.
    if (!held) {
        KXLog("\t\terr: val nil for PUB menu item %s in %s", item ? item->title().c_str() : "(null)", __func__);
        return;
    }
    deliver(held->value);
}

void OSCValueView::sliderUsed(Object*) {
    std::optional<OSCValue> v = value();
    const double x = slider->value();
    // Integers are rounded, so 2.6 becomes 3, and clamped before the cast, because casting a
    // double out of range is undefined. The 64-bit bound is 9.2e18 since the largest 64-bit
    // integer would round up to 2^63 as a double, which does not fit. For integer types a position
    // that is not finite leaves the held value to be sent.
    if (type_ == int32_t(OSCValueType::Double))
        v = OSCValue::createWithDouble(x);
    else if (type_ == int32_t(OSCValueType::Float))
        v = OSCValue::createWithFloat(float(x));
    else if (type_ == int32_t(OSCValueType::Int) && std::isfinite(x))
        v = OSCValue::createWithInt(int32_t(std::clamp(std::round(x), double(INT32_MIN), double(INT32_MAX))));
    else if (type_ == int32_t(OSCValueType::LongLong) && std::isfinite(x))
        v = OSCValue::createWithLongLong(int64_t(std::clamp(std::round(x), -9.2e18, 9.2e18)));
    if (actionBlock_ && v) deliver(v);
}

// A press sends 1 in the view's own numeric type, while Nil and Infinity send themselves. A Bool
// repeats the held value and sends true only when there is none. Unlike the text and slider
// handlers, this one also delivers an empty value, so the block must accept nullopt.
void OSCValueView::buttonUsed(Object*) {
    std::optional<OSCValue> v = value();
    switch (typeOf(type_)) {
        case OSCValueType::Int: v = OSCValue::createWithInt(1); break;
        case OSCValueType::Float: v = OSCValue::createWithFloat(1.0f); break;
        case OSCValueType::LongLong: v = OSCValue::createWithLongLong(1); break;
        case OSCValueType::Double: v = OSCValue::createWithDouble(1.0); break;
        case OSCValueType::Bool:
            if (!v) v = OSCValue::createWithBool(true);
            break;
        case OSCValueType::Nil: v = OSCValue::createWithNil(); break;
        case OSCValueType::Infinity: v = OSCValue::createWithInfinity(); break;
        default: break;
    }
    if (actionBlock_) deliver(v);
}

// For types without a case the block gets the held value, which may be nullopt.
void OSCValueView::toggleUsed(Object*) {
    const bool on = toggle->state() == ui::ControlState::On;
    std::optional<OSCValue> v = value();
    switch (typeOf(type_)) {
        case OSCValueType::Bool: v = OSCValue::createWithBool(on); break;
        case OSCValueType::LongLong: v = OSCValue::createWithLongLong(on ? 1 : 0); break;
        case OSCValueType::Int: v = OSCValue::createWithInt(on ? 1 : 0); break;
        default: break;
    }
    if (actionBlock_) deliver(v);
}

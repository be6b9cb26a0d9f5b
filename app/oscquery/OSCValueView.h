#pragma once
// Shows and edits one OSC value of a given type: of its seven controls (a text field, a colour
// well, a pop-up of possible values, a slider, a push button, a toggle and a label) it shows the
// one that suits the type and the hint, and hands what the user enters, as an OSC value, to the
// action block. The editor never redraws itself after an edit: its owner refreshes it. Main
// thread; the value may be read from anywhere.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/osc/OSCValue.h"
#include "platform/ui/Button.h"
#include "platform/ui/ColorWell.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

class OSCValueView : public ui::View {
public:
    // Hint bits: which control to prefer.
    static constexpr int64_t kHintSlider = 1;  // float types, and ranged integers
    static constexpr int64_t kHintPopUp = 2;   // any type; wins over every other choice
    static constexpr int64_t kHintButton = 4;  // integer types
    static constexpr int64_t kHintToggle = 8;  // integer types

    static Ref<OSCValueView> initWithFrame(const gfx::Rect& frame);
    // Drops the value and the block.
    void prepareToBeDeleted() override;

    // Shows v (dropped when its type is not t) with hint h; a non-empty vals fills the pop-up
    // with those of its members whose type is t.
    void setType(int32_t t, const std::optional<OSCValue>& v, int64_t h, const std::vector<OSCValue>* vals);
    void updateUIItems();
    bool hasHint(int64_t mask) const { return (hint_ & mask) != 0; }
    void setEnabled(bool enabled);

    void textFieldUsed(Object* sender);
    void colorWellUsed(Object* sender);
    void popUpButtonUsed(Object* sender);
    void sliderUsed(Object* sender);
    void buttonUsed(Object* sender);
    void toggleUsed(Object* sender);

    int32_t type() const { return type_; }
    void setTypeOnly(int32_t t) { type_ = t; }
    std::optional<OSCValue> value() const;
    void setValue(const std::optional<OSCValue>& v);
    int64_t hint() const { return hint_; }
    void setHint(int64_t h) { hint_ = h; }
    using ActionBlock = std::function<void(const std::optional<OSCValue>&)>;
    const ActionBlock& actionBlock() const { return actionBlock_; }
    void setActionBlock(ActionBlock block) { actionBlock_ = std::move(block); }

    // The control shown now (nullptr when none is).
    ui::View* visibleControl() const;

    // Outlets.
    Ref<ui::TextField> textField;
    Ref<ui::ColorWell> colorWell;
    Ref<ui::PopUpButton> popUpButton;
    Ref<ui::Slider> slider;
    Ref<ui::Button> button;
    Ref<ui::Button> toggle;
    Ref<ui::TextField> labelField;

protected:
    using ui::View::View;
    friend struct ::ObjectFactory;

private:
    void showOnly(const ui::View* shown);
    // Stores v as the value and calls the block with it.
    void deliver(const std::optional<OSCValue>& v);

    int32_t type_ = 1;
    mutable std::mutex valueLock_;
    std::optional<OSCValue> value_;
    int64_t hint_ = 0;
    ActionBlock actionBlock_;
};

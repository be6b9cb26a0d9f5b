#pragma once
// Push buttons, toggles, check boxes and radio buttons. Radio buttons that share a
// superview form a group: turning one on turns the others off.

#include "platform/ui/Control.h"
#include "platform/ui/Menu.h"

namespace ui {
enum class ButtonType { MomentaryPushIn, PushOnPushOff, Switch, Radio };

class Button : public Control {
public:
    static Ref<Button> initWithFrame(const gfx::Rect& frame, ButtonType type = ButtonType::MomentaryPushIn);
    static Ref<Button> buttonWithTitle(const std::string& title, Action action = {});
    static Ref<Button> checkboxWithTitle(const std::string& title, Action action = {});
    static Ref<Button> radioButtonWithTitle(const std::string& title, Action action = {});

    ButtonType buttonType() const { return type_; }
    void setButtonType(ButtonType type);
    const std::string& title() const { return title_; }
    void setTitle(const std::string& t);
    ControlState state() const { return state_; }
    void setState(ControlState s);
    bool allowsMixedState() const { return allowsMixed_; }
    void setAllowsMixedState(bool on);
    void setKeyEquivalent(const std::string& key, uint32_t modifiers = 0);
    const std::string& keyEquivalent() const { return keyEquivalent_; }
    // As if clicked: the state changes as for a click and the action runs.
    void performClick();

    std::string stringValue() const override { return std::to_string(int(state_)); }
    void setStringValue(const std::string& s) override;
    void setEnabled(bool enabled) override;
    void setFont(const Font& f) override;
    gfx::Size fittingSize() const override;

    // Used by the widget.
    void noteClicked();

protected:
    Button(const gfx::Rect& frame, ButtonType type);
    friend struct ::ObjectFactory;

private:
    void rebuild();
    void applyState();

    ButtonType type_;
    std::string title_;
    ControlState state_ = ControlState::Off;
    bool allowsMixed_ = false;
    std::string keyEquivalent_;
    uint32_t keyModifiers_ = 0;
};
}  // namespace ui

#pragma once
// Push buttons, toggles, check boxes and radio buttons. Radio buttons that share a
// superview form a group: turning one on turns the others off.

#include "platform/ui/Control.h"
#include "platform/ui/Image.h"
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
    // A push button or toggle draws, in place of its title, one tile of a strip of three side
    // by side (off; transition while pressed; on while its state is on), scaled to fit its
    // bounds. A nullptr strip or an empty tile size brings the plain look back.
    void setImageTile(const Ref<Image>& strip, gfx::Size tileSize);
    const Ref<Image>& imageTile() const { return tileStrip_; }
    gfx::Size imageTileSize() const { return tileSize_; }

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
    void applyImageTile();

    ButtonType type_;
    std::string title_;
    ControlState state_ = ControlState::Off;
    bool allowsMixed_ = false;
    std::string keyEquivalent_;
    uint32_t keyModifiers_ = 0;
    Ref<Image> tileStrip_;
    gfx::Size tileSize_;
};
}  // namespace ui

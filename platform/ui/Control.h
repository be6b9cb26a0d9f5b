#pragma once
// The base of the standard controls: target/action, enabled state, a value, a font.

#include <string>

#include "platform/ui/Action.h"
#include "platform/ui/Font.h"
#include "platform/ui/View.h"

namespace ui {
class Control : public View {
public:
    const Action& action() const { return action_; }
    void setAction(Action a) { action_ = std::move(a); }
    // Runs the action with this control as sender; false when none ran.
    bool sendAction();

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);

    virtual std::string stringValue() const { return stringValue_; }
    virtual void setStringValue(const std::string& s);
    double doubleValue() const;
    void setDoubleValue(double v);
    int intValue() const { return int(doubleValue()); }
    void setIntValue(int v) { setStringValue(std::to_string(v)); }

    const Font& font() const { return font_; }
    virtual void setFont(const Font& f);
    gfx::TextAlignment alignment() const { return alignment_; }
    virtual void setAlignment(gfx::TextAlignment a) { alignment_ = a; }

    // The control's natural size for its content.
    virtual gfx::Size fittingSize() const;
    void sizeToFit();

protected:
    Control(const gfx::Rect& frame, std::unique_ptr<detail::ViewBacking> backing);
    friend struct ::ObjectFactory;

    Action action_;
    bool enabled_ = true;
    std::string stringValue_;
    Font font_ = Font::systemFont(Font::systemFontSize());
    gfx::TextAlignment alignment_ = gfx::TextAlignment::Left;
};
}  // namespace ui

#pragma once
// The cells of the themed controls: a value drawn in a frame of a control view (a table row's
// column, a control's bounds) with the view's gfx context, plus the state a control keeps for
// it (font, text colour, enabled, state, target and action). Cells are copied per use where a
// table needs its own; a copy carries what its class's copyWithZone lists. Main thread.

#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Action.h"
#include "platform/ui/Color.h"
#include "platform/ui/Event.h"
#include "platform/ui/Font.h"
#include "platform/ui/Menu.h"
#include "platform/ui/View.h"
#include "platform/ui/gfx/Context.h"

class KXCell : public Object {
public:
    enum ControlSize { kRegularControlSize = 0, kSmallControlSize = 1, kMiniControlSize = 2 };

    static Ref<KXCell> initTextCell(const std::string& text);
    virtual Ref<KXCell> copyWithZone() const;

    Value objectValue() const { return objectValue_; }
    virtual void setObjectValue(const Value& value) { objectValue_ = value; }
    std::string stringValue() const { return objectValue_.toString(); }
    virtual void setStringValue(const std::string& s) { objectValue_ = Value(s); }
    Ref<Object> representedObject() const { return representedObject_; }
    void setRepresentedObject(const Ref<Object>& o) { representedObject_ = o; }

    // Unset font or colour: the defaults of the window system's controls.
    std::optional<ui::Font> font() const { return font_; }
    virtual void setFont(const std::optional<ui::Font>& font) { font_ = font; }
    std::optional<ui::Color> textColor() const { return textColor_; }
    virtual void setTextColor(const std::optional<ui::Color>& color) { textColor_ = color; }
    // Whether the cell takes the theme's text colour and font from its table.
    virtual bool takesTextAttributes() const { return true; }
    ui::Font effectiveFont() const;
    ui::Color effectiveTextColor() const;

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool on) { enabled_ = on; }
    bool isEditable() const { return editable_; }
    void setEditable(bool on) { editable_ = on; }
    // Off 0, on 1, mixed -1.
    int state() const { return state_; }
    void setState(int state) { state_ = state; }
    int controlSize() const { return controlSize_; }
    void setControlSize(int size) { controlSize_ = size; }
    const ui::Action& action() const { return action_; }
    void setAction(ui::Action a) { action_ = std::move(a); }

    // The view the cell draws in (held weakly), as of the last draw or an explicit set.
    ui::View* controlView() const;
    void setControlView(const ui::View* view);

    // Draws the whole cell; the base draws the interior.
    virtual void drawWithFrame(const gfx::Rect& frame, ui::View* view, gfx::Context& ctx);
    // Draws the string value in the effective font and colour.
    virtual void drawInteriorWithFrame(const gfx::Rect& frame, ui::View* view, gfx::Context& ctx);
    // Tracks a press at the event in the frame; the base sends the action when the press was
    // inside and answers true.
    virtual bool trackMouse(const ui::Event& e, const gfx::Rect& frame, ui::View* view, bool untilMouseUp);
    // The natural size for the content.
    virtual gfx::Size cellSize() const;
    virtual gfx::Rect titleRectForBounds(const gfx::Rect& bounds) const;
    virtual gfx::Rect imageRectForBounds(const gfx::Rect& bounds) const { return bounds; }
    // The cell's menu (pop-up cells), or nullptr.
    virtual Ref<ui::Menu> menu() const { return nullptr; }

    // Draws text vertically centred in the frame, answering the rectangle it took.
    static gfx::Rect drawText(const std::string& text, const ui::Font& font, const ui::Color& color,
                              const gfx::Rect& frame, gfx::Context& ctx,
                              gfx::TextAlignment alignment = gfx::TextAlignment::Left);

protected:
    KXCell() = default;
    friend struct ::ObjectFactory;
    // Copies the state the base keeps (value, font, colour, flags, action, control view).
    void copyBaseStateTo(KXCell& copy) const;

private:
    Value objectValue_;
    Ref<Object> representedObject_;
    std::optional<ui::Font> font_;
    std::optional<ui::Color> textColor_;
    bool enabled_ = true, editable_ = false;
    int state_ = 0;
    int controlSize_ = kRegularControlSize;
    ui::Action action_;
    WeakRef<ui::View> controlView_;
};

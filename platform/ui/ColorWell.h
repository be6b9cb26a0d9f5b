#pragma once
// A colour well: a swatch of its colour that opens a colour panel when clicked. The action
// runs after the user picks a colour in the panel.

#include <memory>

#include "platform/ui/Color.h"
#include "platform/ui/Control.h"

namespace ui {
class ColorWell : public Control {
public:
    static Ref<ColorWell> initWithFrame(const gfx::Rect& frame);
    ~ColorWell() override;

    Color color() const { return color_; }
    // Shows the colour in the swatch (and in the open panel); runs no action.
    void setColor(const Color& c);

    // Opens the colour panel on the well's colour (nothing when disabled).
    void activate();
    void deactivate();
    bool isActive() const;

    void drawRect(const gfx::Rect& dirty, gfx::Context& ctx) override;
    void mouseDown(const Event& e) override;
    gfx::Size fittingSize() const override { return {44, 23}; }

    // Used by the panel: the user picked a colour.
    void notePicked(const Color& c);

protected:
    explicit ColorWell(const gfx::Rect& frame);
    friend struct ::ObjectFactory;

private:
    struct Panel;
    std::unique_ptr<Panel> panel_;
    Color color_ = Color::whiteColor();
};
}  // namespace ui

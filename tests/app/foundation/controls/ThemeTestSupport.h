#pragma once
// A format supplier pane for the themed-control tests and pixel helpers for grab() images.

#include <array>
#include <cmath>
#include <cstdlib>

#include "app/foundation/ground/FormatSupplier.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace themetest {
class Pane : public ui::View, public FormatSupplier {
public:
    static Ref<Pane> make(const gfx::Rect& frame = gfx::Rect(0, 0, 300, 300)) { return makeObject<Pane>(frame); }
    std::optional<TextAttribs> textLabelAttribs() override { return label; }
    std::optional<ui::Color> bgColor() override { return background; }
    std::optional<ui::Color> bgColorAtPoint(gfx::Point) override { return background; }
    std::optional<TableAttribs> tableAttribs() override { return table; }
    bool isOpaque() const override { return true; }
    void drawRect(const gfx::Rect& dirty, gfx::Context& ctx) override {
        ctx.setFillColor(background.value_or(ui::Color::whiteColor()));
        ctx.fillRect(dirty);
    }

    std::optional<TextAttribs> label;
    std::optional<ui::Color> background;
    std::optional<TableAttribs> table;

protected:
    using ui::View::View;
    friend struct ::ObjectFactory;
};

using RGBA = std::array<int, 4>;
// The pixel at x from the left, y from the top.
inline RGBA rgba(const ui::Image& image, int x, int y) {
    uint32_t v = image.rgbaAt(x, y);
    return {int(v >> 24), int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)};
}
inline RGBA bytes(const ui::Color& c) {
    auto b = [](double v) { return int(std::lround(v * 255)); };
    return {b(c.red), b(c.green), b(c.blue), b(c.alpha)};
}
inline bool near(const RGBA& a, const RGBA& b, int tolerance = 3) {
    for (int i = 0; i < 4; ++i)
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
}
// The pixel at a point of the view's unflipped coordinates (y up from the bottom).
inline RGBA at(const ui::Image& image, double x, double y) { return rgba(image, int(x), image.height() - 1 - int(y)); }
}  // namespace themetest

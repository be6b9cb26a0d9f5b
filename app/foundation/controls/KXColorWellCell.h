#pragma once
// A colour swatch for table rows: the whole row (less one point at the bottom) in the colour,
// or, squared, a centred square with a three-band shading; optionally a "play" triangle over it;
// framed in its frame colour. The colour is the represented colour when set, else the object
// value (a colour value). The two colours may be set from any thread while rows draw.

#include <optional>

#include "app/foundation/controls/KXCell.h"
#include "platform/foundation/LockedValue.h"

class KXColorWellCell : public KXCell {
public:
    static Ref<KXColorWellCell> make();
    Ref<KXCell> copyWithZone() const override;
    bool takesTextAttributes() const override { return false; }

    // Black when unset.
    std::optional<ui::Color> frameColor() const { return frameColor_.get(); }
    void setFrameColor(const std::optional<ui::Color>& c) { frameColor_.set(c); }
    std::optional<ui::Color> actionColor() const { return actionColor_.get(); }
    void setActionColor(const std::optional<ui::Color>& c) { actionColor_.set(c); }
    bool squared() const { return squared_; }
    void setSquared(bool on) { squared_ = on; }
    // 1 draws the triangle.
    int64_t actionMode() const { return actionMode_; }
    void setActionMode(int64_t mode) { actionMode_ = mode; }
    std::optional<ui::Color> representedColor() const { return representedColor_; }
    void setRepresentedColor(const std::optional<ui::Color>& c) { representedColor_ = c; }
    // The colour shown.
    std::optional<ui::Color> shownColor() const;

    void drawWithFrame(const gfx::Rect& frame, ui::View* view, gfx::Context& ctx) override;
    // The swatch rectangle of a frame.
    gfx::Rect swatchRect(const gfx::Rect& frame) const;

protected:
    KXColorWellCell() = default;
    friend struct ::ObjectFactory;

private:
    LockedValue<std::optional<ui::Color>> frameColor_, actionColor_;
    int64_t actionMode_ = 0;
    bool squared_ = false;
    std::optional<ui::Color> representedColor_;
};

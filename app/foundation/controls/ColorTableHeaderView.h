#pragma once
// The header and corner views of a themed table carry the theme's colours: the header's
// background (its cells' bezel) and the frame colour the table's grid colour also sets. The
// corner view draws a half-width bottom line and a centre line in the frame colour.

#include <optional>

#include "platform/foundation/LockedValue.h"
#include "platform/ui/View.h"

class ColorTableHeaderView : public ui::View {
public:
    static Ref<ColorTableHeaderView> initWithFrame(const gfx::Rect& frame);
    std::optional<ui::Color> bgColor() const { return bgColor_.get(); }
    void setBGColor(const std::optional<ui::Color>& c) { bgColor_.set(c); }
    std::optional<ui::Color> frameColor() const { return frameColor_.get(); }
    void setFrameColor(const std::optional<ui::Color>& c) { frameColor_.set(c); }
    bool isOpaque() const override { return true; }

protected:
    using ui::View::View;
    friend struct ::ObjectFactory;

private:
    LockedValue<std::optional<ui::Color>> bgColor_, frameColor_;
};

class ColorTableCornerView : public ui::View {
public:
    static Ref<ColorTableCornerView> initWithFrame(const gfx::Rect& frame);
    std::optional<ui::Color> frameColor() const { return frameColor_.get(); }
    void setFrameColor(const std::optional<ui::Color>& c) { frameColor_.set(c); }
    bool isOpaque() const override { return true; }
    void drawRect(const gfx::Rect& dirty, gfx::Context& ctx) override;

protected:
    using ui::View::View;
    friend struct ::ObjectFactory;

private:
    LockedValue<std::optional<ui::Color>> frameColor_;
};

#pragma once
// The control of a colour wheel: renders offscreen on the UI-item render loop (black, the
// hue/saturation wheel in the inscribed ellipse faded by the value, the marker at the colour
// filled with it and stroked black above value 0.5 and white otherwise, the theme's frame while
// inspected, red or green while an accepted drag is over it). A click or drag inspects the
// wheel and sets hue and saturation from the point; Shift-click toggles its inspection without
// touching the colour; a right click (or Control-click) opens the source menu. While a button
// is down, the wheel drops received colours. Main thread, but for the render.

#include <atomic>

#include "app/elements/color/ColorUIControl.h"
#include "app/elements/color/ColorWheel.h"

class ColorWheelControl : public KXUIObjectControl {
public:
    static Ref<ColorWheelControl> initWithFrame(const gfx::Rect& frame, const Ref<ColorWheel>& wheel);
    static const Ref<KXSpriteControlRenderList>& controlRenderList();
    Ref<KXSpriteControlRenderList> renderList() const override { return controlRenderList(); }
    Ref<ColorWheel> wheel() const { return model<ColorWheel>(); }
    bool wheelMouseDown() const { return mouseDown_.load(); }

    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    void rightMouseDown(const ui::Event& e) override;
    // A right drag on a wheel with drag-source snapshots starts a data-source drag; the
    // release in the wheel opens the source menu.
    void actionBgSprite(const Ref<KXSprite>& sprite) override;

    // The wheel at value 1 (each point's hue and saturation), made once.
    static const Ref<ui::Image>& wheelImage();
    // Draws the wheel into bounds; the render pass's thread.
    static void drawWheel(gfx::Context& ctx, const gfx::Rect& bounds, const ColorWheel::HSVA& hsva,
                          const std::optional<ui::Color>& frame, bool dataSourceDrop, bool oscSendDrop);

protected:
    explicit ColorWheelControl(const gfx::Rect& frame) : KXUIObjectControl(frame) {}
    friend struct ::ObjectFactory;
    Ref<KXUIObjectControlLink> makeViewLink() override;
    void drawOffscreen(gfx::Context& ctx, const gfx::Rect& bounds) override;
    bool acceptsReceiverKind(const std::string& kind) const override { return kind == "ColorNodeReceiver"; }

private:
    // The event's point in the wheel's coordinates, y up.
    gfx::Point wheelPoint(const ui::Event& e) const;

    std::atomic<bool> mouseDown_{false};
    std::atomic<uint32_t> downFlags_{0};
};

#pragma once
// The control of a colour swatch: renders offscreen on the UI-item render loop (the opaque
// colour in the lower-right half, the colour with its alpha over white and over black in the
// two quarters of the other half, the theme's frame while inspected, red or green while an
// accepted data-source or OSC-send drag is over it). A click inspects the swatch ("Color
// Inspector"), a Shift-click toggles its inspection; a right click opens the menu that binds
// the first receiver to a colour node or disables it. Drops set up the first receiver (only a
// data-source drag naming the colour receiver) or the first sender. It never changes the
// colour itself. Main thread, but for the render.

#include "app/elements/color/ColorUI.h"
#include "app/foundation/menus/KXMenuRep.h"
#include "app/uiobjects/base/KXUIObjectControl.h"

class ColorUIControl : public KXUIObjectControl {
public:
    // A control showing the swatch (held weakly; its owner keeps it).
    static Ref<ColorUIControl> initWithFrame(const gfx::Rect& frame, const Ref<ColorUI>& swatch);
    static const Ref<KXSpriteControlRenderList>& controlRenderList();
    Ref<KXSpriteControlRenderList> renderList() const override { return controlRenderList(); }
    Ref<ColorUI> swatch() const { return model<ColorUI>(); }

    void mouseDown(const ui::Event& e) override;
    void rightMouseDown(const ui::Event& e) override;
    // The context menu's actions on the first receiver: a node's address binds and enables
    // it (made when there is none); "" disables it.
    void oscNodeChosen(const std::string& address);
    void disableItemChosen();

    // What the colour items' controls share: the context menu over a view ("Disable Data
    // Sources", then the address space's colour nodes), and its two actions on the item's first
    // receiver (made for a node when there is none; "" disables it).
    static Ref<KXMenuRep> sourceNodeMenu(const Ref<ColorItem>& item);
    static void popUpSourceMenu(const Ref<ColorItem>& item, const ui::Event& e, ui::View* view);
    static void chooseSource(ColorItem& item, const std::string& address);
    static void disableFirstReceiver(ColorItem& item);

    // Draws the swatch into bounds (y up); the render pass's thread.
    static void drawSwatch(gfx::Context& ctx, const gfx::Rect& bounds, const ColorUI::RGBA& rgba,
                           const std::optional<ui::Color>& frame, bool dataSourceDrop, bool oscSendDrop);

protected:
    explicit ColorUIControl(const gfx::Rect& frame) : KXUIObjectControl(frame) {}
    friend struct ::ObjectFactory;
    void drawOffscreen(gfx::Context& ctx, const gfx::Rect& bounds) override;
    bool acceptsReceiverKind(const std::string& kind) const override { return kind == "ColorNodeReceiver"; }
};

/*
 * Declares a bar with one more button, whose sprite and menu are held weakly while its tinted
 * image is owned here.
 */
#pragma once
// A bottom bar with an action button (the gear) at the right end.

#include "app/foundation/windows/BottomBarPlusMinus.h"

class BottomBarPlusMinusSprocket : public BottomBarPlusMinus {
public:
    static Ref<BottomBarPlusMinusSprocket> initWithFrame(const gfx::Rect& frame);

    void generalInit() override;
    void prepareToBeDeleted() override;

    // Asks for a new layout, because the button is wider with a menu and its left edge moves.
    void setSprocketMenu(const Ref<ui::Menu>& menu);
    Ref<ui::Menu> sprocketMenu() const { return sprocketMenu_.lock(); }
    Ref<KXSprite> sprocket() const { return sprocket_.lock(); }
    Ref<ui::Image> sprocketImage() const;

    // Both image overrides extend the base versions, so one call handles the gear together with
    // the inherited icons.
    void loadBaseImagesWithTintColor(const ui::Color& tint) override;
    void deleteBaseImages() override;
    void sprocketAction(const Ref<KXSprite>& sprite);
    void drawSprocket(const Ref<KXSprite>& sprite);
    void updateSprites() override;

protected:
    using BottomBarPlusMinus::BottomBarPlusMinus;
    friend struct ::ObjectFactory;

private:
    WeakRef<KXSprite> sprocket_;
    WeakRef<ui::Menu> sprocketMenu_;
    Ref<ui::Image> sprocketImage_;  // under imageLock_
};

/*
 * Declares a bar that holds its two extra sprites and their menus weakly and overrides setup,
 * teardown and layout, each of which also runs the base version.
 */
#pragma once
// A bottom bar with back and forward arrows at the right end.

#include "app/foundation/windows/BottomBarPlusMinus.h"

class BottomBarPlusMinusFwdBack : public BottomBarPlusMinus {
public:
    static Ref<BottomBarPlusMinusFwdBack> initWithFrame(const gfx::Rect& frame);

    void generalInit() override;
    void prepareToBeDeleted() override;

    // Unlike the plus and minus menus, these ask for no new layout, because an arrow button stays
    // square with or without a menu.
    void setBackMenu(const Ref<ui::Menu>& menu) { backMenu_ = menu; }
    void setFwdMenu(const Ref<ui::Menu>& menu) { fwdMenu_ = menu; }
    Ref<KXSprite> backButton() const { return backButton_.lock(); }
    Ref<KXSprite> fwdButton() const { return fwdButton_.lock(); }

    void backButtonAction(const Ref<KXSprite>& sprite);
    void fwdButtonAction(const Ref<KXSprite>& sprite);
    void drawBackButton(const Ref<KXSprite>& sprite);
    void drawFwdButton(const Ref<KXSprite>& sprite);
    void updateSprites() override;

protected:
    using BottomBarPlusMinus::BottomBarPlusMinus;
    friend struct ::ObjectFactory;

private:
    WeakRef<KXSprite> backButton_, fwdButton_;
    WeakRef<ui::Menu> backMenu_, fwdMenu_;
};

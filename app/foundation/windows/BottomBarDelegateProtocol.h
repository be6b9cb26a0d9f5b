#pragma once
// The receiver of a bottom bar's button actions: every action of the button's sprite (its last
// action type tells press, drag and release apart; delegates act on the press, 1). The bar
// calls only buttons without a menu; methods left alone do nothing.

#include "platform/uitoolbox/KXSprite.h"

class BottomBarPlusMinus;

class BottomBarDelegateProtocol {
public:
    virtual ~BottomBarDelegateProtocol() = default;
    virtual void barPlusSpriteAction(BottomBarPlusMinus* bar, const Ref<KXSprite>& sprite) {}
    virtual void barMinusSpriteAction(BottomBarPlusMinus* bar, const Ref<KXSprite>& sprite) {}
    virtual void barFwdSpriteAction(BottomBarPlusMinus* bar, const Ref<KXSprite>& sprite) {}
    virtual void barBackSpriteAction(BottomBarPlusMinus* bar, const Ref<KXSprite>& sprite) {}
    virtual void barSprocketSpriteAction(BottomBarPlusMinus* bar, const Ref<KXSprite>& sprite) {}
};

#pragma once
// The thin bar under a list: a plus button at the left end and a minus button next to it, drawn
// as sprites with icons tinted in the table text colour of the nearest format supplier. A button
// with a menu connected opens it on the press; otherwise its actions go to the delegate. Keys go
// to the key handler. Main thread.

#include <mutex>
#include <optional>

#include "app/foundation/ground/FormatSupplier.h"
#include "app/foundation/windows/BottomBarDelegateProtocol.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Menu.h"
#include "platform/uitoolbox/KXSpriteView.h"

class BottomBarPlusMinus : public KXSpriteView, public FormatSupplierConsumer {
public:
    static Ref<BottomBarPlusMinus> initWithFrame(const gfx::Rect& frame);

    void generalInit() override;
    void prepareToBeDeleted() override;

    // Outlets, fixed by the interface file for the bar's life (held weakly).
    void setDelegate(const Ref<BottomBarDelegateProtocol>& delegate) { delegate_ = delegate; }
    Ref<BottomBarDelegateProtocol> delegate() const { return delegate_.lock(); }
    void setPlusMenu(const Ref<ui::Menu>& menu);
    void setMinusMenu(const Ref<ui::Menu>& menu);
    Ref<ui::Menu> plusMenu() const { return plusMenu_.lock(); }
    Ref<ui::Menu> minusMenu() const { return minusMenu_.lock(); }

    Ref<KXSprite> newButton() const { return newButton_.lock(); }
    Ref<KXSprite> deleteButton() const { return deleteButton_.lock(); }

    void newButtonAction(const Ref<KXSprite>& sprite);
    void deleteButtonAction(const Ref<KXSprite>& sprite);
    void drawNewButton(const Ref<KXSprite>& sprite);
    void drawDeleteButton(const Ref<KXSprite>& sprite);

    void keyDown(const ui::Event& e) override;
    void keyUp(const ui::Event& e) override;
    bool isOpaque() const override { return true; }
    void drawRect(const gfx::Rect& dirty, gfx::Context& ctx) override;

    // The colour pass: supplier colours, icons tinted anew; stays pending without a supplier.
    void tableRedrawNotification();
    virtual void loadBaseImagesWithTintColor(const ui::Color& tint);
    virtual void deleteBaseImages();
    void viewDidMoveToSuperview() override;
    void formatSupplierMayHaveChanged() override;
    void updateSprites() override;

    bool needsColors() const { return needsColors_; }
    std::optional<ui::Color> bottomColor() const { return bottomColor_; }
    std::optional<ui::Color> frameColor() const { return frameColor_; }
    std::optional<ui::Color> iconColor() const { return iconColor_; }
    Ref<ui::Image> plusImage() const;
    Ref<ui::Image> minusImage() const;

protected:
    explicit BottomBarPlusMinus(const gfx::Rect& frame);
    friend struct ::ObjectFactory;

    using DelegateMethod = void (BottomBarDelegateProtocol::*)(BottomBarPlusMinus*, const Ref<KXSprite>&);
    // Creates a button sprite at the bottom of the sprite order.
    Ref<KXSprite> makeButton(KXSprite::Callback draw, KXSprite::Callback action);
    // The action of every button: its menu on the press, else its delegate method; then a redraw.
    void buttonAction(const Ref<KXSprite>& sprite, const Ref<ui::Menu>& menu, DelegateMethod method);
    // An icon button: the icon scaled into its square, the menu triangle when it has a menu.
    void drawIconButton(const Ref<KXSprite>& sprite, const Ref<ui::Image>& icon, bool hasMenu, double inset,
                        double triangleDrop);
    // An arrow button: the untinted image centred at its natural size.
    void drawArrowButton(const Ref<KXSprite>& sprite, const Ref<ui::Image>& arrow);
    // The width of an icon button: h, plus room for the triangle with a menu.
    static double buttonWidth(double h, bool hasMenu);
    bool pressed(const Ref<KXSprite>& sprite) const;
    void outlineButton(gfx::Context& ctx, const Ref<KXSprite>& sprite);
    static Ref<ui::Image> tinted(const char* name, const ui::Color& tint);

    mutable std::mutex imageLock_;

private:
    WeakRef<KXSprite> newButton_, deleteButton_;
    WeakRef<ui::Menu> plusMenu_, minusMenu_;
    WeakRef<BottomBarDelegateProtocol> delegate_;
    bool needsColors_ = true;
    std::optional<ui::Color> bottomColor_, frameColor_, iconColor_;
    Ref<ui::Image> plusImage_, minusImage_, disclosureTriangleImage_;  // under imageLock_
    NotificationToken redrawObserver_;
};

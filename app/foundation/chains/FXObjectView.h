#pragma once
// The view of one effect in its chain, a video effect or a numeric filter: the element view
// with the effect's enable switch and a delete cross at the right end of the title bar. A press
// on the cross removes the effect from its chain; a hidden cross (an asset's single effect)
// neither draws nor takes presses. Subclasses own the switch (their controls differ) and say
// how the element's enable state is set; the base places the switch left of the cross,
// connects the view and its element and turns a use of the switch into the element's state.
// An effect's view takes its height from its contents: it shows no resize handle and takes no
// resize drag. Main thread.

#include "app/foundation/chains/ObjectChainObjectView.h"

class FXObjectView : public ObjectChainObjectView {
public:
    // The frame an effect's view is made with, before its chain sizes it.
    static gfx::Rect defaultFrame() { return gfx::Rect(0, 0, 280, 60); }
    // The cross's side, and its distance from the title bar's right end.
    static constexpr double kDeleteSide = 13, kDeleteInset = 2;

    void generalInit() override;
    void prepareToBeDeleted() override;
    // After the inherited layout: the cross in the title bar's top right corner, the enable
    // switch to its left.
    void updateSprites() override;

    // The view shows element and is its element view.
    void attachElement(const Ref<ObjectChainObject>& element);
    // The user set the enable switch: the element follows, unless the view or it has gone.
    void enableSwitchUsed(bool on);

    Ref<KXSprite> deleteSprite() const { return deleteSprite_.lock(); }
    const gfx::Path& deletePath() const { return deletePath_; }
    virtual void drawDeleteSprite(const Ref<KXSprite>& sprite);
    // A press on the shown cross removes the element from its chain.
    virtual void deleteSpriteAction(const Ref<KXSprite>& sprite);
    // Hides the cross and the collapse toggle: the element can be neither removed nor collapsed.
    void hideDeleteAndExpandToggle();
    // No resize handle: neither drawn nor dragged.
    void drawResizeHandleSprite(const Ref<KXSprite>&) override {}
    void resizeSpriteAction(const Ref<KXSprite>&) override {}

protected:
    using ObjectChainObjectView::ObjectChainObjectView;
    // Sets the enable state of element, the view's element.
    virtual void setElementEnabled(ObjectChainObject& element, bool on) = 0;
    // The enable switch the layout places, or nullptr.
    virtual ui::View* enableSwitchView() const { return nullptr; }

private:
    WeakRef<KXSprite> deleteSprite_;
    gfx::Path deletePath_;
};

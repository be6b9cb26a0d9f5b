#pragma once
// The movie player's scratch slider in the transport strip: a nib slider that shows the
// scratch control's model (receivers, senders and presets are the player's). A press anywhere
// on it (background, head, envelope handles or marks) starts the scratch gesture: the cursor is
// hidden and pinned where the press began, and the drags report its travel to the control. The
// release, a teardown and leaving the window end the gesture whatever the model's state, so the
// cursor comes back and the pause the gesture found is restored. A right press inspects the
// model and opens the contextual menu. Main thread.

#include "app/players/sources/movie/ScratchSliderControl.h"
#include "app/uiviews/nibslider/KXSliderControl.h"

class ScratchSliderView : public KXSliderControl {
    friend struct ::ObjectFactory;

public:
    static Ref<ScratchSliderView> initWithFrame(const gfx::Rect& frame, const Ref<ScratchSliderControl>& control);
    void prepareToBeDeleted() override;
    void viewDidMoveToWindow() override;

    void actionBgSprite(const Ref<KXSprite>& sprite) override { genericSpriteAction(sprite); }
    void actionSliderHeadSprite(const Ref<KXSprite>& sprite) override { genericSpriteAction(sprite); }
    void actionLeftEnvSprite(const Ref<KXSprite>& sprite) override { genericSpriteAction(sprite); }
    void actionRightEnvSprite(const Ref<KXSprite>& sprite) override { genericSpriteAction(sprite); }
    void actionMarkSprite(const Ref<KXSprite>& sprite) override { genericSpriteAction(sprite); }
    // The scratch gesture, by the sprite's last action.
    void genericSpriteAction(const Ref<KXSprite>& sprite);
    // The cursor is hidden and detached by a gesture of this view.
    bool cursorTaken() const { return cursorTaken_; }

protected:
    explicit ScratchSliderView(const gfx::Rect& frame) : KXSliderControl(frame) {}

private:
    // The mouse-up restore: the control's pause, then the cursor.
    void endGesture();

    WeakRef<ScratchSliderControl> control_;
    bool cursorTaken_ = false;  // hidden and detached: once per gesture at most
};

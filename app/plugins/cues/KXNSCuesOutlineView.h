#pragma once
// The outline of a cue list's window: Return and keypad Enter, Shift with the left or right
// arrow and right presses go to its cue delegate (the list), which edits, moves cues in time and
// gives the row's context menu; a right press on a row that is not selected selects it first
// (Shift adds it). Every other key behaves as in the themed outline: Delete and the arrows stay
// with the view (none while hardware-learn mode is on), the rest goes to the key handler. Main
// thread.

#include "app/foundation/controls/KXNSOutlineView.h"
#include "platform/ui/Menu.h"

class KXNSCuesOutlineView;

class KXNSCuesOutlineViewDelegate {
public:
    virtual ~KXNSCuesOutlineViewDelegate() = default;
    virtual void cuesOutlineReturnKeyPressed(KXNSCuesOutlineView* outline, const ui::Event& e) = 0;
    // False when the delegate used the arrow (the view then does nothing with it).
    virtual bool cuesOutlineShouldArrow(KXNSCuesOutlineView* outline, const ui::Event& e, bool right) = 0;
    virtual Ref<ui::Menu> cuesOutlineContextMenu(KXNSCuesOutlineView* outline, const ui::Event& e) = 0;
};

class KXNSCuesOutlineView : public KXNSOutlineView {
public:
    static Ref<KXNSCuesOutlineView> initWithFrame(const gfx::Rect& frame);
    void setCuesDelegate(WeakRef<KXNSCuesOutlineViewDelegate> delegate) { cuesDelegate_ = std::move(delegate); }

    void keyDown(const ui::Event& e) override;
    Ref<ui::Menu> menuForEvent(const ui::Event& e) override;

protected:
    using KXNSOutlineView::KXNSOutlineView;
    friend struct ::ObjectFactory;

private:
    WeakRef<KXNSCuesOutlineViewDelegate> cuesDelegate_;
};

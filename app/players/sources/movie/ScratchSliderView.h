#pragma once
// The view of the movie player's scratch slider in the transport strip: a drag anywhere on it
// scrubs (the horizontal travel between mouse events goes to the control) with the cursor hidden
// and held in place until the mouse is up; a right click inspects the control's model. Main
// thread.

#include "app/players/sources/movie/ScratchSliderControl.h"
#include "platform/ui/View.h"

class ScratchSliderView : public ui::View {
    friend struct ::ObjectFactory;

public:
    static Ref<ScratchSliderView> initWithFrame(const gfx::Rect& frame, const Ref<ScratchSliderControl>& control);
    void prepareToBeDeleted() override;

    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    void rightMouseDown(const ui::Event& e) override;
    void drawRect(const gfx::Rect& dirty, gfx::Context& ctx) override;

protected:
    explicit ScratchSliderView(const gfx::Rect& frame) : ui::View(frame) {}

private:
    void showCursor();

    WeakRef<ScratchSliderControl> control_;
    bool cursorTaken_ = false;  // hidden and detached: once per gesture at most
};

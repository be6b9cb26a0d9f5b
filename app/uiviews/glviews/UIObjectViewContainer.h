#pragma once
// The sprite GL container of GL item views: drawn on the shared draw thread, it hands the drag
// events of data-source and OSC-send drags to the hosted item view under the pointer (the
// hosted views are no window-system views, so they cannot be drop targets themselves).

#include "app/foundation/windows/ThreadedCallbackSpriteGLView.h"

class KXUIObjectView;

class UIObjectViewContainer : public ThreadedCallbackSpriteGLView {
public:
    static Ref<UIObjectViewContainer> initWithFrame(const gfx::Rect& frame);

    void generalInit() override;

    // The front-most hosted item view (at any depth) under a point of the window.
    Ref<KXUIObjectView> itemViewAtWindowPoint(gfx::Point p) const;

    unsigned draggingEntered(const ui::DraggingInfo& info) override;
    unsigned draggingUpdated(const ui::DraggingInfo& info) override;
    void draggingExited() override;
    bool performDragOperation(const ui::DraggingInfo& info) override;
    void concludeDragOperation(const ui::DraggingInfo& info) override;

protected:
    explicit UIObjectViewContainer(const gfx::Rect& frame);
    friend struct ::ObjectFactory;

private:
    // Moves the drag to the view under the pointer (exiting the previous one).
    unsigned track(const ui::DraggingInfo& info, bool entering);

    WeakRef<KXUIObjectView> dragTarget_;  // main thread
};

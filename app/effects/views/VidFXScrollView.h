#pragma once
// The scroll view around a chain's view: drops on its empty part append to the end of the
// chain (effects of the same chain type, or the effects an asset stands for). An effect moved
// here from another chain is appended as a copy and leaves its old chain once the drag is
// over. It shows a red field while a drag is over it. Main thread.

#include <vector>

#include "app/effects/core/VidFXChain.h"
#include "app/foundation/chains/ObjectChainView.h"

class VidFXScrollView : public ObjectChainScrollView {
    friend struct ::ObjectFactory;

public:
    static Ref<VidFXScrollView> initWithFrame(const gfx::Rect& frame);

    // The chain's view becomes the document view; the view takes drops of the chain's type and
    // of assets.
    void setChainDocumentView(const Ref<ui::View>& view);
    Ref<VidFXChain> chain() const;

    unsigned draggingEntered(const ui::DraggingInfo& info) override;
    unsigned draggingUpdated(const ui::DraggingInfo& info) override { return draggingEntered(info); }
    void draggingExited() override;
    bool performDragOperation(const ui::DraggingInfo&) override { return true; }
    void concludeDragOperation(const ui::DraggingInfo& info) override;
    void drawRect(const gfx::Rect& dirty, gfx::Context& ctx) override;
    bool dragging() const { return dragging_; }

    // Removes the effects moved out of their chains by drops (run 0.01 s after the drop).
    void releaseTimerCallback();

    // Where to scroll so that effects just appended are in view, with V the visible
    // rectangle, F the chain view's frame and L the last element view's frame: a chain that
    // fits shows from its top; a last element that fits ends at the bottom edge; a taller one
    // starts at the top edge.
    static gfx::Point appendedElementsScrollPoint(const gfx::Rect& visible, const gfx::Rect& chainFrame,
                                                  const gfx::Rect& lastElementFrame);
    // The chain view's top at the top edge.
    static gfx::Point topScrollPoint(const gfx::Rect& visible, const gfx::Rect& chainFrame);
    // After effects were appended; nothing without a chain view or an element view.
    void scrollToShowLastElement();
    // After a load replaced the chain's content.
    void scrollToTop();

protected:
    explicit VidFXScrollView(const gfx::Rect& frame) : ObjectChainScrollView(frame) {}

private:
    bool dragging_ = false;
    std::vector<Ref<VidFXObject>> dragReleaseArray_;
};

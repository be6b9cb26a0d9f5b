#pragma once
// The document view in which a chain stacks its element views, and the scroll view that
// usually holds it. Every resize of the chain view ends with the elements stacked again: its
// width never falls below the widest element's minimum width and its height is the larger of
// its minimum height and the chain's height. Main thread.

#include "app/foundation/controls/KXNSScrollView.h"
#include "platform/ui/View.h"

class ObjectChain;

class ObjectChainView : public ui::View {
public:
    static Ref<ObjectChainView> initWithFrame(const gfx::Rect& frame);
    // A 280 × 280 chain view connected to the chain (the chain keeps it).
    static Ref<ObjectChainView> createForChain(const Ref<ObjectChain>& chain);

    void setFrame(const gfx::Rect& frame) override;
    gfx::Size minSize() const { return minSize_; }
    void setMinSize(gfx::Size size);
    Ref<ObjectChain> chain() const { return chain_.lock(); }
    void setChain(const Ref<ObjectChain>& chain) { chain_ = chain; }

    void mouseDown(const ui::Event& e) override;
    bool acceptsFirstResponder() const override { return true; }

    // The largest minimum width of the chain's element views, truncated (0 for none).
    static int32_t calculateMinChainWidth(const ObjectChain& chain);

protected:
    explicit ObjectChainView(const gfx::Rect& frame);
    friend struct ::ObjectFactory;

private:
    WeakRef<ObjectChain> chain_;
    gfx::Size minSize_{1, 1};
    bool sizing_ = false;
};

class ObjectChainScrollView : public KXNSScrollView {
public:
    static Ref<ObjectChainScrollView> initWithFrame(const gfx::Rect& frame);
    // After resizing, a chain document view is made at least as large as the visible area.
    void setFrame(const gfx::Rect& frame) override;
    bool allowDrop() const { return allowDrop_; }
    void setAllowDrop(bool flag) { allowDrop_ = flag; }

protected:
    explicit ObjectChainScrollView(const gfx::Rect& frame) : KXNSScrollView(frame) {}
    friend struct ::ObjectFactory;

private:
    bool allowDrop_ = true;
};

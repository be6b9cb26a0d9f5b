#pragma once
// A hosted view that shows part of a larger document view (its only subview) and scrolls it:
// optional scroll bars along its bottom and right edges whose knobs are dragged, and a scroll
// position read and set as a normalised point, (0, 0) showing the document's top-left corner and
// (1, 1) its bottom-right one. A document that fits along an axis does not scroll along it.

#include <atomic>
#include <mutex>

#include "platform/uitoolbox/KXSprite.h"
#include "platform/uitoolbox/KXView.h"

class KXScrollView : public KXView {
public:
    static constexpr double kScrollerWidth = 10;

    static Ref<KXScrollView> make(const gfx::Rect& frame) { return makeView<KXScrollView>(frame); }

    void generalInit() override;
    void prepareToBeDeleted() override;
    void setFrame(const gfx::Rect& frame) override;
    void updateSprites() override;

    Ref<KXView> documentView() const;
    // Replaces the document view (nullptr removes it); the position returns to (0, 0).
    void setDocumentView(const Ref<KXView>& view);
    bool showHScroll() const { return showH_.load(); }
    void setShowHScroll(bool show);
    bool showVScroll() const { return showV_.load(); }
    void setShowVScroll(bool show);

    gfx::Point normalizedScrollVal() const;
    // Each coordinate is limited to 0 ... 1.
    void scrollToNormalizedVal(gfx::Point v);
    // The part of the scroll view the document shows in (the bounds less the shown bars).
    gfx::Rect contentRect() const;

protected:
    using KXView::KXView;
    friend struct ::ObjectFactory;

private:
    void placeDocument();
    void knobAction(const Ref<KXSprite>& sprite);
    void drawScroller(const Ref<KXSprite>& sprite);
    // The track and knob of one bar, in this view's coordinates (empty when it is not shown).
    gfx::Rect trackRect(bool horizontal) const;
    gfx::Rect knobRect(bool horizontal) const;

    std::atomic<bool> showH_{false}, showV_{false};
    mutable std::mutex lock_;
    gfx::Point value_;  // guarded by lock_
    Ref<KXView> clip_;  // frames the document at contentRect and clips it
    Ref<KXSprite> hKnob_, vKnob_;
};

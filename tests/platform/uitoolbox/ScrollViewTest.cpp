// The scroll view places its document by the normalised position, limits the position, keeps a
// document that fits in place, and follows knob drags.

#include <gtest/gtest.h>

#include "platform/uitoolbox/KXScrollView.h"
#include "platform/uitoolbox/KXSpriteManager.h"

using gfx::Point;
using gfx::Rect;

namespace {
Ref<KXView> docOf(double w, double h) { return KXView::initWithFrame(Rect(0, 0, w, h)); }
}  // namespace

TEST(ScrollView, NormalisedPositionPlacesTheDocument) {
    struct Case {
        bool flipped;
        Point value;
        Point expectedOrigin;  // of the document, in the clip view
    };
    // A 100 x 100 view with both bars (content 90 x 90) over a 390 x 290 document.
    const Case cases[] = {
        {false, {0, 0}, {0, 90 - 290}},     // top-left corner shown
        {false, {1, 1}, {-300, 0}},         // bottom-right corner shown
        {false, {0.5, 0.5}, {-150, -100}},  //
        {false, {-2, 7}, {0, 0}},           // limited to 0 ... 1
        {true, {0, 0}, {0, 0}},             //
        {true, {1, 1}, {-300, -200}},       //
    };
    for (const Case& c : cases) {
        auto scroll = KXScrollView::make(Rect(0, 0, 100, 100));
        scroll->setFlipped(c.flipped);
        scroll->setShowHScroll(true);
        scroll->setShowVScroll(true);
        auto doc = docOf(390, 290);
        scroll->setDocumentView(doc);
        scroll->scrollToNormalizedVal(c.value);
        EXPECT_EQ(scroll->documentView(), doc);
        EXPECT_DOUBLE_EQ(doc->frame().x(), c.expectedOrigin.x) << c.value.x;
        EXPECT_DOUBLE_EQ(doc->frame().y(), c.expectedOrigin.y) << c.value.y;
        Point v = scroll->normalizedScrollVal();
        EXPECT_TRUE(v.x >= 0 && v.x <= 1 && v.y >= 0 && v.y <= 1);
        scroll->prepareToBeDeleted();
    }
}

TEST(ScrollView, FittingDocumentStaysAndBarsShrinkTheContent) {
    auto scroll = KXScrollView::make(Rect(0, 0, 100, 100));
    scroll->setFlipped(true);
    auto doc = docOf(50, 40);
    scroll->setDocumentView(doc);
    scroll->scrollToNormalizedVal(Point{1, 1});
    EXPECT_DOUBLE_EQ(doc->frame().x(), 0);
    EXPECT_DOUBLE_EQ(doc->frame().y(), 0);
    EXPECT_DOUBLE_EQ(scroll->contentRect().width(), 100);
    scroll->setShowVScroll(true);
    EXPECT_DOUBLE_EQ(scroll->contentRect().width(), 100 - KXScrollView::kScrollerWidth);
    scroll->setDocumentView(nullptr);
    EXPECT_FALSE(scroll->documentView());
    scroll->prepareToBeDeleted();
}

TEST(ScrollView, DraggingTheKnobScrolls) {
    auto scroll = KXScrollView::make(Rect(0, 0, 110, 110));
    scroll->setFlipped(true);
    scroll->setShowHScroll(true);
    scroll->setDocumentView(docOf(440, 100));
    scroll->updateSprites();
    // The knob is a quarter of the 110-point track: 27.5 wide at x 0, with 82.5 to travel.
    Ref<KXSpriteManager> m = scroll->spriteManager();
    const Point press{10, 105};
    ASSERT_TRUE(m->localMouseDown(press, 0));
    m->localMouseDragged(Point{10 + 41.25, 105});
    EXPECT_NEAR(scroll->normalizedScrollVal().x, 0.5, 1e-9);
    m->localMouseDragged(Point{400, 105});
    EXPECT_DOUBLE_EQ(scroll->normalizedScrollVal().x, 1);
    m->localMouseUp(Point{400, 105});
    EXPECT_DOUBLE_EQ(scroll->documentView()->frame().x(), -330);
    scroll->prepareToBeDeleted();
}

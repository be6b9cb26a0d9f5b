// The rectangle element's preview: the canvas fitted into the preview and the rectangle in the
// same transform; it asks to redraw only when the element changed since it last drew; sizes
// that are not positive and finite leave the canvas and the preview as they were, and pixel
// fractions that are not numbers count as 0.

#include <gtest/gtest.h>

#include <cmath>

#include "app/elements/rectangle/RectangleElementView.h"
#include "platform/ui/Image.h"
#include "platform/ui/gfx/Context.h"

namespace {
void expectRect(const gfx::Rect& got, const gfx::Rect& want) {
    EXPECT_NEAR(got.x(), want.x(), 1e-9);
    EXPECT_NEAR(got.y(), want.y(), 1e-9);
    EXPECT_NEAR(got.width(), want.width(), 1e-9);
    EXPECT_NEAR(got.height(), want.height(), 1e-9);
}
}  // namespace

TEST(RectangleUI, TheCanvasIsFittedAndTheRectangleFollowsIt) {
    struct Case {
        const char* what;
        gfx::Size canvas;
        gfx::Rect pixels;
        gfx::Rect canvasIn, rectIn;
    };
    const gfx::Rect bounds(0, 0, 100, 100);
    const Case cases[] = {
        {"a wide canvas, whole", {200, 100}, {0, 0, 200, 100}, {0, 25, 100, 50}, {0, 25, 100, 50}},
        {"a wide canvas, a quarter", {200, 100}, {100, 50, 100, 50}, {0, 25, 100, 50}, {50, 50, 50, 25}},
        {"a tall canvas", {100, 400}, {0, 0, 50, 200}, {37.5, 0, 25, 100}, {37.5, 0, 12.5, 50}},
        {"no canvas", {0, 0}, {10, 10, 100, 100}, {}, {}},
        {"a canvas that is not a number", {NAN, 100}, {10, 10, 100, 100}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RectangleUI::Geometry g = RectangleUI::geometryFor(bounds, c.canvas, c.pixels);
        expectRect(g.canvas, c.canvasIn);
        expectRect(g.rect, c.rectIn);
    }
}

TEST(RectangleUI, ThePreviewRedrawsWhenTheElementChangedAndBadSizesChangeNothing) {
    Ref<RectangleElement> element = RectangleElement::make();
    rectangleviews::Views views = rectangleviews::makeRectangleView(gfx::Rect(0, 0, 200, 112), element);
    ASSERT_TRUE(views.preview && views.left && views.right && views.top && views.bottom);
    const rectangleviews::Frames f = rectangleviews::framesFor(200, 100);
    expectRect(f.preview, {71, 21, 58, 58});
    expectRect(f.right, {180, 21, 20, 79});
    EXPECT_TRUE(views.preview->needsRender()) << "never drawn";

    auto image = ui::Image::make(58, 58);
    auto ctx = gfx::Context::forImage(image);
    views.preview->drawRect(views.preview->bounds(), *ctx);
    EXPECT_FALSE(views.preview->needsRender());
    element->setSize({1920, 1080});
    element->setRectInPixels({480, 270, 960, 540});
    EXPECT_TRUE(views.preview->needsRender());
    views.preview->drawRect(views.preview->bounds(), *ctx);

    // A size of 0 x 0 or one that is not a number keeps the old one; pixels then go on
    // measuring against it, and nothing that is not finite reaches the rectangle.
    element->setSize({0, 0});
    element->setSize({NAN, 1080});
    EXPECT_FALSE(views.preview->needsRender());
    EXPECT_EQ(element->size(), (gfx::Size{1920, 1080}));
    EXPECT_TRUE(element->setRectInPixels({10, 10, 100, 100}));
    expectRect(element->rect(), {10 / 1920.0, 10 / 1080.0, 100 / 1920.0, 100 / 1080.0});
    EXPECT_TRUE(element->setRectInPixels({NAN, 10, 100, 100}));
    expectRect(element->rect(), {0, 10 / 1080.0, 100 / 1920.0, 100 / 1080.0});
    EXPECT_TRUE(element->setRectInPixels({0, 0, 1920, 1080}));
    const RectangleUI::Geometry g =
        RectangleUI::geometryFor(views.preview->bounds(), element->size(), element->rectInPixels());
    expectRect(g.rect, g.canvas);
    element->prepareToBeDeleted();
}

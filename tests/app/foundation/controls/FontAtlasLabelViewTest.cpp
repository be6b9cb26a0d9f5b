// The atlas label view: forwarding to its label, frame snapping, and drawing in a GL context.

#include <gtest/gtest.h>

#include "app/foundation/controls/FontAtlasLabelView.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Font.h"
#include "tests/kits/glkit/text/TextTestSupport.h"

namespace {

using FontAtlasLabelViewTest = gltexttest::TextTest;

// Sets the view's label up at multiplier 2 for the size check, then goes back to 1 so that the
// drawing matches the plain 64 by 32 target.
TEST_F(FontAtlasLabelViewTest, LabelViewForwardsToItsLabelAndSnapsItsFrame) {
    Ref<FontAtlasLabelView> view = FontAtlasLabelView::initWithFrame(gfx::Rect(0, 0, 10, 10));
    ASSERT_TRUE(view->label());
    EXPECT_EQ(view->label()->string(), "-");
    EXPECT_EQ(view->label()->font(), ui::Font::systemFont(12).fontDescription());
    EXPECT_EQ(view->label()->fgColor().rgba8(), 0xFFFFFFFFu);
    view->setString("Label");
    view->setPadding({2, 3});
    view->setCacheAsVBO(false);
    EXPECT_FALSE(view->cacheAsVBO());
    view->setLocalToBackingBoundsMultiplier(2);
    EXPECT_EQ(view->label()->backingMultiplier(), 2.0);
    // The size is read before snapping, so the expected frame doesn't depend on what the snap
    // changes.
    const gfx::Size size = view->labelSize();
    view->snapFrameSizeToLabelSize();
    EXPECT_EQ(view->frame().size, (gfx::Size{size.width + 1, size.height + 0.5}));

    view->setLocalToBackingBoundsMultiplier(1);
    target(64, 32);
    view->drawRectInContext(view->bounds(), ctx);
    // The condition is never true, so the main queue runs for the whole 0.05 seconds and work
    // queued by the first draw can finish. The clear after it means the pixels counted below come
    // from the second draw alone.
    dispatch::runMainQueueUntil([] { return false; }, 0.05);
    glClear(GL_COLOR_BUFFER_BIT);
    view->drawRectInContext(view->bounds(), ctx);
    const glkittest::Pixels drawn = readTarget();
    int ink = 0;
    for (auto& p : drawn) ink += p.r > 128;
    EXPECT_GT(ink, 10);
}

}  // namespace

// The composition-scene plug-in's render size: the size a restore gives it is kept whatever
// size a render in progress read before.

#include <gtest/gtest.h>

#include "app/plugins/composition/KXQCPlugin.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "tests/app/plugins/PluginsTestSupport.h"
#include "tests/app/render/RenderTestSupport.h"

namespace {

class KXQCPluginTest : public pluginstest::PluginsFixture {
protected:
    static void SetUpTestSuite() {
        // The plug-in's scene shares the canvas's context.
        ASSERT_TRUE(rendertest::canvas());
        ASSERT_TRUE(KXBufferPool::globalKXBufferPool()) << "no GL (Mesa surfaceless EGL required)";
    }
};

// The canvas's pass reads the size, then renders: a restore in between must not lose its size.
TEST_F(KXQCPluginTest, ARestoredSizeOutlivesARenderThatReadTheSizeBefore) {
    Ref<KXQCPlugin> p = KXQCPlugin::make();
    ASSERT_TRUE(p && p->compHolder());
    const gfx::Size readByTheRender = p->renderSize();
    ASSERT_EQ(readByTheRender, (gfx::Size{320, 240}));
    p->loadSnapshot(Value::dictionary(
        {{"RestContent", Value(true)}, {"wide", Value(int64_t(640))}, {"high", Value(int64_t(360))}}));
    ASSERT_EQ(p->renderSize(), (gfx::Size{640, 360}));
    // The render that read the size before the restore ends after it.
    ASSERT_TRUE(p->compHolder()->allocAndRenderFrameSized(readByTheRender));
    p->renderCallback();
    EXPECT_EQ(p->renderSize(), (gfx::Size{640, 360}));
    EXPECT_EQ(p->compHolder()->scene()->size(), (gfx::Size{640, 360})) << "the next render is at the stored size";
    const Value snap = p->createSnapshot();
    EXPECT_EQ(snap["wide"].toDouble(), 640);
    EXPECT_EQ(snap["high"].toDouble(), 360);
    p->prepareToBeDeleted();
}

}  // namespace

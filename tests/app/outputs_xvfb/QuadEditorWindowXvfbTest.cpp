// A layer's corner-pin editor on a real X server: made only when asked for, shown in a window of
// its own, and a handle drag routed through that window moves the layer's quad in "Main Output".

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/outputs/windows/QuadEditorWiring.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "tests/app/render/RenderTestSupport.h"

namespace {
using namespace rendertest;

constexpr RGBA kBlue{0, 0, 255, 255}, kBlack{0, 0, 0, 255};

class QuadEditorWindowXvfbTest : public CanvasTest {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
        app = ui::Application::sharedApplication();
        CanvasTest::SetUp();
        quadediting::install();
        CompositeeQuadVertex::uninspectAll();
    }
    void TearDown() override {
        CompositeeQuadVertex::uninspectAll();
        if (c) CanvasTest::TearDown();
    }
    Ref<ui::Application> app;
};
}  // namespace

TEST_F(QuadEditorWindowXvfbTest, TheEditorOpensWhenAskedAndItsDragMovesMainOutput) {
    Ref<Layer> pinned = colorLayer("Pinned", {64, 48}, kBlue);
    Ref<Layer> other = colorLayer("Other", {8, 8}, kBlue);
    other->compController()->setVisible(false);
    c->insertLayers({pinned, other}, 0, nullptr);
    const Ref<CompositeeController> controller = pinned->compController();
    controller->setQuadVertices({16, 12, 48, 12, 48, 36, 16, 36});
    ASSERT_FALSE(controller->compositee()->glQuadFlag());
    EXPECT_FALSE(controller->quadEditorView()) << "no view until the user asks for one";
    EXPECT_FALSE(other->compController()->quadEditorView());

    ASSERT_TRUE(controller->showQuadEditor());
    EXPECT_TRUE(controller->compositee()->glQuadFlag()) << "editing the quad uses it";
    EXPECT_FALSE(other->compController()->quadEditorView()) << "only the layer asked for gets a view";
    auto editor = std::dynamic_pointer_cast<quadediting::QuadSpriteViewEditor>(controller->quadEditorView());
    ASSERT_TRUE(editor && editor->window());
    const Ref<ui::Window> window = editor->window();
    EXPECT_EQ(window->title(), "Layer 'Pinned' Quad");
    ASSERT_TRUE(app->runUntil([&] { return window->isExposed(); }, 30));
    const Ref<CompositeeQuadSpriteView> view = editor->view();
    EXPECT_EQ(view->lastCanvasSize(), gfx::Size(64, 48));
    view->updateSprites();
    ASSERT_TRUE(view->trans());

    // The top-right handle, pressed at its centre and dragged to the canvas point (40, 30).
    const gfx::Rect handle = view->handleSprites()[1]->rect();
    const gfx::Point from = view->convertPointToView({handle.midX(), handle.midY()}, nullptr);
    const gfx::Point toInView = view->trans()->apply({40, 30});
    const gfx::Point to = view->convertPointToView(toInView, nullptr);
    const gfx::Point halfway{(from.x + to.x) / 2, (from.y + to.y) / 2};
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, from));
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDragged, halfway));
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDragged, to));
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, to));

    const gfx::Point moved = controller->compQuadQuad()->topRight()->point();
    EXPECT_NEAR(moved.x, 40, 0.5);
    EXPECT_NEAR(moved.y, 30, 0.5);
    float corners[8] = {};
    controller->compositee()->copyQuadVerticesToArray(corners);
    EXPECT_NEAR(corners[4], 40, 0.5);
    EXPECT_NEAR(corners[5], 30, 0.5);
    Picture out = renderMainOutput();
    ASSERT_EQ(out.width, 64);
    EXPECT_TRUE(near(out.at(46, 33), kBlack, 20)) << "left by the moved corner " << out.at(46, 33);
    EXPECT_TRUE(near(out.at(30, 20), kBlue, 20)) << out.at(30, 20);

    // Closed, the window only hides; asking again shows the same view.
    window->close();
    EXPECT_FALSE(window->isVisible());
    ASSERT_TRUE(controller->showQuadEditor());
    EXPECT_EQ(controller->quadEditorView(), editor);
    EXPECT_TRUE(window->isVisible());
    window->close();
}

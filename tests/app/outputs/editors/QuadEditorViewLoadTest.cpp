// A composition controller's quad editor view: loaded only through its loader, handed the free
// quad and the canvas size, then kept up with canvas sizes and quad moves.

#include <gtest/gtest.h>

#include "app/outputs/windows/QuadEditorWiring.h"

TEST(QuadEditorViewLoadTest, TheViewGetsTheQuadAndCanvasSizeAndFollowsThem) {
    // The loader is static and may still be installed from another test; the first load below must
    // fail for want of one.
    CompositeeController::quadEditorViewLoader.reset();
    auto controller = CompositeeController::initWithLayer(nullptr);
    // Set before a view exists, so the view can only get this size when it is loaded.
    controller->setLastCanvasSize({640, 480});
    EXPECT_FALSE(controller->loadQuadEditorView()) << "no view to hand to";
    EXPECT_FALSE(controller->quadEditorView());

    quadediting::install();
    ASSERT_TRUE(controller->loadQuadEditorView());
    auto editor = std::dynamic_pointer_cast<quadediting::QuadSpriteViewEditor>(controller->quadEditorView());
    ASSERT_TRUE(editor);
    const Ref<CompositeeQuadSpriteView> view = editor->view();
    EXPECT_EQ(view->compQuad(), controller->compQuadQuad());
    EXPECT_EQ(view->lastCanvasSize(), gfx::Size(640, 480));
    EXPECT_TRUE(controller->loadQuadEditorView());
    EXPECT_EQ(controller->quadEditorView(), editor) << "loaded once";

    controller->setLastCanvasSize({800, 600});
    EXPECT_EQ(view->lastCanvasSize(), gfx::Size(800, 600));

    // Cleared first, because the canvas change above could have set the flag already; now only the
    // corner move can raise it.
    view->setSpritesNeedUpdate(false);
    controller->compQuadQuad()->topLeft()->setPoint({10, 500}, true);
    EXPECT_TRUE(view->spritesNeedUpdate()) << "a moved corner lays the view out again";

    CompositeeQuadVertex::inspectThisObject(controller->compQuadQuad()->topLeft());
    // Without this check the expectation below would also pass if the corner had never been
    // selected.
    ASSERT_TRUE(controller->compQuadQuad()->topLeft()->inspected());
    controller->setUseQuad(false);
    EXPECT_FALSE(controller->compQuadQuad()->topLeft()->inspected()) << "the rectangle mode drops the selection";

    // Drops the test's own hold on the editor, while the view reference stays so that its deleted
    // state can still be read.
    editor.reset();
    controller->prepareToBeDeleted();
    EXPECT_TRUE(view->deleted()) << "the view ends with its controller";
}

// A layer's corner-pin editor on a real X server: made only when asked for, shown in a window of
// its own, a handle drag routed through that window moves the layer's quad in "Main Output", and
// a handle press opens the vertex inspector's pane on that corner, and its "Colors..." button
// opens the quad colour editor.

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/foundation/chains/ColorEditorInterfaces.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/outputs/editors/QuadEditDrawing.h"
#include "app/outputs/editors/QuadVertexInspectorPane.h"
#include "app/outputs/windows/QuadEditorWiring.h"
#include "app/render/quads/CompositeeQuadColorManager.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ColorWell.h"
#include "platform/ui/Event.h"
#include "platform/ui/TextField.h"
#include "tests/app/render/RenderTestSupport.h"

namespace {
using namespace rendertest;

// Main Output is black wherever no visible layer covers it, so these two colours tell a covered
// pixel from an uncovered one.
constexpr RGBA kBlue{0, 0, 255, 255}, kBlack{0, 0, 0, 255};

// Each test gets a fresh canvas from CanvasTest, plus the shared application whose event loop it
// runs. Inspected corners are held statically, outside any one test, so they are cleared both
// before and after; a corner left selected by one test would otherwise count as inspected in the
// next.
class QuadEditorWindowXvfbTest : public CanvasTest {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp at once, so neither the application nor the canvas is
        // created and the test body does not run.
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
        app = ui::Application::sharedApplication();
        CanvasTest::SetUp();
        quadediting::install();
        CompositeeQuadVertex::uninspectAll();
    }
    void TearDown() override {
        CompositeeQuadVertex::uninspectAll();
        // TearDown runs even after a skip in SetUp. The canvas is then still empty, and the base
        // class teardown must not be run on it.
        if (c) CanvasTest::TearDown();
    }
    Ref<ui::Application> app;
};
}  // namespace

TEST_F(QuadEditorWindowXvfbTest, TheEditorOpensWhenAskedAndItsDragMovesMainOutput) {
    Ref<Layer> pinned = colorLayer("Pinned", {64, 48}, kBlue);
    Ref<Layer> other = colorLayer("Other", {8, 8}, kBlue);
    // The second layer is only a control for the "made only when asked for" checks. Hidden, it
    // cannot put its own blue into the picture sampled below.
    other->compController()->setVisible(false);
    c->insertLayers({pinned, other}, 0, nullptr);
    const Ref<CompositeeController> controller = pinned->compController();
    // Four x, y pairs in the order bottom left, bottom right, top right, top left, with y growing
    // upwards: a 32 by 24 rectangle whose top right corner is (48, 36). Setting the corners alone
    // leaves the quad flag off; showing the editor is what turns it on.
    controller->setQuadVertices({16, 12, 48, 12, 48, 36, 16, 36});
    ASSERT_FALSE(controller->compositee()->glQuadFlag());
    EXPECT_FALSE(controller->quadEditorView()) << "no view until the user asks for one";
    EXPECT_FALSE(other->compController()->quadEditorView());

    ASSERT_TRUE(controller->showQuadEditor());
    EXPECT_TRUE(controller->compositee()->glQuadFlag()) << "editing the quad uses it";
    EXPECT_FALSE(other->compController()->quadEditorView()) << "only the layer asked for gets a view";
    // The controller hands out a general view type. The cast reaches the concrete editor, which is
    // what gives access to the window and the sprite view.
    auto editor = std::dynamic_pointer_cast<quadediting::QuadSpriteViewEditor>(controller->quadEditorView());
    ASSERT_TRUE(editor && editor->window());
    const Ref<ui::Window> window = editor->window();
    EXPECT_EQ(window->title(), "Layer 'Pinned' Quad");
    ASSERT_TRUE(app->runUntil([&] { return window->isExposed(); }, 30));
    const Ref<CompositeeQuadSpriteView> view = editor->view();
    EXPECT_EQ(view->lastCanvasSize(), gfx::Size(64, 48));
    // The handle rectangles and the canvas-to-view transform are both read next, so the sprites
    // must be up to date before any point is worked out from them.
    view->updateSprites();
    ASSERT_TRUE(view->trans());

    // The top-right handle, pressed at its centre and dragged to the canvas point (40, 30).
    const gfx::Rect handle = view->handleSprites()[1]->rect();
    // Handle rectangles are in view coordinates, while the window takes events in its own.
    // Converting to a null view gives window coordinates.
    const gfx::Point from = view->convertPointToView({handle.midX(), handle.midY()}, nullptr);
    // The target starts out as a canvas point, so it takes two steps: the transform to view
    // coordinates, then the conversion to the window's.
    const gfx::Point toInView = view->trans()->apply({40, 30});
    const gfx::Point to = view->convertPointToView(toInView, nullptr);
    const gfx::Point halfway{(from.x + to.x) / 2, (from.y + to.y) / 2};
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, from));
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDragged, halfway));
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDragged, to));
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, to));

    const gfx::Point moved = controller->compQuadQuad()->topRight()->point();
    // Half a canvas unit of slack covers the trip from canvas to window coordinates and back.
    EXPECT_NEAR(moved.x, 40, 0.5);
    EXPECT_NEAR(moved.y, 30, 0.5);
    float corners[8] = {};
    controller->compositee()->copyQuadVerticesToArray(corners);
    // Indexes 4 and 5 are the third x, y pair, the top right corner, which was (48, 36) before the
    // drag. This checks that the compositee received the move and not just the controller's quad.
    EXPECT_NEAR(corners[4], 40, 0.5);
    EXPECT_NEAR(corners[5], 30, 0.5);
    Picture out = renderMainOutput();
    ASSERT_EQ(out.width, 64);
    // (46, 33) lay inside the old rectangle, but the right edge now runs from (48, 12) to (40,
    // 30), which leaves it outside. (30, 20) is inside both shapes and must stay blue.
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

// A press marks the corner as inspected straight away, but the pane is opened, retitled and closed
// by the manager's refresh. That is why the inspected flags are checked directly and the pane's
// state is waited for while the event loop runs.
TEST_F(QuadEditorWindowXvfbTest, PressingAHandleOpensTheVertexInspectorOnItsCornerAndClearingClosesIt) {
    // The inspector chain's refresh tick, as the application runs it.
    Ref<InspectorChainManager> manager = InspectorChainManager::init();
    manager->awakeFromNib();
    manager->start();
    Ref<Layer> pinned = colorLayer("Pinned", {64, 48}, kBlue);
    c->insertLayers({pinned}, 0, nullptr);
    const Ref<CompositeeController> controller = pinned->compController();
    controller->setQuadVertices({16, 12, 48, 12, 48, 36, 16, 36});
    ASSERT_TRUE(controller->showQuadEditor());
    auto editor = std::dynamic_pointer_cast<quadediting::QuadSpriteViewEditor>(controller->quadEditorView());
    ASSERT_TRUE(editor && editor->window());
    const Ref<ui::Window> window = editor->window();
    ASSERT_TRUE(app->runUntil([&] { return window->isExposed(); }, 30));
    const Ref<CompositeeQuadSpriteView> view = editor->view();
    view->updateSprites();
    EXPECT_FALSE(QuadVertexInspectorPane::current()) << "nothing inspected, no pane";

    // Press and release fall on the same point with no drag between them, so a click selects a
    // corner without moving it. The pane must therefore still show 48.0 and 36.0.
    auto click = [&](gfx::Point inView) {
        const gfx::Point at = view->convertPointToView(inView, nullptr);
        window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, at));
        window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, at));
    };
    const gfx::Rect handle = view->handleSprites()[1]->rect();  // top right
    click({handle.midX(), handle.midY()});
    ASSERT_TRUE(controller->compQuadQuad()->topRight()->inspected());
    ASSERT_TRUE(app->runUntil([] { return bool(QuadVertexInspectorPane::current()); }, 20))
        << "the press inspects the corner and the inspector's refresh opens its pane";
    const Ref<QuadVertexInspectorPane> pane = QuadVertexInspectorPane::current();
    ASSERT_TRUE(pane->window());
    EXPECT_TRUE(pane->window()->isVisible());
    EXPECT_TRUE(app->runUntil([&] { return pane->titleField()->stringValue() == "(Top Right)"; }, 20))
        << pane->titleField()->stringValue();
    EXPECT_TRUE(app->runUntil([&] { return pane->xField()->stringValue() == "48.0"; }, 20))
        << pane->xField()->stringValue();
    EXPECT_EQ(pane->yField()->stringValue(), "36.0");

    // Another corner: the same pane follows it.
    const gfx::Rect bottomLeft = view->handleSprites()[2]->rect();
    click({bottomLeft.midX(), bottomLeft.midY()});
    // The field is tested for null inside the condition because a pane that closes drops its
    // widgets; the wait then fails instead of crashing.
    EXPECT_TRUE(
        app->runUntil([&] { return pane->titleField() && pane->titleField()->stringValue() == "(Bottom Left)"; }, 20));
    EXPECT_EQ(QuadVertexInspectorPane::current(), pane);

    // A click on empty background clears the selection; the pane goes with it.
    click({2, 2});
    EXPECT_FALSE(controller->compQuadQuad()->botLeft()->inspected());
    EXPECT_TRUE(app->runUntil([] { return !QuadVertexInspectorPane::current(); }, 20));
    // The test's own reference keeps the pane object alive after it closes, so it can still be
    // asked whether it let go of its window.
    EXPECT_FALSE(pane->window()) << "a closed pane keeps no widgets";

    manager->prepareToBeDeleted();
    window->close();
}

TEST_F(QuadEditorWindowXvfbTest, TheColorsButtonOpensTheQuadColourEditorAndAWellRecoloursTheHandles) {
    Ref<Layer> pinned = colorLayer("Pinned", {64, 48}, kBlue);
    c->insertLayers({pinned}, 0, nullptr);
    const Ref<CompositeeController> controller = pinned->compController();
    ASSERT_TRUE(controller->showQuadEditor());
    auto editor = std::dynamic_pointer_cast<quadediting::QuadSpriteViewEditor>(controller->quadEditorView());
    ASSERT_TRUE(editor && editor->window());
    const Ref<ui::Window> window = editor->window();
    ASSERT_TRUE(app->runUntil([&] { return window->isExposed(); }, 30));

    Ref<ui::Button> colorsButton;
    // Only direct subviews of the content view are searched, so a button nested deeper would not
    // be found.
    for (const Ref<ui::View>& sub : window->contentView()->subviews())
        if (auto b = std::dynamic_pointer_cast<ui::Button>(sub); b && b->title() == "Colors...") colorsButton = b;
    ASSERT_TRUE(colorsButton) << "the editor window offers its colours";
    colorsButton->performClick();

    auto colors =
        std::dynamic_pointer_cast<ColorEditorView>(CompositeeQuadColorManager::_compQuadColorManager()->view());
    ASSERT_TRUE(colors);
    ui::Window* colorWindow = colors->window();
    ASSERT_TRUE(colorWindow) << "the click put the editor in a window";
    EXPECT_EQ(colorWindow->title(), "Quad Colors");
    EXPECT_TRUE(colorWindow->isVisible());
    ASSERT_TRUE(app->runUntil([&] { return colorWindow->isExposed(); }, 30));
    // Asking for the colour editor a second time must return the window already open, not build
    // another.
    EXPECT_EQ(quadediting::showQuadColorEditor().get(), colorWindow) << "one editor window";
    // Each entry pairs a well's outlet name with the key of its colour in the shared dictionary,
    // and every well must start out showing the stored colour.
    for (const auto& [outlet, key] : CompositeeQuadColorManager::wellKeys()) {
        ASSERT_TRUE(colors->well(outlet)) << outlet;
        EXPECT_EQ(colors->well(outlet)->color(),
                  *keyedarchive::colorFromValue((*CompositeeQuad::compQuadColorDict())[key]))
            << outlet;
    }

    // A colour picked in the editor's corner well is what the editor draws its handles with.
    const Value before = (*CompositeeQuad::compQuadColorDict())["vertexColor"];
    const ui::Color green = ui::Color::deviceRGB(0, 1, 0, 1);
    colors->well("vertexColorWell")->setColor(green);
    // The test sends the well's action itself, as a pick by the user would, to carry the new
    // colour from the well to the dictionary.
    colors->well("vertexColorWell")->sendAction();
    EXPECT_EQ(quadedit::quadColor("vertexColor"), green);
    CompositeeQuad::setCompQuadColor("vertexColor", before);
    colorWindow->close();
    window->close();
}

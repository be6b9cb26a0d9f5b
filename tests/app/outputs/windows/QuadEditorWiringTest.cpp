// The corner-pin editors wired to real layers: a group controller's editor over its
// sub-layers, its handles drawn into the canvas's and the output windows' frames only while
// shown (on either compositing path), and a handle drag that moves the layer's quad in what
// "Main Output" shows.

#include <gtest/gtest.h>

#include <algorithm>

#include "app/outputs/editors/LayerGroupSpriteManager.h"
#include "app/outputs/windows/CanvasWindowCompositor.h"
#include "app/outputs/windows/QuadEditorWiring.h"
#include "app/render/controllers/CompositeeController.h"
#include "app/render/controllers/LayerGroupController.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "tests/app/assets/AssetsTestSupport.h"
#include "tests/app/render/RenderTestSupport.h"

namespace {
using namespace rendertest;

// The layer and the empty canvas differ in the blue channel only, so a pixel close to neither
// colour must come from something drawn on top of them.
constexpr RGBA kBlue{0, 0, 255, 255}, kBlack{0, 0, 0, 255};

// A blue layer pinned to the quad (16, 12) - (48, 36) of the 64 x 48 canvas.
class QuadEditorWiringTest : public CanvasTest {
protected:
    // Runs in full before each test of this fixture, so every one starts with a single pinned
    // layer, no handles asked for and no corner selected.
    void SetUp() override {
        CanvasTest::SetUp();
        // setShowHandles(true) is refused while the group controller has no editor maker, and the
        // last test here empties that static slot. Installing for each test keeps the fixture
        // independent of the order the tests run in.
        quadediting::install();
        // The selected corners are static state, not owned by this canvas, so a selection left by
        // another test would change how the handles are drawn. TearDown clears it again for the
        // same reason.
        CompositeeQuadVertex::uninspectAll();
        layer = colorLayer("Pinned", {64, 48}, kBlue);
        c->insertLayers({layer}, 0, nullptr);
        layer->compController()->setUseQuad(true);
        // Four x, y pairs, anticlockwise from the bottom left with y pointing up: bottom left,
        // bottom right, top right, top left. The drag test relies on this order when it reads the
        // corners back.
        layer->compController()->setQuadVertices({16, 12, 48, 12, 48, 36, 16, 36});
    }
    void TearDown() override {
        // Switching the handles off makes the controller drop its editor, which has to happen
        // while the canvas and its layers still exist, so it comes before the base class's
        // TearDown.
        c->groupController()->setShowHandles(false);
        CompositeeQuadVertex::uninspectAll();
        CanvasTest::TearDown();
    }
    // Null while the handles are off, since the controller then has no sprite manager to cast.
    Ref<LayerGroupSpriteManager> editor() const {
        return std::dynamic_pointer_cast<LayerGroupSpriteManager>(c->groupController()->canvasSpriteManager());
    }
    Ref<Layer> layer;
};

// Outside the quad but on its bottom-left handle, inside it on that handle, and its middle.
struct Probe {
    int x, y;
};
// The bottom-left corner is (16, 12). One probe lies 2 pixels left of and below it, over the empty
// canvas, the other 2 pixels right and above, over the layer, so between them they show a handle
// covering either background.
constexpr Probe kOutsideOnHandle{14, 10}, kInsideOnHandle{18, 14}, kMiddle{32, 24};

// Tests only that the pixel is neither background, with a tolerance of 20, so it holds whatever
// colour the handles have.
bool isHandle(const RGBA& p) { return !near(p, kBlue, 20) && !near(p, kBlack, 20); }
}  // namespace

TEST_F(QuadEditorWiringTest, HandlesAtTheQuadsCornersOnlyWhileEditing) {
    // A frame from before the editor exists proves that both probes show plain background, so a
    // later change there can only come from the handles.
    Picture off = renderMainOutput();
    ASSERT_EQ(off.width, 64);
    EXPECT_TRUE(near(off.at(kOutsideOnHandle.x, kOutsideOnHandle.y), kBlack)) << off.at(14, 10);
    EXPECT_TRUE(near(off.at(kInsideOnHandle.x, kInsideOnHandle.y), kBlue)) << off.at(18, 14);

    ASSERT_TRUE(c->groupController()->setShowHandles(true));
    Picture on = renderMainOutput();
    // The first two probes are on the bottom-left handle, the others at or one pixel inside the
    // top-right, bottom-right and top-left corners, so all four handles are checked.
    for (Probe p : {kOutsideOnHandle, kInsideOnHandle, Probe{48, 36}, Probe{47, 13}, Probe{17, 35}})
        EXPECT_TRUE(isHandle(on.at(p.x, p.y))) << p.x << "," << p.y << " " << on.at(p.x, p.y);
    EXPECT_TRUE(near(on.at(kMiddle.x, kMiddle.y), kBlue)) << "the body is not filled away from the pointer";
    EXPECT_TRUE(near(on.at(2, 2), kBlack));

    // An output window's own compositor draws the same handles.
    auto window = CanvasWindowCompositor::make();
    Ref<KXFrame> frame = window->allocFrameOfCanvasLayers();
    ASSERT_TRUE(frame);
    Picture shown = readBuffer(frame->img());
    EXPECT_TRUE(isHandle(shown.at(kOutsideOnHandle.x, kOutsideOnHandle.y))) << shown.at(14, 10);
    // The frame is let go before the compositor that allocated it is torn down.
    frame.reset();
    window->prepareToBeDeleted();

    c->groupController()->setShowHandles(false);
    EXPECT_FALSE(c->groupController()->showHandles());
    // The same two probes as at the start must be back to plain background, so nothing of the
    // overlay stays behind in later frames.
    Picture again = renderMainOutput();
    EXPECT_TRUE(near(again.at(kOutsideOnHandle.x, kOutsideOnHandle.y), kBlack)) << again.at(14, 10);
    EXPECT_TRUE(near(again.at(kInsideOnHandle.x, kInsideOnHandle.y), kBlue)) << again.at(18, 14);
}

TEST_F(QuadEditorWiringTest, HandlesAlsoOverFramesCompositedThroughImageFilters) {
    assettest::scannedCompModes();  // the layer's pop-up lists the modes once the folders are read
    for (const char* mode : {"Over.fs", "Addition"}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(layer->compController()->selectCompModeNamed(mode));
        // Guards the point of the test: if the mode were composited directly in GL, the checks
        // below would only repeat the previous test.
        ASSERT_FALSE(layer->compController()->compositee()->glCompFlag());
        ASSERT_TRUE(c->groupController()->setShowHandles(true));
        Picture on = renderMainOutput();
        ASSERT_EQ(on.width, 64);
        for (Probe p : {kOutsideOnHandle, kInsideOnHandle, Probe{48, 36}})
            EXPECT_TRUE(isHandle(on.at(p.x, p.y))) << p.x << "," << p.y << " " << on.at(p.x, p.y);
        EXPECT_TRUE(near(on.at(kMiddle.x, kMiddle.y), kBlue, 20)) << on.at(kMiddle.x, kMiddle.y);

        // Ends each pass with the handles off, so the second mode has to switch them on afresh
        // instead of inheriting the first one's editor.
        c->groupController()->setShowHandles(false);
        Picture off = renderMainOutput();
        const RGBA outside = off.at(kOutsideOnHandle.x, kOutsideOnHandle.y);  // black, or clear on this path
        // Alpha is left out of the comparison, so a clear pixel passes as well as an opaque black
        // one.
        EXPECT_TRUE(outside.r < 20 && outside.g < 20 && outside.b < 20) << outside;
        EXPECT_TRUE(near(off.at(kInsideOnHandle.x, kInsideOnHandle.y), kBlue, 20)) << off.at(18, 14);
    }
}

TEST_F(QuadEditorWiringTest, DragInTheGroupEditorMovesTheLayerAndMainOutputFollows) {
    ASSERT_TRUE(c->groupController()->setShowHandles(true));
    renderMainOutput();  // lays the editor out on the way
    Ref<LayerGroupSpriteManager> m = editor();
    ASSERT_TRUE(m);
    // Brings the sprites in line with the canvas's layers, so that the lookup by layer name and
    // the mouse calls below have something to find.
    m->updateSprites();
    ASSERT_TRUE(m->quadSpriteArrayForLayer("Pinned"));

    // The press is exactly on the corner, so there is no grab offset: two steps of (3, 2) take it
    // from (48, 36) to (54, 40), where the pointer is released.
    m->localMouseDown({48, 36}, 0);  // the top-right handle
    m->localMouseDragged({51, 38});
    m->localMouseDragged({54, 40});
    m->localMouseUp({54, 40});
    const gfx::Point moved = layer->compController()->compQuadQuad()->topRight()->point();
    EXPECT_DOUBLE_EQ(moved.x, 54);
    EXPECT_DOUBLE_EQ(moved.y, 40);
    // The moved corner is read twice, from the editable quad and from the compositee that draws
    // it, because a drag that reached only the first would leave the picture unchanged.
    float corners[8] = {};
    layer->compController()->compositee()->copyQuadVerticesToArray(corners);
    // Entries 4 and 5 are the third x, y pair, the top-right corner.
    EXPECT_FLOAT_EQ(corners[4], 54);
    EXPECT_FLOAT_EQ(corners[5], 40);

    c->groupController()->setShowHandles(false);
    Picture out = renderMainOutput();
    // (50, 37) was outside the old quad, which ended at x 48 and y 36. In the new one the top edge
    // is at about y 39.6 above that point and the right edge at about x 53.4 beside it, so it must
    // be blue.
    EXPECT_TRUE(near(out.at(50, 37), kBlue)) << "inside the moved corner " << out.at(50, 37);
    // Just above the top-left corner, still at (16, 36): black here means the drag did not take
    // the neighbouring corner along.
    EXPECT_TRUE(near(out.at(16, 40), kBlack)) << out.at(16, 40);
}

TEST_F(QuadEditorWiringTest, WhatIsUnderThePointerIsLabelledOnMainOutput) {
    ASSERT_TRUE(c->groupController()->setShowHandles(true));
    renderMainOutput();
    Ref<LayerGroupSpriteManager> m = editor();
    ASSERT_TRUE(m);
    m->updateSprites();
    m->updateMouseoverQuadNameWithPoint({16, 12});  // on the bottom-left handle
    ASSERT_EQ(m->mouseoverGLLabel()->string(), "Pinned BL");
    const gfx::Size label = m->mouseoverGLLabel()->labelSize();
    // These minimums keep the sampled area from being empty: a label 9 wide and 5 high still gives
    // x 21 to 24 and y 13 to 16.
    ASSERT_GT(label.width, 8);
    ASSERT_GT(label.height, 4);
    // The part of the label over the quad's body, clear of the handles.
    const int x0 = 21, x1 = std::min(16 + int(label.width) - 1, 44), y0 = 13,
              y1 = std::min(12 + int(label.height) - 1, 32);
    // Counts the pixels in the area that still look like the bare layer; both bounds are
    // inclusive, hence the + 1 in the area below.
    auto blueIn = [&](const Picture& p) {
        int blue = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) blue += near(p.at(x, y), kBlue, 20);
        return blue;
    };
    const int area = (x1 - x0 + 1) * (y1 - y0 + 1);
    EXPECT_LT(blueIn(renderMainOutput()), area / 2) << "the label darkens the layer under it";

    m->updateMouseoverQuadForExit();
    EXPECT_EQ(m->mouseoverGLLabel()->string(), "");
    EXPECT_GT(blueIn(renderMainOutput()), area * 9 / 10) << "only the outline's edge is left";
}

TEST_F(QuadEditorWiringTest, AGroupLayersEditorEditsItsOwnSublayers) {
    Ref<Layer> g = group("Group", {64, 48});
    c->insertLayers({g}, 0, nullptr);
    // The group is passed as the parent, so Inner becomes its sublayer while Pinned stays on the
    // canvas's top level.
    c->insertLayers({colorLayer("Inner", {32, 24}, kBlue)}, 0, g);
    ASSERT_TRUE(g->groupController()->setShowHandles(true));
    auto m = std::dynamic_pointer_cast<LayerGroupSpriteManager>(g->groupController()->canvasSpriteManager());
    ASSERT_TRUE(m);
    m->updateSprites();
    const auto names = m->rectLayerNames();
    EXPECT_EQ(names, std::vector<std::string>{"Inner"});
    EXPECT_FALSE(m->quadSpriteArrayForLayer("Pinned")) << "the canvas's layers are not the group's";
}

TEST_F(QuadEditorWiringTest, TheHandlesSwitchMakesTheEditorAndDropsIt) {
    const Ref<ButtonUIObject>& toggle = c->groupController()->showHandlesToggle();
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->buttonType(), ButtonUIObject::kToggle);
    toggle->setBoolValue(true);  // as a click does: the model fires its action
    ASSERT_TRUE(c->groupController()->showHandles());
    // Holding a reference keeps the dropped editor alive, so deleted() can still be asked below,
    // and its address cannot be reused by the next editor, which the EXPECT_NE further down
    // depends on.
    const Ref<LayerGroupSpriteManager> first = editor();
    ASSERT_TRUE(first);
    toggle->setBoolValue(true);
    EXPECT_EQ(editor(), first) << "switching on again keeps the editor";

    toggle->setBoolValue(false);
    EXPECT_FALSE(c->groupController()->showHandles());
    EXPECT_FALSE(editor());
    EXPECT_TRUE(first->deleted()) << "the dropped editor is torn down";
    Picture off = renderMainOutput();
    EXPECT_TRUE(near(off.at(kOutsideOnHandle.x, kOutsideOnHandle.y), kBlack)) << off.at(14, 10);

    // Switched from elsewhere, the button follows; a new editor each time.
    ASSERT_TRUE(c->groupController()->setShowHandles(true));
    EXPECT_TRUE(toggle->boolValue());
    EXPECT_NE(editor(), first);
    c->groupController()->setShowHandles(false);
    EXPECT_FALSE(toggle->boolValue());
}

TEST(LayerGroupControllerEditorTest, NoHandlesWithoutAnEditorMaker) {
    // The slot is static and stays empty after this test; a test that needs handles has to install
    // the maker itself.
    LayerGroupController::groupEditorMaker.reset();
    auto controller = LayerGroupController::initWithSizeSetter([](gfx::Size) {});
    EXPECT_FALSE(controller->setShowHandles(true));
    EXPECT_FALSE(controller->showHandles());
    EXPECT_FALSE(controller->canvasSpriteManager());
    // Goes through the button's action instead of calling the controller, so the refusal has to be
    // carried back to the button as well.
    controller->showHandlesToggle()->setBoolValue(true);
    EXPECT_FALSE(controller->showHandles());
    EXPECT_FALSE(controller->showHandlesToggle()->boolValue()) << "the switch goes back off";
    controller->prepareToBeDeleted();
}

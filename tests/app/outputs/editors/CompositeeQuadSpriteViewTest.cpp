// The single-layer corner-pin editor as a view fed with window-system events: its fit of the
// canvas, handle drags with snapping, the outline and rubber band, resize brackets, arrow keys,
// zoom limits and reset.

#include <gtest/gtest.h>

#include "app/foundation/ground/AppServices.h"
#include "app/outputs/editors/CompositeeQuadSpriteView.h"
#include "app/outputs/editors/LayerGroupSpriteManager.h"
#include "app/outputs/editors/QuadEditDrawing.h"
#include "platform/ui/Image.h"
#include "platform/ui/ScrollView.h"
#include "tests/app/outputs/editors/EditorTestSupport.h"

using editortest::near;
using editortest::points;

namespace {
constexpr uint32_t kShift = quadedit::kShiftMask;
constexpr uint32_t kCommand = quadedit::kCommandMask;

class CountingDelegate : public Object, public CompositeeQuadDelegate {
public:
    void compositeeQuadUpdated(CompositeeQuad*) override { ++updates; }
    void compositeeQuadNeedsRedraw(CompositeeQuad*) override {}
    int updates = 0;
};

// A 640 x 480 canvas in a 1280 x 960 view: scale 1, canvas point (x, y) at view (x + 320, y + 240).
struct Fixture {
    Ref<CompositeeQuadSpriteView> view = CompositeeQuadSpriteView::initWithFrame(gfx::Rect(0, 0, 1280, 960));
    Ref<CompositeeQuad> quad = CompositeeQuad::create();
    std::shared_ptr<CountingDelegate> delegate = std::make_shared<CountingDelegate>();
    Fixture() {
        CompositeeQuadVertex::uninspectAll();
        LayerGroupSpriteManager::setSnapGlobal(true);
        quad->setRect(gfx::Rect(100, 100, 200, 100));
        quad->setDelegate(delegate);
        view->setCompQuad(quad);
        view->setLastCanvasSize({640, 480});
        view->updateSpritesIfNeeded();
    }
    ~Fixture() {
        CompositeeQuadVertex::uninspectAll();
        view->prepareToBeDeleted();
        quad->prepareToBeDeleted();
    }
    static gfx::Point v(gfx::Point canvas) { return {canvas.x + 320, canvas.y + 240}; }
    void press(gfx::Point canvas, uint32_t flags = 0) {
        view->updateSpritesIfNeeded();
        view->mouseDown(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, v(canvas), flags));
    }
    void dragTo(gfx::Point canvas, uint32_t flags = 0) {
        view->mouseDragged(ui::Event::mouseEvent(ui::EventType::LeftMouseDragged, v(canvas), flags));
    }
    void release(gfx::Point canvas, uint32_t flags = 0) {
        view->mouseUp(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, v(canvas), flags));
        view->updateSpritesIfNeeded();
    }
    void click(gfx::Point canvas, uint32_t flags = 0) {
        press(canvas, flags);
        release(canvas, flags);
    }
    void drag(gfx::Point from, gfx::Point to, uint32_t flags = 0) {
        press(from, flags);
        dragTo(to, flags);
        release(to, flags);
    }
    void key(uint16_t code, uint32_t flags = 0) {
        view->keyDown(ui::Event::keyEvent(ui::EventType::KeyDown, code, "", flags));
    }
};
}  // namespace

TEST(CompositeeQuadSpriteViewTest, TheCanvasIsFittedWithItsMarginCentredInTheView) {
    auto view = CompositeeQuadSpriteView::initWithFrame(gfx::Rect(0, 0, 400, 300));
    auto quad = CompositeeQuad::create();
    view->setCompQuad(quad);
    view->setLastCanvasSize({1920, 1080});
    view->updateSpritesIfNeeded();
    EXPECT_EQ(view->canvasSprite()->rect(), gfx::Rect(100, 93.75, 200, 112.5));
    const gfx::Point back = view->invTrans()->apply(view->trans()->apply({123, 456}));
    EXPECT_TRUE(near(back, {123, 456}));
    view->prepareToBeDeleted();
    quad->prepareToBeDeleted();
}

TEST(CompositeeQuadSpriteViewTest, HandleClicksAndDragsMoveTheSelectionWithSnapping) {
    Fixture f;
    f.click({100, 100});
    EXPECT_TRUE(f.quad->botLeft()->inspected());
    EXPECT_EQ(f.quad->inspectedVerticesCount(), 1);
    f.click({300, 100}, kShift);
    f.click({300, 200}, kShift);
    ASSERT_TRUE(f.view->resizeSprites()[0]);  // three corners: brackets 7 points outside the box
    EXPECT_EQ(f.view->resizeSprites()[0]->rect(), gfx::Rect(420 - 14, 440 + 7, 7, 7));

    f.drag({300, 100}, {320, 90});  // all three move; the dragged one lands under the pointer
    EXPECT_TRUE(near(points(f.quad)[1], {320, 90}));
    EXPECT_TRUE(near(points(f.quad)[0], {120, 90}));
    EXPECT_EQ(points(f.quad)[3], (gfx::Point{100, 200}));

    // Shift on a selected corner deselects it and its drag moves nothing.
    f.drag({320, 90}, {360, 60}, kShift);
    EXPECT_FALSE(f.quad->botRight()->inspected());
    EXPECT_TRUE(near(points(f.quad)[1], {320, 90}));
}

TEST(CompositeeQuadSpriteViewTest, CornersSnapToUnselectedCornersAndCanvasEdgesUnlessCommandIsHeld) {
    struct Case {
        gfx::Point to;
        uint32_t flags;
        gfx::Point lands;
    };
    // The top-left corner dragged near the bottom-right one (300, 100), and near the right edge.
    for (const Case c : {Case{{302, 97}, 0, {300, 100}}, Case{{302, 97}, kCommand, {302, 97}},
                         Case{{637, 300}, 0, {640, 300}}, Case{{637, 300}, kCommand, {637, 300}}}) {
        Fixture f;
        f.drag({100, 200}, c.to, c.flags);
        EXPECT_TRUE(near(points(f.quad)[3], c.lands)) << c.to.x << " " << c.flags;
    }
    Fixture f;  // a selected corner is never a target
    f.click({300, 100});
    f.click({100, 200}, kShift);
    f.drag({100, 200}, {302, 103});
    EXPECT_TRUE(near(points(f.quad)[3], {302, 103}));
}

TEST(CompositeeQuadSpriteViewTest, OutlineBackgroundAndRubberBand) {
    Fixture f;
    f.click({200, 150});
    EXPECT_EQ(f.quad->inspectedVerticesCount(), 4);
    f.click({200, 150}, kShift);
    EXPECT_EQ(f.quad->inspectedVerticesCount(), 0);
    f.click({100, 100});
    f.click({200, 150}, kShift);
    EXPECT_EQ(f.quad->inspectedVerticesCount(), 4);
    f.click({500, 400}, kShift);
    EXPECT_EQ(f.quad->inspectedVerticesCount(), 4);
    f.click({500, 400});
    EXPECT_EQ(f.quad->inspectedVerticesCount(), 0);

    f.click({100, 100});
    f.drag({50, 50}, {350, 150}, kShift);  // band over both bottom corners, one selected
    EXPECT_FALSE(f.quad->botLeft()->inspected());
    EXPECT_TRUE(f.quad->botRight()->inspected());
    EXPECT_FALSE(f.quad->topLeft()->inspected());
    EXPECT_EQ(f.view->selectionRect(), gfx::Rect());
}

TEST(CompositeeQuadSpriteViewTest, BracketsScaleTheSelection) {
    Fixture f;
    f.click({200, 150});
    const gfx::Point tr = quadedit::centre(f.view->resizeSprites()[1]->rect());
    auto canvas = [](gfx::Point view) { return gfx::Point{view.x - 320, view.y - 240}; };
    f.drag(canvas(tr), canvas({tr.x + 337, tr.y}));  // right edge to 637: snaps to 640
    EXPECT_EQ(f.view->resizeRect().maxX(), 640);
    EXPECT_EQ(points(f.quad)[2].x, 640);
    const int told = f.delegate->updates;
    const gfx::Point bl = quadedit::centre(f.view->resizeSprites()[2]->rect());
    f.press(canvas(bl), kShift);
    for (int i = 1; i <= 100; ++i) {
        const double before = f.view->resizeRect().size.width;
        f.dragTo(canvas({bl.x - i, bl.y}), kShift);
        ASSERT_GT(f.view->resizeRect().size.width, before) << "step " << i;
    }
    f.release(canvas({bl.x - 100, bl.y}), kShift);
    const gfx::Rect box = f.view->resizeRect();
    EXPECT_NEAR(box.size.width / box.size.height, 540.0 / 100.0, 1e-9);
    EXPECT_EQ(f.delegate->updates, told + 100);  // the quad is told once per step
    const gfx::Point br = quadedit::centre(f.view->resizeSprites()[3]->rect());
    f.drag(canvas(br), canvas({br.x - 5000, br.y}));
    EXPECT_NEAR(f.view->resizeRect().size.width, 1, 1e-9);
}

TEST(CompositeeQuadSpriteViewTest, ArrowKeysNudgeSelectedCornersByOnePixel) {
    Fixture f;
    int forwarded = 0;
    appservices::keyPressed.install([&](const ui::Event&) { ++forwarded; });
    f.key(124);
    EXPECT_EQ(points(f.quad)[0], (gfx::Point{100, 100}));
    f.click({100, 100});
    f.click({300, 100}, kShift);
    const int told = f.delegate->updates;
    for (uint32_t flags : {0u, kShift, kCommand}) f.key(124, flags);
    EXPECT_EQ(points(f.quad)[0], (gfx::Point{103, 100}));
    EXPECT_EQ(points(f.quad)[1], (gfx::Point{303, 100}));
    EXPECT_EQ(f.delegate->updates, told + 6);
    f.key(126);
    f.key(125);
    f.key(123);
    EXPECT_EQ(points(f.quad)[0], (gfx::Point{102, 100}));
    EXPECT_EQ(forwarded, 0);
    f.key(0);  // a letter
    EXPECT_EQ(forwarded, 1);
    appservices::keyPressed.reset();
}

TEST(CompositeeQuadSpriteViewTest, ZoomStepsAreBoundedAndResetCoversTheCanvas) {
    Fixture f;
    auto scroll = ui::ScrollView::initWithFrame(gfx::Rect(0, 0, 400, 300));
    f.view->setFrame(gfx::Rect(0, 0, 400, 300));
    scroll->setDocumentView(f.view);
    f.view->zoomOut();
    EXPECT_EQ(f.view->zoomFactor(), 1.0f);
    f.view->zoomIn();
    EXPECT_EQ(f.view->zoomFactor(), 2.0f);
    f.view->_setZoom(3.0f);
    f.view->zoomOut();
    EXPECT_EQ(f.view->zoomFactor(), 2.5f);
    for (int i = 0; i < 100; ++i) f.view->zoomIn();  // zoom and frame stop growing
    EXPECT_EQ(f.view->zoomFactor(), quadedit::kMaxZoom);
    EXPECT_LE(f.view->frame().size.width, quadedit::kMaxFrameSide);
    EXPECT_LE(f.view->frame().size.height, quadedit::kMaxFrameSide);
    f.view->_setZoom(std::numeric_limits<float>::infinity());
    EXPECT_EQ(f.view->zoomFactor(), 1.0f);

    const int told = f.delegate->updates;
    f.view->resetButtonUsed();
    EXPECT_EQ(points(f.quad), (std::vector<gfx::Point>{{0, 0}, {640, 0}, {640, 480}, {0, 480}}));
    EXPECT_EQ(f.delegate->updates, told + 1);
    scroll->setDocumentView(nullptr);
    scroll->prepareToBeDeleted();
}

TEST(CompositeeQuadSpriteViewTest, DrawsTheCanvasAndSelectedHandlesInTheirColours) {
    Fixture f;
    f.click({100, 100});
    f.click({300, 100}, kShift);
    f.click({300, 200}, kShift);
    f.view->updateSpritesIfNeeded();
    Ref<ui::Image> image = f.view->grab();
    ASSERT_TRUE(image);
    auto at = [&](gfx::Point canvas) {
        const gfx::Point p = Fixture::v(canvas);
        return image->colorAt(int(p.x), image->height() - 1 - int(p.y));
    };
    auto is = [](const ui::Color& c, double r, double g, double b) {
        return std::fabs(c.red - r) < 0.05 && std::fabs(c.green - g) < 0.05 && std::fabs(c.blue - b) < 0.05;
    };
    const ui::Color insp = quadedit::quadColorOr("inspVertexColor", ui::Color::redColor());
    EXPECT_TRUE(is(at({100, 100}), insp.red, insp.green, insp.blue));  // selected handles
    EXPECT_TRUE(is(at({300, 200}), insp.red, insp.green, insp.blue));
    EXPECT_TRUE(is(at({100, 200}), 0, 0, 0));              // the unselected one
    EXPECT_TRUE(is(at({500, 400}), 0.667, 0.667, 0.667));  // the canvas
    // The top-right bracket's bars, 7 points outside the box's corner.
    const gfx::Rect tr = f.view->resizeSprites()[1]->rect();
    const ui::Color bar = image->colorAt(int(tr.maxX() - 1), image->height() - 1 - int(tr.maxY() - 1));
    EXPECT_TRUE(is(bar, insp.red, insp.green, insp.blue));
}

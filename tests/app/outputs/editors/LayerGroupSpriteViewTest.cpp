// The group tab's editor view: its manager works in view points fitted around the group, the
// arrow keys nudge every selected corner, other keys reach the application's key handling, and
// zoom needs a group.

#include <gtest/gtest.h>

#include "app/foundation/ground/AppServices.h"
#include "app/outputs/editors/LayerGroupSpriteView.h"
#include "tests/app/outputs/editors/EditorTestSupport.h"

using editortest::FakeGroup;
using editortest::near;
using editortest::points;

namespace {
// A 640 x 480 group in a 1280 x 960 view: group point (x, y) at view (x + 320, y + 240).
struct Fixture {
    std::shared_ptr<FakeGroup> group = std::make_shared<FakeGroup>();
    Ref<CompositeeQuad> a = group->add("A", gfx::Rect(100, 100, 200, 100));
    Ref<LayerGroupSpriteView> view = LayerGroupSpriteView::initWithFrame(gfx::Rect(0, 0, 1280, 960));
    int forwarded = 0;
    Fixture() {
        // The selection and the snap setting are reached through static calls and outlive a
        // fixture, so each test starts from a known state.
        CompositeeQuadVertex::uninspectAll();
        LayerGroupSpriteManager::setSnapGlobal(true);
        // The handler captures this fixture and counts the keys that the view passes on instead of
        // using itself.
        appservices::keyPressed.install([this](const ui::Event&) { ++forwarded; });
        view->setTarget(group);
        view->setLastGroupSize({640, 480});
    }
    ~Fixture() {
        // The handler must go before the fixture does, or a later key press would write to a
        // counter that no longer exists.
        appservices::keyPressed.reset();
        CompositeeQuadVertex::uninspectAll();
        view->prepareToBeDeleted();
    }
    // Half the spare room on each side: (1280 - 640) / 2 = 320 and (960 - 480) / 2 = 240. This
    // holds only while the group is drawn at scale 1.
    static gfx::Point v(gfx::Point g) { return {g.x + 320, g.y + 240}; }
    void mouse(ui::EventType type, gfx::Point g, uint32_t flags = 0) {
        ui::Event e = ui::Event::mouseEvent(type, v(g), flags);
        if (type == ui::EventType::LeftMouseDown) view->mouseDown(e);
        if (type == ui::EventType::LeftMouseDragged) view->mouseDragged(e);
        if (type == ui::EventType::LeftMouseUp) view->mouseUp(e);
        if (type == ui::EventType::MouseMoved) view->mouseMoved(e);
    }
    void key(uint16_t code) { view->keyDown(ui::Event::keyEvent(ui::EventType::KeyDown, code, "")); }
};
}  // namespace

TEST(LayerGroupSpriteViewTest, DragsInViewPointsMoveCornersInGroupPixels) {
    Fixture f;
    // A's top-right corner is at (100 + 200, 100 + 100). The target (350, 260) is far from the
    // group's edges, so snapping does not shift the result.
    f.mouse(ui::EventType::LeftMouseDown, {300, 200});
    f.mouse(ui::EventType::LeftMouseDragged, {350, 260});
    f.mouse(ui::EventType::LeftMouseUp, {350, 260});
    EXPECT_TRUE(near(points(f.a)[2], {350, 260}));
    EXPECT_EQ(f.view->groupManager()->canvasSprite()->rect(), gfx::Rect(320, 240, 640, 480));
    f.mouse(ui::EventType::MouseMoved, {100, 100});
    EXPECT_EQ(f.view->groupManager()->mouseoverText(), "A BL");
    f.view->mouseExited(ui::Event::mouseEvent(ui::EventType::MouseExited, {0, 0}));
    EXPECT_FALSE(f.view->groupManager()->mouseoverText());
}

TEST(LayerGroupSpriteViewTest, ArrowsNudgeEverySelectedCornerAndOtherKeysGoOnOnce) {
    Fixture f;
    f.key(123);  // nothing selected: the key goes on
    EXPECT_EQ(f.forwarded, 1);
    CompositeeQuadVertex::inspectThisObject(f.a->botLeft());
    CompositeeQuadVertex::inspectThisObjectToo(f.a->topRight());
    // With two corners selected, one key press has to move both: x goes from 100 to 99 and from
    // 300 to 299, while y stays.
    f.key(123);
    EXPECT_EQ(points(f.a)[0], (gfx::Point{99, 100}));
    EXPECT_EQ(points(f.a)[2], (gfx::Point{299, 200}));
    f.key(126);
    EXPECT_EQ(points(f.a)[0], (gfx::Point{99, 101}));
    // Still 1 from the press without a selection, so neither nudge was also passed on.
    EXPECT_EQ(f.forwarded, 1);
    f.key(0);  // a letter
    EXPECT_EQ(f.forwarded, 2);
}

TEST(LayerGroupSpriteViewTest, ZoomNeedsAGroupAndADeletedViewIsOneByOne) {
    auto view = LayerGroupSpriteView::initWithFrame(gfx::Rect(0, 0, 400, 300));
    view->groupManager()->_setZoom(3.0f);
    // There is no target yet, so the zoom stays at 3. The same call after setTarget steps it down
    // to 2.5.
    view->zoomOutUsed();
    EXPECT_EQ(view->groupManager()->zoomFactor(), 3.0f);
    auto group = std::make_shared<FakeGroup>();
    view->setTarget(group);
    view->zoomOutUsed();
    EXPECT_EQ(view->groupManager()->zoomFactor(), 2.5f);
    // The result tells whether the size was changed. A NaN width is refused, while 800 x 600 is
    // accepted, which also makes the later fall to 1 x 1 visible.
    EXPECT_FALSE(view->setLastGroupSize({640, 480}));
    EXPECT_FALSE(view->setLastGroupSize({NAN, 480}));
    EXPECT_TRUE(view->setLastGroupSize({800, 600}));
    view->prepareToBeDeleted();
    EXPECT_EQ(view->lastGroupSize(), (gfx::Size{1, 1}));
}

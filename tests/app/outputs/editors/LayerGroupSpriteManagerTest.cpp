// The group corner-pin editor without a view (group pixels): layout of the sub-layers'
// sprites, selection by clicks, outlines and rubber bands, handle drags with snapping and
// clamping, resize-box drags with and without the aspect kept, mouse-over names, and layout on
// a render thread while the main thread drags.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/outputs/editors/LayerGroupSpriteManager.h"
#include "tests/app/outputs/editors/EditorTestSupport.h"
#include "tests/support/TestEnvironment.h"

using editortest::FakeGroup;
using editortest::near;
using editortest::points;

namespace {
constexpr uint32_t kShift = quadedit::kShiftMask;
constexpr uint32_t kCommand = quadedit::kCommandMask;

struct Fixture {
    std::shared_ptr<FakeGroup> group = std::make_shared<FakeGroup>();
    Ref<LayerGroupSpriteManager> m = LayerGroupSpriteManager::make();
    Ref<CompositeeQuad> a = group->add("A", gfx::Rect(100, 100, 200, 100));
    Ref<CompositeeQuad> b = group->add("B", gfx::Rect(400, 300, 100, 100));
    Fixture() {
        CompositeeQuadVertex::uninspectAll();
        LayerGroupSpriteManager::setSnapGlobal(true);
        m->setTarget(group);
        m->setLastGroupSize({640, 480});
        m->updateSprites();
    }
    ~Fixture() {
        CompositeeQuadVertex::uninspectAll();
        m->prepareToBeDeleted();
    }
    void click(gfx::Point p, uint32_t flags = 0) {
        m->localMouseDown(p, flags);
        m->localMouseUp(p);
        m->updateSprites();
    }
    void drag(gfx::Point from, gfx::Point to, uint32_t flags = 0, int steps = 1) {
        m->localMouseDown(from, flags);
        for (int i = 1; i <= steps; ++i)
            m->localMouseDragged({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
        m->localMouseUp(to);
        m->updateSprites();
    }
    std::vector<bool> selected(const Ref<CompositeeQuad>& q) const {
        return {q->botLeft()->inspected(), q->botRight()->inspected(), q->topRight()->inspected(),
                q->topLeft()->inspected()};
    }
};
const std::vector<bool> kNone{false, false, false, false}, kAll{true, true, true, true};
}  // namespace

TEST(LayerGroupSpriteManagerTest, LayoutPlacesFiveSpritesPerLayerAndKeepsThemAcrossLayouts) {
    Fixture f;
    auto arr = f.m->quadSpriteArrayForLayer("A");
    ASSERT_TRUE(arr);
    ASSERT_EQ(arr->count(), 5u);
    EXPECT_EQ(arr->lockObjectAtIndex(1)->rect(), gfx::Rect(96.5, 96.5, 7, 7));    // bottom-left
    EXPECT_EQ(arr->lockObjectAtIndex(3)->rect(), gfx::Rect(296.5, 196.5, 7, 7));  // top-right
    EXPECT_EQ(f.m->bgSprite()->rect(), gfx::Rect(-640, -480, 1920, 1440));
    EXPECT_EQ(f.m->canvasSprite()->rect(), gfx::Rect(0, 0, 640, 480));
    const auto body = arr->lockObjectAtIndex(0);
    f.m->setSpritesNeedUpdate();
    f.m->updateSprites();
    EXPECT_EQ(f.m->quadSpriteArrayForLayer("A")->lockObjectAtIndex(0), body);
    // 2 layers x 5 + background + group area; no resize box.
    EXPECT_EQ(f.m->spriteArray()->count(), 12u);

    // A layer switching to its rectangle gets five new sprites in the other dictionary.
    f.group->setQuadMode("A", false);
    f.m->setSpritesNeedUpdate();
    f.m->updateSprites();
    EXPECT_FALSE(f.m->quadSpriteArrayForLayer("A"));
    ASSERT_TRUE(f.m->rectSpriteArrayForLayer("A"));
    EXPECT_NE(f.m->rectSpriteArrayForLayer("A")->lockObjectAtIndex(0), body);
    EXPECT_EQ(f.m->spriteArray()->count(), 12u);

    // An empty group keeps background and group area only; the same size again is no change.
    auto empty = std::make_shared<FakeGroup>();
    f.m->setTarget(empty);
    f.m->updateSprites();
    EXPECT_EQ(f.m->spriteArray()->count(), 2u);
    EXPECT_FALSE(f.m->setLastGroupSize({640, 480}));
    EXPECT_TRUE(f.m->setLastGroupSize({800, 600}));
}

TEST(LayerGroupSpriteManagerTest, HandleClicksSelectAndDragsMoveTheWholeSelection) {
    Fixture f;
    f.click({100, 100});  // A bottom-left alone
    EXPECT_EQ(f.selected(f.a), (std::vector<bool>{true, false, false, false}));
    f.click({300, 100}, kShift);  // add bottom-right
    f.click({300, 200}, kShift);  // add top-right: three corners make a resize box
    EXPECT_EQ(f.m->resizeRect(), gfx::Rect(100, 100, 200, 100));
    EXPECT_TRUE(f.m->resizeSprites()[0]);

    // Dragging a selected corner moves all three; it lands under the handle's centre.
    f.drag({300, 100}, {331, 141}, 0, 5);
    EXPECT_TRUE(near(points(f.a)[1], {331, 141}));
    EXPECT_TRUE(near(points(f.a)[0], {131, 141}));
    EXPECT_TRUE(near(points(f.a)[2], {331, 241}));
    EXPECT_EQ(points(f.a)[3], (gfx::Point{100, 200}));

    // Shift on a selected corner deselects it and the drag that follows moves nothing.
    f.drag({331, 141}, {360, 160}, kShift);
    EXPECT_FALSE(f.a->botRight()->inspected());
    EXPECT_TRUE(near(points(f.a)[1], {331, 141}));
}

TEST(LayerGroupSpriteManagerTest, DraggedCornersSnapUnlessCommandFlipsItAndStayInTheGrownArea) {
    struct Case {
        bool setting;
        uint32_t flags;
        bool snaps;
    };
    for (const Case c :
         {Case{true, 0, true}, Case{true, kCommand, false}, Case{false, 0, false}, Case{false, kCommand, true}}) {
        Fixture f;
        LayerGroupSpriteManager::setSnapGlobal(c.setting);
        f.drag({100, 100}, {402, 302}, c.flags);  // within 3 of B's bottom-left
        EXPECT_EQ(points(f.a)[0], (c.snaps ? gfx::Point{400, 300} : gfx::Point{402, 302}))
            << c.setting << " " << c.flags;
    }
    Fixture f;
    f.drag({100, 100}, {638, 250});  // near the right edge: the centre goes onto it
    EXPECT_EQ(points(f.a)[0], (gfx::Point{640, 250}));
    f.drag({640, 250}, {5000, -5000});  // the handle stays inside the area grown by 35 %
    EXPECT_EQ(points(f.a)[0], (gfx::Point{640 * 1.35 - 3.5, -480 * 0.35 + 3.5}));
}

TEST(LayerGroupSpriteManagerTest, OutlinesBackgroundAndRubberBandsSelect) {
    Fixture f;
    f.click({200, 150});  // inside A's outline
    EXPECT_EQ(f.selected(f.a), kAll);
    f.click({200, 150}, kShift);  // all four selected: Shift deselects them
    EXPECT_EQ(f.selected(f.a), kNone);
    f.click({300, 200});
    f.click({200, 150}, kShift);  // some selected: Shift adds the rest
    EXPECT_EQ(f.selected(f.a), kAll);
    f.click({20, 460}, kShift);  // background with Shift keeps the selection
    EXPECT_EQ(f.selected(f.a), kAll);
    f.click({20, 460});  // without clears it
    EXPECT_EQ(f.selected(f.a), kNone);

    // Along one axis mostly: no band. Both axes past 2: the band selects what it touches.
    f.drag({50, 50}, {60, 51});
    EXPECT_EQ(f.selected(f.a), kNone);
    f.drag({50, 50}, {150, 150});
    EXPECT_EQ(f.selected(f.a), (std::vector<bool>{true, false, false, false}));
    EXPECT_EQ(f.m->selectionRect(), gfx::Rect());
    // Shift over a selected and an unselected corner toggles both; the rest keep their state.
    f.click({400, 300}, kShift);
    f.drag({50, 50}, {350, 150}, kShift, 3);
    EXPECT_EQ(f.selected(f.a), (std::vector<bool>{false, true, false, false}));
    EXPECT_TRUE(f.b->botLeft()->inspected());
}

TEST(LayerGroupSpriteManagerTest, ShiftResizeKeepsTheRatioOnEveryStep) {
    Fixture f;
    f.a->setRect(gfx::Rect(100, 100, 30, 70));
    f.m->setSpritesNeedUpdate();
    f.m->updateSprites();
    f.click({115, 135});
    ASSERT_EQ(f.m->resizeRect(), gfx::Rect(100, 100, 30, 70));
    const gfx::Point grip = quadedit::centre(f.m->resizeSprites()[3]->rect());  // bottom-right
    f.m->localMouseDown(grip, kShift);
    double lastWidth = 30;
    for (int i = 1; i <= 100; ++i) {
        f.m->localMouseDragged({grip.x + i, grip.y});
        const gfx::Rect box = f.m->resizeRect();
        ASSERT_GT(box.size.width, lastWidth) << "step " << i;
        EXPECT_NEAR(box.size.width / box.size.height, 3.0 / 7.0, 1e-9);
        EXPECT_NEAR(box.size.width, 30.0 + i, 1e-9);
        lastWidth = box.size.width;
    }
    f.m->localMouseUp({grip.x + 100, grip.y});
    const auto p = points(f.a);
    EXPECT_NEAR(p[1].x - p[0].x, 130, 1e-9);
    EXPECT_NEAR(p[3].y - p[0].y, 130 * 7.0 / 3.0, 1e-6);
    EXPECT_NEAR(p[3].y, 170, 1e-9);  // the bottom-right bracket moves the bottom edge; the top stays
}

TEST(LayerGroupSpriteManagerTest, ResizeSnapsEdgesToTheGroupAndKeepsOnePoint) {
    Fixture f;
    f.click({200, 150});
    const gfx::Point tr = quadedit::centre(f.m->resizeSprites()[1]->rect());
    f.drag(tr, {tr.x + 337, tr.y});  // right edge to 637: within 4 of 640
    EXPECT_EQ(f.m->resizeRect().maxX(), 640);
    EXPECT_EQ(points(f.a)[1].x, 640);

    const gfx::Point tl = quadedit::centre(f.m->resizeSprites()[0]->rect());
    f.drag(tl, {tl.x + 5000, tl.y});  // far past the right edge: the box keeps 1 point
    EXPECT_NEAR(f.m->resizeRect().size.width, 1, 1e-9);
    EXPECT_NEAR(points(f.a)[1].x - points(f.a)[0].x, 1, 1e-9);
}

TEST(LayerGroupSpriteManagerTest, MouseOverNamesTheLayerOrItsCorner) {
    Fixture f;
    f.m->updateMouseoverQuadNameWithPoint({100, 100});
    EXPECT_EQ(f.m->mouseoverText(), "A BL");
    f.m->updateMouseoverQuadNameWithPoint({100, 200});
    EXPECT_EQ(f.m->mouseoverText(), "A TL");
    f.m->updateMouseoverQuadNameWithPoint({200, 150});
    EXPECT_EQ(f.m->mouseoverText(), "A");
    EXPECT_EQ(f.m->mouseoverSprite(), f.m->quadSpriteArrayForLayer("A")->lockObjectAtIndex(0));
    f.m->updateMouseoverQuadNameWithPoint({20, 20});
    EXPECT_FALSE(f.m->mouseoverText());
    f.m->updateMouseoverQuadNameWithPoint({200, 150});
    f.m->updateMouseoverQuadForExit();
    EXPECT_FALSE(f.m->mouseoverText());
    EXPECT_FALSE(f.m->mouseoverSprite());
}

TEST(LayerGroupSpriteManagerTest, RenderThreadLayoutWhileTheMainThreadDragsAResizeHandle) {
    Fixture f;
    for (int i = 0; i < 6; ++i) f.group->add("L" + std::to_string(i), gfx::Rect(10 * i, 10, 50, 50));
    f.m->setSpritesNeedUpdate();
    f.m->updateSprites();
    f.click({200, 150});
    std::atomic<bool> done{false};
    std::thread render([&] {
        while (!done.load()) {
            f.m->setSpritesNeedUpdate();
            f.m->tryUpdateSprites();
            for (const auto& name : f.m->quadLayerNames())
                if (auto arr = f.m->quadSpriteArrayForLayer(name))
                    for (const auto& s : arr->lockCreateArrayCopy()) (void)s->rect();
        }
    });
    std::thread mover([&] {
        for (int i = 0; i < 300 && !done.load(); ++i)
            for (int k = 0; k < 6; ++k) f.group->layers[0].quad->topLeft()->nudgeLeft();
    });
    const gfx::Point grip = quadedit::centre(f.m->resizeSprites()[3]->rect());
    f.m->localMouseDown(grip, 0);
    for (int i = 1; i <= 200; ++i) f.m->localMouseDragged({grip.x + i % 40, grip.y - i % 30});
    f.m->localMouseUp(grip);
    done = true;
    mover.join();
    render.join();
    EXPECT_TRUE(f.m->tryUpdateSprites());
    EXPECT_EQ(f.m->spriteArray()->count(), 2u + 8 * 5 + 4);
}

TEST(LayerGroupSpriteManagerTest, AnEditorDroppedWhileARenderThreadDrawsItEndsCleanly) {
    Fixture f;
    f.m->updateMouseoverQuadNameWithPoint({100, 100});
    std::atomic<bool> started{false}, done{false};
    std::thread render([&] {
        while (!done.load()) {
            f.m->setLastGroupSize({640.0 + double(started.load()), 480});
            f.m->setSpritesNeedUpdate();
            f.m->tryUpdateSprites();
            for (const auto& name : f.m->quadLayerNames())
                if (auto arr = f.m->quadSpriteArrayForLayer(name))
                    for (const auto& s : arr->lockCreateArrayCopy()) (void)s->rect();
            (void)f.m->mouseoverSprite();
            (void)f.m->mouseoverGLLabel()->string();
            started = true;
        }
    });
    while (!started.load()) std::this_thread::yield();
    f.m->pressAt(kKXSpriteMouseDown, {100, 100}, 0);
    f.m->localMouseDragged({110, 104});
    f.m->prepareToBeDeleted();  // the handles switched off mid-drag
    f.m->localMouseDragged({120, 108});
    f.m->localMouseUp({120, 108});
    done = true;
    render.join();
    EXPECT_TRUE(f.m->deleted());
    EXPECT_TRUE(f.m->quadLayerNames().empty());
    EXPECT_EQ(f.m->mouseoverGLLabel()->string(), "");
    EXPECT_TRUE(near(points(f.a)[0], {110, 104})) << "drags after the drop move nothing";
}

namespace {
// A group whose layout on one thread, once armed, stops at its second reading of the sub-layers
// (the resize box's): the outlines have gone to the back by then, behind the background, which
// follows them only after it. The layout holds the edit lock while it waits to be released.
class PausingGroup : public FakeGroup {
public:
    std::optional<std::vector<Sublayer>> sublayers() const override {
        {
            std::unique_lock lk(pause_);
            if (std::this_thread::get_id() == thread_ && ++reads_ == 2) {
                paused_ = true;
                changed_.notify_all();
                changed_.wait(lk, [&] { return released_; });
            }
        }
        return FakeGroup::sublayers();
    }
    void armOnThisThread() {
        std::lock_guard lk(pause_);
        thread_ = std::this_thread::get_id();
        reads_ = 0;
    }
    bool waitUntilPaused() {
        std::unique_lock lk(pause_);
        return changed_.wait_for(lk, std::chrono::seconds(60), [&] { return paused_; });
    }
    void release() {
        std::lock_guard lk(pause_);
        released_ = true;
        changed_.notify_all();
    }

private:
    mutable std::mutex pause_;
    mutable std::condition_variable changed_;
    std::thread::id thread_;
    mutable int reads_ = 0;
    mutable bool paused_ = false;
    bool released_ = false;
};
}  // namespace

// A press on an output window while a render thread lays the editor out is hit-tested on the
// finished layout, never on one half-way through restacking: the layout is stopped where the
// outline under the press lies behind the background, and the press waits for it.
TEST(LayerGroupSpriteManagerTest, APressDuringARenderThreadsLayoutIsHitTestedOnTheFinishedLayout) {
    CompositeeQuadVertex::uninspectAll();
    auto group = std::make_shared<PausingGroup>();
    Ref<CompositeeQuad> a = group->add("A", gfx::Rect(100, 100, 200, 100));
    group->add("B", gfx::Rect(400, 300, 100, 100));
    Ref<LayerGroupSpriteManager> m = LayerGroupSpriteManager::make();
    m->setTarget(group);
    m->setLastGroupSize({640, 480});
    m->updateSprites();

    std::thread render([&] {
        group->armOnThisThread();
        m->setSpritesNeedUpdate();
        m->tryUpdateSprites();
    });
    ASSERT_TRUE(group->waitUntilPaused());
    std::atomic<pid_t> presserID{0};
    std::atomic<bool> pressed{false};
    std::thread presser([&] {
        presserID = testenv::threadID();
        m->pressAt(kKXSpriteMouseDown, {200, 150}, 0);  // inside A's outline
        pressed = true;
    });
    // Released once the press is done or waits for a lock (the edit lock the layout holds).
    EXPECT_TRUE(testenv::untilEndedOrWaitingForALock(presserID, pressed)) << "the press neither ended nor waited";
    group->release();
    render.join();
    presser.join();
    m->localMouseUp({200, 150});
    EXPECT_EQ((std::vector<bool>{a->botLeft()->inspected(), a->botRight()->inspected(), a->topRight()->inspected(),
                                 a->topLeft()->inspected()}),
              kAll)
        << "the press took the background for A's outline";
    m->prepareToBeDeleted();
    CompositeeQuadVertex::uninspectAll();
}

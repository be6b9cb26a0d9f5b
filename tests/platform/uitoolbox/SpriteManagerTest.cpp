// Sprite managers without a view: which sprite a press reaches, the gesture that follows it,
// order changes, path hit testing, multi-sprite presses, ending a gesture from its own
// callback, drawing order, and edits from other threads while drawing.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/platform/uitoolbox/SpriteTestSupport.h"

using gfx::Point;
using gfx::Rect;
using spritetest::Recorder;

namespace {
// gtest builds a new fixture for each test, so no sprite or recorded action carries over. The
// fixture holds the recorder for the whole test because sprites do not keep their delegate alive.
class SpriteManagerTest : public ::testing::Test {
protected:
    Ref<KXSpriteManager> m = KXSpriteManager::make();
    Ref<Recorder> rec = Recorder::make();
};

// A triangle with its right angle at (0, 0) inside the rect (0, 0, 100, 100).
gfx::Path triangle() {
    // The slanted side is the line x + y = 100, so a point is inside while both coordinates are
    // positive and their sum is below 100: (10, 10) with sum 20 is in, (90, 90) with sum 180 is
    // out although the rect still contains it.
    gfx::Path p;
    p.moveTo({0, 0});
    p.lineTo({100, 0});
    p.lineTo({0, 100});
    p.closePath();
    return p;
}
}  // namespace

// Each case gets its own manager and recorder with two overlapping sprites. The set-up lambda
// changes one or both, then a single press shows which sprite takes it.
TEST_F(SpriteManagerTest, PressReachesFrontMostEligibleSprite) {
    struct Case {
        const char* what;
        std::function<void(KXSprite& bottom, KXSprite& top)> setUp;
        Point at;
        const char* expected;  // nullptr: no sprite takes it
    };
    // The point (50, 50) lies in both sprites, so there the choice rests on order and state alone.
    // At (100, 50) the x equals the top sprite's far edge, which no longer counts as inside, so
    // the 200 wide bottom sprite takes the press.
    const Case cases[] = {
        {"front-most wins", [](KXSprite&, KXSprite&) {}, {50, 50}, "top"},
        {"hidden front skipped", [](KXSprite&, KXSprite& t) { t.setHidden(true); }, {50, 50}, "bottom"},
        {"locked front skipped", [](KXSprite&, KXSprite& t) { t.setLocked(true); }, {50, 50}, "bottom"},
        {"no action callback falls through",
         [](KXSprite&, KXSprite& t) { t.setActionCallback(nullptr); },
         {50, 50},
         "bottom"},
        {"inside the path", [](KXSprite&, KXSprite& t) { t.setBezierPath(triangle()); }, {10, 10}, "top"},
        {"in the rect but outside the path",
         [](KXSprite&, KXSprite& t) { t.setBezierPath(triangle()); },
         {90, 90},
         "bottom"},
        {"path removed again",
         [](KXSprite&, KXSprite& t) {
             // Clearing the path must bring back the plain rect test: (90, 90) misses the triangle
             // but lies in the 100 x 100 rect, so the top sprite takes the press again.
             t.setBezierPath(triangle());
             t.setBezierPath(std::nullopt);
         },
         {90, 90},
         "top"},
        {"all hidden or locked",
         [](KXSprite& b, KXSprite& t) {
             b.setLocked(true);
             t.setHidden(true);
         },
         {50, 50},
         nullptr},
        {"outside every sprite", [](KXSprite&, KXSprite&) {}, {500, 5}, nullptr},
        {"far edge is outside", [](KXSprite&, KXSprite&) {}, {100, 50}, "bottom"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ref<KXSpriteManager> mgr = KXSpriteManager::make();
        Ref<Recorder> r = Recorder::make();
        // Added first and therefore behind: the next sprite is put on top of it.
        Ref<KXSprite> bottom = r->add(mgr, "bottom", Rect(0, 0, 200, 200));
        Ref<KXSprite> top = r->add(mgr, "top", Rect(0, 0, 100, 100));
        c.setUp(*bottom, *top);
        // No release follows, so the pressed sprite is still in use when it is read below.
        bool taken = mgr->localMouseDown(c.at, 0);
        EXPECT_EQ(taken, c.expected != nullptr);
        Ref<KXSprite> inUse = mgr->spriteInUse();
        EXPECT_EQ(inUse ? inUse->userInfo().toString() : "", c.expected ? c.expected : "");
        // Exactly one entry is expected, which also shows that a skipped sprite was not told about
        // the press.
        EXPECT_EQ(r->names(), c.expected ? std::vector<std::string>{c.expected} : std::vector<std::string>{});
    }
}

// A press binds the gesture to one sprite. Drags and the release go to it wherever the pointer is,
// until the release frees it.
TEST_F(SpriteManagerTest, GestureFollowsThePressedSprite) {
    Ref<KXSprite> a = rec->add(m, "a", Rect(0, 0, 50, 50));
    rec->add(m, "b", Rect(60, 0, 50, 50));
    // The flags passed here must still be readable at the release, which is given none of its own.
    ASSERT_TRUE(m->localMouseDown({10, 10}, 0x20000));
    EXPECT_TRUE(a->trackingFlag());
    m->localMouseDragged({70, 20});  // over b: still a's gesture
    m->localMouseDragged({80, 30});
    m->localMouseUp({85, 35});
    EXPECT_EQ(rec->names(), (std::vector<std::string>{"a", "a", "a", "a"}));
    EXPECT_EQ(rec->types(), (std::vector<int>{1, 2, 2, 3}));
    // The sprite stays where it is: the delta is the pointer's displacement since the press.
    EXPECT_EQ(rec->actions[0].delta, (Point{0, 0}));
    // Pointer minus press point: (70, 20) - (10, 10) = (60, 10). For the release it is (85, 35) -
    // (10, 10) = (75, 25).
    EXPECT_EQ(rec->actions[1].delta, (Point{60, 10}));
    EXPECT_EQ(rec->actions[3].delta, (Point{75, 25}));
    EXPECT_EQ(rec->actions[3].downCoords, (Point{10, 10}));
    EXPECT_EQ(rec->actions[3].coords, (Point{85, 35}));
    EXPECT_EQ(rec->actions[3].downFlags, 0x20000u);
    EXPECT_TRUE(rec->actions[0].inBounds);
    // The release at (85, 35) is outside a's 50 x 50 rect. It is still delivered to a, and the
    // flag tells the callback that the pointer has left.
    EXPECT_FALSE(rec->actions[3].inBounds);
    EXPECT_FALSE(a->trackingFlag());
    EXPECT_EQ(m->spriteInUse(), nullptr);
    m->localMouseDragged({1, 1});  // after the release nothing is in use
    EXPECT_EQ(rec->actions.size(), 4u);
}

// Covers the usual way to drag a handle: the callback adds the delta to the sprite's own rect on
// each drag. This works if the delta takes account of how far the sprite has already moved.
TEST_F(SpriteManagerTest, SpriteMovedByItsDeltaFollowsThePointer) {
    Ref<KXSprite> handle = rec->add(m, "h", Rect(10, 10, 8, 8));
    rec->onAction = [](const Ref<KXSprite>& s) {
        // The callback also runs for the press and the release, which must not move the sprite.
        if (s->lastActionType() != kKXSpriteMouseDragged) return;
        Rect r = s->rect();
        // The press at (12, 13) grabs the handle 2, 3 from its origin. The drag to (20, 13) gives
        // (8, 0) and moves the origin to (18, 10). The next, to (25, 40), must give (5, 27) and
        // not the full (13, 27) since the press, or the first step would be added twice.
        s->setRect(r.offsetBy(s->mouseDownDelta().x, s->mouseDownDelta().y));
    };
    ASSERT_TRUE(m->localMouseDown({12, 13}, 0));
    for (Point p : {Point{20, 13}, Point{25, 40}, Point{5, 0}}) {
        m->localMouseDragged(p);
        // The grab point inside the handle stays under the pointer.
        EXPECT_EQ(handle->rect().origin, (Point{p.x - 2, p.y - 3}));
    }
    m->localMouseUp({5, 0});
}

TEST_F(SpriteManagerTest, PressTypesAndRightButton) {
    rec->add(m, "s", Rect(0, 0, 10, 10));
    // The press type is passed in here, so a double click starts a gesture like a plain press and
    // ends with the same release.
    EXPECT_TRUE(m->receivedMouseDown(kKXSpriteDoubleClick, {1, 1}, 0));
    m->localMouseUp({1, 1});
    EXPECT_TRUE(m->localRightMouseDown({2, 2}, kKXSpriteRightMouseDown));
    // Both buttons share the drag call: within a right-button gesture it is recorded as an
    // ordinary drag, type 2.
    m->localMouseDragged({3, 3});
    m->localRightMouseUp({4, 4});
    EXPECT_EQ(rec->types(), (std::vector<int>{4, 3, 5, 2, 6}));
    // The second press replaces the first one's down point, (1, 1), so its drag measures from (2,
    // 2).
    EXPECT_EQ(rec->actions[3].downCoords, (Point{2, 2}));
}

TEST_F(SpriteManagerTest, OrderChangesMoveDrawingAndHits) {
    Ref<KXSprite> a = rec->add(m, "a", Rect(0, 0, 10, 10));
    Ref<KXSprite> b = rec->add(m, "b", Rect(0, 0, 10, 10));
    Ref<KXSprite> c = rec->add(m, "c", Rect(0, 0, 10, 10), /*top=*/false);
    // The sprite array runs from front to back, the reverse of the drawing order checked further
    // down.
    auto order = [&] {
        std::vector<std::string> names;
        for (auto& s : m->spriteArray()->lockCreateArrayCopy()) names.push_back(s->userInfo().toString());
        return names;
    };
    // b was put on top of a, and c was added at the bottom.
    EXPECT_EQ(order(), (std::vector<std::string>{"b", "a", "c"}));
    c->bringToFront();
    EXPECT_EQ(order(), (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(m->spriteAtPoint({5, 5}), c);
    // c is already last, so this leaves b, a, c. Sending b back then puts it behind c, giving a,
    // c, b.
    c->sendToBack();
    b->sendToBack();
    EXPECT_EQ(order(), (std::vector<std::string>{"a", "c", "b"}));
    m->localMouseDown({5, 5}, 0);
    m->localMouseUp({5, 5});
    EXPECT_EQ(rec->names(), (std::vector<std::string>{"a", "a"}));
    m->drawRect(Rect(0, 0, 100, 100));
    EXPECT_EQ(rec->drawn, (std::vector<std::string>{"b", "c", "a"}));  // bottom first

    // Removed sprites are neither drawn nor reordered back in.
    m->removeSprite(c);
    // The test still holds a reference to the removed sprite, so its order methods can be called
    // and must not put it back in the array.
    c->bringToFront();
    EXPECT_EQ(order(), (std::vector<std::string>{"a", "b"}));
    // A null entry in the list is passed over.
    m->removeSpritesFromArray({a, b, nullptr});
    EXPECT_EQ(m->spriteArray()->count(), 0u);
}

// Drawing and pressing use different rules: a locked sprite takes no press but is still drawn,
// while a hidden one gets neither.
TEST_F(SpriteManagerTest, DrawRectDrawsShownSpritesMeetingTheRect) {
    rec->add(m, "left", Rect(0, 0, 10, 10));
    rec->add(m, "right", Rect(100, 0, 10, 10));
    rec->add(m, "hidden", Rect(0, 0, 10, 10))->setHidden(true);
    rec->add(m, "locked", Rect(0, 0, 10, 10))->setLocked(true);
    // The rect at x = 200 does not meet the drawn area, but the path at the origin does, so the
    // sprite appears in the list because of its path.
    Ref<KXSprite> shaped = rec->add(m, "path", Rect(200, 0, 1, 1));
    shaped->setBezierPath(gfx::Path::withRect(Rect(0, 0, 5, 5)));  // drawn where its path is
    m->drawRect(Rect(0, 0, 20, 20));
    EXPECT_EQ(rec->drawn, (std::vector<std::string>{"left", "locked", "path"}));
    // No drawing context stays current once the pass is over.
    EXPECT_EQ(KXSpriteManager::currentContext(), nullptr);
}

TEST_F(SpriteManagerTest, CheckRectTouchesRectsAndPaths) {
    Ref<KXSprite> box = rec->add(m, "box", Rect(0, 0, 10, 10));
    Ref<KXSprite> tri = rec->add(m, "tri", Rect(0, 0, 100, 100));
    tri->setBezierPath(triangle());
    struct Case {
        Rect r;
        bool box, tri;
    };
    // Mere contact counts here: the rect at (10, 10) touches the box's corner and passes, whereas
    // a press on a far edge misses. The triangle needs more than a corner test: the band has no
    // vertex of it inside, and the rect at (20, 20) reaches only (25, 25), sum 50, so it crosses
    // no side at all.
    const Case cases[] = {
        {Rect(5, 5, 20, 20), true, true},        // overlaps both
        {Rect(10, 10, 5, 5), true, true},        // touches the box's corner
        {Rect(80, 80, 10, 10), false, false},    // in the triangle's rect, outside the triangle
        {Rect(-10, 40, 200, 5), false, true},    // a band crossing the triangle, no vertex inside
        {Rect(20, 20, 5, 5), false, true},       // wholly inside the triangle
        {Rect(-50, -50, 300, 300), true, true},  // containing both
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r.x() << "," << c.r.y());
        EXPECT_EQ(box->checkRect(c.r), c.box);
        EXPECT_EQ(tri->checkRect(c.r), c.tri);
    }
}

// With multi-sprite interaction on, a press goes to every sprite under the point from front to
// back. The drop-out setting means two things: a sprite further back is left out, while a
// front-most one takes the press alone.
TEST_F(SpriteManagerTest, MultiSpritePressesReachOverlappingSprites) {
    struct Case {
        const char* what;
        bool multi;
        bool dropTop, dropMiddle;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"single", false, false, false, {"top"}},
        {"multi", true, false, false, {"top", "middle", "bottom"}},
        {"multi, middle drops out", true, false, true, {"top", "bottom"}},
        {"multi, front-most drops out: it alone", true, true, false, {"top"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ref<KXSpriteManager> mgr = KXSpriteManager::make();
        Ref<Recorder> r = Recorder::make();
        mgr->setAllowMultiSpriteInteraction(c.multi);
        r->add(mgr, "bottom", Rect(0, 0, 10, 10));
        r->add(mgr, "middle", Rect(0, 0, 10, 10))->setDropFromMultiSpriteActions(c.dropMiddle);
        r->add(mgr, "top", Rect(0, 0, 10, 10))->setDropFromMultiSpriteActions(c.dropTop);
        // Away from the press point, so it must not appear in any expected list.
        r->add(mgr, "elsewhere", Rect(50, 50, 10, 10));
        mgr->localMouseDown({5, 5}, 0);
        EXPECT_EQ(r->names(), c.expected);
        // Emptied so that the release is compared by itself with the same list as the press.
        r->actions.clear();
        mgr->localMouseUp({5, 5});
        EXPECT_EQ(r->names(), c.expected);  // the release reaches the same sprites
        EXPECT_EQ(mgr->spriteInUse(), nullptr);
    }
}

// The action callback runs while the manager is still handing out the event, so changes made
// inside it must take effect at once and must not upset the sprites still waiting for their turn.
TEST_F(SpriteManagerTest, CallbacksMayEndOrRedirectTheGesture) {
    m->setAllowMultiSpriteInteraction(true);
    Ref<KXSprite> other = rec->add(m, "other", Rect(100, 100, 10, 10));
    rec->add(m, "under", Rect(0, 0, 10, 10));
    Ref<KXSprite> top = rec->add(m, "top", Rect(0, 0, 10, 10));

    // Ended during the press: the sprite below gets no press, drag or release.
    rec->onAction = [&](const Ref<KXSprite>& s) {
        // Multi-sprite interaction is on, so "under" would be next to get this press if the
        // session went on.
        if (s == top) m->terminatePresentMouseSession();
    };
    // The press still counts as taken, although its gesture ended before the call returned.
    EXPECT_TRUE(m->localMouseDown({5, 5}, 0));
    m->localMouseDragged({6, 6});
    m->localMouseUp({6, 6});
    EXPECT_EQ(rec->names(), (std::vector<std::string>{"top"}));
    EXPECT_FALSE(top->trackingFlag());

    // Handed to another sprite, which gets the rest of the gesture alone.
    rec->actions.clear();
    rec->onAction = [&](const Ref<KXSprite>& s) {
        // The new sprite lies at (100, 100), far from the pointer. It gets the drag and the
        // release because it was put in use, not because it was hit, and "under" no longer gets
        // the press.
        if (s == top && s->lastActionType() == kKXSpriteMouseDown) m->setSpriteInUse(other);
    };
    m->localMouseDown({5, 5}, 0);
    m->localMouseDragged({7, 7});
    m->localMouseUp({8, 8});
    EXPECT_EQ(rec->names(), (std::vector<std::string>{"top", "other", "other"}));

    // A callback may remove its own sprite and add new ones.
    rec->actions.clear();
    rec->onAction = [&](const Ref<KXSprite>& s) {
        if (s != top) return;
        // The press still goes on to "under" after this removal. The removed sprite gets no
        // release, and the one added during the press joins neither the press nor the release,
        // though it lies under the pointer.
        m->removeSprite(s);
        rec->add(m, "new", Rect(0, 0, 10, 10));
    };
    m->localMouseDown({5, 5}, 0);
    m->localMouseUp({5, 5});
    EXPECT_EQ(rec->names(), (std::vector<std::string>{"top", "under", "under"}));
    // "other", "under" and "new" remain.
    EXPECT_EQ(m->spriteArray()->count(), 3u);
}

TEST_F(SpriteManagerTest, GoneDelegateAndTeardown) {
    Ref<KXSprite> s = rec->add(m, "s", Rect(0, 0, 10, 10));
    Ref<Object> info = Recorder::make();
    s->setNRUserInfo(info);
    EXPECT_EQ(s->NRUserInfo(), info);
    info.reset();
    EXPECT_EQ(s->NRUserInfo(), nullptr);  // not retained

    WeakRef<Recorder> weak = rec;
    // Drops the last strong reference, which a sprite holding its delegate would have prevented.
    rec.reset();
    EXPECT_TRUE(weak.expired());                // the sprite does not keep its delegate
    EXPECT_TRUE(m->localMouseDown({1, 1}, 0));  // taken, but nobody is told
    m->drawRect(Rect(0, 0, 10, 10));

    // The press above had no release, so teardown must also let go of the sprite in use, besides
    // emptying the array and refusing new sprites.
    m->prepareToBeDeleted();
    EXPECT_TRUE(m->deleted());
    EXPECT_EQ(m->spriteInUse(), nullptr);
    EXPECT_EQ(m->spriteArray()->count(), 0u);
    EXPECT_EQ(m->makeNewSpriteAtTopForRect(Rect(0, 0, 1, 1)), nullptr);
    EXPECT_FALSE(m->localMouseDown({1, 1}, 0));
    s->receivedEvent(kKXSpriteMouseUp, {1, 1}, 0);  // a released sprite ignores input
    // The type is still that of the earlier press, which shows that the release just sent was
    // ignored.
    EXPECT_EQ(s->lastActionType(), kKXSpriteMouseDown);
}

TEST_F(SpriteManagerTest, DrawingOnAThreadWhileSpritesChange) {
    for (int i = 0; i < 20; ++i) rec->add(m, "s" + std::to_string(i), Rect(i, i, 10, 10));
    std::atomic<bool> stop{false};
    std::atomic<int> passes{0};
    // The draw callback runs on the drawing thread only and must not touch the recorder.
    for (auto& s : m->spriteArray()->lockCreateArrayCopy())
        s->setDrawCallback([](Object&, const Ref<KXSprite>& sp) { (void)sp->rect(); });
    std::thread drawer([&] {
        while (!stop.load()) {
            m->drawRect(Rect(0, 0, 100, 100));
            passes.fetch_add(1);
        }
    });
    // Every round inserts, moves, reorders and removes a sprite while the other thread may be
    // walking the array.
    for (int i = 0; i < 500; ++i) {
        Ref<KXSprite> s = m->makeNewSpriteAtTopForRect(Rect(0, 0, 5, 5));
        s->setRect(Rect(i % 50, 0, 5, 5));
        s->sendToBack();
        if (auto first = m->spriteArray()->lockFirstObject()) first->bringToFront();
        m->removeSprite(s);
    }
    // At least one pass ran while the edits went on or right after them.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (passes.load() < 1 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    // The drawing loop ends on this flag alone, so it has to be set before the join.
    stop = true;
    drawer.join();
    EXPECT_GE(passes.load(), 1);
    // Each temporary sprite was removed in its own round, so the 20 originals remain, none lost or
    // doubled by the reordering.
    EXPECT_EQ(m->spriteArray()->count(), 20u);
}

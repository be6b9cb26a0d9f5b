// Sprite views in an offscreen window: layout before the first draw or press and after size
// changes, gestures routed to sprites in view coordinates, presses falling through to hosted
// KXViews, drawing order in the view's pixels, and teardown.

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"
#include "platform/ui/gfx/Context.h"
#include "platform/uitoolbox/KXSpriteView.h"
#include "platform/uitoolbox/KXView.h"
#include "tests/platform/uitoolbox/SpriteTestSupport.h"

using gfx::Point;
using gfx::Rect;
using spritetest::Recorder;
using ui::EventType;

namespace {
// Fills its rect with the colour kept in the sprite's name ("red", "blue", ...).
void fillSprite(Object&, const Ref<KXSprite>& s) {
    // A context is current only during a drawing pass, so this function works as a draw callback
    // and not when called directly.
    gfx::Context* ctx = KXSpriteManager::currentContext();
    ASSERT_NE(ctx, nullptr);
    ctx->setFillColor(ui::Color::system(s->userInfo().toString()));
    ctx->fillRect(s->rect());
}

// Two sprites splitting the bounds into halves, laid out in updateSprites.
class HalvesView : public KXSpriteView {
public:
    static Ref<HalvesView> make(const Rect& frame) { return makeView<HalvesView>(frame); }

    // The count lets a test check that creating a view runs this once.
    void generalInit() override {
        KXSpriteView::generalInit();
        ++generalInits;
        rec = Recorder::make();
        // Both halves start with empty rects and cannot be hit until a layout has run. A press
        // that reaches one therefore proves that the layout came first.
        left = rec->add(spriteManager(), "left", Rect());
        right = rec->add(spriteManager(), "right", Rect());
    }
    void updateSprites() override {
        Rect b = bounds();
        // With bounds 200 wide, the left sprite covers x from 0 to 100 and the right one from 100
        // to 200.
        left->setRect(Rect(0, 0, b.width() / 2, b.height()));
        right->setRect(Rect(b.width() / 2, 0, b.width() / 2, b.height()));
        layouts.push_back(b.size);
        // The hook runs ahead of the base's part, so a layout request made in it has to survive
        // whatever the base then does.
        if (duringLayout) duringLayout();
        KXSpriteView::updateSprites();
    }

    std::function<void()> duringLayout;  // runs inside each layout, before the base's part
    int generalInits = 0;
    std::vector<gfx::Size> layouts;
    Ref<Recorder> rec;
    Ref<KXSprite> left, right;

protected:
    using KXSpriteView::KXSpriteView;
    friend struct ::ObjectFactory;
};

class SpriteViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        app = ui::Application::sharedApplication();
        window = ui::Window::initWithContentRect(Rect(50, 50, 300, 200), ui::kTitledWindowMask);
        window->setContentView(ui::View::make());
        // The offset from the content view's corner makes view and window coordinates differ, so a
        // missing conversion shows up in the tests.
        view = HalvesView::make(Rect(30, 20, 200, 100));
        window->contentView()->addSubview(view);
    }
    // The application object is shared between tests, so each one closes its own window.
    void TearDown() override { window->close(); }

    // Sends a mouse event at a point given in the sprite view's coordinates.
    void send(EventType type, Point inView, uint32_t flags = 0, int clicks = 1) {
        // Window events carry window coordinates, hence the view's origin is added: (150, 50) is
        // sent as (180, 70). This holds only while the view stays at (30, 20).
        window->sendEvent(ui::Event::mouseEvent(type, {inView.x + 30, inView.y + 20}, flags, clicks));
    }

    Ref<ui::Application> app;
    Ref<ui::Window> window;
    Ref<HalvesView> view;
};
}  // namespace

TEST_F(SpriteViewTest, LayoutRunsBeforeThePressAndAfterSizeChanges) {
    EXPECT_EQ(view->generalInits, 1);
    EXPECT_TRUE(view->spritesNeedUpdate());
    EXPECT_TRUE(view->layouts.empty());
    send(EventType::LeftMouseDown, {150, 50});  // laid out first, so the right half takes it
    send(EventType::LeftMouseUp, {150, 50});
    // One layout serves both events: the press cleared the need and the release did not lay out
    // again.
    EXPECT_EQ(view->layouts, (std::vector<gfx::Size>{{200, 100}}));
    EXPECT_EQ(view->rec->names(), (std::vector<std::string>{"right", "right"}));
    EXPECT_FALSE(view->spritesNeedUpdate());

    view->setFrameSize({400, 100});
    // A size change just marks the layout as due; the work waits for the next draw or press.
    EXPECT_TRUE(view->spritesNeedUpdate());
    view->grab();                          // a draw lays out again
    view->setFrame(Rect(0, 0, 400, 100));  // same size: no new layout
    view->grab();
    EXPECT_EQ(view->layouts, (std::vector<gfx::Size>{{200, 100}, {400, 100}}));
    // Half of the new width of 400.
    EXPECT_EQ(view->right->rect(), Rect(200, 0, 200, 100));
}

TEST_F(SpriteViewTest, ARequestDuringALayoutLaysOutAgain) {
    struct Case {
        const char* name;
        bool requestDuringFirst;
        size_t layouts;  // after two updateSpritesIfNeeded
    };
    const Case cases[] = {{"request during the layout", true, 2}, {"no request", false, 1}};
    for (const Case& c : cases) {
        view->layouts.clear();
        // Every case starts with a layout due, whatever the previous one left behind.
        view->setSpritesNeedUpdate(true);
        bool first = true;
        // The hook refers to variables of this loop round, so it is cleared after the loop before
        // another layout runs.
        view->duringLayout = [&] {
            // Only the first layout asks for another. If each one asked, the flag would never
            // clear.
            if (std::exchange(first, false) && c.requestDuringFirst) view->setSpritesNeedUpdate(true);
        };
        view->updateSpritesIfNeeded();
        // The request must neither be lost when the running layout finishes nor start a nested
        // layout; it stays pending for the next call.
        EXPECT_EQ(view->spritesNeedUpdate(), c.requestDuringFirst) << c.name;
        view->updateSpritesIfNeeded();
        // The second call lays out only if a request is pending, so the count is 2 with one and 1
        // without.
        EXPECT_EQ(view->layouts.size(), c.layouts) << c.name;
        EXPECT_FALSE(view->spritesNeedUpdate()) << c.name;
    }
    // A layout called directly still leaves the flag clear.
    view->duringLayout = nullptr;
    view->setSpritesNeedUpdate(true);
    view->updateSprites();
    EXPECT_FALSE(view->spritesNeedUpdate());
}

TEST_F(SpriteViewTest, GesturesReachSpritesInViewCoordinates) {
    struct Case {
        const char* what;
        EventType down, drag, up;
        int clicks;
        std::vector<int> expected;
        // The press type the view itself reports, equal to the first recorded action type.
        int downType;
    };
    const Case cases[] = {
        {"left", EventType::LeftMouseDown, EventType::LeftMouseDragged, EventType::LeftMouseUp, 1, {1, 2, 2, 3}, 1},
        {"double click",
         EventType::LeftMouseDown,
         EventType::LeftMouseDragged,
         EventType::LeftMouseUp,
         2,
         {4, 2, 2, 3},
         4},
        {"right", EventType::RightMouseDown, EventType::RightMouseDragged, EventType::RightMouseUp, 1, {5, 2, 2, 6}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view->rec->actions.clear();
        // Shift is held at the press and Command during the drags, so flags of the press and of
        // the latest event cannot be mixed up unnoticed.
        send(c.down, {150, 50}, ui::kShiftKeyMask, c.clicks);
        EXPECT_TRUE(view->mouseIsDown());
        EXPECT_EQ(view->mouseDownEventType(), c.downType);
        send(c.drag, {160, 70}, ui::kCommandKeyMask);
        send(c.drag, {20, 90}, ui::kCommandKeyMask);  // over the other sprite: still this one's gesture
        EXPECT_EQ(view->modifierFlags(), ui::kCommandKeyMask);
        EXPECT_EQ(view->lastMouseEvent().type, c.drag);
        send(c.up, {20, 95});
        EXPECT_FALSE(view->mouseIsDown());
        // The flags of the press stay readable after the release, which came with none.
        EXPECT_EQ(view->mouseDownModifierFlags(), ui::kShiftKeyMask);

        EXPECT_EQ(view->rec->types(), c.expected);
        EXPECT_EQ(view->rec->names(), (std::vector<std::string>(4, "right")));
        ASSERT_EQ(view->rec->actions.size(), 4u);
        EXPECT_EQ(view->rec->actions[0].coords, (Point{150, 50}));
        EXPECT_EQ(view->rec->actions[1].delta, (Point{10, 20}));
        // Measured from the press: (20, 95) - (150, 50) = (-130, 45). Negative parts are kept.
        EXPECT_EQ(view->rec->actions[3].delta, (Point{-130, 45}));
        EXPECT_EQ(view->rec->actions[3].downFlags, ui::kShiftKeyMask);
        EXPECT_EQ(view->spriteManager()->spriteInUse(), nullptr);
    }
}

TEST_F(SpriteViewTest, PressFallsThroughToAHostedView) {
    // Takes both halves out of the way, one by locking and one by hiding, since any sprite of the
    // view that can be hit comes before the hosted views.
    view->left->setLocked(true);
    view->right->setHidden(true);
    Ref<KXView> plain = KXView::initWithFrame(Rect(10, 10, 50, 50));
    Ref<KXView> flipped = KXView::initWithFrame(Rect(120, 10, 50, 50));
    flipped->setFlipped(true);
    view->addKXSubview(plain);
    view->addKXSubview(flipped);
    EXPECT_EQ(plain->containerView(), view);
    Ref<Recorder> rec = Recorder::make();
    rec->add(plain->spriteManager(), "inner", Rect(0, 0, 20, 20));
    rec->add(flipped->spriteManager(), "innerFlipped", Rect(0, 0, 20, 20));  // its top-left corner

    struct Case {
        Point press, drag;
        const char* sprite;  // nullptr: the view's own gesture, nothing hit
        KXView* clicked;
        Point local, localDrag;
    };
    // The plain view starts at (10, 10), so (15, 15) becomes (5, 5). The flipped one spans x 120
    // to 170 and y 10 to 60 and counts y down from its top, so (125, 55) becomes (125 - 120, 60 -
    // 55) = (5, 5), and the drag up in y to 10 there is a move down on screen.
    const Case cases[] = {
        {{15, 15}, {25, 40}, "inner", plain.get(), {5, 5}, {15, 30}},
        {{45, 45}, {46, 46}, nullptr, plain.get(), {}, {}},  // in the hosted view, on none of its sprites
        {{125, 55}, {130, 50}, "innerFlipped", flipped.get(), {5, 5}, {10, 10}},
        {{100, 90}, {101, 90}, nullptr, nullptr, {}, {}},  // on nothing at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.press.x << "," << c.press.y);
        rec->actions.clear();
        send(EventType::LeftMouseDown, c.press);
        // A hosted view counts as clicked even if none of its sprites is hit; on empty space the
        // value goes back to null.
        EXPECT_EQ(view->clickedSubview().get(), c.clicked);
        send(EventType::LeftMouseDragged, c.drag);
        send(EventType::LeftMouseUp, c.drag);
        if (!c.sprite) {
            EXPECT_TRUE(rec->actions.empty());
            continue;
        }
        ASSERT_EQ(rec->actions.size(), 3u);
        EXPECT_EQ(rec->names(), (std::vector<std::string>(3, c.sprite)));
        EXPECT_EQ(rec->actions[0].coords, c.local);
        EXPECT_EQ(rec->actions[1].coords, c.localDrag);
        EXPECT_EQ(rec->types(), (std::vector<int>{1, 2, 3}));
    }
    // A sprite of the view in front of the hosted view takes the press first.
    view->left->setLocked(false);
    send(EventType::LeftMouseDown, {15, 15});
    send(EventType::LeftMouseUp, {15, 15});
    EXPECT_EQ(view->clickedSubview(), nullptr);
    // These two entries are all the view's own recorder holds, so none of the presses in the loop
    // reached its locked or hidden sprites.
    EXPECT_EQ(view->rec->names(), (std::vector<std::string>{"left", "left"}));

    // Two offsets are taken off: the window point (45, 35) minus the sprite view's (30, 20) and
    // the hosted view's (10, 10) leaves (5, 5).
    EXPECT_EQ(plain->convertPointFromWinCoords({30 + 15, 20 + 15}), (Point{5, 5}));
    plain->removeFromSuperview();
    EXPECT_EQ(plain->containerView(), nullptr);
    EXPECT_EQ(view->kxSubviews().size(), 1u);
}

// A hosted view in bounds orientation 1: its bounds run along its height, presses reach its
// sprites in the turned bounds and the sprites draw turned into the frame.
TEST_F(SpriteViewTest, AVerticalHostedViewTurnsItsBounds) {
    view->left->setLocked(true);
    view->right->setHidden(true);
    Ref<KXView> tall = KXView::initWithFrame(Rect(10, 10, 20, 60));
    tall->setBoundsOrientation(1);
    // Width and height trade places: a frame of 20 x 60 gives bounds of 60 x 20.
    EXPECT_EQ(tall->bounds(), Rect(0, 0, 60, 20));
    view->addKXSubview(tall);
    Ref<Recorder> rec = Recorder::make();
    Ref<KXSprite> lowEnd = rec->add(tall->spriteManager(), "red", Rect(0, 0, 15, 20));  // the first quarter
    lowEnd->setDrawCallback(fillSprite);
    lowEnd->setUserInfo(Value("red"));

    // Within the frame this is (10, 5). The bounds' x is the height above the bottom, 5, and y is
    // the distance from the right edge, 20 - 10 = 10. The drag to (14, 50) is (4, 40) in the frame
    // and so becomes (40, 16).
    send(EventType::LeftMouseDown, {20, 15});
    send(EventType::LeftMouseDragged, {14, 50});
    send(EventType::LeftMouseUp, {14, 50});
    ASSERT_EQ(rec->actions.size(), 3u);
    EXPECT_EQ(rec->actions[0].coords, (Point{5, 10})) << "x up from the bottom, y from the right edge";
    EXPECT_EQ(rec->actions[1].coords, (Point{40, 16}));
    EXPECT_EQ(tall->convertPointFromWinCoords({30 + 20, 20 + 15}), (Point{5, 10}));
    // Turning the whole bounds back must cover the frame exactly.
    EXPECT_EQ(tall->convertRectToContainer(tall->bounds()), tall->frame());

    Ref<ui::Image> img = view->grab();
    ASSERT_TRUE(img);
    auto at = [&](int x, int y) { return img->rgbaAt(x, 99 - y); };
    // The sprite's 15 of 60 units fill the frame from y = 10 to 25, so y = 15 shows its colour and
    // y = 50 does not.
    EXPECT_EQ(at(15, 15), 0xFF0000FFu) << "the first quarter is the frame's bottom";
    EXPECT_NE(at(15, 50), 0xFF0000FFu);

    tall->setBoundsOrientation(0);
    EXPECT_EQ(tall->bounds(), Rect(0, 0, 20, 60));
}

TEST_F(SpriteViewTest, DrawsShownSpritesBottomFirstThenHostedViews) {
    Ref<KXSpriteManager> m = view->spriteManager();
    view->left->setDrawCallback(fillSprite);
    view->right->setDrawCallback(fillSprite);
    // The fill callback reads its colour from the name, so the halves are renamed before the first
    // draw.
    view->left->setUserInfo(Value("red"));
    view->right->setUserInfo(Value("blue"));
    Ref<Recorder> rec = Recorder::make();
    Ref<KXSprite> above = rec->add(m, "green", Rect(80, 0, 40, 40));  // across both halves, on top
    // Covers the whole view in front of the other sprites; if it were drawn, all the sprite
    // colours checked below would be white.
    Ref<KXSprite> hidden = rec->add(m, "white", Rect(0, 0, 200, 100));
    Ref<KXSprite> behind = rec->add(m, "yellow", Rect(0, 60, 200, 40), /*top=*/false);
    for (auto& s : {above, hidden, behind}) s->setDrawCallback(fillSprite);
    hidden->setHidden(true);
    Ref<KXView> hosted = KXView::initWithFrame(Rect(170, 70, 20, 20));
    hosted->setClearColor(ui::Color::system("black"));
    view->addKXSubview(hosted);

    // The halves still have empty rects at this point. The grab lays them out before it draws.
    Ref<ui::Image> img = view->grab();
    ASSERT_TRUE(img);
    ASSERT_EQ(img->width(), 200);
    // Image rows run from the top: view y → row 99 - y.
    auto at = [&](int x, int y) { return img->rgbaAt(x, 99 - y); };
    EXPECT_EQ(at(10, 10), 0xFF0000FFu);   // left half
    EXPECT_EQ(at(190, 10), 0x0000FFFFu);  // right half
    EXPECT_EQ(at(90, 20), 0x00FF00FFu);   // the front sprite over the left half
    EXPECT_EQ(at(110, 20), 0x00FF00FFu);  // and over the right half
    EXPECT_EQ(at(10, 80), 0xFF0000FFu);   // the bottom sprite is painted over
    EXPECT_EQ(at(180, 80), 0x000000FFu);  // hosted views come after the sprites
}

TEST_F(SpriteViewTest, HostedViewsFollowSizeChangesByTheirMasks) {
    struct Case {
        // Growth goes in equal shares to the parts the mask names, whatever their size. With the
        // left margin and the width both flexible, the extra 100 splits into 50 and 50: x goes
        // from 20 to 70 and the width from 60 to 110. With the height and the top margin flexible,
        // the extra 60 adds 30 to the height.
        unsigned mask;
        Rect expected;
    };
    // The host grows by (100, 60) from 200 x 100.
    const Case cases[] = {
        {kKXViewNotSizable, Rect(20, 10, 60, 30)},
        {kKXViewMinXMargin, Rect(120, 10, 60, 30)},
        {kKXViewMaxXMargin, Rect(20, 10, 60, 30)},
        {kKXViewWidthSizable, Rect(20, 10, 160, 30)},
        {kKXViewMinXMargin | kKXViewWidthSizable, Rect(70, 10, 110, 30)},
        {kKXViewMinYMargin, Rect(20, 70, 60, 30)},
        {kKXViewHeightSizable | kKXViewMaxYMargin, Rect(20, 10, 60, 60)},
        {kKXViewWidthSizable | kKXViewHeightSizable, Rect(20, 10, 160, 90)},
    };
    std::vector<Ref<KXView>> hosted;
    for (const Case& c : cases) {
        hosted.push_back(KXView::initWithFrame(Rect(20, 10, 60, 30)));
        hosted.back()->setAutoresizingMask(c.mask);
        view->addKXSubview(hosted.back());
    }
    Ref<KXView> inner = KXView::initWithFrame(Rect(0, 0, 60, 10));
    inner->setAutoresizingMask(kKXViewWidthSizable);
    // Nested in the last case's view, which grows in both directions, so a resize has to pass
    // through two levels.
    hosted.back()->addSubview(inner);
    // Clears the pending layout, so that the flag found after the resize must come from the resize
    // itself.
    inner->updateSpritesIfNeeded();

    view->setFrameSize({300, 160});
    for (size_t i = 0; i < hosted.size(); ++i) {
        SCOPED_TRACE(cases[i].mask);
        EXPECT_EQ(hosted[i]->frame(), cases[i].expected);
    }
    // The width grows by the superview's 100, from 60 to 160. The height stays at 10, as the mask
    // does not name it.
    EXPECT_EQ(inner->frame(), Rect(0, 0, 160, 10));  // follows its own superview
    EXPECT_TRUE(inner->spritesNeedUpdate());
    // The container is the sprite view at the root, however deep the nesting, while the superview
    // is the direct parent.
    EXPECT_EQ(inner->containerView(), view);
    EXPECT_EQ(inner->superview(), hosted.back());
}

TEST_F(SpriteViewTest, TeardownReleasesSpritesAndHostedViews) {
    Ref<KXView> hosted = KXView::initWithFrame(Rect(0, 0, 10, 10));
    view->addKXSubview(hosted);
    // Held separately so that the manager's state can still be read after the view's teardown.
    Ref<KXSpriteManager> m = view->spriteManager();
    // The view stays in its window after this, so events and draws can still arrive and must do
    // nothing.
    view->prepareToBeDeleted();
    EXPECT_TRUE(view->deleted());
    EXPECT_TRUE(m->deleted());
    EXPECT_TRUE(hosted->deleted());
    EXPECT_TRUE(view->kxSubviews().empty());
    // Before the teardown this point lay in both the left half and the hosted view.
    send(EventType::LeftMouseDown, {10, 10});
    send(EventType::LeftMouseUp, {10, 10});
    EXPECT_TRUE(view->rec->actions.empty());
    view->grab();  // draws nothing, does not crash
}

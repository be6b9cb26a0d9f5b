// Nested view geometry in unflipped coordinates: frames, conversions, widget placement,
// autoresizing and hit testing.

#include <gtest/gtest.h>

#include <QWidget>

#include <thread>

#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/private/ViewBacking.h"

using namespace ui;
using gfx::Point;
using gfx::Rect;

namespace {
class FlippedView : public View {
public:
    static Ref<FlippedView> make(const Rect& r) { return makeObject<FlippedView>(r); }
    bool isFlipped() const override { return true; }

protected:
    using View::View;
    friend struct ::ObjectFactory;
};

QRect widgetGeometry(const Ref<View>& v) { return detail::widgetOf(v.get())->geometry(); }
}  // namespace

// root 400×300, child at (10, 20) 200×100, grandchild at (5, 5) 50×40 inside child; the
// flipped branch holds a view 10 from its top.
class ViewGeometryTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = View::initWithFrame(Rect(0, 0, 400, 300));
        child = View::initWithFrame(Rect(10, 20, 200, 100));
        grandchild = View::initWithFrame(Rect(5, 5, 50, 40));
        flipped = FlippedView::make(Rect(250, 100, 100, 100));
        inFlipped = View::initWithFrame(Rect(10, 10, 20, 20));
        root->addSubview(child);
        child->addSubview(grandchild);
        root->addSubview(flipped);
        flipped->addSubview(inFlipped);
    }
    Ref<View> root, child, grandchild, flipped, inFlipped;
};

TEST_F(ViewGeometryTest, ConversionsFollowUnflippedAndFlippedFrames) {
    struct Case {
        const char* name;
        View* from;
        View* to;
        Point p;
        Point expected;
    };
    const Case cases[] = {
        {"grandchild origin to root", grandchild.get(), root.get(), {0, 0}, {15, 25}},
        {"grandchild top right to root", grandchild.get(), root.get(), {50, 40}, {65, 65}},
        {"root to child", root.get(), child.get(), {10, 20}, {0, 0}},
        {"window coordinates are the root's", grandchild.get(), nullptr, {1, 1}, {16, 26}},
        // Inside a flipped view y grows downwards from its top edge (root y 200).
        {"flipped origin is its top left", flipped.get(), root.get(), {0, 0}, {250, 200}},
        {"point 10 below the flipped top", flipped.get(), root.get(), {0, 10}, {250, 190}},
        // An unflipped view in a flipped one: its bottom left is at flipped y 30.
        {"unflipped in flipped", inFlipped.get(), root.get(), {0, 0}, {260, 170}},
        {"between branches", inFlipped.get(), grandchild.get(), {0, 0}, {245, 145}},
    };
    for (const Case& c : cases) {
        Point got = c.to ? c.to->convertPointFromView(c.p, c.from) : c.from->convertPointToView(c.p, nullptr);
        EXPECT_DOUBLE_EQ(got.x, c.expected.x) << c.name;
        EXPECT_DOUBLE_EQ(got.y, c.expected.y) << c.name;
        // And back.
        Point back = c.to ? c.from->convertPointFromView(got, c.to) : c.from->convertPointFromView(got, nullptr);
        EXPECT_NEAR(back.x, c.p.x, 1e-9) << c.name;
        EXPECT_NEAR(back.y, c.p.y, 1e-9) << c.name;
    }
    Rect r = grandchild->convertRectToView(grandchild->bounds(), root.get());
    EXPECT_EQ(r, Rect(15, 25, 50, 40));
}

TEST_F(ViewGeometryTest, WidgetsSitWhereTheUnflippedFramesSay) {
    // Qt measures from the top: child's top is 300 - 120 = 180 below the root's top.
    EXPECT_EQ(widgetGeometry(child), QRect(10, 180, 200, 100));
    EXPECT_EQ(widgetGeometry(grandchild), QRect(5, 100 - 45, 50, 40));
    EXPECT_EQ(widgetGeometry(inFlipped), QRect(10, 10, 20, 20));

    // Growing the root keeps unflipped children at their distance from the bottom.
    root->setFrameSize({400, 500});
    EXPECT_EQ(widgetGeometry(child), QRect(10, 380, 200, 100));
    // A bounds origin shifts what the view shows.
    child->setBoundsOrigin({5, 5});
    EXPECT_EQ(widgetGeometry(grandchild), QRect(0, 100 - 40, 50, 40));
    EXPECT_EQ(root->convertPointFromView({5, 5}, grandchild.get()), Point(15, 25));
}

TEST_F(ViewGeometryTest, AutoresizingFollowsTheMask) {
    struct Case {
        const char* name;
        unsigned mask;
        Rect expected;  // child frame after the root grows by 100 × 50
    };
    const Case cases[] = {
        {"fixed", kViewNotSizable, Rect(10, 20, 200, 100)},
        {"width and height", kViewWidthSizable | kViewHeightSizable, Rect(10, 20, 300, 150)},
        {"pinned right and top", kViewMinXMargin | kViewMinYMargin, Rect(110, 70, 200, 100)},
        {"width shared with the left margin", kViewMinXMargin | kViewWidthSizable,
         Rect(10 + 100 * 10.0 / 210, 20, 200 + 100 * 200.0 / 210, 100)},
    };
    for (const Case& c : cases) {
        Ref<View> r = View::initWithFrame(Rect(0, 0, 400, 300));
        Ref<View> v = View::initWithFrame(Rect(10, 20, 200, 100));
        v->setAutoresizingMask(c.mask);
        r->addSubview(v);
        r->setFrameSize({500, 350});
        EXPECT_NEAR(v->frame().x(), c.expected.x(), 1e-9) << c.name;
        EXPECT_NEAR(v->frame().y(), c.expected.y(), 1e-9) << c.name;
        EXPECT_NEAR(v->frame().width(), c.expected.width(), 1e-9) << c.name;
        EXPECT_NEAR(v->frame().height(), c.expected.height(), 1e-9) << c.name;
    }
}

TEST_F(ViewGeometryTest, HierarchyChangesKeepTreeAndWidgetsConsistent) {
    // Moving a view to another superview takes it out of the old one.
    flipped->addSubview(grandchild);
    EXPECT_EQ(grandchild->superview(), flipped.get());
    EXPECT_TRUE(child->subviews().empty());
    EXPECT_EQ(detail::widgetOf(grandchild.get())->parentWidget(), detail::widgetOf(flipped.get()));
    // A view cannot go inside its own subtree.
    grandchild->addSubview(flipped);
    EXPECT_EQ(flipped->superview(), root.get());
    // Order: below puts the view under its sibling.
    Ref<View> under = View::initWithFrame(Rect(0, 0, 10, 10));
    root->addSubview(under, View::Order::Below, child.get());
    ASSERT_EQ(root->subviews().size(), 3u);
    EXPECT_EQ(root->subviews().front(), under);
    // Removing the superview's last reference leaves the subview usable.
    Ref<View> orphan = View::initWithFrame(Rect(0, 0, 10, 10));
    {
        Ref<View> parent = View::initWithFrame(Rect(0, 0, 50, 50));
        parent->addSubview(orphan);
    }
    EXPECT_EQ(orphan->superview(), nullptr);
    orphan->setFrame(Rect(1, 1, 5, 5));
    EXPECT_EQ(detail::widgetOf(orphan.get())->size(), QSize(5, 5));
}

TEST_F(ViewGeometryTest, HitTestFindsTheTopmostVisibleView) {
    Ref<View> cover = View::initWithFrame(Rect(0, 0, 100, 100));
    child->addSubview(cover);  // on top of grandchild
    struct Case {
        const char* name;
        Point p;  // root's superview (window) coordinates
        View* expected;
    };
    const Case cases[] = {
        {"covered grandchild gives the cover", {20, 30}, cover.get()},
        {"child outside the cover", {150, 100}, child.get()},
        {"empty root area", {390, 10}, root.get()},
        {"outside the root", {401, 10}, nullptr},
        {"in the flipped branch", {265, 180}, inFlipped.get()},
    };
    for (const Case& c : cases) EXPECT_EQ(root->hitTest(c.p), c.expected) << c.name;
    cover->setHidden(true);
    EXPECT_EQ(root->hitTest({20, 30}), grandchild.get());
    child->setHidden(true);
    EXPECT_EQ(root->hitTest({20, 30}), root.get());
    EXPECT_TRUE(grandchild->isHiddenOrHasHiddenAncestor());
    EXPECT_TRUE(grandchild->visibleRect().isEmpty());
}

TEST_F(ViewGeometryTest, VisibleRectIsClippedBySuperviews) {
    Ref<View> sticking = View::initWithFrame(Rect(180, 80, 50, 50));  // 20 × 20 of it inside child
    child->addSubview(sticking);
    EXPECT_EQ(sticking->visibleRect(), Rect(0, 0, 20, 20));
}

TEST(WindowContentTest, ContentViewFillsTheWindowAndFollowsItsSize) {
    Ref<Window> w = Window::initWithContentRect(Rect(100, 100, 320, 240), kTitledWindowMask);
    Ref<View> content = View::make();
    Ref<View> corner = View::initWithFrame(Rect(0, 0, 10, 10));
    corner->setAutoresizingMask(kViewMaxYMargin);  // stays at the bottom
    content->addSubview(corner);
    w->setContentView(content);
    EXPECT_EQ(content->frame(), Rect(0, 0, 320, 240));
    EXPECT_EQ(content->window(), w.get());
    EXPECT_EQ(corner->window(), w.get());
    EXPECT_EQ(corner->nextResponder(), content.get());
    EXPECT_EQ(content->nextResponder(), w.get());
    w->setContentSize({400, 300});
    EXPECT_EQ(content->frame(), Rect(0, 0, 400, 300));
    EXPECT_EQ(widgetGeometry(corner), QRect(0, 290, 10, 10));
    w->setContentView(nullptr);
    EXPECT_EQ(content->window(), nullptr);
    EXPECT_EQ(corner->window(), nullptr);
}

// A view whose last reference goes on another thread leaves the registry that the shutdown
// walks to delete widgets, and its widget is still deleted there.
TEST(ViewLifetimeTest, AViewReleasedOnAnotherThreadLeavesTheShutdownsRegistry) {
    const size_t before = detail::liveBackingCount();
    Ref<View> view = View::initWithFrame(Rect(0, 0, 10, 10));
    QPointer<QWidget> widget = detail::widgetOf(view.get());
    ASSERT_TRUE(widget);
    EXPECT_EQ(detail::liveBackingCount(), before + 1);
    std::thread([v = std::move(view)]() mutable { v.reset(); }).join();
    EXPECT_EQ(detail::liveBackingCount(), before) << "a backing gone on another thread is still listed";
    ASSERT_TRUE(widget) << "its deletion waits for the main thread";
    detail::destroyAllViewWidgets();
    EXPECT_FALSE(widget) << "the shutdown leaves its widget alive";
}

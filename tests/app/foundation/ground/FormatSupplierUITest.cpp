/*
 * Checks how a view finds the format supplier that applies to it, how news of a changed supplier
 * travels down a view tree, and how local points map to window and screen coordinates. The small
 * view classes act as suppliers, which are told apart by pointer or colour, and as consumers,
 * which count the news they hear. Lookup climbs from a view towards the root, while news goes from
 * a view down through its subviews. The last test repeats both for light KXView trees, where the
 * path also crosses the KXSpriteView that hosts them.
 */
#include <gtest/gtest.h>

#include "app/foundation/ground/FormatSupplier.h"
#include "platform/ui/Window.h"
#include "platform/uitoolbox/KXSpriteView.h"
#include "platform/uitoolbox/KXView.h"

using gfx::Rect;

namespace {
// A supplier whose rank is chosen per instance: a window-level one is used only when the climb
// meets no ordinary supplier.
class SupplierView : public ui::View, public FormatSupplier {
public:
    static Ref<SupplierView> make(bool windowLevel, const ui::Color& bg) {
        auto v = makeObject<SupplierView>(Rect(0, 0, 200, 200));
        v->windowLevel_ = windowLevel;
        v->bg_ = bg;
        return v;
    }
    std::optional<TextAttribs> textLabelAttribs() override { return TextAttribs{ui::Font(), bg_}; }
    std::optional<ui::Color> bgColor() override { return bg_; }
    std::optional<ui::Color> bgColorAtPoint(gfx::Point) override { return bg_; }
    std::optional<TableAttribs> tableAttribs() override { return std::nullopt; }
    bool isWindowFormatSupplier() const override { return windowLevel_; }

protected:
    using ui::View::View;
    friend struct ::ObjectFactory;

private:
    bool windowLevel_ = false;
    ui::Color bg_;
};

// Counts the news and passes it on, as every consumer does.
class ConsumerView : public ui::View, public FormatSupplierConsumer {
public:
    // With passOn false the view hears the news but keeps it from its subviews.
    static Ref<ConsumerView> make(bool passOn = true) {
        auto v = makeObject<ConsumerView>(Rect(0, 0, 50, 50));
        v->passOn_ = passOn;
        return v;
    }
    // Overriding this takes over delivery for the whole subtree: without the pass-on call, nothing
    // below this view would hear the news.
    void formatSupplierMayHaveChanged() override {
        ++told;
        if (passOn_) views::passFormatSupplierChange(this);
    }
    int told = 0;

protected:
    using ui::View::View;
    friend struct ::ObjectFactory;

private:
    bool passOn_ = true;
};

// Its y axis runs down from the top, to check that conversions turn y over when a superview is
// flipped.
class FlippedView : public ui::View {
public:
    static Ref<FlippedView> make(const Rect& frame) { return makeObject<FlippedView>(frame); }
    bool isFlipped() const override { return true; }

protected:
    using ui::View::View;
    friend struct ::ObjectFactory;
};

const ui::Color kPane{1, 0, 0, 1}, kWindow{0, 0, 1, 1}, kInner{0, 1, 0, 1};
}  // namespace

TEST(FormatSupplier, NearestSupplierPrefersAnyOtherOverTheWindowLevelOne) {
    auto window = SupplierView::make(true, kWindow);
    auto pane = SupplierView::make(false, kPane);
    auto box = ui::View::initWithFrame(Rect(0, 0, 100, 100));
    auto label = ui::View::initWithFrame(Rect(0, 0, 10, 10));
    auto direct = ui::View::initWithFrame(Rect(0, 0, 10, 10));
    window->addSubview(pane);
    pane->addSubview(box);
    box->addSubview(label);
    window->addSubview(direct);

    // The climb from label goes through box and stops at pane, before it gets to the window-level
    // supplier.
    EXPECT_EQ(views::nearestFormatSupplier(label.get()), pane.get());
    // Beside the pane there is no ordinary supplier on the way up, so the window-level one is the
    // answer.
    EXPECT_EQ(views::nearestFormatSupplier(direct.get()), window.get());
    // The search starts at the view itself, so an ordinary supplier is its own nearest one.
    EXPECT_EQ(views::nearestFormatSupplier(pane.get()), pane.get());
    EXPECT_EQ(views::nearestFormatSupplier(window.get()), window.get());

    // A window-level supplier inside another supplier defers to it, however far up.
    auto outer = SupplierView::make(false, kPane);
    auto innerWindow = SupplierView::make(true, kWindow);
    auto leaf = ui::View::initWithFrame(Rect(0, 0, 10, 10));
    outer->addSubview(innerWindow);
    innerWindow->addSubview(leaf);
    // The starting view gets no preference either: a window-level supplier with an ordinary one
    // above it yields to that one.
    EXPECT_EQ(views::nearestFormatSupplier(innerWindow.get()), outer.get());
    EXPECT_EQ(views::nearestFormatSupplier(leaf.get()), outer.get());

    // Two nested window-level suppliers alone: the inner one wins.
    auto top = SupplierView::make(true, kWindow);
    auto nested = SupplierView::make(true, kInner);
    auto deep = ui::View::initWithFrame(Rect(0, 0, 10, 10));
    top->addSubview(nested);
    nested->addSubview(deep);
    EXPECT_EQ(views::nearestFormatSupplier(deep.get()), nested.get());
    EXPECT_EQ(views::nearestFormatSupplier(deep.get())->bgColor(), kInner);

    auto lonely = ui::View::initWithFrame(Rect(0, 0, 10, 10));
    // No supplier on the whole way up gives null, so callers have to test the result before using
    // it.
    EXPECT_EQ(views::nearestFormatSupplier(lonely.get()), nullptr);
    // The cast picks the ui::View overload, as a bare nullptr would fit the KXView one as well.
    EXPECT_EQ(views::nearestFormatSupplier(static_cast<const ui::View*>(nullptr)), nullptr);
}

TEST(FormatSupplier, ChangeNewsReachesTheWholeSubtree) {
    auto root = ui::View::initWithFrame(Rect(0, 0, 100, 100));
    auto plain = ui::View::initWithFrame(Rect(0, 0, 100, 100));
    auto a = ConsumerView::make(), b = ConsumerView::make(), c = ConsumerView::make(),
         stopper = ConsumerView::make(false);
    auto hidden = ConsumerView::make();
    root->addSubview(plain);
    plain->addSubview(a);
    a->addSubview(b);
    root->addSubview(c);
    root->addSubview(stopper);
    stopper->addSubview(hidden);  // an override that does not pass the news on keeps it

    // Neither root nor plain is a consumer, yet the news has to pass through them. Counts of
    // exactly 1 also show that nobody is told twice, even b, which sits below another consumer.
    views::formatSupplierMayHaveChanged(root.get());
    EXPECT_EQ(a->told, 1);
    EXPECT_EQ(b->told, 1);
    EXPECT_EQ(c->told, 1);
    EXPECT_EQ(stopper->told, 1);
    EXPECT_EQ(hidden->told, 0);
    views::formatSupplierMayHaveChanged(a.get());  // a consumer hears it through its own override
    EXPECT_EQ(a->told, 2);
    EXPECT_EQ(b->told, 2);
    // A null view is accepted and does nothing.
    views::formatSupplierMayHaveChanged(static_cast<ui::View*>(nullptr));
}

TEST(FormatSupplier, WindowCoordinatesAndVisibility) {
    struct Case {
        bool flipped;
        gfx::Point local;
        gfx::Point expected;
    };
    const Case cases[] = {
        {false, {0, 0}, {10, 20}},
        {true, {0, 0}, {10, 50}},  // 100 high, view 30 high at y 20
        {false, {5, 5}, {15, 25}},
        {true, {5, 5}, {15, 55}},
    };
    for (const Case& c : cases) {
        Ref<ui::View> super = c.flipped ? Ref<ui::View>(FlippedView::make(Rect(0, 0, 100, 100)))
                                        : ui::View::initWithFrame(Rect(0, 0, 100, 100));
        auto view = ui::View::initWithFrame(Rect(10, 20, 40, 30));
        super->addSubview(view);
        EXPECT_EQ(views::winCoordsOfLocalPoint(view.get(), c.local), c.expected) << c.flipped;
        EXPECT_EQ(views::displayCoordsOfLocalPoint(view.get(), c.local), c.expected);  // no window
    }
    auto alone = ui::View::initWithFrame(Rect(7, 8, 10, 10));
    // A view without a superview still adds its frame origin, but just once: 7 + 1 and 8 + 1.
    EXPECT_EQ(views::winCoordsOfLocalPoint(alone.get(), {1, 1}), (gfx::Point{8, 9}));  // own origin, once
    auto scrolled = ui::View::initWithFrame(Rect(0, 0, 100, 100));
    // Scrolling moves the bounds origin, which is subtracted on the way up: 50 - 40 = 10.
    scrolled->setBoundsOrigin({0, 40});
    auto inside = ui::View::initWithFrame(Rect(10, 50, 10, 10));
    scrolled->addSubview(inside);
    EXPECT_EQ(views::winCoordsOfLocalPoint(inside.get(), {0, 0}), (gfx::Point{10, 10}));

    auto window = ui::Window::initWithContentRect(Rect(100, 200, 300, 200), 0);
    auto content = ui::View::initWithFrame(Rect(0, 0, 300, 200));
    window->setContentView(content);
    auto shown = ui::View::initWithFrame(Rect(10, 10, 50, 50));
    auto outside = ui::View::initWithFrame(Rect(400, 10, 50, 50));
    content->addSubview(shown);
    content->addSubview(outside);
    EXPECT_TRUE(views::hasVisibleView(shown.get()));
    // The view starts at x 400 in a content view 300 wide, so no part of it can be seen although
    // it belongs to the window.
    EXPECT_FALSE(views::hasVisibleView(outside.get()));  // scrolled fully out of sight
    const gfx::Point onScreen = views::displayCoordsOfLocalPoint(shown.get(), {0, 0});
    const gfx::Point inWindow = views::winCoordsOfLocalPoint(shown.get(), {0, 0});
    // Screen and window coordinates differ by the origin of the window's frame. The test uses the
    // frame the window reports, not the 100, 200 it asked for.
    EXPECT_EQ(onScreen.x - inWindow.x, window->frame().x());
    EXPECT_EQ(onScreen.y - inWindow.y, window->frame().y());
    shown->removeFromSuperview();
    // The local reference keeps the view alive after removal, so this tests a live view without a
    // window.
    EXPECT_FALSE(views::hasVisibleView(shown.get()));  // removed from its window
    EXPECT_FALSE(views::hasVisibleView(nullptr));
    window->close();
}

namespace {
// The light-view counterpart of SupplierView. makeView takes just the frame here, so the rank is a
// public field set afterwards.
class SpriteSupplier : public KXView, public FormatSupplier {
public:
    std::optional<TextAttribs> textLabelAttribs() override { return std::nullopt; }
    std::optional<ui::Color> bgColor() override { return kInner; }
    std::optional<ui::Color> bgColorAtPoint(gfx::Point) override { return kInner; }
    std::optional<TableAttribs> tableAttribs() override { return std::nullopt; }
    bool isWindowFormatSupplier() const override { return windowLevel; }
    bool windowLevel = false;

protected:
    using KXView::KXView;
    friend struct ::ObjectFactory;
};

// The light-view counterpart of ConsumerView, which in this form passes the news on in every case.
class SpriteConsumer : public KXView, public FormatSupplierConsumer {
public:
    void formatSupplierMayHaveChanged() override {
        ++told;
        views::passFormatSupplierChange(this);
    }
    int told = 0;

protected:
    using KXView::KXView;
    friend struct ::ObjectFactory;
};
}  // namespace

TEST(FormatSupplier, LightViewsLookThroughTheirHost) {
    auto pane = SupplierView::make(false, kPane);
    auto host = KXSpriteView::initWithFrame(Rect(0, 0, 100, 100));
    auto windowLevel = KXView::makeView<SpriteSupplier>(Rect(0, 0, 80, 80));
    windowLevel->windowLevel = true;
    auto consumer = KXView::makeView<SpriteConsumer>(Rect(0, 0, 40, 40));
    auto leaf = KXView::makeView<SpriteConsumer>(Rect(0, 0, 10, 10));
    // The tree under test is host, windowLevel, consumer, leaf. The host is an ordinary view and
    // the rest are light views drawn inside it.
    host->addKXSubview(windowLevel);
    windowLevel->addSubview(consumer);
    consumer->addSubview(leaf);

    // The hosting view has no supplier: nothing, though a window-level one lies above.
    EXPECT_EQ(views::nearestFormatSupplier(leaf.get()), nullptr);
    pane->addSubview(host);
    // Once the host has a pane above it, the climb leaves the light views, goes on through the
    // host's superviews and ends at the pane.
    EXPECT_EQ(views::nearestFormatSupplier(leaf.get()), pane.get());

    auto inner = KXView::makeView<SpriteSupplier>(Rect(0, 0, 20, 20));
    auto innerLeaf = KXView::initWithFrame(Rect(0, 0, 5, 5));
    consumer->addSubview(inner);
    inner->addSubview(innerLeaf);
    // An ordinary supplier among the light views is met first, so the pane beyond the host is not
    // asked.
    EXPECT_EQ(views::nearestFormatSupplier(innerLeaf.get()), static_cast<FormatSupplier*>(inner.get()));

    auto loose = KXView::makeView<SpriteSupplier>(Rect(0, 0, 20, 20));  // hosted nowhere
    loose->windowLevel = true;
    auto looseLeaf = KXView::initWithFrame(Rect(0, 0, 5, 5));
    loose->addSubview(looseLeaf);
    // With no host to continue through, the window-level supplier is the answer, unlike the hosted
    // case above, where it was passed over and the result was null.
    EXPECT_EQ(views::nearestFormatSupplier(looseLeaf.get()), static_cast<FormatSupplier*>(loose.get()));
    EXPECT_EQ(views::nearestFormatSupplier(static_cast<const KXView*>(nullptr)), nullptr);

    views::formatSupplierMayHaveChanged(pane.get());  // reaches the light views through the host
    EXPECT_EQ(consumer->told, 1);
    EXPECT_EQ(leaf->told, 1);
    // News can start at a light view too. windowLevel is a supplier and not a consumer, so it is
    // merely walked through, and consumer reaches 2.
    views::formatSupplierMayHaveChanged(static_cast<KXView*>(windowLevel.get()));
    EXPECT_EQ(consumer->told, 2);
    host->removeFromSuperview();
}

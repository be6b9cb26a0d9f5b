/*
 * Checks how themed scroll bars and scroll views pick up colours from the format supplier above
 * them, where their parts lie, and which border lines get drawn. Pane plays the supplier: a test
 * hangs the control in it, triggers a colour pass by notification, drawing or awakeFromNib, then
 * reads the colours back from the accessors or from pixels. The geometry and border tests need no
 * window, as they draw into memory images. The last test shows a real window and must wait until
 * it is exposed before it looks at the layout and grabs an image.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/foundation/controls/KXNSScrollView.h"
#include "app/foundation/controls/KXScroller.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"

using gfx::Rect;
using ui::Color;

namespace {
const Color kBackground{0.2, 0.2, 0.2, 1}, kFrame{1, 0.5, 0, 1};

class Pane : public ui::View, public FormatSupplier {
public:
    // With withTable false the pane is still found as a supplier but has no table attributes,
    // which must leave a scroller's colour pass pending.
    static Ref<Pane> make(bool withTable = true) {
        auto p = makeObject<Pane>(Rect(0, 0, 300, 300));
        p->withTable_ = withTable;
        return p;
    }
    std::optional<TextAttribs> textLabelAttribs() override { return TextAttribs{}; }
    std::optional<Color> bgColor() override { return background; }
    std::optional<Color> bgColorAtPoint(gfx::Point) override { return background; }
    // Only the second attribute is set. As the first is empty, the scroller's fill is expected to
    // fall back to the pane's background.
    std::optional<TableAttribs> tableAttribs() override {
        if (!withTable_) return std::nullopt;
        return TableAttribs{std::nullopt, frame, std::nullopt, std::nullopt};
    }
    Color background = kBackground;
    Color frame = kFrame;

protected:
    using ui::View::View;
    friend struct ::ObjectFactory;

private:
    bool withTable_ = true;
};

// Row 0 is the top of the image, so callers turn a view's upward y into height minus y. Red sits
// in the highest byte and alpha in the lowest.
std::array<int, 4> rgba(const ui::Image& image, int x, int y) {
    uint32_t v = image.rgbaAt(x, y);
    return {int(v >> 24), int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)};
}
// Rounds to the nearest byte: 0.2 becomes 51 and 0.5 becomes 128, so kFrame is 255, 128, 0, 255.
std::array<int, 4> bytes(const Color& c) {
    auto b = [](double v) { return int(std::lround(v * 255)); };
    return {b(c.red), b(c.green), b(c.blue), b(c.alpha)};
}
// The tolerance is inclusive and applies to each channel separately, alpha too. Border checks pass
// 40 instead of 3, which leaves room for strokes blended with what lies beside them.
bool near(const std::array<int, 4>& a, const std::array<int, 4>& b, int tolerance = 3) {
    for (int i = 0; i < 4; ++i)
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
}
}  // namespace

TEST(ThemedScrollers, ColourPassFollowsTheSupplier) {
    auto scroller = KXScroller::initWithFrame(Rect(0, 0, 15, 200));
    EXPECT_TRUE(scroller->needsColors());
    scroller->tableRedrawNotification();  // no supplier: stays pending, no colours
    EXPECT_TRUE(scroller->needsColors());
    EXPECT_FALSE(scroller->fillColor());

    auto bare = Pane::make(false);
    bare->addSubview(scroller);
    scroller->tableRedrawNotification();  // a supplier without table attributes
    EXPECT_TRUE(scroller->needsColors());

    auto pane = Pane::make();
    pane->addSubview(scroller);
    EXPECT_TRUE(scroller->needsColors());  // moving sets the flag
    // Nobody calls the scroller here: it has to be listening to the default centre itself, and the
    // pass must have run by the time post returns.
    NotificationCenter::defaultCenter().post("KXRedrawTablesNotification");
    EXPECT_FALSE(scroller->needsColors());
    EXPECT_EQ(scroller->fillColor(), kBackground);
    EXPECT_EQ(scroller->frameColor(), kFrame);

    pane->background = Color{0, 0, 1, 1};
    // The news only marks the colours as stale. The new background is fetched by the drawRect
    // below, not by this call.
    views::formatSupplierMayHaveChanged(pane.get());
    EXPECT_TRUE(scroller->needsColors());
    auto image = ui::Image::make(15, 200);
    // With a slot 170 high, a quarter gives a knob of 42.5, from y 157.5 to 200 at value 0. The
    // knob sample then falls in image row 21, and the slot sample in row 160, well below the knob.
    scroller->setKnobProportion(0.25);
    scroller->setDoubleValue(0);
    {
        auto context = gfx::Context::forImage(image);
        scroller->drawRect(scroller->bounds(), *context);  // refreshes first
    }
    EXPECT_FALSE(scroller->needsColors());
    EXPECT_EQ(scroller->fillColor(), pane->background);
    const Rect knob = scroller->rectForPart(KXScroller::kKnob);
    const Rect slot = scroller->rectForPart(KXScroller::kKnobSlot);
    EXPECT_NEAR(knob.maxY(), slot.maxY(), 1e-9);  // value 0: at the top
    EXPECT_TRUE(near(rgba(*image, 7, int(200 - knob.midY())), bytes(kFrame))) << "knob in the frame colour";
    EXPECT_TRUE(near(rgba(*image, 7, int(200 - slot.minY()) - 10), bytes(pane->background))) << "slot fill";

    // Released scroll bars stop listening.
    WeakRef<KXScroller> weak = scroller;
    // The pane's reference goes first, then the local one. The weak reference can only expire if
    // the notification centre holds no strong reference to its listener, and the post afterwards
    // must not reach the destroyed scroller.
    scroller->removeFromSuperview();
    scroller.reset();
    EXPECT_TRUE(weak.expired());
    NotificationCenter::defaultCenter().post("KXRedrawTablesNotification");
}

TEST(ThemedScrollers, ScrollerParts) {
    auto vertical = KXScroller::initWithFrame(Rect(0, 0, 15, 200));
    const Rect inc = vertical->rectForPart(KXScroller::kIncrementLine);
    const Rect dec = vertical->rectForPart(KXScroller::kDecrementLine);
    // Both arrows sit together at the bottom end, each a square of the bar's width, so the slot
    // starts at 30 and keeps 170 of the 200.
    EXPECT_EQ(inc, Rect(0, 0, 15, 15));
    EXPECT_EQ(dec, Rect(0, 15, 15, 15));
    EXPECT_EQ(vertical->rectForPart(KXScroller::kKnobSlot), Rect(0, 30, 15, 170));
    EXPECT_EQ(vertical->rectForPart(KXScroller::kKnob), Rect());  // the whole document is shown
    vertical->setKnobProportion(0.5);
    vertical->setDoubleValue(1);
    // Half of the 170 slot is 85. Value 1 puts the knob at the low end of the slot, y 30, since
    // values grow downwards on screen.
    EXPECT_EQ(vertical->rectForPart(KXScroller::kKnob), Rect(0, 30, 15, 85));
    // A value that is not a number counts as 0, so the knob is at the top: 30 + 170 - 85 = 115.
    vertical->setDoubleValue(NAN);
    EXPECT_EQ(vertical->rectForPart(KXScroller::kKnob), Rect(0, 115, 15, 85));

    vertical->setArrowsPosition(KXScroller::kArrowsNone);
    EXPECT_EQ(vertical->rectForPart(KXScroller::kIncrementLine), Rect());
    EXPECT_EQ(vertical->rectForPart(KXScroller::kKnobSlot), Rect(0, 0, 15, 200));
    auto tiny = KXScroller::initWithFrame(Rect(0, 0, 0, 0));
    auto image = ui::Image::make(4, 4);
    auto context = gfx::Context::forImage(image);
    tiny->drawRect(tiny->bounds(), *context);  // nothing to draw, nothing breaks
}

TEST(ThemedScrollers, ScrollViewColoursAndBorder) {
    auto scroll = KXNSScrollView::initWithFrame(Rect(0, 0, 100, 80));
    scroll->setHasHorizontalScroller(true);
    ASSERT_TRUE(scroll->verticalScroller());
    ASSERT_TRUE(scroll->horizontalScroller());
    EXPECT_EQ(scroll->horizontalScroller()->arrowsPosition(), KXScroller::kArrowsNone);
    EXPECT_EQ(scroll->verticalScroller()->arrowsPosition(), KXScroller::kArrowsDefault);
    EXPECT_EQ(scroll->horizontalScroller()->controlSize(), KXScroller::kSmallControlSize);
    EXPECT_TRUE(scroll->isOpaque());

    // Without a supplier the pass in awakeFromNib finds no colours and the flag stays set. The
    // second call, made inside the pane, clears it.
    scroll->awakeFromNib();
    EXPECT_TRUE(scroll->needsColors());
    auto pane = Pane::make();
    pane->addSubview(scroll);
    scroll->awakeFromNib();
    EXPECT_FALSE(scroll->needsColors());
    EXPECT_EQ(scroll->borderColor(), kFrame);
    EXPECT_EQ(scroll->backgroundColor(), kBackground);

    using P = std::vector<gfx::Point>;
    const Rect r(0, 0, 10, 10);
    EXPECT_EQ(KXNSScrollView::openBorderPoints(r, false, false), P{});
    // The points form an open path with y 10 as the top edge. A vertical bar leaves the right side
    // out, a horizontal bar the bottom, and both together leave just the left and top.
    EXPECT_EQ(KXNSScrollView::openBorderPoints(r, true, false), (P{{10, 10}, {0, 10}, {0, 0}, {10, 0}}));
    EXPECT_EQ(KXNSScrollView::openBorderPoints(r, false, true), (P{{0, 0}, {0, 10}, {10, 10}, {10, 0}}));
    EXPECT_EQ(KXNSScrollView::openBorderPoints(r, true, true), (P{{0, 0}, {0, 10}, {10, 10}}));

    struct Case {
        bool v, h;
        int borderType;
        bool left, top, right;
    };
    const Case cases[] = {
        {true, false, KXNSScrollView::kLineBorder, true, true, false},  // open along the vertical bar
        {true, true, KXNSScrollView::kLineBorder, true, true, false},
        {false, false, KXNSScrollView::kLineBorder, true, true, true},
        {true, false, KXNSScrollView::kNoBorder, false, false, false},
    };
    for (const Case& c : cases) {
        KXNSScrollView::ScrollerLayout layout;
        layout.vertical = c.v;
        layout.horizontal = c.h;
        layout.verticalWidth = c.v ? 10 : 0;
        layout.horizontalHeight = c.h ? 10 : 0;
        // A horizontal bar takes its 10 points off the visible height: 60 - 10 = 50.
        layout.verticalVisibleHeight = c.h ? 50 : 60;
        layout.horizontalVisible = Rect(0, 0, 70, 10);
        auto image = ui::Image::make(80, 60);
        {
            auto context = gfx::Context::forImage(image);
            KXNSScrollView::drawFrame(*context, Rect(0, 0, 80, 60), Rect(0, 0, 80, 60), layout, kBackground, kFrame,
                                      c.borderType);
        }
        // With a bar 10 wide the right edge moves in by 5, from 80 to 75, so its line would show
        // in column 74. Without a bar it is the last column, 79.
        const int right = c.v ? 74 : 79;  // r loses half the vertical bar's width
        const int top = 0;
        // Comparing near's result with the flag also proves that a line is absent where the case
        // expects none.
        EXPECT_EQ(near(rgba(*image, 0, 30), bytes(kFrame), 40), c.left) << c.v << c.h << c.borderType << " left";
        EXPECT_EQ(near(rgba(*image, 40, top), bytes(kFrame), 40), c.top) << c.v << c.h << c.borderType << " top";
        EXPECT_EQ(near(rgba(*image, right, 30), bytes(kFrame), 40), c.right) << c.v << c.h << c.borderType << " right";
        // The two bars leave a 10 by 10 square free at the bottom right, columns 70 to 79 and rows
        // 50 to 59, which drawFrame must fill itself.
        if (c.v && c.h) {
            EXPECT_TRUE(near(rgba(*image, 76, 57), bytes(kBackground))) << "corner square";
        }
    }
}

TEST(ThemedScrollers, ScrollViewShowsItsThemedScrollBars) {
    auto pane = Pane::make();
    auto scroll = KXNSScrollView::initWithFrame(Rect(0, 0, 100, 80));
    pane->addSubview(scroll);
    // The document is 400 high in a view of 80, so a vertical bar is needed and its knob must
    // cover some, but not all, of the slot.
    scroll->setDocumentView(ui::View::initWithFrame(Rect(0, 0, 80, 400)));
    auto window = ui::Window::initWithContentRect(Rect(0, 0, 300, 300), ui::kBorderlessWindowMask);
    window->setContentView(pane);
    window->orderFront();
    ASSERT_TRUE(ui::Application::sharedApplication()->runUntil([&] { return window->isExposed(); }, 5));
    const Ref<KXScroller>& bar = scroll->verticalScroller();
    EXPECT_EQ(bar->superview(), scroll.get());
    EXPECT_FALSE(bar->isHidden());
    // The bar is 11 wide and flush with the right edge, 100 - 11 = 89. It has the full height
    // because there is no horizontal bar.
    EXPECT_EQ(bar->frame(), Rect(89, 0, 11, 80));
    EXPECT_TRUE(scroll->scrollerLayout().vertical);
    EXPECT_GT(bar->knobProportion(), 0);
    EXPECT_LT(bar->knobProportion(), 1);

    auto image = scroll->grab();
    // The knob's rectangle is in the bar's own coordinates, while the grabbed image covers the
    // whole scroll view, so it is converted before the y flip.
    const Rect knob = bar->convertRectToView(bar->rectForPart(KXScroller::kKnob), scroll.get());
    EXPECT_TRUE(near(rgba(*image, int(knob.midX()), int(80 - knob.midY())), bytes(kFrame)))
        << "knob in the frame colour";
    EXPECT_TRUE(near(rgba(*image, 0, 40), bytes(kFrame), 40)) << "border on the left";
    window->close();
}

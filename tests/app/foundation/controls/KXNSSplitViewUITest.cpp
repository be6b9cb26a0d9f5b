/*
 * Checks a split view's divider positions and the knob drawn on its dividers. Positions are set,
 * taken as a snapshot, changed and loaded back, so a round trip has to restore them; a second
 * snapshot key with positions as text is read too. Panes are added and the window is ordered front
 * before dividers are moved, and the expected numbers follow from panes 100 wide with dividers 8
 * thick.
 */
#include <gtest/gtest.h>

#include "app/foundation/controls/KXNSSplitView.h"
#include "platform/ui/Window.h"

using gfx::Rect;

namespace {
// The pixel is packed with red in the top byte and alpha in the lowest, hence the mask.
int alphaAt(const ui::Image& image, int x, int y) { return int(image.rgbaAt(x, y) & 0xFF); }
}  // namespace

TEST(KXNSSplitView, PositionsRoundTripThroughSnapshots) {
    ASSERT_TRUE(KXNSSplitView::dividerKnob());
    EXPECT_EQ(KXNSSplitView::dividerKnob()->width(), 32);
    EXPECT_GT(alphaAt(*KXNSSplitView::dividerKnob(), 16, 16), 200);
    EXPECT_EQ(alphaAt(*KXNSSplitView::dividerKnob(), 0, 0), 0);

    // The width fits three panes of 100 and two dividers of 8: 300 + 16 = 316.
    auto window = ui::Window::initWithContentRect(Rect(50, 50, 316, 100), 0);
    auto split = KXNSSplitView::initWithFrame(Rect(0, 0, 316, 100));
    window->setContentView(split);
    EXPECT_EQ(split->dividerThickness(), 8);
    EXPECT_EQ(split->createSnapshot(), Value::dictionary());  // no subviews: no key
    for (int i = 0; i < 3; ++i) split->addSubview(ui::View::initWithFrame(Rect(0, 0, 100, 100)));
    window->orderFront();
    split->setPositionOfDividerAtIndex(100, 0);
    // The second divider starts after the first pane, the first divider and the second pane: 100 +
    // 8 + 100 = 208. The snapshot has one entry for each pane's far edge, so its third value is
    // the full width, 316.
    split->setPositionOfDividerAtIndex(208, 1);
    const Value snap = split->createSnapshot();
    ASSERT_EQ(snap["positions"].size(), 3u);
    EXPECT_EQ(snap["positions"].at(0).toDouble(), 100);
    EXPECT_EQ(snap["positions"].at(1).toDouble(), 208);
    EXPECT_EQ(snap["positions"].at(2).toDouble(), 316);

    // Both dividers are moved away first, otherwise a load that did nothing would pass.
    split->setPositionOfDividerAtIndex(40, 0);
    split->setPositionOfDividerAtIndex(260, 1);
    split->loadSnapshot(snap);
    EXPECT_EQ(split->createSnapshot(), snap);

    split->loadSnapshot(Value::dictionary({{"statesArray", Value::array({"ignored"})}}));  // one item: nothing
    EXPECT_EQ(split->createSnapshot(), snap);
    // Sums are worked out and words that aren't numbers take up no divider: 50+10 puts the first
    // at 60, and 200 goes to the second.
    split->loadSnapshot(Value::dictionary({{"statesArray", Value::array({"x 50+10 200 junk(("})}}));
    EXPECT_EQ(split->positionOfDividerAtIndex(0), 60);
    EXPECT_EQ(split->positionOfDividerAtIndex(1), 200);
    // Neither a null value nor unusable positions may break the load; the positions they leave
    // behind aren't checked.
    split->loadSnapshot(Value());
    split->loadSnapshot(Value::dictionary({{"positions", Value::array({"bad", 1e300})}}));

    split->setPositionOfDividerAtIndex(0, 0);  // the first pane collapses
    EXPECT_EQ(split->positionOfDividerAtIndex(0), 0);
    // Indexes beyond either end answer with the edges of the view, 0 and its width of 316.
    EXPECT_EQ(split->positionOfDividerAtIndex(-3), 0);
    EXPECT_EQ(split->positionOfDividerAtIndex(99), 316);
    window->close();
}

TEST(KXNSSplitView, DividersShowTheKnob) {
    auto window = ui::Window::initWithContentRect(Rect(50, 50, 208, 100), ui::kBorderlessWindowMask);
    auto split = KXNSSplitView::initWithFrame(Rect(0, 0, 208, 100));
    window->setContentView(split);
    for (int i = 0; i < 2; ++i) split->addSubview(ui::View::initWithFrame(Rect(0, 0, 100, 100)));
    window->orderFront();
    split->setPositionOfDividerAtIndex(100, 0);
    auto image = split->grab();
    // The divider covers x 100 to 108, so (104, 50) is its middle and the middle of the knob. The
    // pixel at y 5 lies on the same divider but beyond the 32-point knob, and has to stay clear.
    const uint32_t centre = image->rgbaAt(104, 50);
    EXPECT_GT(int(centre & 0xFF), 200) << std::hex << centre;
    EXPECT_EQ(centre >> 24, (centre >> 16) & 0xFF) << "grey";
    EXPECT_NEAR(int(centre >> 24), 170, 30) << "the knob's light face";
    EXPECT_EQ(alphaAt(*image, 104, 5), 0) << "only the knob square";
    window->close();
}

// Where windows go on a screen: the free area other windows leave, a frame moved the least into
// it with room for its title bar, and a window growing from its top edge.

#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/WindowPlacement.h"

using gfx::Rect;
using gfx::Size;
namespace placement = ui::placement;

namespace {
const Rect kScreen(0, 0, 1280, 1024);
const Rect kMenuBar(128, 810, 1024, 22);
// The workspace inspector at the left and the Inspector at the right, with their title bars.
const Rect kWorkspace(20, 99, 320, 449), kInspector(940, 400, 280, 148);
}  // namespace

TEST(WindowPlacement, TheFreeAreaHoldsTheWindowWhereAnyPartCan) {
    struct Case {
        std::vector<Rect> keepClear;
        Size wanted;
        Rect area;
    };
    for (const Case& c : {Case{{}, {400, 300}, kScreen}, Case{{kMenuBar}, {400, 300}, Rect(0, 0, 1280, 810)},
                          Case{{kMenuBar, kWorkspace, kInspector}, {552, 462}, Rect(340, 0, 600, 810)},
                          Case{{kMenuBar, kWorkspace, kInspector}, {1240, 100}, Rect(0, 548, 1280, 262)}}) {
        const Rect area = placement::freeArea(kScreen, c.keepClear, c.wanted);
        EXPECT_EQ(area, c.area) << c.keepClear.size() << " to keep clear, " << c.wanted.width << " wide";
    }
    // Nothing holds it: the largest free part, clear of all.
    const Rect largest = placement::freeArea(kScreen, {kMenuBar, kWorkspace, kInspector}, {2000, 2000});
    for (const Rect& r : {kMenuBar, kWorkspace, kInspector}) EXPECT_FALSE(largest.intersects(r));
    EXPECT_TRUE(kScreen.containsRect(largest));
    EXPECT_GE(largest.width() * largest.height(), 600.0 * 810);
}

TEST(WindowPlacement, AFrameMovesTheLeastOntoTheScreenWithItsTitleBarClearOfTheMenuBar) {
    struct Case {
        const char* name;
        Rect frame, placed;
    };
    for (const Case& c : {Case{"clear", Rect(333, 222, 530, 360), Rect(333, 222, 530, 360)},
                          Case{"over the menu bar", Rect(148, 532, 530, 360), Rect(148, 422, 530, 360)},
                          Case{"its title bar above the top", Rect(0, 664, 100, 360), Rect(0, 636, 100, 360)},
                          Case{"off the left edge", Rect(-200, 100, 300, 200), Rect(0, 100, 300, 200)},
                          Case{"larger than the screen", Rect(0, 0, 2000, 2000), Rect(0, 0, 1280, 996)}})
        EXPECT_EQ(placement::clampedFrame(c.frame, kScreen, {kMenuBar}), c.placed) << c.name;
}

TEST(WindowPlacement, AGrowingWindowKeepsItsTopAndScrollsPastTheScreensFoot) {
    struct Case {
        const char* name;
        Rect frame;
        Size wanted;
        Rect grown;
    };
    for (const Case& c :
         {Case{"fits", Rect(980, 140, 280, 120), {280, 100}, Rect(980, 160, 280, 100)},
          Case{"taller than the room", Rect(980, 140, 280, 120), {331, 361}, Rect(949, 0, 331, 260)},
          Case{"little room", Rect(100, 0, 280, 100), {280, 600}, Rect(100, 0, 280, 240)},
          Case{"its title bar above the top", Rect(100, 900, 280, 200), {280, 200}, Rect(100, 796, 280, 200)}})
        EXPECT_EQ(placement::grownFrame(c.frame, c.wanted, kScreen, 240), c.grown) << c.name;
}

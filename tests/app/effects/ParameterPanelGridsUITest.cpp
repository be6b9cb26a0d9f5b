// Button and slider grids in a parameter panel: made by a rebuild (sizes clamped), shown as
// element boxes over their cells, read by the host as arrays and kept in the panel snapshot.

#include <gtest/gtest.h>

#include "app/effects/views/UIBuilderView.h"
#include "app/elements/base/ElementBoxView.h"
#include "app/uiobjects/button/ButtonUIObjectControl.h"
#include "app/uiviews/groups/CellGroupView.h"
#include "platform/foundation/Dispatch.h"
#include "tests/app/uiviews/CellGroupTestSupport.h"

namespace {
using K = UIBuilder::Kind;

// Follows one button grid from its declared size through a click on a cell to a snapshot loaded
// into another panel. The cell count is the product of the two vector components: 4 by 2 gives 8
// pads, 3 by 1 gives 3 faders.
TEST(ParameterPanelGrids, HostsReadTheCellsAsArrays) {
    Ref<UIBuilder> panel = UIBuilder::make();
    panel->rebuildInterface({{"pads", K::ButtonGrid, 0, 1, CIValue(CIVector::vectorWithXY(4, 2))},
                             {"faders", K::SliderGrid, 0, 1, CIValue(CIVector::vectorWithXY(3, 1))},
                             {"huge", K::ButtonGrid, 0, 1, CIValue(CIVector::vectorWithXY(1e9, NAN))}});
    // The grid without cells keeps its key, so a host finds an empty array there and not a missing
    // item.
    EXPECT_EQ(panel->keys(), (std::vector<std::string>{"pads", "faders", "huge"}));
    EXPECT_EQ(panel->normalizedValArrayForKey("pads"), std::vector<double>(8, 0.0));
    EXPECT_EQ(panel->normalizedValArrayForKey("faders").size(), 3u);
    EXPECT_TRUE(panel->normalizedValArrayForKey("huge").empty()) << "a size that is not finite makes no cells";

    auto view = UIBuilderView::initWithPanel(panel, 400);
    auto cells = gridtest::cellsOf(view->controlForKey("pads"));
    ASSERT_TRUE(cells);
    // Work waiting on the main queue runs before the cell controls are counted.
    dispatch::drainMainQueue();
    ASSERT_EQ(cells->cellControls().size(), 8u);
    auto third = std::dynamic_pointer_cast<ButtonUIObjectControl>(cells->cellControls()[2]);
    ASSERT_TRUE(third);
    // Empties the set of triggered items, so the one found after the click can only come from the
    // click.
    panel->takeTriggeredItems();
    third->performClick();
    EXPECT_EQ(panel->takeTriggeredItems().count("pads"), 1u);
    // Control 2, counted from zero, sets element 2 of the array; the other seven stay at 0.
    EXPECT_EQ(panel->normalizedValArrayForKey("pads"), (std::vector<double>{0, 0, 1, 0, 0, 0, 0, 0}));

    const Value snap = panel->createSnapshot();
    Ref<UIBuilder> copy = UIBuilder::make();
    // Made with 2 by 2, four cells, on purpose: the eight values read after the load show that the
    // snapshot's size replaces the declared one.
    copy->rebuildInterface({{"pads", K::ButtonGrid, 0, 1, CIValue(CIVector::vectorWithXY(2, 2))}});
    copy->loadSnapshot(snap);
    EXPECT_EQ(copy->normalizedValArrayForKey("pads"), (std::vector<double>{0, 0, 1, 0, 0, 0, 0, 0}))
        << "the stored grid brings its size and states";
}
}  // namespace

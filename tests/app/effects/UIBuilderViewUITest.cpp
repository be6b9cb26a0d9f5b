// The builder's view: the items' own views stacked at its width or on the grid, and the builder's
// changes from other threads reaching it on the main thread only.

#include <gtest/gtest.h>

#include <thread>

#include "app/effects/views/UIBuilderView.h"
#include "app/elements/color/ColorUIControl.h"
#include "app/elements/color/ColorWheelControl.h"
#include "app/elements/grids/GridElements.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Window.h"
#include "tests/app/foundation/controls/ThemeTestSupport.h"

namespace {
using K = UIBuilder::Kind;
using gfx::Rect;

// Whether a view or one below it is a V.
template <class V>
bool holds(const Ref<ui::View>& in) {
    if (!in) return false;
    if (std::dynamic_pointer_cast<V>(in)) return true;
    for (const auto& sub : in->subviews())
        if (holds<V>(sub)) return true;
    return false;
}

TEST(UIBuilderViewUITest, ItemsStackFromTheTopAtTheWidthLessThePads) {
    Ref<UIBuilder> builder = UIBuilder::make();
    builder->setPads(5, 5, 5, 5);
    builder->rebuildInterface({{"gain", K::Slider, 0, 1, CIValue(0.5)},
                               {"mode", K::PopUp, 0, 1, CIValue(0.0), false, {"a", "b"}},
                               {"on", K::Toggle, 0, 1, CIValue(false)}});
    Ref<UIBuilderView> view = UIBuilderView::initWithPanel(builder, 300);
    EXPECT_EQ(view->frame().size, (gfx::Size{300, 79}));
    EXPECT_EQ(view->sliderForKey("gain")->frame(), Rect(5, 57, 290, 17)) << "the first at the top";
    EXPECT_EQ(view->popUpForKey("mode") != nullptr, true);
    EXPECT_EQ(view->controlForKey("mode")->frame(), Rect(5, 26, 290, 27));
    EXPECT_EQ(view->buttonForKey("on")->frame(), Rect(5, 5, 290, 17)) << "the last above the bottom pad";

    // A colour item's RGB element shows its swatch, the HSV one its wheel, 120 points high.
    Ref<UIBuilder> colours = UIBuilder::make();
    colours->createColorElementRGBForKey("swatch", CIColor::colorWithRed(1, 0, 0, 1));
    colours->createColorElementHSVForKey("wheel", CIColor::colorWithRed(0, 1, 0, 1));
    Ref<UIBuilderView> shown = UIBuilderView::initWithPanel(colours, 300);
    ASSERT_TRUE(shown->controlForKey("wheel"));
    EXPECT_EQ(shown->controlForKey("wheel")->frame().height(), 120);
    EXPECT_TRUE(holds<ColorWheelControl>(shown->controlForKey("wheel")));
    EXPECT_FALSE(holds<ColorUIControl>(shown->controlForKey("wheel")));
    EXPECT_TRUE(holds<ColorUIControl>(shown->controlForKey("swatch")));
    colours->prepareToBeDeleted();

    Ref<UIBuilder> empty = UIBuilder::make();
    EXPECT_EQ(UIBuilderView::initWithPanel(empty, 300)->frame().height(), 0);
    builder->prepareToBeDeleted();
}

// The view fills its bounds with its format supplier's background colour, taken when it moves
// into the supplier and again when the supplier may have changed; without one it fills nothing.
TEST(UIBuilderViewUITest, TheClearColourIsTheSuppliersBackground) {
    Ref<UIBuilder> builder = UIBuilder::make();
    builder->setPads(10, 10, 10, 10);
    builder->rebuildInterface({{"gain", K::Slider, 0, 1, CIValue(0.5)}});
    Ref<UIBuilderView> view = UIBuilderView::initWithPanel(builder, 200);
    const auto padPixel = [&] {
        Ref<ui::Image> image = view->grab();
        return image ? themetest::at(*image, 3, 3) : themetest::RGBA{-1, -1, -1, -1};
    };
    EXPECT_FALSE(view->clearColor());
    EXPECT_EQ(padPixel()[3], 0) << "no supplier, nothing filled";

    Ref<themetest::Pane> pane = themetest::Pane::make();
    const ui::Color red = ui::Color::deviceRGB(0.8, 0.1, 0.1, 1), blue = ui::Color::deviceRGB(0.1, 0.2, 0.7, 1);
    pane->background = red;
    pane->addSubview(view);
    ASSERT_TRUE(view->clearColor());
    EXPECT_TRUE(themetest::near(themetest::bytes(*view->clearColor()), themetest::bytes(red)));
    EXPECT_TRUE(themetest::near(padPixel(), themetest::bytes(red), 4)) << "the pad between the items and the edge";

    pane->background = blue;
    views::formatSupplierMayHaveChanged(pane.get());
    EXPECT_TRUE(themetest::near(padPixel(), themetest::bytes(blue), 4));
    EXPECT_TRUE(themetest::near(themetest::bytes(*view->clearColor()), themetest::bytes(blue)));
    builder->prepareToBeDeleted();
}

// An empty builder that shows the inspect hint is as tall as the hint; the hint takes two lines
// where one does not fit.
TEST(UIBuilderViewUITest, AnEmptyBuilderShowsTheInspectHintOnOneLineOrTwo) {
    Ref<UIBuilder> empty = UIBuilder::make();
    empty->setShowInspectInstructions(true);
    EXPECT_EQ(UIBuilderView::initWithPanel(empty, 300)->frame().height(), 40);
    empty->setPads(0, 5, 0, 5);
    EXPECT_EQ(UIBuilderView::heightForPanel(*empty), 50);
    empty->createSliderForKey("gain", 0, 1, 0);
    EXPECT_EQ(UIBuilderView::heightForPanel(*empty), 27) << "no hint once it holds an item";
    empty->prepareToBeDeleted();

    // 6 points a character, 12 high: the whole hint is 180 points wide.
    const auto measure = [](const std::string& text) { return gfx::Size{6.0 * double(text.size()), 12}; };
    using Lines = std::vector<UIBuilderView::HintLine>;
    EXPECT_EQ(UIBuilderView::inspectHintLines({300, 40}, measure),
              (Lines{{"(Inspect to make new UI items)", Rect(60, 14, 180, 12)}}));
    EXPECT_EQ(UIBuilderView::inspectHintLines({150, 40}, measure),
              (Lines{{"(Inspect to make", Rect(27, 28, 96, 12)}, {"new UI items)", Rect(36, 12, 78, 12)}}))
        << "the first line ends 8 points above the middle, the second 8 below it";
}

TEST(UIBuilderViewUITest, GridCellsAreAtLeastFourteenPointsAndFramesKeepToWholeCells) {
    Ref<UIBuilder> builder = UIBuilder::make();
    builder->createSliderForKey("gain", 0, 1, 0);
    builder->setGridFrameForKey(Rect(2, 3, 4, 2), "gain");
    builder->setGridSize({20, 10});
    builder->setGridMode(true);
    Ref<UIBuilderView> view = UIBuilderView::initWithPanel(builder, 400);
    EXPECT_EQ(view->frame().size, (gfx::Size{400, 200})) << "20-point cells";
    EXPECT_EQ(view->sliderForKey("gain")->frame(), Rect(42, 102, 76, 36)) << "(2, 3, 4, 2) inset by 2, rows down";

    view->setFrame(Rect(0, 0, 200, 200));
    view->autoPositionInterface();
    EXPECT_EQ(view->frame().size, (gfx::Size{280, 140})) << "10-point cells are raised to 14";

    // A grid size and frame of a billion cells from a snapshot lay out at once, clamped.
    builder->loadSnapshot(Value::dictionary(
        {{"items", Value::dictionary({{"gain", Value::dictionary({{"grdFrm", "{{-1e9, 0}, {1e9, 2}}"}})}})},
         {"KXGridMode", true},
         {"KXGridSize", "{1e12, 5}"}}));
    view->autoPositionInterface();
    EXPECT_EQ(view->frame().size, (gfx::Size{14000, 70}));
    EXPECT_EQ(view->sliderForKey("gain")->frame(), Rect(2, 44, 13996, 24));

    // Back to the stacked layout: the stacked height again, the grid frame kept.
    builder->setGridMode(false);
    view->setFrame(Rect(0, 0, 300, 17));
    view->autoPositionInterface();
    EXPECT_EQ(view->sliderForKey("gain")->frame(), Rect(0, 0, 300, 17));
    EXPECT_EQ(builder->gridFrameForKey("gain"), Rect(0, 0, 1000, 2));
    builder->prepareToBeDeleted();
}

// An item an owner adds while the builder is on the grid takes cells below the others, in view.
TEST(UIBuilderViewUITest, ItemsAddedOnTheGridTakeCellsBelowTheOthers) {
    Ref<UIBuilder> builder = UIBuilder::make();
    builder->createSliderForKey("gain", 0, 1, 0);
    builder->setGridSize({20, 10});
    builder->setGridMode(true);
    Ref<UIBuilderView> view = UIBuilderView::initWithPanel(builder, 400);
    builder->createButtonForKey("on", false);
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return view->keys().size() == 2; }, 10));
    dispatch::drainMainQueue();
    EXPECT_EQ(builder->gridFrameForKey("on"), Rect(0, 2, 8, 2));
    EXPECT_EQ(view->buttonForKey("on")->frame(), Rect(2, 122, 156, 36)) << "20-point cells, rows down";
    builder->prepareToBeDeleted();
}

// Factories and grid resizes run on a loader thread while the view is on screen: each item is
// configured before it is listed, and the view adds and resizes views on the main thread only.
TEST(UIBuilderViewUITest, ItemsMadeAndGridsResizedOffTheMainThreadReachTheViewOnIt) {
    Ref<UIBuilder> builder = UIBuilder::make();
    builder->rebuildInterface({{"faders", K::SliderGrid, 0, 1, CIValue(CIVector::vectorWithXY(2, 1))}});
    Ref<ui::Window> window = ui::Window::initWithContentRect(Rect(0, 0, 300, 400), ui::kTitledWindowMask);
    Ref<UIBuilderView> view = UIBuilderView::initWithPanel(builder, 300);
    window->setContentView(view);
    window->makeKeyAndOrderFront();
    const double before = view->controlForKey("faders")->frame().height();
    EXPECT_EQ(before, 37);

    std::thread loader([&] {
        for (int i = 0; i < 20; ++i) {
            builder->createSliderForKey("s" + std::to_string(i), 0, 1, 0.5);
            builder->createButtonForKey("b" + std::to_string(i), true);
        }
        auto faders = std::dynamic_pointer_cast<MultiSliderElement>(builder->elementForKey("faders"));
        faders->msg()->setSliderCounts({2, 4});
    });
    loader.join();
    EXPECT_EQ(view->controlForKey("faders")->frame().height(), before) << "nothing laid out off the main thread";
    EXPECT_EQ(view->keys().size(), 1u);
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return view->keys().size() == 41; }, 10));
    dispatch::drainMainQueue();
    EXPECT_EQ(view->controlForKey("faders")->frame().height(), 4 * 17 + 20);
    EXPECT_EQ(view->keys(), builder->keys());
    EXPECT_TRUE(view->buttonForKey("b19") && view->sliderForKey("s19"));
    EXPECT_EQ(view->frame().height(), UIBuilderView::heightForPanel(*builder));
    window->close();
    builder->prepareToBeDeleted();
}

// A preset recalled or a layout imported makes the items again under the same keys: the view
// shows the new items, not the ones that went.
TEST(UIBuilderViewUITest, ItemsMadeAgainUnderTheSameKeysGetViewsOfTheirOwn) {
    Ref<UIBuilder> builder = UIBuilder::make();
    builder->createSliderForKey("gain", 0, 1, 0.5);
    builder->createButtonForKey("go", false);
    Ref<UIBuilderView> view = UIBuilderView::initWithPanel(builder, 300);
    const Ref<ui::View> gain = view->controlForKey("gain"), go = view->controlForKey("go");
    builder->clearInterface();
    builder->createSliderForKey("gain", 0, 1, 0.25);
    builder->createButtonForKey("go", true);
    view->reload();
    EXPECT_EQ(view->keys(), (std::vector<std::string>{"gain", "go"}));
    EXPECT_NE(view->controlForKey("gain"), gain);
    EXPECT_NE(view->controlForKey("go"), go);
    const Ref<ui::View> again = view->controlForKey("gain");
    view->reload();
    EXPECT_EQ(view->controlForKey("gain"), again) << "nothing made again, nothing rebuilt";
    builder->prepareToBeDeleted();
}
}  // namespace

// Level views: bar geometry by kind, redraw requests from any thread without keeping the view
// alive, the active switch, and the colour family and its manager. The drawn pixels are checked
// on a real display (tests/app/foundation_xvfb).

#include <gtest/gtest.h>

#include <thread>

#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/foundation/windows/SimpleLevelView.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/ColorWell.h"

using gfx::Rect;

namespace {
class CountingLevelView : public TitleBarOnlyExpandedLevelView {
public:
    static Ref<CountingLevelView> make(const Rect& frame) { return makeLevelView<CountingLevelView>(frame); }
    void forceRedrawNotification() override {
        ++redraws;
        TitleBarOnlyExpandedLevelView::forceRedrawNotification();
    }
    int redraws = 0;

protected:
    using TitleBarOnlyExpandedLevelView::TitleBarOnlyExpandedLevelView;
    friend struct ::ObjectFactory;
};
}  // namespace

TEST(LevelViews, BarGrowsAlongTheLongerSide) {
    struct Case {
        const char* what;
        Rect bounds;
        double val;
        bool hangs;
        Rect bar;  // y from the top
    };
    const Case cases[] = {
        {"horizontal", Rect(0, 0, 102, 12), 0.5, false, Rect(1, 1, 50, 10)},
        {"vertical from the bottom", Rect(0, 0, 12, 102), 0.25, false, Rect(1, 76, 10, 25)},
        {"vertical from the top", Rect(0, 0, 12, 102), 0.25, true, Rect(1, 1, 10, 25)},
        {"square is horizontal", Rect(0, 0, 22, 22), 1.0, true, Rect(1, 1, 20, 20)},
        {"not clamped", Rect(0, 0, 102, 12), 2.0, false, Rect(1, 1, 200, 10)},
    };
    for (const Case& c : cases) EXPECT_EQ(SimpleLevelView::barRect(c.bounds, c.val, c.hangs), c.bar) << c.what;
}

TEST(LevelViews, ValuesFromAnyThreadRedrawOnTheMainThreadOnly) {
    auto view = SimpleLevelView::initWithFrame(Rect(0, 0, 100, 10));
    dispatch::drainMainQueue();
    ASSERT_FALSE(view->needsDisplay());
    std::thread([&] { view->setVal(0.75); }).join();
    EXPECT_EQ(view->val(), 0.75);
    EXPECT_FALSE(view->needsDisplay()) << "marked on the calling thread";
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return view->needsDisplay(); }, 5));

    // A view closed before the main thread gets to the request is skipped, not kept alive.
    dispatch::drainMainQueue();
    WeakRef<SimpleLevelView> weak = view;
    std::thread([v = view.get()] { v->setValue(0.1); }).join();
    view.reset();
    EXPECT_TRUE(weak.expired());
    // The request runs and finds no view; timers left by other tests may add blocks of their own.
    EXPECT_GE(dispatch::drainMainQueue(), 1u);
}

TEST(LevelViews, ColourManagerEditsTheFamilyAndEveryViewRedraws) {
    auto manager = SimpleLevelView::_levelViewColorManager();
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->colorDict(), SimpleLevelView::_levelViewColorDict());
    EXPECT_EQ(SimpleLevelView::_levelViewColorDict()->colorAt({"titleBarLevelView", "backgroundColor"}),
              ui::Color::white(0.072831));

    auto first = CountingLevelView::make(Rect(0, 0, 50, 10));
    auto title = CountingLevelView::make(Rect(0, 0, 50, 10));
    const ui::Color green{0, 1, 0, 1};
    manager->setShownValue("titleLevel", keyedarchive::colorValue(green));
    manager->colorAttributeChanged("titleLevel");
    EXPECT_EQ(SimpleLevelView::_levelViewColorDict()->colorAt({"titleBarLevelView", "levelColor"}), green);
    EXPECT_EQ(first->redraws, 1);
    EXPECT_EQ(title->redraws, 1);
    manager->colorAttributeChanged("someOtherWell");  // any sender posts the family's redraw
    EXPECT_EQ(first->redraws, 2);

    // Switching the bar off and on asks for a redraw; the same value does not.
    title->setActive(true);
    EXPECT_EQ(title->redraws, 2);
    title->setActive(false);
    EXPECT_EQ(title->redraws, 3);
    EXPECT_FALSE(title->active());
    EXPECT_EQ(title->inactiveColor(), ui::Color::white(0.072831));  // no modular window around it

    // The editor's wells show the family's colours and write back what the user picks.
    ASSERT_TRUE(manager->view());
    for (const char* outlet : {"simpleBG", "simpleLevel", "titleBG", "titleLevel"})
        ASSERT_TRUE(manager->well(outlet)) << outlet;
    manager->pushColorsToUI();
    EXPECT_EQ(manager->well("titleLevel")->color(), green);
    const ui::Color level = ui::Color::deviceRGB(0.601572, 0.081865, 0.085191);
    manager->wellChanged("titleLevel", level);
    EXPECT_EQ(SimpleLevelView::_levelViewColorDict()->colorAt({"titleBarLevelView", "levelColor"}), level);
    EXPECT_EQ(first->redraws, 3);
}

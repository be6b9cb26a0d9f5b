// Level views: bar geometry by kind, redraw requests from any thread without keeping the view
// alive, the active switch, the colour family and its manager, and the drawn pixels when GL is there.

#include <gtest/gtest.h>

#include <thread>

#include "app/foundation/chains/KeyedArchiveCoding.h"
#include "app/foundation/windows/SimpleLevelView.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Application.h"
#include "platform/ui/ColorWell.h"
#include "platform/ui/Window.h"
#include "tests/app/foundation/controls/ThemeTestSupport.h"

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
    std::thread([&] { view->setVal(0.75); }).join();
    EXPECT_EQ(view->val(), 0.75);
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return view->needsDisplay(); }, 5));

    // A view closed before the main thread gets to the request is skipped, not kept alive.
    dispatch::drainMainQueue();
    WeakRef<SimpleLevelView> weak = view;
    std::thread([v = view.get()] { v->setValue(0.1); }).join();
    view.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(dispatch::drainMainQueue(), 1u);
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
    for (const char* outlet : {"simpleBG", "simpleLevel", "titleBG", "titleLevel"}) ASSERT_TRUE(manager->well(outlet)) << outlet;
    manager->pushColorsToUI();
    EXPECT_EQ(manager->well("titleLevel")->color(), green);
    const ui::Color level = ui::Color::deviceRGB(0.601572, 0.081865, 0.085191);
    manager->wellChanged("titleLevel", level);
    EXPECT_EQ(SimpleLevelView::_levelViewColorDict()->colorAt({"titleBarLevelView", "levelColor"}), level);
    EXPECT_EQ(first->redraws, 3);
}

TEST(LevelViews, DrawsTheBarInTheLevelColour) {
    if (ui::Application::sharedApplication()->platformName() == "offscreen")
        GTEST_SKIP() << "window-system GL views need a display";
    auto window = ui::Window::initWithContentRect(Rect(0, 0, 120, 40), ui::kTitledWindowMask);
    window->setContentView(ui::View::initWithFrame(Rect(0, 0, 120, 40)));
    auto view = SimpleLevelView::initWithFrame(Rect(0, 0, 102, 12));
    window->contentView()->addSubview(view);
    window->orderFront();
    ui::Application::sharedApplication()->runUntil([&] { return window->isExposed(); }, 5);
    if (!view->hasContext()) {
        window->close();
        GTEST_SKIP() << "no GL context for window-system views here";
    }
    view->setVal(0.5);
    view->display();
    Ref<ui::Image> image = view->grabFramebuffer();
    window->close();
    if (!image) GTEST_SKIP() << "no GL context for window-system views here";
    using themetest::rgba;
    auto bytes = [](const ui::Color& c) { return themetest::bytes(c); };
    const ui::Color level = ui::Color::deviceRGB(0.601572, 0.081865, 0.085191), bg = ui::Color::white(0.076768);
    EXPECT_TRUE(themetest::near(rgba(*image, 25, 6), bytes(level)));
    EXPECT_TRUE(themetest::near(rgba(*image, 75, 6), bytes(bg)));
    EXPECT_TRUE(themetest::near(rgba(*image, 25, 0), bytes(bg)));  // the inset row
}

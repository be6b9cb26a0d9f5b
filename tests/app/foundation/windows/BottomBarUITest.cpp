// Bottom bars: button layout, actions to the delegate or the connected menu, colours from the
// nearest supplier (or the fallback greys) and re-tinted icons.

#include <gtest/gtest.h>

#include "app/foundation/windows/BottomBarPlusMinusFwdBack.h"
#include "app/foundation/windows/BottomBarPlusMinusSprocket.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uitoolbox/KXSpriteManager.h"
#include "tests/app/foundation/controls/ThemeTestSupport.h"

using gfx::Rect;
using themetest::at;
using themetest::bytes;
using themetest::near;

namespace {
// Stores the action type of each plus event, so order and kind can be checked, but merely counts
// the back events.
struct Recorder : Object, BottomBarDelegateProtocol {
    void barPlusSpriteAction(BottomBarPlusMinus*, const Ref<KXSprite>& s) override {
        plus.push_back(s->lastActionType());
    }
    void barBackSpriteAction(BottomBarPlusMinus*, const Ref<KXSprite>&) override { ++back; }
    std::vector<int> plus;
    int back = 0;
};

Ref<ui::Menu> menuOf(const char* title) {
    Ref<ui::Menu> m = ui::Menu::initWithTitle(title);
    m->addItemWithTitle("Item");
    return m;
}
}  // namespace

TEST(BottomBars, ButtonsAreLaidOutFromTheBarHeight) {
    auto menu = menuOf("m");
    // Bars are built through a function so that a case can attach its menu before the first
    // layout.
    struct Case {
        const char* what;
        std::function<Ref<BottomBarPlusMinus>()> make;
        Rect plus, minus;
    };
    // A button is as wide as the bar is high, or one and a half times that with a menu, rounded
    // down: height 15 gives 22.5, so 22. The minus button starts one unit before the plus button
    // ends, as in 20 - 1 = 19 or 30 - 1 = 29.
    const Case cases[] = {
        {"plain", [] { return BottomBarPlusMinus::initWithFrame(Rect(0, 0, 200, 20)); }, Rect(0, 0, 20, 20),
         Rect(19, 0, 20, 20)},
        {"plus menu",
         [&] {
             auto bar = BottomBarPlusMinus::initWithFrame(Rect(0, 0, 200, 20));
             bar->setPlusMenu(menu);
             return bar;
         },
         Rect(0, 0, 30, 20), Rect(29, 0, 20, 20)},
        {"minus menu, odd height",
         [&] {
             auto bar = BottomBarPlusMinus::initWithFrame(Rect(0, 0, 200, 15));
             bar->setMinusMenu(menu);
             return bar;
         },
         Rect(0, 0, 15, 15), Rect(14, 0, 22, 15)},
    };
    for (const Case& c : cases) {
        auto bar = c.make();
        // Button rectangles are read after this call, which brings the sprites up to date with the
        // bar's height and menus.
        bar->updateSpritesIfNeeded();
        EXPECT_EQ(bar->newButton()->rect(), c.plus) << c.what;
        EXPECT_EQ(bar->deleteButton()->rect(), c.minus) << c.what;
    }

    auto arrows = BottomBarPlusMinusFwdBack::initWithFrame(Rect(0, 0, 200, 20));
    arrows->updateSpritesIfNeeded();
    // These are placed from the right edge: 200 - 20 = 180, and the back button overlaps it by
    // one, 180 - 20 + 1 = 161.
    EXPECT_EQ(arrows->fwdButton()->rect(), Rect(180, 0, 20, 20));
    EXPECT_EQ(arrows->backButton()->rect(), Rect(161, 0, 20, 20));

    // The fractional width checks that positions are rounded down: 200.5 - 20 gives 180, and 200.5
    // - 30 with the menu gives 170.
    auto gear = BottomBarPlusMinusSprocket::initWithFrame(Rect(0, 0, 200.5, 20));
    gear->updateSpritesIfNeeded();
    EXPECT_EQ(gear->sprocket()->rect(), Rect(180, 0, 20, 20));
    gear->setSprocketMenu(menu);
    gear->updateSpritesIfNeeded();
    EXPECT_EQ(gear->sprocket()->rect(), Rect(170, 0, 30, 20));
}

TEST(BottomBars, ActionsGoToTheDelegateUnlessAMenuIsConnected) {
    auto bar = BottomBarPlusMinusFwdBack::initWithFrame(Rect(0, 0, 200, 20));
    auto recorder = makeObject<Recorder>();
    bar->setDelegate(recorder);
    bar->updateSpritesIfNeeded();
    Ref<KXSpriteManager> m = bar->spriteManager();

    // Every action of the sprite is passed on; the minus button's method is left alone.
    EXPECT_TRUE(m->localMouseDown({5, 5}, 0));
    m->localMouseDragged({6, 5});
    m->localMouseUp({6, 5});
    EXPECT_EQ(recorder->plus, (std::vector<int>{kKXSpriteMouseDown, kKXSpriteMouseDragged, kKXSpriteMouseUp}));
    EXPECT_TRUE(m->localMouseDown({25, 5}, 0));
    m->localMouseUp({25, 5});
    EXPECT_TRUE(m->localMouseDown({165, 5}, 0));
    m->localMouseUp({165, 5});
    EXPECT_EQ(recorder->back, 2);  // press and release

    // With a menu the press opens it (closed again here) and the delegate hears nothing.
    auto menu = menuOf("Add");
    bar->setPlusMenu(menu);
    bar->updateSpritesIfNeeded();
    bool closed = false;
    // Queued before the press so that the close is already waiting when the menu opens. The lambda
    // uses locals by reference, so the wait below must see closed set before the test ends.
    dispatch::after(0.05, dispatch::main(), [&] {
        menu->cancelTracking();
        closed = true;
    });
    EXPECT_TRUE(m->localMouseDown({5, 5}, 0));
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return closed; }, 5));
    EXPECT_EQ(recorder->plus.size(), 3u);

    bar->setDelegate(nullptr);  // no delegate: nothing happens
    // The plus button is now 30 wide and the minus button covers 29 to 49, so x = 40 hits the
    // minus button.
    EXPECT_TRUE(m->localMouseDown({40, 5}, 0));
    m->localMouseUp({40, 5});
}

TEST(BottomBars, ColoursComeFromTheSupplierOrTheFallbackGreys) {
    auto bar = BottomBarPlusMinus::initWithFrame(Rect(0, 0, 100, 20));
    // Outside any supplier: grey background, grey outline and icons, retried at every draw.
    auto image = bar->grab();
    ASSERT_TRUE(image);
    EXPECT_TRUE(bar->needsColors());
    // The sample points are the same throughout this test: x = 60 lies on bare background, 99 on
    // the outline at the right edge and 10 in the middle of the 20-wide plus button.
    EXPECT_TRUE(near(at(*image, 60, 10), bytes(ui::Color::white(0.9))));
    EXPECT_TRUE(near(at(*image, 99, 10), bytes(ui::Color::white(0.2))));
    EXPECT_TRUE(near(at(*image, 10, 10), bytes(ui::Color::white(0.2))));  // the plus icon's centre

    auto pane = themetest::Pane::make(Rect(0, 0, 100, 20));
    const ui::Color fill{0.2, 0.3, 0.6, 1}, frame{1, 0.5, 0, 1}, text{0, 1, 0, 1};
    pane->table = TableAttribs{fill, frame, std::nullopt, TextAttribs{std::nullopt, text}};
    pane->addSubview(bar);
    // Joining the pane leaves the colours pending. They are fetched by the next draw, which then
    // clears the flag.
    EXPECT_TRUE(bar->needsColors());
    image = bar->grab();
    EXPECT_FALSE(bar->needsColors());
    EXPECT_EQ(bar->iconColor(), text);
    EXPECT_TRUE(near(at(*image, 60, 10), bytes(fill)));
    EXPECT_TRUE(near(at(*image, 99, 10), bytes(frame)));
    EXPECT_TRUE(near(at(*image, 10, 10), bytes(text)));

    // A new table text colour re-tints the icons at the next redraw.
    const ui::Color red{1, 0, 0, 1};
    pane->table->textAttribs->color = red;
    // Changing the table does not tell the bar anything, so the notification has to come before
    // the next grab.
    NotificationCenter::defaultCenter().post("KXRedrawTablesNotification");
    image = bar->grab();
    EXPECT_TRUE(near(at(*image, 10, 10), bytes(red)));
    EXPECT_TRUE(near(at(*image, 30, 10), bytes(red)));  // the minus icon

    // A supplier without table attributes keeps the colour pass pending.
    pane->table.reset();
    // The pane cannot notice that its table was reset, so the views below it are told to look up
    // their colours again.
    views::formatSupplierMayHaveChanged(pane.get());
    bar->grab();
    EXPECT_TRUE(bar->needsColors());
}

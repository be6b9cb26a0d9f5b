// The output setup without a window system: screen reconciliation, the mostly-on-screen test,
// the windowed, full-screen and advanced recalculations (geometry, crop and fit), the table's
// edits, the full-screen warning, and the round-trip of every tab's stored settings.

#include <gtest/gtest.h>

#include "app/outputs/setup/ButtonMatrix.h"
#include "app/outputs/setup/ProjCanvas.h"
#include "app/render/canvas/Canvas.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/UserDefaults.h"

namespace {

// The last field is false for every screen, so in these tests only position and list order can
// mark the main one.
gl::ScreenInfo screen(int32_t id, double x, double y, double w, double h) {
    return {id, x, y, w, h, 60, "S" + std::to_string(id), false};
}

// Lets a case change the screens while the setup runs. The screen source returns the member
// screens anew on each call, so a case assigns to it and then calls updateDisplayArrays or posts
// the screen-change notification, as if a display had been plugged in or out.
class OutputSetupTest : public ::testing::Test {
protected:
    // The stored settings of every tab, which a case starts without and leaves none of.
    static void removeStoredSettings() {
        // Each key that a tab stores has to be listed here, or a setting written by one case would
        // be read by the next.
        for (const char* key :
             {"outputWinFrame", "ProjWindowSizingMode", "fullscreenAlertString", "ProjFullscreenFullscreenFlags",
              "ProjFullscreenSizingMode", "ProjFullscreenAdvWindows", "selectedFullscreenTab"})
            UserDefaults::standard().removeObjectForKey(key);
    }
    void SetUp() override {
        // Comes before ProjCanvas::make(), because a new setup reads its stored settings while it
        // is built.
        removeStoredSettings();
        screens = {screen(11, 0, 0, 1920, 1080), screen(12, 1920, 0, 1920, 1080)};
        ProjCanvas::setScreenSource([this] { return screens; });
        alertpanel::presenter.install([this](const KXAlertRequest& r) {
            alerts.push_back(r.title);
            messages.push_back(r.message);
            // suppress is read at each alert, so a case can tick the box midway.
            return KXAlertAnswer{kAlertDefaultReturn, suppress};
        });
        Canvas::setDisplayDrivenRenderer(true);
        setup = ProjCanvas::make();
    }
    void TearDown() override {
        // The presenter and the screen source both capture this and are static, so both are taken
        // out while the fixture still exists.
        alertpanel::presenter.reset();
        ProjCanvas::setScreenSource({});
        setup->prepareToBeDeleted();
        removeStoredSettings();
    }
    // Gives the numbers in list order, so comparing them checks the sorting too.
    std::vector<int32_t> screenNumbers(const Ref<ProjCanvasController>& tab) {
        std::vector<int32_t> numbers;
        tab->displayArray()->lockForEach([&](const Ref<CanvasDisplayPtr>& d) { numbers.push_back(d->screenNumber()); });
        return numbers;
    }
    Ref<CanvasDisplayPtr> entry(const Ref<ProjCanvasController>& tab, long i) {
        return tab->displayArray()->lockObjectAtIndex(i);
    }
    std::vector<gl::ScreenInfo> screens;
    std::vector<std::string> alerts, messages;
    bool suppress = false;
    Ref<ProjCanvas> setup;
};

TEST_F(OutputSetupTest, ARectangleIsOnScreenWhenATenthLiesOnOneScreen) {
    // The limit is inclusive: 1200 wide from x -1080 leaves 120 on screen 0, and 120 / 1200 is
    // exactly a tenth. The share is taken of the rectangle's own area, so of a 20000 wide one even
    // a piece 1000 wide is only 5 %. Shares on different screens are not added up, and an empty
    // rectangle is never on screen.
    struct Case {
        gfx::Rect r;
        bool onscreen;
    } cases[] = {
        {{100, 100, 0, 50}, false},              // zero width
        {{-1080, 0, 1200, 100}, true},           // exactly a tenth on screen 0, the rest off
        {{1900, -1000, 40, 2000}, true},         // a quarter on screen 0
        {{-1000, 900, 2000, 2000}, false},       // a corner of 4.5 %
        {{-19000, 0, 20000, 1000}, false},       // 5 % of it on screen 0
        {{1920 - 100, 1000, 200, 1600}, false},  // 5 % on each of two screens
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProjCanvas::isRectMostlyOnscreen(c.r), c.onscreen)
            << c.r.x() << "," << c.r.y() << " " << c.r.width() << "x" << c.r.height();
}

TEST_F(OutputSetupTest, DisplayListsFollowTheScreensKeepingTheirEntries) {
    const auto& full = setup->fullscreenController();
    EXPECT_EQ(screenNumbers(full), (std::vector<int32_t>{0, 1}));
    // Held so that the object itself can be compared later: entries are matched by screen id, not
    // by place in the list.
    Ref<CanvasDisplayPtr> second = entry(full, 1);

    screens = {screen(12, 0, 0, 1920, 1080), screen(11, 1920, 0, 1920, 1080)};  // a new main screen
    setup->updateDisplayArrays();
    EXPECT_EQ(entry(full, 0), second) << "the entry of screen 12 is kept and sorts first";
    // The number is the place in the screen list, not the id, so it changes from 1 to 0 while the
    // entry stays the same.
    EXPECT_EQ(second->screenNumber(), 0);

    screens = {screen(11, 0, 0, 1920, 1080)};  // unplugged
    setup->updateDisplayArrays();
    EXPECT_EQ(screenNumbers(full), (std::vector<int32_t>{0}));
    EXPECT_EQ(screenNumbers(setup->advancedController()), (std::vector<int32_t>{0}));
    // Lies left of the main screen, hence the negative x. It still gets number 1, because numbers
    // follow the list and not the position.
    screens.push_back(screen(13, -1280, 0, 1280, 720));  // plugged in
    setup->updateDisplayArrays();
    EXPECT_EQ(screenNumbers(full), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(entry(full, 1)->displayFrame(), gfx::Rect(-1280, 0, 1280, 720));
}

TEST_F(OutputSetupTest, TheWindowedTabShowsTheWholeCanvasInOneWindow) {
    const auto& tab = setup->windowController();
    Ref<CanvasWindowPtr> w = tab->window();
    ASSERT_TRUE(w);
    // The frame used when none is stored; SetUp has removed the stored one.
    EXPECT_EQ(w->displayFrame(), gfx::Rect(320, 240, 320, 240));
    const gfx::Size canvas = Canvas::canvasSize();
    EXPECT_EQ(w->sourceRect(), gfx::Rect(0, 0, canvas.width, canvas.height));
    EXPECT_TRUE(w->userResizable());
    EXPECT_TRUE(entry(tab, 0)->drivesCanvasRender());
    EXPECT_FALSE(entry(tab, 0)->fullscreenFlag());
    EXPECT_TRUE(tab->needsRecalc()) << "recalculated on every rebuild";

    // The matrix is not numbered in reading order: its top row holds modes 2 and 3, its bottom row
    // modes 0 and 1.
    struct Cell {
        int row, column;
        int64_t mode;
    } cells[] = {{0, 0, 2}, {0, 1, 3}, {1, 0, 0}, {1, 1, 1}};
    for (const auto& c : cells) {
        tab->sizeModeMatrix()->selectCell(c.row, c.column);
        tab->matrixUsed(tab->sizeModeMatrix());
        EXPECT_EQ(tab->sizingMode(), c.mode);
        // w was fetched before the loop, so this also shows that a recalculation changes the
        // window in place and does not replace it.
        EXPECT_EQ(w->canvasSizingMode(), c.mode);
    }
    // The transform maps the window's screen points back to canvas pixels.
    tab->sizeModeMatrix()->selectCell(0, 0);
    // The loop ended in mode 1. Stretch is needed here, since only then do the window's corners
    // fall exactly on the corners of a canvas of any shape.
    tab->matrixUsed(tab->sizeModeMatrix());
    const auto t = w->displayToCanvasTransform();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->apply({320, 240}), (gfx::Point{0, 0}));
    // Points are global, not relative to the window: the far corner is 320 + 320 = 640 and 240 +
    // 240 = 480.
    EXPECT_EQ(t->apply({640, 480}), (gfx::Point{canvas.width, canvas.height}));
    EXPECT_TRUE(alerts.empty()) << "the windowed tab never warns";
}

TEST_F(OutputSetupTest, TheWindowedFrameIsStoredWhenMovedAndRestoredWhenOnScreen) {
    // Not the tab's own window, so what is stored comes from the window sent with the
    // notification. The handler runs inside post, as the string is read right after it.
    auto moved = CanvasWindowPtr::create();
    moved->setDisplayFrame({2000, 100, 640, 360});
    NotificationCenter::defaultCenter().post(ProjCanvas::kUserResizedCanvasWindowNotification, moved);
    EXPECT_EQ(UserDefaults::standard().stringForKey("outputWinFrame"), "{{2000, 100}, {640, 360}}");

    // The first frame lies on screen 12 and is kept. One far off the screens, one with a width of
    // 1e308 and text that is no rectangle all give way to the default frame.
    for (auto [stored, expected] : {std::pair{"{{2000, 100}, {640, 360}}", gfx::Rect(2000, 100, 640, 360)},
                                    std::pair{"{{9000, 9000}, {640, 360}}", gfx::Rect(320, 240, 320, 240)},
                                    std::pair{"{{0, 0}, {1e308, 360}}", gfx::Rect(320, 240, 320, 240)},
                                    std::pair{"garbage", gfx::Rect(320, 240, 320, 240)}}) {
        UserDefaults::standard().setObject("outputWinFrame", stored);
        // The frame is read at construction, and the fixture's setup was built before the key was
        // set, so a second setup is needed.
        auto other = ProjCanvas::make();
        EXPECT_EQ(other->windowController()->window()->displayFrame(), expected) << stored;
        // TearDown only takes care of the fixture's own setup; a setup made inside a case has to
        // be shut down there.
        other->prepareToBeDeleted();
    }
}

// A window left off the screens after a screen change moves to the global origin, keeping
// its size; one still on screen stays.
TEST_F(OutputSetupTest, TheWindowedOutputComesBackWhenItsScreenGoes) {
    Ref<CanvasWindowPtr> w = setup->windowController()->window();
    w->setDisplayFrame({2000, 100, 640, 360});
    NotificationCenter::defaultCenter().post(kApplicationDidChangeScreenParametersNotification);
    EXPECT_EQ(w->displayFrame(), gfx::Rect(2000, 100, 640, 360)) << "still on screen 12";

    screens = {screen(11, 0, 0, 1920, 1080)};
    NotificationCenter::defaultCenter().post(kApplicationDidChangeScreenParametersNotification);
    EXPECT_EQ(w->displayFrame(), gfx::Rect(0, 0, 640, 360));
    const auto t = w->displayToCanvasTransform();
    ASSERT_TRUE(t);
    const gfx::Size canvas = Canvas::canvasSize();
    // The middle of a 640 x 360 window at the origin. The centre is compared because borders added
    // by fitting move the corners but leave the centre in place.
    const gfx::Point centre = t->apply({320, 180});
    EXPECT_NEAR(centre.x, canvas.width / 2, 1e-6) << "recalculated for the new place";
    EXPECT_NEAR(centre.y, canvas.height / 2, 1e-6);
}

TEST_F(OutputSetupTest, FullscreenFitsTheCanvasAcrossTheChosenDisplays) {
    const auto& tab = setup->fullscreenController();
    setup->selectTabViewItemAtIndex(ProjCanvas::kFullscreenTab);
    // First launch: every display but the first is full-screen and the second drives.
    EXPECT_FALSE(entry(tab, 0)->fullscreenFlag());
    // A display whose flag is off has no window at all, not a hidden one.
    EXPECT_EQ(entry(tab, 0)->windowArray()->lockCount(), 0u);
    EXPECT_TRUE(entry(tab, 1)->drivesCanvasRender());
    Ref<CanvasWindowPtr> w1 = entry(tab, 1)->windowArray()->lockFirstObject();
    ASSERT_TRUE(w1);
    EXPECT_EQ(w1->displayFrame(), gfx::Rect(1920, 0, 1920, 1080));
    // Not one of the modes 0 to 3 that the matrix offers. The tab's fitting shows in the window's
    // source and destination rectangles instead.
    EXPECT_EQ(w1->canvasSizingMode(), -1);
    const gfx::Size canvas = Canvas::canvasSize();  // 4:3, fitted into screen 1 alone
    // At 4:3 a height of 1080 gives a width of 1440, which leaves (1920 - 1440) / 2 = 240 on
    // either side.
    EXPECT_EQ(tab->fittedCanvasRect(), gfx::Rect(1920 + 240, 0, 1440, 1080));
    // Relative to the window, so the 1920 of the display's position is gone.
    EXPECT_EQ(w1->windowDstRect(), gfx::Rect(240, 0, 1440, 1080));
    EXPECT_EQ(w1->sourceRect(), gfx::Rect(0, 0, canvas.width, canvas.height));
    EXPECT_TRUE(alerts.empty()) << "the main screen is not covered";

    // Both, stretched: each window shows its half; covering the main screen warns.
    tab->fullscreenMatrix()->setIntValue(0, 0, 1);
    tab->matrixUsed(tab->fullscreenMatrix());
    tab->sizeModeMatrix()->selectCell(0, 0);
    tab->matrixUsed(tab->sizeModeMatrix());
    // Fetched only now, since display 0 had no window before its flag was set. w1 is still the
    // window from above.
    Ref<CanvasWindowPtr> w0 = entry(tab, 0)->windowArray()->lockFirstObject();
    ASSERT_TRUE(w0);
    // Stretched over 3840 x 1080, the canvas is cut at x 1920, which is half its width.
    EXPECT_EQ(w0->sourceRect(), gfx::Rect(0, 0, canvas.width / 2, canvas.height));
    EXPECT_EQ(w1->sourceRect(), gfx::Rect(canvas.width / 2, 0, canvas.width / 2, canvas.height));
    EXPECT_EQ(w0->windowDstRect(), gfx::Rect(0, 0, 1920, 1080));
    EXPECT_TRUE(entry(tab, 0)->drivesCanvasRender()) << "the first display with a window drives";
    EXPECT_EQ(alerts, (std::vector<std::string>(2, "Fullscreen Warning!"))) << "every push warns";
    EXPECT_NE(messages.front().find("Disable fullscreen: Ctrl+F"), std::string::npos) << messages.front();

    suppress = true;
    // This push still shows its alert, because the box is ticked in that very alert. Only the next
    // push is silent, which makes 2 + 1 = 3.
    tab->matrixUsed(tab->sizeModeMatrix());
    tab->matrixUsed(tab->sizeModeMatrix());
    EXPECT_EQ(alerts.size(), 3u) << "suppressed after the box was ticked";
    EXPECT_EQ(UserDefaults::standard().arrayForKey("ProjFullscreenFullscreenFlags"),
              (Value::Array{Value(true), Value(true)}));

    // Turning a display off removes its window at the rebuild; the flag is stored by position.
    tab->fullscreenMatrix()->setIntValue(1, 0, 0);
    tab->matrixUsed(tab->fullscreenMatrix());
    // The flag of display 1 is off again, so its list is empty, although w1 still holds a
    // reference to the removed window.
    EXPECT_EQ(entry(tab, 1)->windowArray()->lockCount(), 0u);
    EXPECT_EQ(tab->fullscreenMatrix()->title(1, 0), "Display 1");
}

TEST_F(OutputSetupTest, FullscreenDisplaysOfDifferentHeightsShareOneBoundingBox) {
    screens = {screen(11, 0, 0, 1920, 1080), screen(12, 1920, 0, 1280, 720)};
    // The setup already exists when these settings are written, so it needs the recalculation
    // requested below to take them up.
    UserDefaults::standard().setObject("ProjFullscreenFullscreenFlags", Value::array({true, true}));
    UserDefaults::standard().setObject("ProjFullscreenSizingMode", int64_t(2));
    setup->fullscreenController()->setNeedsRecalc(true);
    setup->updateDisplayArrays();
    const auto& tab = setup->fullscreenController();
    // The widths add up to 1920 + 1280 = 3200 and the taller display sets the height. The strip
    // above the lower display belongs to the box but to no display.
    EXPECT_EQ(tab->fittedCanvasRect(), gfx::Rect(0, 0, 3200, 1080));
    Ref<CanvasWindowPtr> w1 = entry(tab, 1)->windowArray()->lockFirstObject();
    ASSERT_TRUE(w1);
    EXPECT_EQ(w1->windowDstRect(), gfx::Rect(0, 0, 1280, 720)) << "only what falls on the display";
    const gfx::Size canvas = Canvas::canvasSize();
    // The display covers 720 of the box's 1080, so it shows two thirds of the canvas height.
    EXPECT_DOUBLE_EQ(w1->sourceRect().height(), canvas.height * 720.0 / 1080.0);
}

TEST_F(OutputSetupTest, AdvancedWindowsGoToTheFirstDisplayHoldingATenth) {
    const auto& tab = setup->advancedController();
    tab->plusSpriteAction(1);
    tab->plusSpriteAction(1);
    tab->plusSpriteAction(2);  // not a press
    ASSERT_EQ(tab->numberOfRowsInTableView(), 2);
    EXPECT_EQ(tab->tableViewObjectValue(ProjCanvasAdvancedController::Column::WindowFrame, 0).asString(),
              "(0, 0) : 640 x 480");
    // A new window starts in stretch mode.
    EXPECT_EQ(tab->tableViewObjectValue(ProjCanvasAdvancedController::Column::SizingMode, 0).toInt(), 2);

    using C = ProjCanvasAdvancedController::Column;
    // 1920 - 1536 = 384 of the 1000 columns lie on display 0 and the other 616 on display 1. It
    // still goes to display 0: the first display with at least a tenth wins, not the one with the
    // largest share.
    ASSERT_TRUE(tab->tableViewSetObjectValue(Value("(1536, 0) : 1000 x 500"), C::WindowFrame, 0));     // 38.4 % on 0
    ASSERT_TRUE(tab->tableViewSetObjectValue(Value("(1820, 1000) : 200 x 1600"), C::WindowFrame, 1));  // 5 % + 5 %
    EXPECT_EQ(entry(tab, 0)->windowArray()->lockFirstObject(), tab->windArray()->lockObjectAtIndex(0));
    // The first window went to display 0, and the second reaches a tenth on neither display, so
    // nothing is left for this one.
    EXPECT_EQ(entry(tab, 1)->windowArray()->lockCount(), 0u);
    EXPECT_EQ(tab->numberOfRowsInTableView(), 2) << "an unshown window stays in the list";
    // In the advanced tab a display is marked full-screen even when it holds no window, as display
    // 1 shows.
    EXPECT_TRUE(entry(tab, 0)->fullscreenFlag() && entry(tab, 1)->fullscreenFlag());
    EXPECT_TRUE(entry(tab, 0)->drivesCanvasRender());
}

TEST_F(OutputSetupTest, TableEditsChangeTheRowTheyWereMadeInAndRefuseBadValues) {
    const auto& tab = setup->advancedController();
    tab->plusSpriteAction(1);
    tab->plusSpriteAction(1);
    using C = ProjCanvasAdvancedController::Column;
    // Committing an edit of row 0 by clicking row 1 has already selected row 1.
    tab->setSelectedRow(1);
    ASSERT_TRUE(tab->tableViewSetObjectValue(Value("(100, 50) : 800 x 600"), C::WindowFrame, 0));
    EXPECT_EQ(tab->windArray()->lockObjectAtIndex(0)->displayFrame(), gfx::Rect(100, 50, 800, 600));
    EXPECT_EQ(tab->windArray()->lockObjectAtIndex(1)->displayFrame(), gfx::Rect(0, 0, 640, 480));
    const Value stored = UserDefaults::standard().objectForKey("ProjFullscreenAdvWindows");
    ASSERT_EQ(stored.size(), 2u) << "a successful edit stores the list";
    // Stored in another form than the table shows: the table writes the same frame as (100, 50) :
    // 800 x 600.
    EXPECT_EQ(stored.at(0)["dispFrame"].asString(), "{{100, 50}, {800, 600}}");

    // Refused, in order: three numbers instead of four, a width of zero, a width far too large, a
    // negative width, a number with two points, two modes outside 0 to 3, and a number where a
    // source is expected.
    struct Case {
        Value value;
        C column;
    } refused[] = {
        {Value("(1, 2) : 3"), C::WindowFrame},
        {Value("(0, 0) : 0 x 600"), C::WindowFrame},
        {Value("(0, 0) : 999999999 x 5"), C::WindowFrame},
        {Value("(0, 0) : -5 x 600"), C::CanvasRegion},
        {Value("(0, 0) : 1.2.3 x 6"), C::CanvasRegion},
        {Value(int64_t(7)), C::SizingMode},
        {Value(int64_t(-1)), C::SizingMode},
        {Value(int64_t(0)), C::Source},
    };
    // Row 0 is used again and again, so its frame must still be the one from the accepted edit
    // after each refusal.
    for (const auto& c : refused) {
        EXPECT_FALSE(tab->tableViewSetObjectValue(c.value, c.column, 0)) << c.value.debugString();
        EXPECT_EQ(tab->windArray()->lockObjectAtIndex(0)->displayFrame(), gfx::Rect(100, 50, 800, 600));
    }
    EXPECT_FALSE(tab->tableViewSetObjectValue(Value(int64_t(1)), C::SizingMode, 5)) << "no such row";
    // An edit of the canvas region goes to the source rectangle and not to the display frame.
    ASSERT_TRUE(tab->tableViewSetObjectValue(Value("(0, 0) : 320 x 180"), C::CanvasRegion, 1));
    EXPECT_EQ(tab->windArray()->lockObjectAtIndex(1)->sourceRect(), gfx::Rect(0, 0, 320, 180));

    tab->setSelectedRow(0);
    tab->minusSpriteAction(1);
    EXPECT_EQ(tab->numberOfRowsInTableView(), 1);
    // Removing the row also cleared the selection, so this press has no row to act on.
    tab->minusSpriteAction(1);
    EXPECT_EQ(tab->numberOfRowsInTableView(), 1) << "minus without a selection does nothing";
}

TEST_F(OutputSetupTest, EveryTabsSettingsRoundTripThroughTheUserDefaults) {
    const auto& adv = setup->advancedController();
    adv->plusSpriteAction(1);
    // Changed directly and not through the table, so these edits are not stored as a table edit
    // would be. The termination notification below is what writes them.
    auto w = adv->windArray()->lockFirstObject();
    w->setSource("Layer 1");
    w->setSourceRect({10, 20, 300, 200});
    w->setCanvasSizingMode(3);
    setup->windowController()->setSizingMode(3);
    setup->fullscreenController()->setSizingMode(1);
    // The tabs store their settings inside post, so the setup made next can already read them.
    NotificationCenter::defaultCenter().post(kApplicationWillTerminateNotification);

    auto next = ProjCanvas::make();
    next->selectTabViewItemAtIndex(ProjCanvas::kAdvancedTab);
    ASSERT_EQ(next->advancedController()->windArray()->lockCount(), 1u);
    EXPECT_EQ(next->advancedController()->windArray()->lockFirstObject()->createSnapshot(), w->createSnapshot());
    EXPECT_EQ(next->windowController()->sizingMode(), 3);
    // Mode 3 sits in the top row at column 1, so the matrix has to follow the stored mode and not
    // keep its first cell.
    EXPECT_EQ(next->windowController()->sizeModeMatrix()->selectedColumn(), 1);
    EXPECT_EQ(next->fullscreenController()->sizingMode(), 1);
    next->prepareToBeDeleted();
}

TEST_F(OutputSetupTest, TabsLaunchButtonsAndTheFullscreenToggle) {
    setup->selectTabViewItemAtIndex(ProjCanvas::kAdvancedTab);
    // The level belongs to the tab: 1011 here, 3 once the windowed tab is selected below.
    EXPECT_EQ(setup->windowLevel(), 1011);
    // Stores the index of the tab that is selected now, which is 2.
    setup->useOnLaunchButtonUsed(true);
    EXPECT_EQ(UserDefaults::standard().integerForKey("selectedFullscreenTab"), 2);
    EXPECT_TRUE(setup->useOnLaunch(2));
    setup->useOnLaunchButtonUsed(false);
    EXPECT_TRUE(setup->useOnLaunch(2)) << "turning a box off stores nothing";

    setup->fullscreenToggle();
    EXPECT_EQ(setup->selectedTabViewIndex(), ProjCanvas::kFullscreenTab);
    // Leaving full-screen leads to the windowed tab, not back to the advanced tab from which the
    // first toggle started.
    setup->fullscreenToggle();
    EXPECT_EQ(setup->selectedTabViewIndex(), ProjCanvas::kWindowedTab);
    EXPECT_EQ(setup->windowLevel(), 3);
    // Reads the stored launch tab, which the toggles have not changed.
    setup->restoreFullscreenState();
    EXPECT_EQ(setup->selectedTabViewIndex(), ProjCanvas::kAdvancedTab);
}

// Without a stored launch tab the windowed tab drives the render but opens no output window;
// a stored one, or the user's choice of the windowed tab, opens it.
TEST_F(OutputSetupTest, TheWindowedOutputOpensOnlyWhenChosen) {
    // A missing key must not be taken for a stored 0, which would tick the windowed tab's box.
    for (int tab = 0; tab < 3; ++tab) EXPECT_FALSE(setup->useOnLaunch(tab)) << "no box on without a launch tab";
    setup->restoreFullscreenState();
    EXPECT_EQ(setup->selectedTabViewIndex(), ProjCanvas::kWindowedTab);
    EXPECT_FALSE(setup->showsWindowedOutput());
    // There and back: the windowed tab is selected again, but through the toggle and not by
    // choice.
    setup->fullscreenToggle();
    setup->fullscreenToggle();
    EXPECT_FALSE(setup->showsWindowedOutput()) << "the full-screen toggle chooses no window";
    // The tab is already selected, yet the call still counts as a choice and opens the window.
    setup->selectTabViewItemAtIndex(ProjCanvas::kWindowedTab);
    EXPECT_TRUE(setup->showsWindowedOutput());

    UserDefaults::standard().setObject("selectedFullscreenTab", int64_t(0));
    Ref<ProjCanvas> next = ProjCanvas::make();
    // Building the setup does not open the window; only restoreFullscreenState acts on the stored
    // tab.
    EXPECT_FALSE(next->showsWindowedOutput());
    next->restoreFullscreenState();
    EXPECT_TRUE(next->showsWindowedOutput()) << "the stored launch tab opens its window";
    next->prepareToBeDeleted();
}

TEST_F(OutputSetupTest, WithoutScreensNoEntryDrivesAndNoWindowExists) {
    // No update is called here: the display lists have to be emptied by the two calls that follow.
    screens.clear();
    setup->fullscreenController()->setNeedsRecalc(true);
    setup->advancedController()->plusSpriteAction(1);
    EXPECT_EQ(setup->fullscreenController()->displayArray()->lockCount(), 0u);
    EXPECT_EQ(setup->advancedController()->displayArray()->lockCount(), 0u);
    // The new window stays in the list even though no display can show it.
    EXPECT_EQ(setup->advancedController()->numberOfRowsInTableView(), 1);
}

}  // namespace

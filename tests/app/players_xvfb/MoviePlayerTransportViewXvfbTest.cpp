// The movie source's transport strip in a real window: its buttons and pop-ups act on the
// players, and the strip shows what the players do.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <thread>

#include "app/foundation/additions/PlatformAdditions.h"
#include "app/foundation/controls/ButtonColorTheme.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/library/items/KXFilePathObject.h"
#include "app/library/kinds/KXTextFileManager.h"
#include "app/players/sources/movie/MoviePlayerTransportView.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"
#include "tests/app/players/PlayersTestSupport.h"
#include "tests/app/shell_xvfb/ShellXvfbPixels.h"
#include "tests/platform/media/MediaFixtures.h"

using namespace playertest;

namespace {

// Puts a strip over a real file player and its movie source into a window on the screen. Tests act
// on the strip's controls and check the players, or change the players and check the strip after
// refresh().
class TransportViewXvfb : public PlayerTest {
protected:
    void SetUp() override {
        // The skip returns before the base class is set up, and the test body does not run then.
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
        PlayerTest::SetUp();
        app = ui::Application::sharedApplication();
        // The strip works on this source directly, so it has to exist before the view is made; no
        // movie needs to be loaded.
        movie = std::dynamic_pointer_cast<MediaPlayerAVF>(player->sourcePlayer(SourceType::Movie));
        view = MoviePlayerTransportView::initWithPlayers(player, movie);
        window = ui::Window::initWithContentRect(
            gfx::Rect(100, 100, MoviePlayerTransportView::kWidth, MoviePlayerTransportView::kHeight),
            ui::kTitledWindowMask);
        window->setContentView(view);
        window->orderFront();
        // Pixels are read from the screen, so the window has to be on it first. A failure here is
        // fatal and keeps the test body from running.
        ASSERT_TRUE(app->runUntil([&] { return window->isExposed(); }, 10)) << "window never exposed";
    }
    void TearDown() override {
        // TearDown also runs after a skipped or failed SetUp, when there may be no window yet.
        if (window) window->close();
        PlayerTest::TearDown();
    }
    Ref<ui::Application> app;
    Ref<MediaPlayerAVF> movie;
    Ref<MoviePlayerTransportView> view;
    Ref<ui::Window> window;
};

// A left click at a point of a view in its window, as the mouse gives it.
void click(ui::Window& window, const ui::View& view, gfx::Point inView) {
    // A null target view means the window's coordinates, which is what a mouse event carries. The
    // events go to the window and not to the view, so its own routing must find the control.
    const gfx::Point at = view.convertPointToView(inView, nullptr);
    window.sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, at));
    window.sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, at));
}

// One render pass over the buttons and pop-ups, on a thread of its own as the UI-item render loop
// runs it; then whether the condition holds.
bool afterARenderPass(const std::function<bool()>& condition) {
    // Joined at once, so the pass is complete before the condition looks at its result.
    std::thread([] {
        ButtonUIObject::_renderAllButtons();
        PopUpButtonUIObject::_renderAllPopUpButtons();
    }).join();
    return condition();
}

// Compares 0xRRGGBB values channel by channel: with the default tolerance a difference of 12
// passes and 13 fails.
bool nearRGB(uint32_t got, const ui::Color& want, int tolerance = 12) {
    // rgba8() keeps alpha in the lowest byte; the shift drops it, so opaque red 0xFF0000FF becomes
    // 0xFF0000, the layout of the screen pixel.
    const uint32_t w = want.withAlpha(1).rgba8() >> 8;
    for (int shift : {16, 8, 0})
        if (std::abs(int((got >> shift) & 0xFF) - int((w >> shift) & 0xFF)) > tolerance) return false;
    return true;
}

}  // namespace

// Every button and pop-up of the strip is an item control that the render pass draws in the
// theme's colours; a click on Pause pauses the movie and shows the on fill, and a pick in the
// jump-unit pop-up's menu sets the unit.
TEST_F(TransportViewXvfb, ButtonsAndPopUpsAreItemControlsDrawnInTheThemeColours) {
    // Held by their common base class, so that one loop can ask all of them for a model and a
    // rendered picture.
    const std::vector<Ref<KXUIObjectControl>> controls = {view->ejectButton(),
                                                          view->playPauseButton(),
                                                          view->reverseButton(),
                                                          view->quantizedPlaybackButton(),
                                                          view->clockSyncButton(),
                                                          view->jumpFwdButton(),
                                                          view->jumpBackButton(),
                                                          view->setInBtn(),
                                                          view->resetInBtn(),
                                                          view->setOutBtn(),
                                                          view->resetOutBtn(),
                                                          view->loopModePopUpButton(),
                                                          view->clockPickerButton(),
                                                          view->jumpTimeUnitButton(),
                                                          view->audioOutputsPopUpButton(),
                                                          view->audioChannelsPopUpButton(),
                                                          view->sourcesPopUpButton()};
    for (const Ref<KXUIObjectControl>& control : controls) {
        ASSERT_TRUE(control);
        EXPECT_TRUE(control->myObject()) << control->description() << " shows a model";
        // Each poll runs a render pass first, because the picture is made there and not when the
        // control is created.
        EXPECT_TRUE(
            app->runUntil([&] { return afterARenderPass([&] { return control->renderedImage() != nullptr; }); }, 20))
            << control->description() << " never rendered";
    }
    // Compares the references, not the looks: the strip and the player must share one model, or a
    // change in one would not reach the other.
    EXPECT_EQ(view->ejectButton()->button(), player->ejectButton()) << "the file player's own model";
    EXPECT_EQ(view->jumpTimeUnitButton()->popUp(), movie->jumpTimeUnitButton()) << "the movie's own model";

    // Left of the image tile, in the body: the theme's fill for the look (never inspected).
    const Ref<ButtonUIObjectControl>& pause = view->playPauseButton();
    const gfx::Point inside{5, pause->bounds().midY()};
    const Ref<ColorDict> colors = ButtonUIObject::_buttonColorDict();
    // Whether the screen comes to show the theme's fill of that key there.
    auto showsFill = [&](const char* key) {
        const ui::Color want = *colors->colorAt({"unselected", "unsync", key});
        return app->runUntil(
            [&] {
                // A changed state reaches the screen only after a render pass and a redraw of the
                // window, so both go on in every poll.
                return afterARenderPass([&] { return nearRGB(shellxvfb::screenPixel(*window, *pause, inside), want); });
            },
            20);
    };
    // With equal fills the pixel checks below would pass whatever the state, so this has to hold
    // first.
    ASSERT_NE(colors->colorAt({"unselected", "unsync", "offFillColor"})->rgba8(),
              colors->colorAt({"unselected", "unsync", "onFillColor"})->rgba8())
        << "the looks differ";
    EXPECT_TRUE(showsFill("offFillColor")) << std::hex << shellxvfb::screenPixel(*window, *pause, inside);
    click(*window, *pause, inside);
    // The player is checked right after the click without running the event loop, so the action
    // has to take effect inside sendEvent().
    EXPECT_TRUE(movie->paused()) << "a click pauses the movie";
    EXPECT_EQ(pause->state(), ui::ControlState::On);
    EXPECT_TRUE(showsFill("onFillColor")) << std::hex << shellxvfb::screenPixel(*window, *pause, inside);
    click(*window, *pause, inside);
    EXPECT_FALSE(movie->paused());

    const Ref<PopUpButtonUIObjectControl>& unit = view->jumpTimeUnitButton();
    std::vector<std::string> titles;
    // Answers in place of a person at the open menu: it notes the titles offered and returns the
    // item to pick.
    ui::Menu::setTestHandler([&](ui::Menu& menu) -> Ref<ui::MenuItem> {
        for (const auto& item : menu.items()) titles.push_back(item->title());
        return menu.itemWithTitle("Beats");
    });
    click(*window, *unit, {unit->bounds().width() / 3, unit->bounds().midY()});
    // The handler refers to the local list of titles, so it is taken out before that list goes out
    // of scope, and before another test opens a menu.
    ui::Menu::setTestHandler(nullptr);
    // Compares the whole list, so order counts as well as content.
    EXPECT_EQ(titles, MediaPlayerAVF::jumpTimeUnitTitles());
    EXPECT_EQ(movie->jumpTimeUnit(), MediaPlayerAVF::kJumpBeats);
    EXPECT_EQ(unit->popUp()->titleOfSelectedItem(), "Beats");
}

TEST_F(TransportViewXvfb, ButtonsActOnThePlayersAndFollowThem) {
    ASSERT_TRUE(view);
    EXPECT_FALSE(movie->paused());
    view->playPauseButton()->performClick();
    EXPECT_TRUE(movie->paused());
    view->playPauseButton()->performClick();
    EXPECT_FALSE(movie->paused());
    view->reverseButton()->performClick();
    EXPECT_TRUE(movie->reversed());
    // Takes the index as a pick in the menu would give it; entry 3 has to be the reversing loop.
    view->loopModePopUpButton()->noteActivated(3);
    EXPECT_EQ(movie->loopMode(), kLoopModeReversingLoop);

    // Changes made elsewhere show at the next refresh.
    movie->setPaused(true);
    movie->setReversed(false);
    movie->setLoopMode(kLoopModeHoldOnEnd);
    movie->setQuantizedPlayback(true);
    // Four changes were made on the player alone, and this single call has to bring all of them
    // into the strip.
    view->refresh();
    EXPECT_EQ(view->playPauseButton()->state(), ui::ControlState::On);
    EXPECT_EQ(view->reverseButton()->state(), ui::ControlState::Off);
    // The loop mode's number serves as the index, so the order of the menu's entries has to follow
    // the constants.
    EXPECT_EQ(view->loopModePopUpButton()->indexOfSelectedItem(), kLoopModeHoldOnEnd);
    EXPECT_EQ(view->quantizedPlaybackButton()->state(), ui::ControlState::On);

    // Measures typed as an expression; text that is no number is logged and replaced.
    view->durationInMeasuresTextField()->setStringValue("2*4");
    // Filling the field changes nothing by itself; this call acts as the end of typing, and 2*4 is
    // worked out to 8.
    view->durationInMeasuresTextFieldUsed();
    EXPECT_EQ(movie->quantizer()->durationInMeasures(), 8);
    logging::Capture log;
    view->durationInMeasuresTextField()->setStringValue("many");
    view->durationInMeasuresTextFieldUsed();
    EXPECT_TRUE(log.contains("can't parse string many"));
    // The quantizer's value was not touched by the bad text, so the field goes back to the 8 set
    // before.
    EXPECT_EQ(view->durationInMeasuresTextField()->stringValue(), "8");
}

TEST_F(TransportViewXvfb, TheClockPickerListsTheClocksAndChoosesOne) {
    // The names come from a replaceable hook, so the test needs no real clocks. It is installed
    // before refresh(), which reads it.
    MovieQuantizer::clockNames.install([] { return std::vector<std::string>{"Main", "Q Clock"}; });
    view->refresh();
    EXPECT_EQ(view->clockPickerButton()->popUp()->allItemNames(), (std::vector<std::string>{"-", "Main", "Q Clock"}));
    // The entry "-" takes index 0, so the clocks start at 1 and index 2 is "Q Clock".
    view->clockPickerButton()->noteActivated(2);
    EXPECT_EQ(movie->quantizer()->desiredClockName(), "Q Clock");
    movie->setQuantizeClockName("Main");
    view->refresh();
    EXPECT_EQ(view->clockPickerButton()->indexOfSelectedItem(), 1);
    // The hook is shared by the whole program; left in place it would give these names to later
    // tests.
    MovieQuantizer::clockNames.reset();
}

TEST_F(TransportViewXvfb, EjectEmptiesTheFilePlayer) {
    view->refresh();
    // An empty file player must grey the button out.
    EXPECT_FALSE(view->ejectButton()->enabled()) << "nothing to eject";
    player->loadFile(imageItem(picture("eject.png", "-size 8x8 xc:red")));
    ASSERT_TRUE(settle(player));
    ASSERT_TRUE(player->currentFile());
    view->refresh();
    ASSERT_TRUE(view->ejectButton()->enabled());
    view->ejectButton()->performClick();
    EXPECT_FALSE(player->currentFile());
    EXPECT_EQ(player->currentMediaSourceType(), SourceType::None);
    // One click must lead to exactly one of the two reports: the sum would be 2 if both came and 0
    // if neither did.
    EXPECT_EQ(recorder->count("userEjected") + recorder->count("didEject"), 1);
    // No refresh() stands between the click and this check, so the button has to go grey by
    // itself.
    EXPECT_FALSE(view->ejectButton()->enabled());
}

TEST_F(TransportViewXvfb, JumpAndInOutButtonsActOnTheMovie) {
    player->loadFile(itemAt(mediafix::video("mjpeg.avi"), 1));
    ASSERT_TRUE(settle(player));
    // The file player can be settled while the movie is still loading on the main queue, and its
    // duration is needed next.
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return !movie->isLoading(); }, 10));
    const double length = movie->duration();
    // The test seeks and jumps as far as 1.5 s, so a shorter movie would make the later checks
    // meaningless.
    ASSERT_GT(length, 1.5);
    // Paused, so that the time moves only by the jumps and seeks and can be compared closely.
    movie->setPaused(true);
    view->refresh();
    EXPECT_EQ(view->jumpTimeUnitButton()->popUp()->titleOfSelectedItem(), "Seconds");
    EXPECT_EQ(view->jumpTimeSlider()->maxValue(), 3);
    view->jumpTimeSlider()->noteMoved(0.5, true);
    EXPECT_EQ(movie->jumpValue(), 0.5);
    // From 1 s a jump of 0.5 leads to 1.5, and the jump back returns to 1, which is also where the
    // in mark is set later.
    movie->seekToTime(1);
    view->jumpFwdButton()->performClick();
    EXPECT_NEAR(movie->currentTime(), 1.5, 1e-9);
    view->jumpBackButton()->performClick();
    EXPECT_NEAR(movie->currentTime(), 1, 1e-9);
    // Frames of the 10 fps movie; the mark unit has no distance.
    view->jumpTimeUnitButton()->noteActivated(MediaPlayerAVF::kJumpFrames);
    EXPECT_EQ(movie->jumpTimeUnit(), MediaPlayerAVF::kJumpFrames);
    // The slider's range goes with the unit: up to 3 for seconds, up to 30 for frames, which is
    // again 3 s at 10 fps.
    EXPECT_EQ(view->jumpTimeSlider()->maxValue(), 30);
    view->jumpTimeUnitButton()->noteActivated(MediaPlayerAVF::kJumpTimeSliderMark);
    EXPECT_FALSE(view->jumpTimeSlider()->isEnabled());

    // No mark can be negative, so a value that selection() failed to fill in would show.
    double in = -1, out = -1;
    // The mark is taken from the current time, so each button has to be pressed after the movie is
    // at its place: in at 1, out at 1.5.
    view->setInBtn()->performClick();
    movie->seekToTime(1.5);
    view->setOutBtn()->performClick();
    ASSERT_TRUE(movie->selection(&in, &out));
    EXPECT_EQ(in, 1);
    EXPECT_EQ(out, 1.5);
    view->resetInBtn()->performClick();
    view->resetOutBtn()->performClick();
    // Resetting does not remove the selection; it widens it to the whole movie, from 0 to its
    // length.
    ASSERT_TRUE(movie->selection(&in, &out));
    EXPECT_EQ(in, 0);
    EXPECT_EQ(out, length);
}

TEST_F(TransportViewXvfb, SoundPopUpsShowTheRouting) {
    view->refresh();
    const Ref<PopUpButtonUIObject> outputs = view->audioOutputsPopUpButton()->popUp();
    ASSERT_TRUE(outputs);
    const Ref<KXMenuRep> menu = outputs->buttonMenuRep();
    ASSERT_TRUE(menu);
    // Only the default entry and the separator are certain; the outputs after them depend on the
    // machine, so the count is a lower bound.
    ASSERT_GE(menu->numberOfItems(), 2);
    EXPECT_EQ(menu->itemAtIndex(0)->title(), "<Default Output>");
    EXPECT_TRUE(menu->itemAtIndex(1)->isSeparatorItem());
    EXPECT_EQ(view->audioOutputsPopUpButton()->indexOfSelectedItem(), 0);
    EXPECT_FALSE(view->audioChannelsPopUpButton()->enabled()) << "no pair to choose on the default output";
    // The greyed-out pop-up still lists what the movie player offers, so it is disabled and not
    // emptied.
    EXPECT_EQ(view->audioChannelsPopUpButton()->popUp()->allItemNames(), movie->audioPopUps().channels);
}

TEST_F(TransportViewXvfb, SlidersSetTheModelsAndShowThem) {
    // The strip's sliders move the movie player's models, which drive the player.
    view->rateSlider()->noteMoved(2, true);
    EXPECT_EQ(movie->rate(), 2);
    // The ranged value is the rate itself, not a position between 0 and 1.
    EXPECT_EQ(movie->rateSlider()->rangedValue(), 2);
    view->volumeSlider()->noteMoved(0.5, true);
    EXPECT_EQ(movie->volume(), 0.5);
    // A value that reaches a model elsewhere shows at the next refresh.
    movie->volumeSlider()->setValueWithRangedValue(0.25, true);
    // The player follows its model at once; only the strip's slider waits for the refresh.
    EXPECT_EQ(movie->volume(), 0.25);
    view->refresh();
    EXPECT_EQ(view->volumeSlider()->value(), 0.25);
    // The range reaches below zero, so the slider can also ask for negative rates.
    EXPECT_EQ(view->rateSlider()->minValue(), -MediaPlayerAVF::kRateSliderRange);
}

TEST_F(TransportViewXvfb, DraggingTheScratchStripScrubsTheMovie) {
    player->loadFile(itemAt(mediafix::video("mjpeg.avi"), 1));
    ASSERT_TRUE(settle(player));
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return !movie->isLoading(); }, 10));
    // The start is set explicitly, because the expected time after the drag is counted from here.
    movie->seekToTime(0.5);
    const Ref<ScratchSliderView>& strip = view->scratchSlider();
    ASSERT_TRUE(strip);
    const gfx::Point at = strip->frame().origin;
    // The pointer is held still during the gesture: the events report its travel.
    auto mouse = [&](ui::EventType type, double travel) {
        // The position is the same in each event and only deltaX differs, so a strip that worked
        // from positions would not move the movie.
        ui::Event e = ui::Event::mouseEvent(type, gfx::Point{at.x + 10, at.y + 5});
        e.deltaX = travel;
        return e;
    };
    strip->mouseDown(mouse(ui::EventType::LeftMouseDown, 0));
    // The press alone pauses playback and unties the pointer from the mouse; both have to be
    // undone at the end of the gesture.
    EXPECT_TRUE(movie->paused());
    EXPECT_FALSE(ui::Cursor::associatedWithMouse());
    strip->mouseDragged(mouse(ui::EventType::LeftMouseDragged, 45));
    strip->mouseDragged(mouse(ui::EventType::LeftMouseDragged, 45));
    // The two drags add up to 90 points, which move the movie by one second: 0.5 + 1 = 1.5.
    EXPECT_NEAR(movie->currentTime(), 1.5, 1e-9);
    strip->mouseUp(mouse(ui::EventType::LeftMouseUp, 0));
    // The movie was playing before the press, so the release sets it going again.
    EXPECT_FALSE(movie->paused());
    EXPECT_TRUE(ui::Cursor::associatedWithMouse());
}

namespace {
// The pop-up's entry for the path (a directory's entry has a submenu).
Ref<KXMenuItemRep> findSourceEntry(const Ref<KXMenuRep>& menu, const std::string& path) {
    // A null menu ends the loop at once and gives null, so the search can go into an entry's
    // submenu without first asking whether it has one.
    for (long i = 0; menu && i < menu->numberOfItems(); ++i) {
        Ref<KXMenuItemRep> item = menu->itemAtIndex(i);
        // Entries that stand for no path, such as separators, give null here; they never match,
        // but a submenu below them is still searched.
        auto entry = item ? std::dynamic_pointer_cast<KXFilePathObject>(item->representedObject()) : nullptr;
        if (entry && entry->path() == path) return item;
        // Depth first: an entry is compared before its submenu, and the first match in menu order
        // wins.
        if (Ref<KXMenuItemRep> found = item ? findSourceEntry(item->submenu(), path) : nullptr) return found;
    }
    return nullptr;
}
}  // namespace

TEST_F(TransportViewXvfb, TheSourcesPopUpPlaysTheChosenSourceAndShowsIt) {
    const std::string lorem = KXTextFileManager::kLoremIpsumPath;
    // The text directory fills in after the strip first showed the menu.
    Ref<PopUpButtonUIObject> popUp;
    // Reads the variable by reference, so it follows each new value set in the poll below; before
    // the first one it gives null.
    auto menu = [&] { return popUp ? popUp->buttonMenuRep() : nullptr; };
    // The strip is refreshed and its model fetched again in every poll, as the entry turns up only
    // once the directory has been filled.
    ASSERT_TRUE(dispatch::runMainQueueUntil(
        [&] {
            view->refresh();
            popUp = view->sourcesPopUpButton()->popUp();
            return findSourceEntry(menu(), lorem) != nullptr;
        },
        10));
    EXPECT_EQ(popUp, player->sourcesPopUpButton()) << "the file player's model";
    EXPECT_EQ(view->sourcesPopUpButton()->indexOfSelectedItem(), -1) << "nothing plays";
    // The entry lies in a submenu, so its index is asked from the model and not counted by hand.
    view->sourcesPopUpButton()->noteActivated(popUp->indexOfItem(findSourceEntry(menu(), lorem)));
    ASSERT_TRUE(settle(player));
    ASSERT_TRUE(player->currentFile());
    EXPECT_EQ(player->currentFile()->filePath(), lorem);
    // The test calls no refresh() here: the strip has to pick up the new selection through the
    // main queue.
    ASSERT_TRUE(
        dispatch::runMainQueueUntil([&] { return view->sourcesPopUpButton()->indexOfSelectedItem() >= 0; }, 10));
    EXPECT_EQ(popUp->selectedItem(), findSourceEntry(menu(), lorem)) << "the entry of the source playing";
    // Looks for the directory first and then only inside its submenu, which proves the nesting; a
    // search of the whole menu would also find an entry at the top level.
    EXPECT_EQ(findSourceEntry(findSourceEntry(menu(), "/Text")->submenu(), lorem), popUp->selectedItem())
        << "below the directory that holds it";
    player->eject();
    // With nothing playing the selection has to go back to -1, again without a refresh() by the
    // test.
    ASSERT_TRUE(
        dispatch::runMainQueueUntil([&] { return view->sourcesPopUpButton()->indexOfSelectedItem() == -1; }, 10));
}

// The eject button draws the file player's tinted eject strip, and new button colours show at
// the next refresh.
TEST_F(TransportViewXvfb, TheEjectButtonShowsItsTintedImage) {
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->ejectButton()->button()->imageTile());
    EXPECT_EQ(view->playPauseButton()->button()->imageTile().tileSize, gfx::Size(24, 18));
    // This is the text colour of a button that is off. Making it pure red gives the tint a colour
    // the pixel check can tell apart.
    ASSERT_TRUE(buttontheme::colorDict()->setValueAt({"unselected", "unsync", "offFontAttribs", "NSColor"},
                                                     keyedarchive::colorValue(ui::Color::redColor())));
    // The dictionary has been changed directly, so the buttons are told by the notification that
    // their pictures are out of date.
    NotificationCenter::defaultCenter().post(kRedrawButtonsNotification);
    view->refresh();
    // The 52 × 24 button shows the 24 × 18 tile scaled by 4/3 and centred: the glyph's
    // triangle is at its middle, a little above the centre line. The render pass draws it.
    Ref<ui::Image> shot;
    // The result of the wait is not checked here. The last picture stays in shot, so after a
    // timeout the checks below report the channel that is wrong.
    app->runUntil(
        [&] {
            return afterARenderPass([&] {
                shot = view->ejectButton()->grab();
                return shot && shot->colorAt(26, 11).red > 0.9;
            });
        },
        20);
    ASSERT_TRUE(shot);
    // The tile is drawn 32 x 24, so it spans columns 10 to 42 of the button; (26, 11) is the
    // middle column, one row above the centre at 12.
    const ui::Color c = shot->colorAt(26, 11);
    EXPECT_GT(c.red, 0.9);
    EXPECT_LT(c.green, 0.1);
    EXPECT_LT(c.blue, 0.1);
}

TEST_F(TransportViewXvfb, TheScratchStripGivesCursorAndPauseBackWhenItLeavesTheWindowMidDrag) {
    // Holds a reference of its own, unlike the drag test above, because the strip is taken out of
    // its parent view while the test still uses it.
    const Ref<ScratchSliderView> strip = view->scratchSlider();
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->slider(), movie->scratchSlider()->sliderUIObject()) << "the player's model";
    const gfx::Point at = strip->frame().origin;
    ui::Event press = ui::Event::mouseEvent(ui::EventType::LeftMouseDown, gfx::Point{at.x + 10, at.y + 5});
    // The press starts a gesture that never gets its mouse-up, so nothing but the removal can end
    // it.
    strip->mouseDown(press);
    ASSERT_TRUE(movie->paused());
    ASSERT_FALSE(ui::Cursor::associatedWithMouse());
    // Leaving the window has to do what the release would have done; otherwise the movie would
    // stay paused and the pointer untied from the mouse.
    strip->removeFromSuperview();
    EXPECT_FALSE(movie->paused()) << "playback runs again";
    EXPECT_TRUE(ui::Cursor::associatedWithMouse());
    EXPECT_FALSE(cursors::isSafelyHidden());
}

// The tap source's control strip in a real window: it names the tap, and its button shows only
// for taps that have an origin to bring into view; a click on it brings that origin into view
// (and not the button itself) into the inspector.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/players/sources/receiver/ReceiverPlayerStripView.h"
#include "app/render/layers/Layer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"
#include "tests/app/players/PlayersTestSupport.h"

using namespace playertest;

// Puts a strip for the player's receiver source into an exposed window and reads its label and
// button with no tap, with each of two taps loaded, and after the last eject. Loading and ejecting
// act on the player, and the strip is never told: the waits run the main queue until the label has
// changed, and the button is checked after that. The click takes the window's own event path and
// ends in a hook that records the names it is given.
TEST_F(PlayerTest, ReceiverStripNamesTheTapAndOffersItsOrigin) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<MediaPlayerReceiver> receiver = player->srcReceiver();
    Ref<ReceiverPlayerStripView> strip = ReceiverPlayerStripView::initWithPlayer(receiver);
    ASSERT_TRUE(strip);
    Ref<ui::Window> window = ui::Window::initWithContentRect(
        gfx::Rect(100, 100, ReceiverPlayerStripView::kWidth, ReceiverPlayerStripView::kHeight), ui::kTitledWindowMask);
    window->setContentView(strip);
    window->orderFront();
    ASSERT_TRUE(app->runUntil([&] { return window->isExposed(); }, 10)) << "window never exposed";
    EXPECT_EQ(strip->currentLabel()->stringValue(), "<No Src>");
    EXPECT_TRUE(strip->showInputButton()->isHidden());
    receiver->setUIItemDescription("Layer 'Chorus'");
    // Searching backwards from position 0 can match at the start alone, so this is a prefix check;
    // the description may go on after the given text.
    EXPECT_EQ(strip->showInputButton()->uiItemDescription().rfind("Layer 'Chorus'", 0), 0u)
        << strip->showInputButton()->uiItemDescription();

    std::vector<std::string> asked;
    // The hook is static while its function refers to the local list, so it is reset near the end,
    // before that list goes away.
    MediaPlayerReceiver::inspectTapOrigin.install(
        [&](MediaPlayerReceiver::TapOrigin, const std::string& name) { asked.push_back(name); });
    Ref<Layer> layer = Layer::create();
    ASSERT_TRUE(layer->setLayerName("Verse"));
    Ref<KXTapSend> shared = KXTapSend::initWithName("Painter-Canvas", KXTapTypeSharedFrameReceiver);
    struct Case {
        const char* tap;
        bool button;
    } cases[] = {{"Verse", true}, {"Painter-Canvas", false}};
    // Both taps load from a path under Layers, so the path alone cannot decide whether the button
    // shows.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tap);
        loadAndSettle(TapItem::make(7, std::string("/Layers/") + c.tap, c.tap));
        // The strip follows the label without being asked.
        ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return strip->currentLabel()->stringValue() == c.tap; }, 20));
        EXPECT_EQ(strip->showInputButton()->isHidden(), !c.button);
        if (c.button) {
            const Ref<ButtonUIObjectControl>& button = strip->showInputButton();
            // Mouse events carry window coordinates, which converting to a null view gives.
            const gfx::Point at =
                button->convertPointToView({button->bounds().midX(), button->bounds().midY()}, nullptr);
            window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, at));
            window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, at));
            // The list is not cleared between cases, so exactly one entry means that a press and
            // its release ask once.
            EXPECT_EQ(asked, (std::vector<std::string>{"Verse"}));
            EXPECT_TRUE(button->preventClickInspect()) << "the click inspects the origin, not the button";
        }
        player->eject();
    }
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return strip->currentLabel()->stringValue() == "<No Src>"; }, 20));
    EXPECT_TRUE(strip->showInputButton()->isHidden());
    ButtonUIObject::uninspectAll();
    MediaPlayerReceiver::inspectTapOrigin.reset();
    shared->prepareToBeDeleted();
    window->close();
    // The button's own model goes with the strip.
    Ref<ButtonUIObject> model = strip->showInputButton()->button();
    // The reference taken from the strip keeps the model alive, so its deleted state can still be
    // read after the strip's teardown.
    ASSERT_TRUE(model);
    strip->prepareToBeDeleted();
    EXPECT_TRUE(model->objectDeleted());
}

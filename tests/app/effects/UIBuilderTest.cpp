/*
 * Builds UIBuilder panels from lists of item descriptions and checks the keys, values and
 * snapshots that result, along with the items marked for sending. The usual path is to rebuild the
 * panel, change a control, an element or the panel's own value, then collect the marks with
 * takeTriggeredItems. Collecting also clears the marks, so each check sees just what changed since
 * the last one, and several calls are there only to drain. A rebuild asked for on another thread
 * waits until the main queue runs. Each panel is closed with prepareToBeDeleted.
 */
#include "app/effects/coreimage/UIBuilder.h"

#include <cmath>

#include "app/elements/clocks/ClockElements.h"
#include "app/elements/color/ColorElementRGB.h"
#include "app/elements/rectangle/RectangleElement.h"
#include "app/foundation/menus/KXFontUtils.h"
#include "platform/osc/OSCAddressSpace.h"
#include "tests/app/effects/EffectsTestSupport.h"

namespace {
using K = UIBuilder::Kind;

// Wraps one value in the nested form loadSnapshot takes: a key "flag" with false becomes items,
// then flag, then value, holding false.
Value itemsSnap(const std::string& key, Value value) {
    return Value::dictionary({{"items", Value::dictionary({{key, Value::dictionary({{"value", std::move(value)}})}})}});
}

// The background thread is joined before any check, and the main queue is not run until later, so
// the pending state is certain to be seen rather than raced.
TEST(UIBuilderTest, ARebuildFromAnotherThreadRunsOnTheMainThreadAndKeepsTheOldItemsTillThen) {
    Ref<UIBuilder> panel = UIBuilder::make();
    // On the main thread the rebuild is immediate; a sent first value is marked for the render.
    panel->rebuildInterface({{"gain", K::Slider, 0, 10, CIValue(5.0), true}, {"gain", K::Toggle}});
    // The second "gain" is a toggle, yet the value read below is the number 5, so the slider
    // listed first was kept and the repeat dropped.
    EXPECT_EQ(panel->keys(), std::vector<std::string>{"gain"}) << "the first item of a key";
    EXPECT_FALSE(panel->rebuildPending());
    auto sent = panel->takeTriggeredItems();
    ASSERT_EQ(sent.count("gain"), 1u);
    EXPECT_DOUBLE_EQ(sent["gain"].number(), 5.0);

    // The counter is shared by the whole class and may already be above zero from other tests, so
    // the checks compare with this starting count.
    const uint64_t offMain = UIBuilder::controlsMadeOffMainThread();
    const Value snap = itemsSnap("flag", Value(false));
    std::thread([&] {
        panel->rebuildInterface({{"mix", K::Slider, 0, 1, CIValue(0.25)}});
        panel->rebuildInterface({{"flag", K::Toggle, 0, 1, CIValue(true)}, {"where", K::Position}});
        panel->loadSnapshot(snap);
    }).join();
    EXPECT_TRUE(panel->rebuildPending());
    EXPECT_EQ(panel->keys(), std::vector<std::string>{"gain"});
    EXPECT_TRUE(panel->setValueForKey(CIValue(7.0), "gain")) << "the old control still works";
    EXPECT_DOUBLE_EQ(panel->valueForKey("gain").number(), 7.0);
    // With a rebuild pending, the snapshot is the loaded one and says nothing of "gain" or its
    // 7.0, so saving at this moment does not lose the values still waiting for their items.
    EXPECT_EQ(panel->createSnapshot(), snap) << "a copy made meanwhile gets the loaded values";

    // The queued rebuild runs here, on the main thread; the unchanged count after it shows that
    // neither call on the other thread made a control there.
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return !panel->rebuildPending(); }, 30));
    EXPECT_EQ(UIBuilder::controlsMadeOffMainThread(), offMain);
    EXPECT_EQ(panel->keys(), (std::vector<std::string>{"flag", "where"})) << "the later rebuild wins";
    // The item was described with true and the snapshot holds false, so reading false proves that
    // the snapshot is applied after the rebuild, not overwritten by it.
    EXPECT_EQ(panel->valueForKey("flag"), CIValue(false)) << "the snapshot loaded meanwhile lands on the new items";
    // A position described without a value starts at the origin.
    EXPECT_EQ(panel->valueForKey("where"), CIValue(CIVector::vectorWithXY(0, 0)));
    // The toggle was not described as sending its first value; the mark comes from the restored
    // one.
    EXPECT_EQ(panel->takeTriggeredItems().count("flag"), 1u);
    // Once the items exist, the snapshot is written from them: the key sits at the top and the
    // state under "val", unlike the loaded form.
    EXPECT_EQ(panel->createSnapshot()["flag"]["val"], Value(false));

    // A control made off the main thread is counted (and logged).
    std::thread([&] { panel->createButtonForKey("late", false); }).join();
    EXPECT_EQ(UIBuilder::controlsMadeOffMainThread(), offMain + 1);
    panel->prepareToBeDeleted();
}

TEST(UIBuilderTest, PopUpsMarkTheChosenPositionAndRestoreIt) {
    Ref<UIBuilder> panel = UIBuilder::make();
    // A pop-up's value is the index of its title, so the range 0 to 2 covers the three titles and
    // 1.0 picks "b".
    panel->rebuildInterface({{"mode", K::PopUp, 0, 2, CIValue(1.0), false, {"a", "b", "c"}}});
    Ref<PopUpElement> mode = panel->popUpElementForKey("mode");
    ASSERT_TRUE(mode);
    EXPECT_EQ(mode->key(), "mode");
    EXPECT_EQ(panel->valueForKey("mode").number(), 1);
    EXPECT_EQ(panel->triggeredCount(), 0u) << "the first choice is not sent";

    mode->popUpButton()->selectItemWithTitle(std::string("c"));
    auto sent = panel->takeTriggeredItems();
    ASSERT_EQ(sent.count("mode"), 1u);
    EXPECT_EQ(sent["mode"].number(), 2);
    // An index must be a whole number from 0 to 2. Values below, above, between and NaN are
    // refused, and the choice stays at 2.
    for (double bad : {-1.0, 3.0, 0.5, std::nan("")}) EXPECT_FALSE(panel->setValueForKey(CIValue(bad), "mode")) << bad;
    EXPECT_EQ(panel->valueForKey("mode").number(), 2);
    EXPECT_TRUE(panel->setValueForKey(CIValue(0.0), "mode"));
    EXPECT_EQ(panel->takeTriggeredItems()["mode"].number(), 0);

    const Value snap = panel->createSnapshot();
    // Moves the choice away from the saved "a", since otherwise the restore would have nothing
    // visible to do.
    mode->popUpButton()->selectItemAtIndex(2, false);
    panel->loadSnapshot(snap);
    EXPECT_EQ(mode->indexString(), "a");
    EXPECT_EQ(panel->takeTriggeredItems().count("mode"), 1u) << "a restored value is marked";
    panel->loadSnapshot(
        Value::dictionary({{"items", Value::dictionary({{"mode", Value::dictionary({{"popUp", 3}})}})}}));
    EXPECT_EQ(mode->indexString(), "a") << "a snapshot of the wrong type keeps the choice";
    // A project saved while menus were sliders over their positions.
    panel->loadSnapshot(Value::dictionary(
        {{"items",
          Value::dictionary({{"mode", Value::dictionary({{"slider", Value::dictionary({{"val", 0.5}})}})}})}}));
    // A slider value of 0.5 over the positions 0 to 2 lands on the middle one, index 1.
    EXPECT_EQ(mode->indexString(), "b");
    // The font menu answers the chosen font's name.
    Ref<PopUpElement> font = panel->createFontMenuElementForKey("font");
    EXPECT_TRUE(font->outputAsString());
    EXPECT_EQ(font->popUpButton()->allItemNames(), KXFontUtils::createFontMenuRepCopy()->allItemNames());
    panel->prepareToBeDeleted();
    // The test still holds a reference, so the element is alive here; its null snapshot shows that
    // the panel's teardown reached it.
    EXPECT_TRUE(mode->createSnapshot().isNull()) << "the rebuild's element goes with the panel";
}

// Clock items follow the clock picked in their element: each of its values marks the key.
TEST(UIBuilderTest, ClockItemsMarkEachValueOfThePickedClock) {
    const fxtest::ClockListStandIn clocks({"UIB Clock", "UIB Other"});
    // Each address must give a node before the clock items are built and messages are sent to it.
    for (const char* node : {"/UIB Clock/BPM", "/UIB Clock/MeasurePosition", "/UIB Other/MeasurePosition"})
        ASSERT_TRUE(OSCAddressSpace::mainAddressSpace()->findNodeForAddress(node, true));
    Ref<UIBuilder> panel = UIBuilder::make();
    // "tempo" is listed twice with different kinds; the cast below finds a BPMElement, so the
    // first description wins here too.
    panel->rebuildInterface({{"tempo", K::BPM}, {"pos", K::MeasurePos}, {"tempo", K::MeasurePos}});
    EXPECT_EQ(panel->keys(), (std::vector<std::string>{"tempo", "pos"}));
    EXPECT_FALSE(panel->createBPMElementForKey("pos")) << "a key in use";
    EXPECT_TRUE(std::dynamic_pointer_cast<BPMElement>(panel->clockElementForKey("tempo")));
    EXPECT_TRUE(std::dynamic_pointer_cast<MeasurePosElement>(panel->clockElementForKey("pos")));
    auto sent = panel->takeTriggeredItems();
    EXPECT_EQ(sent.count("tempo") + sent.count("pos"), 2u) << "sent with the first pass";

    // "pos" starts on "UIB Clock", so the message from "UIB Other" marks nothing and "tempo" is
    // the single entry.
    fxtest::sendOSC("/UIB Clock/BPM", 120);
    fxtest::sendOSC("/UIB Clock/BPM", 121);
    fxtest::sendOSC("/UIB Other/MeasurePosition", 0.5);
    sent = panel->takeTriggeredItems();
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent["tempo"].number(), 121) << "once per pass, the last value";

    panel->clockElementForKey("pos")->popUpButton()->selectItemWithTitle(KXMenuItemRep::Title("UIB Other"));
    const Value snap = panel->createSnapshot();
    // Going back to the first clock makes the load do real work: it has to move both the
    // receiver's address and the menu's title.
    panel->clockElementForKey("pos")->popUpButton()->selectItemWithTitle(KXMenuItemRep::Title("UIB Clock"));
    panel->loadSnapshot(snap);
    EXPECT_EQ(panel->clockElementForKey("pos")->receiver()->srcString(), "/UIB Other/MeasurePosition");
    EXPECT_EQ(panel->clockElementForKey("pos")->popUpButton()->titleOfSelectedItem(), "UIB Other");
    // Drops the marks left by the picks and the load, so that the next one can come only from the
    // 0.75 message.
    panel->takeTriggeredItems();
    fxtest::sendOSC("/UIB Other/MeasurePosition", 0.75);
    EXPECT_EQ(panel->takeTriggeredItems()["pos"].number(), 0.75);
    Ref<ClockElement> tempo = panel->clockElementForKey("tempo");
    panel->prepareToBeDeleted();
    EXPECT_TRUE(tempo->createSnapshot().isNull()) << "the element goes with the panel";
}

// Colour and rectangle items are elements: their own controls and the panel's setter keep the
// element and the value the host takes in step.
TEST(UIBuilderElementsTest, ColourAndRectangleItemsFollowTheirElements) {
    Ref<UIBuilder> panel = UIBuilder::make();
    panel->rebuildInterface({{"tint", K::Color, 0, 1, CIValue(CIColor::colorWithRed(1, 0, 0, 1))},
                             {"crop", K::Rectangle, 0, 1, CIValue(CIVector::vectorWithXYZW(0, 0, 640, 480))}});
    // Clears whatever building the items marked, so the counts below belong to the slider moves.
    panel->takeTriggeredItems();
    auto tint = std::dynamic_pointer_cast<ColorElementRGB>(panel->elementForKey("tint"));
    auto crop = std::dynamic_pointer_cast<RectangleElement>(panel->elementForKey("crop"));
    ASSERT_TRUE(tint && crop);
    // The starting values must have reached the elements themselves: the vector's four numbers are
    // read as x, y, width and height.
    EXPECT_EQ(tint->getColorComponents(), (ColorUI::RGBA{1, 0, 0, 1}));
    EXPECT_EQ(crop->rectInPixels(), gfx::Rect(0, 0, 640, 480));

    // A slider of the element: the host sees the new colour, once.
    tint->sliderB()->setDoubleValueAndOutput(1.0, true, true);
    auto sent = panel->takeTriggeredItems();
    ASSERT_EQ(sent.count("tint"), 1u);
    // sliderB moves the second component, which is green, so that is the one to read.
    EXPECT_EQ(sent["tint"].color().green(), 1.0);
    EXPECT_EQ(panel->valueForKey("tint").color().green(), 1.0);
    // The panel's setter moves the element; a snapshot keeps the value form.
    EXPECT_TRUE(panel->setValueForKey(CIValue(CIColor::colorWithRed(0, 0, 1, 0.5)), "tint"));
    EXPECT_EQ(tint->getColorComponents(), (ColorUI::RGBA{0, 0, 1, 0.5}));
    Ref<UIBuilder> other = UIBuilder::make();
    // The second panel starts out white, so the half-transparent blue can only come from the
    // snapshot.
    other->rebuildInterface({{"tint", K::Color, 0, 1, CIValue(CIColor::colorWithRed(1, 1, 1, 1))}});
    other->loadSnapshot(panel->createSnapshot());
    EXPECT_EQ(std::dynamic_pointer_cast<ColorElementRGB>(other->elementForKey("tint"))->getColorComponents(),
              (ColorUI::RGBA{0, 0, 1, 0.5}));
    other->prepareToBeDeleted();

    crop->rightSlider()->setDoubleValueAndOutput(0.5, true, true);
    sent = panel->takeTriggeredItems();
    ASSERT_EQ(sent.count("crop"), 1u);
    // Z is the width: with the left edge at 0, a right edge at 0.5 of 640 gives 320.
    EXPECT_EQ(sent["crop"].vector().Z(), 320);
    EXPECT_TRUE(panel->setValueForKey(CIValue(CIVector::vectorWithXYZW(64, 48, 128, 96)), "crop"));
    EXPECT_EQ(crop->rectInPixels(), gfx::Rect(64, 48, 128, 96));
    panel->prepareToBeDeleted();
    EXPECT_TRUE(tint->objectDeleted() && crop->objectDeleted()) << "the panel's elements go with it";
}
}  // namespace

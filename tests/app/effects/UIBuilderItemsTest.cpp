// The builder's keys, used items with every value kept, older snapshots and its presets.

#include <barrier>
#include <functional>
#include <thread>

#include "app/effects/coreimage/UIBuilder.h"
#include "app/elements/color/ColorElementHSV.h"
#include "app/elements/file/FileElement.h"
#include "app/elements/presets/LocalPresetUIObject.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "tests/app/effects/EffectsTestSupport.h"

namespace {
using K = UIBuilder::Kind;

// Runs one table of creators through the same four calls, then checks naming, deletion and the
// state after teardown on the same builder. The sections share that builder, so the key count in
// the middle depends on nothing but the table having run before it.
TEST(UIBuilderKeysTest, EveryFactoryRefusesAnEmptyOrTakenKey) {
    Ref<UIBuilder> builder = UIBuilder::make();
    struct Factory {
        const char* kind;
        // The creators return references to different types, so each lambda reduces its result to
        // a bool that tells whether an item was made. That lets one loop drive them all.
        std::function<bool(UIBuilder&, const std::string&)> make;
    } factories[] = {
        {"slider", [](UIBuilder& b, const std::string& k) { return bool(b.createSliderForKey(k, 0, 1, 0)); }},
        {"toggle", [](UIBuilder& b, const std::string& k) { return bool(b.createButtonForKey(k, false)); }},
        {"momentary", [](UIBuilder& b, const std::string& k) { return bool(b.createMomentaryButtonForKey(k)); }},
        {"pop-up", [](UIBuilder& b, const std::string& k) { return bool(b.createPopUpElementForKey(k)); }},
        {"font menu", [](UIBuilder& b, const std::string& k) { return bool(b.createFontMenuElementForKey(k)); }},
        {"button grid",
         [](UIBuilder& b, const std::string& k) { return bool(b.createMultiButtonElementForKey(k, 2, 2)); }},
        {"slider grid",
         [](UIBuilder& b, const std::string& k) { return bool(b.createMultiSliderElementForKey(k, 2, 2)); }},
        {"file", [](UIBuilder& b, const std::string& k) { return bool(b.createFileElementForKey(k)); }},
        {"hsv colour",
         [](UIBuilder& b, const std::string& k) {
             return bool(b.createColorElementHSVForKey(k, CIColor::colorWithRed(1, 0, 0, 1)));
         }},
    };
    for (const Factory& f : factories) {
        // Keys come out as "k slider", "k toggle" and so on. The slider has to stay first in the
        // table, because each later kind is tested against the key it took.
        const std::string key = std::string("k ") + f.kind;
        EXPECT_FALSE(f.make(*builder, "")) << f.kind << ": empty key";
        EXPECT_TRUE(f.make(*builder, key)) << f.kind;
        EXPECT_FALSE(f.make(*builder, key)) << f.kind << ": the key is taken";
        // In the first round this is the slider's own key again. From the second round on it is a
        // clash between two kinds, which shows that keys are shared across kinds.
        EXPECT_FALSE(f.make(*builder, "k slider")) << f.kind << ": taken by another kind";
    }
    // Nine rows give nine keys, although each row made four attempts. A refused attempt must leave
    // no entry behind.
    EXPECT_EQ(builder->keys().size(), std::size(factories));
    EXPECT_EQ(builder->kindForKey("k slider"), K::Slider) << "the first item keeps its key";

    EXPECT_EQ(builder->uniqueKeyForBaseString("gain"), "gain");
    builder->createSliderForKey("gain", 0, 1, 0);
    builder->createSliderForKey("gain 2", 0, 1, 0);
    // With "gain" and "gain 2" both in use, the first free number is 3. The bare name counts as
    // the first, so no "gain 1" is offered.
    EXPECT_EQ(builder->uniqueKeyForBaseString("gain"), "gain 3");
    EXPECT_FALSE(builder->isKeyUnique("gain 2"));

    // Holding a reference keeps the slider alive after the builder lets go of it, so its deleted
    // state can still be read below.
    Ref<SliderUIObject> gain = builder->sliderForKey("gain");
    const size_t count = builder->keys().size();
    builder->deleteItemWithKey("nothing here");
    EXPECT_EQ(builder->keys().size(), count);
    builder->deleteItemWithKey("gain");
    EXPECT_TRUE(builder->isKeyUnique("gain"));
    EXPECT_TRUE(gain->objectDeleted()) << "a deleted item is torn down";
    EXPECT_TRUE(builder->createSliderForKey("gain", 0, 1, 0)) << "its key is free again";

    builder->prepareToBeDeleted();
    EXPECT_FALSE(builder->createSliderForKey("after", 0, 1, 0)) << "a deleted builder makes nothing";
    // The empty result is itself a key that the creators refuse, so a caller that passes it on
    // still gets no item.
    EXPECT_EQ(builder->uniqueKeyForBaseString("after"), "");
}

// Compares the two records of use: the marked keys, drained by takeTriggeredItems, and the value
// lists, drained by takeTriggeredItemVals. The first holds one entry for a key however often it
// was used, the second holds each value while storing is on.
TEST(UIBuilderTriggeredTest, EachKeyOnceAPassAndWithStoreAllValsEveryValueInOrder) {
    Ref<UIBuilder> builder = UIBuilder::make();
    Ref<SliderUIObject> slider = builder->createSliderForKey("gain", 0, 10, 0);
    Ref<ButtonUIObject> toggle = builder->createButtonForKey("on", false);
    Ref<PopUpElement> menu = builder->createPopUpElementForKey("mode");
    menu->popUpButton()->addItemsWithTitles({"a", "b"});

    // The slider takes positions from 0 to 1, not values in its 0 to 10 range. The last move, 1.0,
    // therefore reads as 10 when the item is drained below.
    for (int i = 1; i <= 10; ++i) slider->setDoubleValueAndOutput(i / 10.0, true, true);
    EXPECT_TRUE(builder->takeTriggeredItemVals().empty()) << "nothing kept before storeAllVals";
    auto taken = builder->takeTriggeredItems();
    ASSERT_EQ(taken.size(), 1u) << "ten moves, one entry";
    EXPECT_FLOAT_EQ(taken["gain"].number(), 10) << "the value at the drain";

    builder->setStoreAllVals(true);
    for (int i = 1; i <= 10; ++i) slider->setDoubleValueAndOutput(i / 10.0, true, true);
    toggle->setBoolValueAndOutput(true, true);
    toggle->setBoolValueAndOutput(false, true);
    menu->popUpButton()->selectItemAtIndex(1, true);
    // Thirteen uses, ten of the slider, two of the toggle and one of the menu, come down to three
    // marked keys. This drain leaves the value lists alone, which is why they can still be read on
    // the next line.
    EXPECT_EQ(builder->takeTriggeredItems().size(), 3u);
    auto vals = builder->takeTriggeredItemVals();
    ASSERT_EQ(vals["gain"].size(), 10u);
    // The lists keep the raw positions 0.1 to 1.0, unlike the drained item, which gave the value
    // scaled to the slider's range.
    for (int i = 1; i <= 10; ++i) EXPECT_NEAR(vals["gain"][i - 1].toDouble(), i / 10.0, 1e-6) << i;
    // The toggle ends where it began, so the marked item alone could not show that it was ever on.
    // The list keeps both steps in order.
    EXPECT_EQ(vals["on"], (std::vector<Value>{Value(true), Value(false)}));
    // Uses count because indexing the map with a missing key would insert an empty list.
    EXPECT_FALSE(vals.count("mode")) << "a pop-up is marked without a value";
    EXPECT_TRUE(builder->takeTriggeredItemVals().empty()) << "a drain empties the list";

    // Leaves one value in the list, so the check after switching off and on has something that
    // could have survived.
    slider->setDoubleValueAndOutput(0.5, true, true);
    builder->setStoreAllVals(false);
    builder->setStoreAllVals(true);
    EXPECT_TRUE(builder->takeTriggeredItemVals().empty()) << "switching drops what was kept";
    builder->prepareToBeDeleted();
}

// Two input threads use one slider: the value list of its key is made once, so none is lost.
// Each round both make the first use of a fresh key together, the moment its list is made.
TEST(UIBuilderTriggeredTest, TwoThreadsUsingOneKeyKeepEveryValue) {
    Ref<UIBuilder> builder = UIBuilder::make();
    builder->setStoreAllVals(true);
    constexpr int kRounds = 200, kUses = 5;
    // All sliders are made before the threads start, so the threads only read this vector and the
    // builder's set of items does not change under them.
    std::vector<Ref<SliderUIObject>> sliders;
    for (int r = 0; r < kRounds; ++r)
        sliders.push_back(builder->createSliderForKey("gain" + std::to_string(r), 0, 1, 0));
    std::barrier start(2);
    auto use = [&] {
        for (const Ref<SliderUIObject>& slider : sliders) {
            // The barrier opens when both threads have arrived and then resets itself, so one
            // object serves all the rounds and neither thread can run ahead to the next key.
            start.arrive_and_wait();
            // Both threads send 0.0 first, which is where the slider already stands. The expected
            // count includes it, so a use that changes nothing must be kept as well.
            for (int i = 0; i < kUses; ++i) slider->setDoubleValueAndOutput(i / 10.0, true, true);
        }
    };
    std::thread a(use), b(use);
    a.join();
    b.join();
    // Drained only after both joins, when no more values can arrive.
    auto vals = builder->takeTriggeredItemVals();
    // Two threads with five uses each give ten values for a key. Only the number is checked, as
    // the order between the threads is not fixed.
    for (int r = 0; r < kRounds; ++r) EXPECT_EQ(vals["gain" + std::to_string(r)].size(), size_t(2 * kUses)) << r;
    EXPECT_EQ(builder->takeTriggeredItems().size(), size_t(kRounds));
    builder->prepareToBeDeleted();
}

TEST(UIBuilderSnapshotTest, OlderSnapshotsAreConvertedByKeyAndUnknownValuesDropped) {
    // The members of an entry decide what it becomes, as no kind is written down: "behaviorFlag"
    // with "value" is read as a slider, "buttonValue" as a button. "odd" has no known member and
    // "bare" is not a dictionary, so neither is converted.
    const Value older = Value::dictionary({
        {"gain", Value::dictionary({{"behaviorFlag", 0}, {"value", 0.75}})},
        {"on", Value::dictionary({{"buttonValue", 1}})},
        {"odd", Value::dictionary({{"whatever", 3}})},
        {"bare", 5},
    });
    const Value converted = UIBuilder::_convertB7SnapDict(older);
    ASSERT_TRUE(converted["items"].isDictionary());
    EXPECT_EQ(converted["items"].keys(), (std::vector<std::string>{"gain", "on"}));
    EXPECT_EQ(converted["items"]["gain"]["slider"]["val"], Value(0.75));
    // With nothing to convert the result is null, not a dictionary with an empty "items", so a
    // caller can tell the two apart.
    EXPECT_TRUE(UIBuilder::_convertB7SnapDict(Value::dictionary()).isNull());
    EXPECT_TRUE(UIBuilder::_convertB7SnapDict(Value()).isNull());

    Ref<UIBuilder> builder = UIBuilder::make();
    builder->rebuildInterface({{"gain", K::Slider, 0, 1, CIValue(0.0)}, {"on", K::Toggle, 0, 1, CIValue(false)}});
    // Empties the marks first, so the two counted after the load can come only from the load.
    builder->takeTriggeredItems();
    // The older form goes in unconverted, as loadSnapshot recognises it by itself.
    builder->loadSnapshot(older);
    EXPECT_FLOAT_EQ(builder->valueForKey("gain").number(), 0.75);
    EXPECT_EQ(builder->valueForKey("on"), CIValue(true));
    EXPECT_EQ(builder->takeTriggeredItems().size(), 2u) << "restored values reach the host";
    // Wrong types under a known key change nothing.
    builder->loadSnapshot(Value::dictionary(
        {{"gain", Value::dictionary({{"behaviorFlag", 0}, {"value", "x"}})}, {"on", Value::array({1, 2})}}));
    EXPECT_FLOAT_EQ(builder->valueForKey("gain").number(), 0.75);
    EXPECT_EQ(builder->valueForKey("on"), CIValue(true));
    builder->prepareToBeDeleted();
}

// An older rectangle: its x and y sliders are the left and bottom edges, its width and height
// sliders the right and top edges.
TEST(UIBuilderSnapshotTest, AnOlderRectangleRestoresItsEdges) {
    // Builds an older rectangle from edge positions given as fractions of the full area. Despite
    // their names, w and h are the right and top edges.
    auto older = [](double x, double y, double w, double h) {
        auto slider = [](double v) { return Value::dictionary({{"behaviorFlag", 0}, {"value", v}}); };
        return Value::dictionary({{"xSlider", slider(x)},
                                  {"ySlider", slider(y)},
                                  {"widthSlider", slider(w)},
                                  {"heightSlider", slider(h)},
                                  {"a", 1},
                                  {"b", 2}});
    };
    const Value converted = UIBuilder::_convertB7SnapDict(Value::dictionary({{"crop", older(0.25, 0.1, 0.75, 0.6)}}));
    ASSERT_TRUE(converted["items"]["crop"]["element"].isDictionary());
    // The right edge is taken over as it stands, 0.75, and not as a width of 0.75 - 0.25 = 0.5.
    EXPECT_EQ(converted["items"]["crop"]["element"]["R"]["val"], Value(0.75));

    Ref<UIBuilder> builder = UIBuilder::make();
    // The default rectangle also sets the scale: the fractions in the snapshot are read against
    // its 640 x 480.
    builder->rebuildInterface({{"crop", K::Rectangle, 0, 1, CIValue(CIVector::vectorWithXYZW(0, 0, 640, 480))},
                               {"gain", K::Slider, 0, 1, CIValue(0.0)}});
    builder->takeTriggeredItems();
    builder->loadSnapshot(Value::dictionary({{"crop", older(0.25, 0.1, 0.75, 0.6)}}));
    // Left is 0.25 * 640 = 160 and bottom 0.1 * 480 = 48. The width is (0.75 - 0.25) * 640 = 320
    // and the height (0.6 - 0.1) * 480 = 240.
    const CIVector want = CIVector::vectorWithXYZW(160, 48, 320, 240);
    const CIValue got = builder->valueForKey("crop");
    ASSERT_EQ(got.kind(), CIValue::Kind::Vector);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got.vector().valueAtIndex(i), want.valueAtIndex(i), 1e-3) << i;
    auto taken = builder->takeTriggeredItems();
    // Checked before the map is indexed, since indexing would insert a default value for a missing
    // key.
    ASSERT_TRUE(taken.count("crop")) << "the restored rectangle reaches the host";
    EXPECT_NEAR(taken["crop"].vector().X(), 160, 1e-3);

    // Crossed edges leave no rectangle: the one in use stays.
    builder->loadSnapshot(Value::dictionary({{"crop", older(0.8, 0.1, 0.2, 0.6)}}));
    EXPECT_NEAR(builder->valueForKey("crop").vector().X(), 160, 1e-3);
    EXPECT_NEAR(builder->valueForKey("crop").vector().Z(), 320, 1e-3);
    builder->prepareToBeDeleted();
}

// Stores the panel as a preset, changes each item, then recalls the preset and checks both the
// values and the marks the host will see.
TEST(UIBuilderSnapshotTest, AsALocalPresetTargetItsPresetsRecall) {
    LocalPresetUIObject::setGlobalDisableAfterWrite(true);
    Ref<LocalPresetUIObject> presets = LocalPresetUIObject::make();
    Ref<UIBuilder> builder = UIBuilder::make();
    builder->rebuildInterface({{"gain", K::Slider, 0, 10, CIValue(2.0)},
                               {"mode", K::PopUp, 0, 2, CIValue(1.0), false, {"a", "b", "c"}},
                               {"on", K::Toggle, 0, 1, CIValue(true)}});
    ASSERT_TRUE(presets->addPresetTarget(builder, "uiBuilder"));
    // The preset captures the panel as it stands here, with gain 2, mode 1 and on true, so the
    // panel must already be registered as a target.
    Ref<KXUIObjectPreset> first = presets->plusButtonUsed();
    ASSERT_TRUE(first);
    builder->setValueForKey(CIValue(8.0), "gain");
    builder->setValueForKey(CIValue(2.0), "mode");
    builder->setValueForKey(CIValue(false), "on");
    // Drained so that the three marks counted at the end come from the recall and not from the
    // changes just made.
    builder->takeTriggeredItems();
    presets->presetTriggered(first);
    // Part of the recall runs on the main queue, so the queue has to be run dry before the values
    // are read.
    dispatch::drainMainQueue();
    EXPECT_FLOAT_EQ(builder->valueForKey("gain").number(), 2);
    EXPECT_EQ(builder->valueForKey("mode").number(), 1);
    EXPECT_EQ(builder->valueForKey("on"), CIValue(true));
    EXPECT_EQ(builder->takeTriggeredItems().size(), 3u);
    presets->prepareToBeDeleted();
    builder->prepareToBeDeleted();
}
// A file item: each step marks its key with the unit; a repopulation leaves the element to its
// host, the builder going takes it down.
TEST(UIBuilderItemsTest, FileElementsStepTheirTextAndOutliveARepopulation) {
    Ref<UIBuilder> builder = UIBuilder::make();
    builder->rebuildInterface({{"words", K::File}});
    Ref<FileElement> file = builder->fileElementForKey("words");
    ASSERT_TRUE(file);
    file->setContentsFromString(std::string("one two three"));
    builder->takeTriggeredItems();
    // Marks and strings are drained separately, so both must be emptied before the step that is
    // being measured.
    builder->takeTriggeredStrings();
    file->parseFwdButtonUsed();
    EXPECT_EQ(builder->takeTriggeredItems().count("words"), 1u);
    const auto strings = builder->takeTriggeredStrings();
    ASSERT_EQ(strings.count("words"), 1u);
    // The fallback "?" makes the comparison fail if the element has no current string, since no
    // word in the text is "?".
    EXPECT_EQ(strings.at("words"), file->currentString().value_or("?"));

    builder->rebuildInterface({{"words", K::File}});
    EXPECT_FALSE(file->objectDeleted()) << "its host may still read it";
    Ref<FileElement> again = builder->fileElementForKey("words");
    // The same key now leads to a new element. The old one is no longer listed, so the builder's
    // teardown does not reach it and the test takes it down itself at the end.
    ASSERT_TRUE(again && again != file);
    builder->prepareToBeDeleted();
    EXPECT_TRUE(again->objectDeleted());
    file->prepareToBeDeleted();
}

// A host's own file element: listed under its key through rebuilds, never taken down by the
// builder, and a taken key refuses it without touching it.
TEST(UIBuilderItemsTest, AHostsFileElementIsListedAndLeftToTheHost) {
    Ref<UIBuilder> builder = UIBuilder::make();
    Ref<FileElement> own = FileElement::make();
    own->setKey("text");
    builder->rebuildInterface({{.key = "text", .kind = K::File, .fileElement = own}, {"gain", K::Slider}});
    EXPECT_EQ(builder->fileElementForKey("text"), own);
    EXPECT_EQ(builder->keys(), (std::vector<std::string>{"text", "gain"}));
    Ref<FileElement> other = FileElement::make();
    // addFileElement is given no key, so the element must carry its own. "gain" already belongs to
    // the slider, which makes this one a clash.
    other->setKey("gain");
    EXPECT_FALSE(builder->addFileElement(other));
    EXPECT_FALSE(other->objectDeleted()) << "a refused element stays its host's";
    // This rebuild drops "gain" but passes the same element again, which must come back as the
    // same object and not as a new one.
    builder->rebuildInterface({{.key = "text", .kind = K::File, .fileElement = own}});
    EXPECT_EQ(builder->fileElementForKey("text"), own);
    builder->prepareToBeDeleted();
    EXPECT_FALSE(own->objectDeleted());
    // The builder left both elements alone, so their teardown falls to the test, as it would to a
    // host.
    own->prepareToBeDeleted();
    other->prepareToBeDeleted();
}

// A colour item shown as a wheel: a colour value like the RGB item's, set through the panel,
// marked by the wheel's own changes, kept in snapshots in the value form, placed on the grid
// at the wheel's size.
TEST(UIBuilderItemsTest, AnHSVColourItemIsAColourValueBothWays) {
    Ref<UIBuilder> builder = UIBuilder::make();
    Ref<ColorElementHSV> wheel = builder->createColorElementHSVForKey("tint", CIColor::colorWithRed(0, 0, 1, 1));
    ASSERT_TRUE(wheel);
    // The wheel shares its kind with the RGB item, so the kind alone does not tell which element
    // stands behind a colour key.
    EXPECT_EQ(builder->kindForKey("tint"), K::Color);
    EXPECT_EQ(builder->elementForKey("tint"), wheel);
    EXPECT_EQ(wheel->title(), "tint");
    EXPECT_NEAR(wheel->color().blue, 1, 1e-6);
    EXPECT_EQ(builder->initialGridSizeForKey("tint"), (gfx::Size{8, 8}));
    builder->takeTriggeredItems();

    wheel->setRawRGBColor(0, 1, 0, 0.5);  // as the wheel or its sliders do
    auto used = builder->takeTriggeredItems();
    ASSERT_EQ(used.count("tint"), 1u);
    EXPECT_NEAR(used.at("tint").color().green(), 1, 1e-6);
    EXPECT_NEAR(used.at("tint").color().alpha(), 0.5, 1e-6);

    ASSERT_TRUE(builder->setValueForKey(CIValue(CIColor::colorWithRed(1, 0, 0, 1)), "tint"));
    EXPECT_NEAR(wheel->color().red, 1, 1e-6);
    EXPECT_NEAR(wheel->getColorComponents()[0], 0, 1e-6) << "hue of red";
    const Value snap = builder->createSnapshot();
    ASSERT_FALSE(snap["tint"]["value"].isNull()) << "the value form";
    // Moves the wheel to black, so the red found after the load must have come from the snapshot.
    ASSERT_TRUE(builder->setValueForKey(CIValue(CIColor::colorWithRed(0, 0, 0, 1)), "tint"));
    builder->loadSnapshot(snap);
    EXPECT_NEAR(wheel->color().red, 1, 1e-6);
    EXPECT_FALSE(builder->setValueForKey(CIValue(0.5), "tint")) << "a number is no colour";
    builder->prepareToBeDeleted();
    EXPECT_TRUE(wheel->objectDeleted());
}
}  // namespace

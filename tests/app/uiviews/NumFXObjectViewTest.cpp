// The numeric filters' controls as item models and their element view, with its title bar's cross.

#include <gtest/gtest.h>

#include "app/control/numfx/core/NumFXChain.h"
#include "app/control/numfx/manager/NumFXChainManager.h"
#include "app/control/receivers/FloatNodeReceiver.h"
#include "app/uiobjects/slider/NumFXItemControls.h"
#include "app/uiviews/numfx/NumFXObjectView.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/uitoolbox/KXSprite.h"
#include "platform/uitoolbox/KXSpriteManager.h"
#include "tests/app/control/ControlTestSupport.h"

namespace {

class Holder : public NumFXPassedPtrProtocol {
public:
    double persistentNumFXVal() const override { return value; }
    void setPersistentNumFXVal(double v) override { value = v; }
    double lastReceivedVal() const override { return 0; }
    Ref<Object> delegate() const override { return nullptr; }
    double value = 0;
};

// Filters made while the item floor is installed, and plain ones again afterwards.
class NumFXItems : public ::testing::Test {
protected:
    void SetUp() override {
        NumFXChainManager::mainManager();
        // The makers installed here are static and are used as a filter is made, so they have to
        // be in place before the first call to make().
        NumFXObjectView::install();
    }
    // Takes the static makers away again. Without this a test that expects plain models would
    // depend on which tests ran before it.
    void TearDown() override {
        NumFXObject::sliderModelMaker.reset();
        NumFXObject::enableButtonMaker.reset();
    }
    static Ref<NumFXObject> make(const std::string& className) {
        return ClassRegistry::shared().createAs<NumFXObject>(className);
    }
    // The filter is made from the class name in the snapshot and loaded afterwards, so what it
    // sets up on awaking, such as its marks, is already there when the snapshot is applied. A
    // class that cannot be made gives null.
    static Ref<NumFXObject> load(const Value& snap) {
        Ref<NumFXObject> fx = make(snap["className"].toString());
        if (fx) fx->loadSnapshot(snap);
        return fx;
    }
};

struct StoredCase {
    const char* className;
    const char* key;
    double val;                 // normalised
    std::vector<double> marks;  // ranged, as the filter sets them on awaking
};

// The two scales are not to be mixed: for Multiply 0.625 is the slider's normalised position,
// while its mark at 1.0 is a ranged amount.
const std::vector<StoredCase> kStored = {
    {"AverageWith", "weightSlider", 0.25, {}}, {"DelayNumFX", "delaySlider", 0.4, {}},
    {"Fall", "speedSlider", 0.7, {}},          {"MinMax", "maxSlider", 0.6, {}},
    {"Modulus", "modSlider", 0.5, {}},         {"Multiply", "multiplySlider", 0.625, {1.0}},
    {"Offset", "offsetSlider", 0.3, {0.0}},    {"OffsetWrap", "offsetSlider", 0.8, {0.0}},
    {"Randomize", "randomSlider", 0.1, {}},    {"Smooth", "smoothSlider", 0.9, {}},
    {"SmoothWrap", "smoothSlider", 0.2, {}},   {"Snap", "proximitySlider", 0.05, {}},
    {"Threshold", "threshSlider", 0.75, {}},
};

}  // namespace

TEST_F(NumFXItems, EveryFilterLoadsTheOlderBareFormAndSavesItsItemSnapshots) {
    for (const auto& c : kStored) {
        SCOPED_TRACE(c.className);
        // What the previous code saved: bare values for the switch and each slider.
        Value old = Value::dictionary({{"className", c.className},
                                       {"enableButton", Value::dictionary({{"val", 0}})},
                                       {c.key, Value::dictionary({{"val", c.val}})}});
        // This first filter is loaded from bare values and the second, further down, from what
        // this one saves. Both forms have to give the same value, marks and switch.
        Ref<NumFXObject> fx = load(old);
        ASSERT_TRUE(fx);
        Ref<SliderUIObject> item = numfxitems::sliderItem(fx->slider(c.key));
        ASSERT_TRUE(item) << "the slider is an item model";
        ASSERT_TRUE(numfxitems::buttonItem(fx->enableButton())) << "the switch is an item model";
        EXPECT_NEAR(item->doubleValue(), c.val, 1e-9);
        EXPECT_FALSE(fx->enabled());
        // The bypass is checked apart from the switch, since it changes only when the switch's
        // action runs and not merely because a value was stored.
        EXPECT_TRUE(fx->bypass()) << "loading the switch fires its action";
        EXPECT_EQ(item->markValues(), c.marks) << "a bare value keeps the marks the filter set";

        // The new form: the item's snapshot, with a receiver added to the slider.
        Ref<KXNodeReceiver> receiver = item->createNewReceiver();
        ASSERT_TRUE(receiver);
        // Each class gets an address of its own, so the receivers of one round do not share a node
        // with those of another.
        receiver->setSrcString("/OSC/numfx/" + std::string(c.className));
        Ref<KXNodeReceiver> onReceiver = numfxitems::buttonItem(fx->enableButton())->createNewReceiver();
        ASSERT_TRUE(onReceiver);
        onReceiver->setSrcString("/OSC/numfx/on/" + std::string(c.className));
        Value saved = fx->createSnapshot();
        EXPECT_TRUE(saved[c.key]["rcvrs"].isArray()) << saved[c.key].debugString();
        EXPECT_NEAR(saved[c.key]["val"].toDouble(), c.val, 1e-9);
        // The fallback of -1 keeps a missing entry apart from a saved 0, which is the value
        // expected here.
        EXPECT_EQ(saved["enableButton"]["val"].toInt(-1), 0);

        Ref<NumFXObject> back = load(saved);
        Ref<SliderUIObject> backItem = numfxitems::sliderItem(back->slider(c.key));
        ASSERT_TRUE(backItem);
        EXPECT_NEAR(backItem->doubleValue(), c.val, 1e-9);
        // Exactly one: the receiver comes back from the snapshot and is not added twice.
        EXPECT_EQ(backItem->receiverArray()->count(), 1u);
        EXPECT_EQ(backItem->markValues(), c.marks);
        EXPECT_FALSE(back->enabled());
        EXPECT_TRUE(back->bypass()) << "the switch's item snapshot fires its action too";
        EXPECT_EQ(numfxitems::buttonItem(back->enableButton())->receiverArray()->count(), 1u);
        fx->prepareToBeDeleted();
        back->prepareToBeDeleted();
    }

    // A slider whose marks were all removed is saved so, and stays without them.
    Ref<NumFXObject> multiply = make("Multiply");
    // Multiply sets a mark at 1.0 on awaking, so the copy made by load() starts with one too.
    // Finding none afterwards means the saved empty list replaced it, unlike a bare value, which
    // leaves the marks alone.
    numfxitems::sliderItem(multiply->slider("multiplySlider"))->deleteAllMarks();
    Ref<NumFXObject> back = load(multiply->createSnapshot());
    EXPECT_TRUE(numfxitems::sliderItem(back->slider("multiplySlider"))->markValues().empty());
    multiply->prepareToBeDeleted();
    back->prepareToBeDeleted();
}

TEST_F(NumFXItems, MultiplysAmountSliderChangesTheReceiversValue) {
    // A path used by no other test keeps foreign messages out of the values collected below.
    auto r = FloatNodeReceiver::createWithSrc(controltest::uniquePath("/OSC/numfxitems"), true);
    auto owner = controltest::PlainFloatDelegate::make();
    r->setDelegate(owner);
    auto chain = NumFXChainManager::mainManager()->createNumFXChain();
    r->setNumFXChain(chain);
    Ref<NumFXObject> multiply = make("Multiply");
    chain->addObject(multiply);
    auto receive = [&](double in) {
        {
            // The lock is held around each access to the list and not across the dispatch that
            // fills it. Clearing first keeps an earlier result from being taken for the new one.
            std::lock_guard lk(owner->lock);
            owner->values.clear();
        }
        auto msg = OSCMessage::createWithAddress(r->srcString());
        msg->addValue(OSCValue::createWithDouble(in));
        OSCAddressSpace::mainAddressSpace()->dispatchMessage(msg);
        std::lock_guard lk(owner->lock);
        // Answers the last value delivered, or -1 if none came, which matches no expected result.
        // The list is read straight after the dispatch, so delivery has to be finished when that
        // call returns.
        return owner->values.empty() ? -1.0 : owner->values.back();
    };
    EXPECT_NEAR(receive(0.2), 0.2, 1e-9) << "x1 to start";
    Ref<SliderUIObject> amount = numfxitems::sliderItem(multiply->slider("multiplySlider"));
    ASSERT_TRUE(amount);
    // The amount is set in ranged units, as a factor: 0.2 times 2.5 gives 0.5.
    amount->setValueWithRangedValue(2.5);
    EXPECT_NEAR(receive(0.2), 0.5, 1e-9);
    // Going through the item model also runs the switch's action, which puts the filter in bypass.
    // The factor stays at 2.5, yet 0.2 comes out unchanged.
    numfxitems::buttonItem(multiply->enableButton())->setBoolValue(false);
    EXPECT_NEAR(receive(0.2), 0.2, 1e-9) << "switched off, the value passes";
    r->prepareToBeDeleted();
    chain->prepareToBeDeleted();
}

TEST_F(NumFXItems, TheElementViewShowsTheFiltersItemModels) {
    for (const char* className : {"Multiply", "AverageWith", "Crop"}) {
        SCOPED_TRACE(className);
        Ref<NumFXObject> fx = make(className);
        auto view = NumFXObjectView::createForElement(fx);
        ASSERT_TRUE(view);
        // The view has to show the filter's very own model, not a second one with equal values, or
        // changes made in one would not reach the other.
        EXPECT_EQ(view->enableButton->button(), numfxitems::buttonItem(fx->enableButton()));
        // The filter's own specs drive the loop, so the check holds for however many sliders a
        // class has.
        for (const auto& spec : fx->sliderSpecs()) {
            Ref<KXSliderControl> control = view->sliderControl(spec.key);
            ASSERT_TRUE(control) << spec.key;
            EXPECT_EQ(control->slider(), numfxitems::sliderItem(fx->slider(spec.key)));
        }
        // The least height is the bar, 4 more, and 24 for each slider: a filter with one slider
        // needs the bar's height plus 28.
        EXPECT_GE(view->frame().height(), view->barHeight() + 4 + 24 * double(fx->sliderSpecs().size()));
        view->enableButton->setBoolValue(false);
        EXPECT_TRUE(fx->bypass()) << "the switch drives the filter";
        view->prepareToBeDeleted();
        fx->prepareToBeDeleted();
    }
}

TEST(NumFXPlainControls, WithoutTheItemFloorTheSwitchDrivesThePlainModel) {
    // This test does not use the fixture, so no makers are installed and the filter gets plain
    // models, for which sliderItem answers null.
    NumFXChainManager::mainManager();
    Ref<NumFXObject> fx = ClassRegistry::shared().createAs<NumFXObject>("Multiply");
    ASSERT_FALSE(numfxitems::sliderItem(fx->slider("multiplySlider")));
    auto view = NumFXObjectView::createForElement(fx);
    // A slider control needs an item model to show, so none is made here. The switch is there all
    // the same: it starts at 1 and still drives the bypass.
    EXPECT_FALSE(view->sliderControl("multiplySlider"));
    EXPECT_EQ(view->enableButton->intValue(), 1);
    view->enableButton->setBoolValue(false);
    EXPECT_TRUE(fx->bypass());
    view->prepareToBeDeleted();
    fx->prepareToBeDeleted();
}

// The filter's switch in its title bar, left of the cross; a press on the cross takes the
// filter out of its chain, unless the cross is hidden (the press falls to the title bar).
TEST_F(NumFXItems, TheTitleBarsCrossRemovesTheFilterUnlessHidden) {
    Ref<NumFXChain> chain = NumFXChainManager::mainManager()->createNumFXChain();
    Ref<NumFXObject> fx = make("Multiply");
    chain->addObject(fx);
    auto view = std::dynamic_pointer_cast<NumFXObjectView>(fx->objectView());
    // A view of another type or a missing one turns into a null sprite, so the test stops at the
    // assertion below instead of following a null pointer.
    Ref<KXSprite> sprite = view ? view->deleteSprite() : nullptr;
    ASSERT_TRUE(sprite);
    // Lays the sprites out, which has to happen before their rectangles are read.
    view->updateSprites();
    const gfx::Rect t = view->titleBarSprite()->rect(), d = sprite->rect();
    // The cross is 13 by 13. It starts 15 before the bar's right edge, which leaves a gap of 2,
    // and it touches the edge at maxY.
    EXPECT_EQ(d, gfx::Rect(t.maxX() - 15, t.maxY() - 13, 13, 13));
    // The switch is 35 wide and ends 2 before the cross. With the cross starting at maxX - 15, it
    // runs from maxX - 52 to maxX - 17.
    EXPECT_EQ(view->enableButton->frame(), gfx::Rect(d.x() - 2 - 35, t.maxY() - 14, 35, 13));
    const gfx::Point cross{d.midX(), d.midY()};

    view->hideDeleteAndExpandToggle();
    // The press is still taken while the cross is hidden, because the title bar lies under it. The
    // chain's count, not this result, tells the two cases apart.
    EXPECT_TRUE(view->spriteManager()->localMouseDown(cross, 0));
    view->spriteManager()->localMouseUp(cross);
    EXPECT_EQ(chain->count(), 1);
    // Only the cross is shown again, and the same point is pressed, so its visibility is all that
    // differs between the two presses.
    sprite->setHidden(false);
    EXPECT_TRUE(view->spriteManager()->localMouseDown(cross, 0));
    view->spriteManager()->localMouseUp(cross);
    EXPECT_EQ(chain->count(), 0);
    EXPECT_FALSE(fx->chain());
    // The filter has left the chain, so it is torn down by itself. The reference held here kept it
    // alive after the removal.
    fx->prepareToBeDeleted();
    chain->prepareToBeDeleted();
}

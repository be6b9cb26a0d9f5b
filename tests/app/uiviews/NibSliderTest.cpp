// The nib slider: interface-builder settings applied to its own model, the operations it passes
// to whichever model it shows, and the model going with the control.

#include <gtest/gtest.h>

#include "app/uiviews/nibslider/KXSliderControl.h"

namespace {

class NibSliderTest : public ::testing::Test {
protected:
    // Smoothing is a global setting. At 0 a value is in place as soon as it is set, which the
    // tests rely on when they read it back on the next line.
    void SetUp() override { gSliderSmoothing = 0; }
};

// A subclass that moves ranged values by a fixed offset, to see setRangedValue go through it.
class OffsetSlider : public KXSliderControl {
public:
    static Ref<OffsetSlider> make() { return makeControl<OffsetSlider>(gfx::Rect(0, 0, 100, 20)); }
    // Adds 0.1 in ranged units before handing over to the base class, so a ranged 0.5 arrives as
    // 0.6. A result without the offset would mean that setRangedValue went round this override.
    void setValueWithRangedValue(double r, bool output, bool skipSmoothing) override {
        KXSliderControl::setValueWithRangedValue(r + 0.1, output, skipSmoothing);
    }

protected:
    using KXSliderControl::KXSliderControl;
    // Inherited constructors keep the access they have in the base class, whatever section the
    // using line stands in, so the factory is named as a friend to reach them.
    friend struct ::ObjectFactory;
};

}  // namespace

TEST_F(NibSliderTest, InterfaceBuilderSettingsReachTheOwnModel) {
    // The value and default expected are normalised, not ranged. With maxRange 10 the untouched
    // value still reads 0.5, though it stands for 5 on that range. In the first row 0.3 becomes
    // the default, and only then does the envelope's lower end of 0.6 lift the value, so the two
    // differ.
    struct Case {
        const char* what;
        Value decoded;
        double value, defaultValue, minEnv, maxRange;
        std::string name, key;
        bool triggerOnMain;
    } cases[] = {
        // A fresh model: value and default 0.5, envelope 0 to 1, range 0 to 1, "Slider Name".
        {"the value is the default before the envelope clamps it", Value::dictionary({{"value", 0.3}, {"minEnv", 0.6}}),
         0.6, 0.3, 0.6, 1, "Slider Name", "", false},
        {"without a value the model keeps its own", Value::dictionary({{"maxRange", 10}}), 0.5, 0.5, 0, 10,
         "Slider Name", "", false},
        {"names, keys and the main-thread flag",
         Value::dictionary({{"sliderName", "Gain"}, {"key", "g"}, {"triggerOnMain", true}, {"fillValue", 0.5}}), 0.5,
         0.5, 0, 1, "Gain", "g", true},
        {"wrong types are not kept", Value::dictionary({{"value", "high"}, {"sliderName", 3}}), 0.5, 0.5, 0, 1,
         "Slider Name", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The decoded settings travel in the cell, and the control made with it applies them to
        // its model. The test keeps the cell to see its dictionary emptied.
        Ref<KXSliderCell> cell = KXSliderCell::initWithCoderDict(c.decoded);
        Ref<KXSliderControl> s = KXSliderControl::makeWithCell(gfx::Rect(0, 0, 100, 20), cell);
        ASSERT_TRUE(s->sliderUIObject());
        EXPECT_EQ(s->slider(), s->sliderUIObject()) << "it shows the model it owns";
        EXPECT_DOUBLE_EQ(s->doubleValue(), c.value);
        EXPECT_DOUBLE_EQ(s->defaultValue(), c.defaultValue);
        EXPECT_DOUBLE_EQ(s->minEnv(), c.minEnv);
        EXPECT_DOUBLE_EQ(s->maxRange(), c.maxRange);
        EXPECT_EQ(s->sliderName(), c.name);
        EXPECT_EQ(s->key(), c.key);
        EXPECT_EQ(s->triggerOnMain(), c.triggerOnMain);
        EXPECT_TRUE(cell->coderDict().empty()) << "applied once, then dropped";
    }
}

TEST_F(NibSliderTest, OperationsReachTheShownModelAlsoAfterARebind) {
    Ref<OffsetSlider> s = OffsetSlider::make();
    s->setFloatValue(0.25);
    EXPECT_EQ(s->floatValue(), 0.25f);
    // The range is still 0 to 1, so ranged and normalised values agree and the 0.6 can be read
    // back with doubleValue().
    s->setRangedValue(0.5);
    EXPECT_DOUBLE_EQ(s->doubleValue(), 0.6) << "through the subclass's ranged setter";

    Ref<SliderUIObject> local = s->sliderUIObject();
    s->deleteLocalSliderUIObject();
    EXPECT_FALSE(s->sliderUIObject());
    EXPECT_TRUE(local->deleted());
    // With no model shown this value goes nowhere. The control keeps no copy, so the getter below
    // answers 0 and not 0.75 or the earlier 0.6.
    s->setDoubleValue(0.75);
    EXPECT_EQ(s->doubleValue(), 0) << "nothing shown: getters answer 0";
    EXPECT_FALSE(s->createMarkWithRangedValue(0.5));

    Ref<SliderUIObject> shared = SliderUIObject::make();
    int fired = 0;
    // The link comes before the target, action and range, because the control passes those to the
    // model it shows and has none until now.
    shared->addView(s->viewLink());
    s->setTarget(shared);
    s->setAction([&](const Ref<Object>&, const Ref<Object>&) { ++fired; });
    s->setMaxRange(10);
    // The override turns 4.9 into 5, which is within the new range of 0 to 10. It is a single
    // change, so the action fires once.
    s->setRangedValue(4.9);
    EXPECT_DOUBLE_EQ(shared->rangedValue(), 5);
    EXPECT_EQ(fired, 1) << "target and action set through the control are the shared model's";
    EXPECT_TRUE(s->createMarkWithRangedValue(2));
    EXPECT_EQ(shared->markArray()->lockCount(), 1u);

    // The shared model outlives the control; the control's teardown leaves it alone.
    s->prepareToBeDeleted();
    EXPECT_FALSE(shared->deleted());
    // The shared model still holds its value, so a 0 here shows that the control has let go of it.
    EXPECT_EQ(s->doubleValue(), 0);
}

TEST_F(NibSliderTest, TheOwnModelGoesWithTheControl) {
    Ref<SliderUIObject> local;
    {
        Ref<KXSliderControl> s = KXSliderControl::make(gfx::Rect(0, 0, 100, 20));
        // The test's own reference keeps the model alive past the block, so that deleted() can be
        // asked once the control, held only by s, is gone.
        local = s->sliderUIObject();
        ASSERT_TRUE(local);
    }
    EXPECT_TRUE(local->deleted()) << "released without a teardown";
    Ref<KXSliderControl> s = KXSliderControl::make(gfx::Rect(0, 0, 100, 20));
    local = s->sliderUIObject();
    // Here the control is still alive after an explicit teardown, so the model's end comes from
    // the teardown and not from the control's release.
    s->prepareToBeDeleted();
    EXPECT_TRUE(local->deleted());
}

// The slider: its value stays inside its range, user moves run the action as its continuous
// flag says, and setting the value from code runs none.

#include <gtest/gtest.h>

#include <QSlider>

#include <cmath>

#include "platform/ui/Application.h"
#include "platform/ui/Slider.h"
#include "platform/ui/private/ViewBacking.h"

using namespace ui;

namespace {
// The cast is unchecked and relies on the slider being backed by a `QSlider`.
QSlider* qslider(const Ref<Slider>& s) { return static_cast<QSlider*>(detail::widgetOf(s.get())); }

class SliderTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application::sharedApplication();
        slider = Slider::initWithFrame(gfx::Rect(0, 0, 120, 21));
        // The range is 20 wide, so half of the knob's travel stands for 6 + 10 = 16.
        slider->setRange(6, 26);
        slider->setAction(Action([this](Object* sender) {
            ++calls;
            EXPECT_EQ(sender, slider.get());
            // Read inside the action, to show that the new value is already in place when the
            // action runs.
            seen = slider->value();
        }));
    }
    Ref<Slider> slider;
    int calls = 0;
    double seen = -1;
};
}  // namespace

TEST_F(SliderTest, ValueIsKeptInRange) {
    struct Case {
        double set, expect;
    } cases[] = {{10, 10}, {-5, 6}, {100, 26}, {NAN, 26}, {6, 6}};
    // The rows share one slider. NAN expects 26, which is both the maximum and the value the row
    // before left.
    for (const Case& c : cases) {
        slider->setValue(c.set);
        EXPECT_DOUBLE_EQ(slider->value(), c.expect) << c.set;
    }
    slider->setStringValue("12.5");
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 12.5);
    slider->setStringValue("junk");
    // Text that is not a number ends at the minimum and does not keep the 12.5 set before.
    EXPECT_DOUBLE_EQ(slider->value(), 6);
    slider->setValue(20);
    slider->setRange(15, 10);  // given the wrong way round
    EXPECT_DOUBLE_EQ(slider->minValue(), 10);
    EXPECT_DOUBLE_EQ(slider->maxValue(), 15);
    // The bounds are swapped to 10 and 15, and the value of 20 is pulled down to the new maximum.
    EXPECT_DOUBLE_EQ(slider->value(), 15);
    EXPECT_EQ(calls, 0) << "values set from code run no action";
    EXPECT_EQ(qslider(slider)->value(), qslider(slider)->maximum()) << "the knob follows the value";
}

TEST_F(SliderTest, DragActsAsTheContinuousFlagSays) {
    struct Case {
        bool continuous;
        int callsWhileDragging, callsAfterRelease;
    } cases[] = {{true, 2, 2}, {false, 0, 1}};
    for (const Case& c : cases) {
        calls = 0;
        // Puts the knob back at the start, so both moves below are real changes. This runs no
        // action, so `calls` stays 0.
        slider->setValue(6);
        slider->setContinuous(c.continuous);
        QSlider* q = qslider(slider);
        // Marks the knob as held, which makes the changes that follow count as a drag.
        q->setSliderDown(true);
        q->setValue(q->maximum() / 4);
        q->setValue(q->maximum() / 2);
        EXPECT_EQ(calls, c.callsWhileDragging) << c.continuous;
        q->setSliderDown(false);
        // A continuous slider acted on both moves and adds nothing on release; the other acts
        // once, with the final value.
        EXPECT_EQ(calls, c.callsAfterRelease) << c.continuous;
        EXPECT_DOUBLE_EQ(slider->value(), 16);
        EXPECT_DOUBLE_EQ(seen, 16);
    }
}

TEST_F(SliderTest, KeyStepActsAtOnceAndDisabledSliderStaysSilent) {
    QSlider* q = qslider(slider);
    // A page step comes without the knob being held, so the action runs without waiting for a
    // release.
    q->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(calls, 1);
    EXPECT_GT(slider->value(), 6);
    slider->setEnabled(false);
    // Moves the Qt slider itself, not through `setValue` of the view, so it is the disabled state
    // that keeps the action from running.
    q->setValue(q->maximum());
    EXPECT_EQ(calls, 1);
}

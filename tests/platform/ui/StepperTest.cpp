// The stepper: a press on its upper half raises the value by the increment and on its lower half
// lowers it, within the range; the action runs only when a press moved the value.

#include <gtest/gtest.h>

#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Stepper.h"

using namespace ui;

TEST(StepperTest, PressesStepByTheIncrementWithinTheRange) {
    Application::sharedApplication();
    Ref<Stepper> stepper = Stepper::initWithFrame(gfx::Rect(0, 0, 15, 22));
    stepper->setRange(0, 127);
    stepper->setIncrement(5);
    stepper->setValue(120);
    int actions = 0;
    stepper->setAction(Action([&](Object* sender) {
        EXPECT_EQ(sender, stepper.get());
        ++actions;
    }));
    const gfx::Point up{7, 18}, down{7, 4};  // unflipped: y grows upward
    struct Case {
        gfx::Point at;
        bool enabled;
        double expect;
        int actionsAfter;
    } cases[] = {
        {up, true, 125, 1},   {up, true, 127, 2},     // clamped at the top
        {up, true, 127, 2},                           // at the top: no move, no action
        {down, true, 122, 3}, {down, false, 122, 3},  // a disabled stepper does not step
    };
    for (const Case& c : cases) {
        stepper->setEnabled(c.enabled);
        stepper->mouseDown(Event::mouseEvent(EventType::LeftMouseDown, c.at));
        EXPECT_DOUBLE_EQ(stepper->value(), c.expect) << c.at.y;
        EXPECT_EQ(actions, c.actionsAfter) << c.at.y;
    }
    stepper->setEnabled(true);
    stepper->setIntValue(-3);
    EXPECT_EQ(stepper->intValue(), 0) << "values from code are clamped";
    stepper->setStringValue("junk");
    EXPECT_EQ(stepper->intValue(), 0);
    stepper->setIncrement(0);  // ignored
    stepper->step(-1);
    EXPECT_EQ(stepper->intValue(), 0);
    stepper->setRange(50, 10);  // given the wrong way round
    EXPECT_EQ(stepper->intValue(), 10);
    EXPECT_EQ(actions, 3) << "values set from code run no action";
}

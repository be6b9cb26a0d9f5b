// The wheel over a pop-up or a slider inside a scrolling view on a real X server: unfocused,
// the control keeps its value and the view scrolls; given the focus, the control takes it.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/ui/Application.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Slider.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/private/ViewBacking.h"
#include "tests/platform/ui/WheelSupport.h"

using wheelsupport::wheelOver;

TEST(WheelXvfbTest, UnfocusedControlsLeaveTheWheelToTheirView) {
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<ui::Window> window = ui::Window::initWithContentRect(gfx::Rect(50, 50, 300, 200), ui::kTitledWindowMask);
    Ref<ui::ScrollView> scroll = ui::ScrollView::initWithFrame(gfx::Rect(0, 0, 300, 200));
    Ref<ui::View> document = ui::View::initWithFrame(gfx::Rect(0, 0, 280, 1200));
    Ref<ui::PopUpButton> popUp = ui::PopUpButton::initWithFrame(gfx::Rect(10, 1100, 200, 26));
    popUp->addItemsWithTitles({"OpenGL- Add", "Subtract.fs", "Multiply"});
    Ref<ui::Slider> slider = ui::Slider::initWithFrame(gfx::Rect(10, 1060, 200, 24));
    slider->setRange(0, 1);
    slider->setDoubleValue(0.5);
    document->addSubview(popUp);
    document->addSubview(slider);
    scroll->setDocumentView(document);
    window->setContentView(scroll);
    window->makeKeyAndOrderFront();
    ASSERT_TRUE(app->runUntil([&] { return window->isExposed(); }, 10));

    struct Case {
        const char* what;
        Ref<ui::View> control;
        std::function<std::string()> value;
    };
    const Case cases[] = {
        {"pop-up", popUp, [&] { return std::to_string(popUp->indexOfSelectedItem()); }},
        {"slider", slider, [&] { return std::to_string(slider->value()); }},
    };
    for (const Case& c : cases) {
        scroll->scrollRectToVisible(c.control->frame());
        app->processEvents(0.05);
        const std::string before = c.value();
        const gfx::Rect shown = scroll->documentVisibleRect();
        wheelOver(*c.control);
        app->processEvents(0.05);
        EXPECT_EQ(c.value(), before) << c.what << " changed under an unfocused wheel";
        EXPECT_NE(scroll->documentVisibleRect().origin.y, shown.origin.y)
            << "the view did not scroll over the " << c.what;
    }
    // Given the focus (a click or a tab), a control takes the wheel.
    ASSERT_TRUE(window->makeFirstResponder(popUp.get()));
    ui::detail::widgetOf(popUp.get())->setFocus();
    app->processEvents(0.05);
    const long selected = popUp->indexOfSelectedItem();
    wheelOver(*popUp);
    app->processEvents(0.05);
    EXPECT_NE(popUp->indexOfSelectedItem(), selected) << "the focused pop-up ignored the wheel";
    window->close();
}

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

// Sends wheel notches to controls and scroll views nested in a scroll view, then reads back which
// of them moved. Each test shows a real window and waits until it is exposed before sending
// anything. Events are processed after each scroll and each notch, so that positions are read once
// they have settled. The first test uses wheelOver, which climbs the parents itself; the second
// uses wheelAt, which lets the window choose the widget under the point.
TEST(WheelXvfbTest, UnfocusedControlsLeaveTheWheelToTheirView) {
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<ui::Window> window = ui::Window::initWithContentRect(gfx::Rect(50, 50, 300, 200), ui::kTitledWindowMask);
    Ref<ui::ScrollView> scroll = ui::ScrollView::initWithFrame(gfx::Rect(0, 0, 300, 200));
    // The document is 1200 high in a view of 200, which leaves the outer view plenty of room to
    // scroll.
    Ref<ui::View> document = ui::View::initWithFrame(gfx::Rect(0, 0, 280, 1200));
    Ref<ui::PopUpButton> popUp = ui::PopUpButton::initWithFrame(gfx::Rect(10, 1100, 200, 26));
    popUp->addItemsWithTitles({"OpenGL- Add", "Subtract.fs", "Multiply"});
    Ref<ui::Slider> slider = ui::Slider::initWithFrame(gfx::Rect(10, 1060, 200, 24));
    slider->setRange(0, 1);
    // Halfway along the range, so a notch taken by mistake would change the value in either
    // direction.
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
        // Read as text so that the pop-up's index and the slider's number can share one
        // comparison.
        std::function<std::string()> value;
    };
    const Case cases[] = {
        {"pop-up", popUp, [&] { return std::to_string(popUp->indexOfSelectedItem()); }},
        {"slider", slider, [&] { return std::to_string(slider->value()); }},
    };
    for (const Case& c : cases) {
        // Brings the control into view before the notch. The position to compare with is read only
        // after this scroll has been processed, so that the scroll is not mistaken for the wheel's
        // effect.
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
    // Sets Qt's own focus on the widget as well as the window's first responder, so the two agree
    // before the notch.
    ui::detail::widgetOf(popUp.get())->setFocus();
    app->processEvents(0.05);
    const long selected = popUp->indexOfSelectedItem();
    wheelOver(*popUp);
    app->processEvents(0.05);
    EXPECT_NE(popUp->indexOfSelectedItem(), selected) << "the focused pop-up ignored the wheel";
    window->close();
}

// Scrolling views inside a scrolling view: a list takes the wheel while it can move and then
// leaves it to the view around it; a strip that scrolls only sideways, and an empty list, leave
// a vertical wheel to it, over their scroll bars too.
TEST(WheelXvfbTest, AnInnerViewScrollsWhileItCanThenTheOuterOne) {
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<ui::Window> window = ui::Window::initWithContentRect(gfx::Rect(50, 50, 300, 300), ui::kTitledWindowMask);
    Ref<ui::ScrollView> outer = ui::ScrollView::initWithFrame(gfx::Rect(0, 0, 300, 300));
    Ref<ui::View> document = ui::View::initWithFrame(gfx::Rect(0, 0, 280, 1200));
    // Builds a scroll view with a scroller in one direction only, puts it in the outer document
    // and returns it. The content size decides whether it has anywhere to go.
    const auto inner = [&](gfx::Rect frame, gfx::Size content, bool sideways) {
        Ref<ui::ScrollView> scroll = ui::ScrollView::initWithFrame(frame);
        scroll->setHasVerticalScroller(!sideways);
        scroll->setHasHorizontalScroller(sideways);
        scroll->setDocumentView(ui::View::initWithFrame(gfx::Rect(0, 0, content.width, content.height)));
        document->addSubview(scroll);
        return scroll;
    };
    // The list has 400 of content in a height of 120, so it can move. The strip's 900 by 60
    // content overflows sideways only, and the empty list's height of 1 does not overflow at all.
    Ref<ui::ScrollView> list = inner(gfx::Rect(10, 1000, 260, 120), {240, 400}, false);
    Ref<ui::ScrollView> strip = inner(gfx::Rect(10, 800, 260, 100), {900, 60}, true);
    Ref<ui::ScrollView> empty = inner(gfx::Rect(10, 600, 260, 100), {240, 1}, false);
    outer->setDocumentView(document);
    window->setContentView(outer);
    window->makeKeyAndOrderFront();
    ASSERT_TRUE(app->runUntil([&] { return window->isExposed(); }, 10));
    // These documents are unflipped, so y grows upwards and scrolling down makes this value
    // smaller. That is why the checks below expect "less than".
    const auto top = [](const ui::ScrollView& s) { return s.documentVisibleRect().origin.y; };
    const auto left = [](const ui::ScrollView& s) { return s.documentVisibleRect().origin.x; };

    // The list first, down to its foot; only then the view around it.
    outer->scrollRectToVisible(list->frame());
    app->processEvents(0.05);
    const double outerTop = top(*outer);
    int notches = 0;
    // Each pass sends one notch and stops at the first that leaves the list where it was. That
    // notch breaks out before the outer view is checked, because it is the one the outer view
    // should take. It is not counted either, so notches holds only those that moved the list. The
    // limit of 20 ends the loop if the list never stops.
    for (double listTop = top(*list); notches < 20; ++notches, listTop = top(*list)) {
        wheelsupport::wheelAt(*list, {130, 60});
        app->processEvents(0.02);
        if (top(*list) == listTop) break;
        EXPECT_EQ(top(*outer), outerTop) << "the outer view moved while the list could";
    }
    ASSERT_GT(notches, 0) << "the list did not scroll";
    EXPECT_LT(top(*outer), outerTop) << "at the list's foot the outer view did not scroll";

    struct Case {
        const char* where;
        Ref<ui::ScrollView> view;
        gfx::Point at;
    };
    // Points are in the view's own unflipped coordinates, so a y of 4 lies just above the strip's
    // lower edge, on its horizontal scroll bar.
    const Case cases[] = {
        {"the strip", strip, {130, 60}},
        {"the strip's scroll bar", strip, {130, 4}},
        {"the empty list", empty, {130, 50}},
    };
    for (const Case& c : cases) {
        // The strip at 800 and the empty list at 600 both have document left below them, so the
        // outer view can still move down when the notch reaches it.
        outer->scrollRectToVisible(c.view->frame());
        app->processEvents(0.05);
        const double before = top(*outer), sideways = left(*c.view);
        wheelsupport::wheelAt(*c.view, c.at);
        app->processEvents(0.02);
        EXPECT_LT(top(*outer), before) << "the outer view did not scroll over " << c.where;
        // The strip could move sideways, so this catches a vertical notch being turned into a
        // horizontal scroll.
        EXPECT_EQ(left(*c.view), sideways) << "a vertical wheel over " << c.where << " scrolled it sideways";
    }
    window->close();
}

// The element box view in an offscreen window: the content view below the title strip, the
// turn of a view taller than wide (and its exemption) with the text fields it holds, the theme's label font from the nearest
// format supplier and again after the theme changes, and teardown.

#include <gtest/gtest.h>

#include "app/elements/base/ElementBoxView.h"
#include "app/elements/rectangle/RectangleElement.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Application.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace {
using gfx::Rect;

// Serves as the window's content view and as the format supplier the box view finds above it. The
// attributes are public so that a test can change the theme in place.
class ThemedPane : public ui::View, public FormatSupplier {
    friend struct ::ObjectFactory;

public:
    static Ref<ThemedPane> make() { return makeObject<ThemedPane>(); }
    // Returns the current value on each call, so a change to attribs is seen when the view next
    // asks.
    std::optional<TextAttribs> textLabelAttribs() override { return attribs; }
    std::optional<ui::Color> bgColor() override { return std::nullopt; }
    std::optional<ui::Color> bgColorAtPoint(gfx::Point) override { return std::nullopt; }
    std::optional<TableAttribs> tableAttribs() override { return std::nullopt; }
    TextAttribs attribs{ui::Font("Sans", 7), ui::Color(0, 0, 1, 1)};

protected:
    ThemedPane() : ui::View(Rect(0, 0, 400, 300)) {}
};

class ElementBoxViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        app = ui::Application::sharedApplication();
        window = ui::Window::initWithContentRect(Rect(50, 50, 400, 300), ui::kTitledWindowMask);
        pane = ThemedPane::make();
        window->setContentView(pane);
        element = RectangleElement::make();
        element->setTitle("Crop to Rect:");
        view = ElementBoxView::initWithFrame(Rect(10, 10, 200, 100), element);
        // The view is added last, when the pane is already in the window with its attributes set.
        // The title test relies on the view picking up its font as it joins.
        pane->addSubview(view);
    }
    void TearDown() override {
        // The window closes and the queue drains while the element still lives, because queued
        // work may still reach the view that shows it.
        window->close();
        dispatch::drainMainQueue();
        element->prepareToBeDeleted();
    }
    Ref<ui::Application> app;
    Ref<ui::Window> window;
    Ref<ThemedPane> pane;
    Ref<RectangleElement> element;
    Ref<ElementBoxView> view;
};

TEST_F(ElementBoxViewTest, ContentBelowTheStripAndTurnedWhenTaller) {
    struct Case {
        gfx::Size size;
        bool skip;
        bool vertical;
        // The title strip is 12 thick. At 200 x 100 it takes height, leaving 100 - 12 = 88. At 100
        // x 200 the turned box gives up width instead, so the content starts at x 12 and is 88
        // wide. The third case repeats the first to prove the turn is undone. With the turn
        // skipped, the tall box keeps its strip on top: 200 - 12 = 188.
        Rect content;
    } cases[] = {
        {{200, 100}, false, false, Rect(0, 0, 200, 88)},
        {{100, 200}, false, true, Rect(12, 0, 88, 200)},
        {{200, 100}, false, false, Rect(0, 0, 200, 88)},
        {{100, 200}, true, false, Rect(0, 0, 100, 188)},
    };
    for (const auto& c : cases) {
        // Set before the frame, so that the layout caused by the new size already sees the flag.
        element->setSkipBoundsRotation(c.skip);
        view->setFrame(Rect({10, 10}, c.size));
        EXPECT_EQ(element->vertFlag(), c.vertical) << c.size.width << "x" << c.size.height;
        EXPECT_EQ(view->contentView()->frame(), c.content) << c.size.width << "x" << c.size.height;
    }
    EXPECT_EQ(view->title(), "Crop to Rect:");
    EXPECT_EQ(view->minGridSize(), (gfx::Size{8, 4}));
}

TEST_F(ElementBoxViewTest, TextFieldsInTheContentTurnWithTheBox) {
    // One field there before the turn, one nested field added to the turned box.
    Ref<ui::TextField> before = ui::TextField::initWithFrame(Rect(0, 0, 50, 20));
    view->contentView()->addSubview(before);
    EXPECT_FALSE(before->isTurned());
    view->setFrame(Rect(10, 10, 100, 200));
    EXPECT_TRUE(view->turned());
    EXPECT_TRUE(before->isTurned());
    Ref<ui::View> group = ui::View::initWithFrame(Rect(0, 0, 50, 50));
    Ref<ui::TextField> nested = ui::TextField::initWithFrame(Rect(0, 0, 50, 20));
    group->addSubview(nested);
    // The field sits one level down in a group that joins a box already turned, so the turn must
    // reach the whole subtree when a view is added, and not just direct children at the time of
    // the turn.
    view->contentView()->addSubview(group);
    EXPECT_TRUE(nested->isTurned());
    view->setFrame(Rect(10, 10, 200, 100));
    EXPECT_FALSE(before->isTurned());
    EXPECT_FALSE(nested->isTurned());
    // An element that skips the turn keeps its fields upright, however tall.
    element->setSkipBoundsRotation(true);
    // The same frame turned the box earlier in this test, so the flag alone makes the difference.
    view->setFrame(Rect(10, 10, 100, 200));
    EXPECT_FALSE(view->turned());
    EXPECT_FALSE(before->isTurned());
}

TEST_F(ElementBoxViewTest, TheTitleTakesTheThemesLabelFont) {
    EXPECT_EQ(view->titleAttribs(), pane->attribs) << "applied when the view joined the pane";
    pane->attribs = TextAttribs{ui::Font("Sans", 11), ui::Color(1, 0, 0, 1)};
    // Changing attribs tells nobody. The view asks the supplier again because of this
    // notification, and the queue is drained so that the update is done before the check.
    NotificationCenter::defaultCenter().post("KXRedrawLabelsNotification");
    dispatch::drainMainQueue();
    EXPECT_EQ(view->titleAttribs(), pane->attribs) << "again after the theme changed";
    const TextAttribs before = view->titleAttribs();
    view->prepareToBeDeleted();
    // A size that differs from the last one, so a view that still followed the theme would fail
    // the comparison below.
    pane->attribs = TextAttribs{ui::Font("Sans", 5), std::nullopt};
    NotificationCenter::defaultCenter().post("KXRedrawLabelsNotification");
    dispatch::drainMainQueue();
    EXPECT_EQ(view->titleAttribs(), before) << "a torn-down view stops following the theme";
}
}  // namespace

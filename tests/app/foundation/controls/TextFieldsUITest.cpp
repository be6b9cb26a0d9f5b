// Text fields and labels: the first-responder field (focus, editing, lastString, outline), the
// coloured label's alternate colour, and the GL label whose colour pass stays on the main thread.

#include <gtest/gtest.h>

#include <thread>

#include "app/foundation/controls/FirstResponderTextField.h"
#include "app/foundation/controls/KXNSColoredTextLabel.h"
#include "app/foundation/controls/KXStaticTextLabel.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/uitoolbox/KXSpriteView.h"
#include "tests/app/foundation/controls/ThemeTestSupport.h"

using gfx::Rect;
using ui::Color;

TEST(FirstResponderTextField, FocusEditingAndLastString) {
    auto window = ui::Window::initWithContentRect(Rect(0, 0, 200, 60), ui::kTitledWindowMask);
    // The pane supplies the theme attributes that the fields inside it read, so its label colour
    // is what the field should end up with.
    auto pane = themetest::Pane::make(Rect(0, 0, 200, 60));
    pane->label = TextAttribs{std::nullopt, Color::redColor()};
    window->setContentView(pane);
    auto field = FirstResponderTextField::initWithFrame(Rect(10, 10, 150, 22));
    auto locked = FirstResponderTextField::initWithFrame(Rect(10, 34, 150, 22));
    locked->setEditable(false);
    pane->addSubview(field);
    pane->addSubview(locked);
    window->makeKeyAndOrderFront();
    // Waits up to 5 seconds for the window to be on screen before the focus steps begin.
    ui::Application::sharedApplication()->runUntil([&] { return window->isExposed(); }, 5);

    // A field that isn't editable refuses both focus and the first click; the editable one accepts
    // the click.
    EXPECT_FALSE(locked->becomeFirstResponder());
    EXPECT_FALSE(locked->acceptsFirstMouse());
    EXPECT_TRUE(field->acceptsFirstMouse());

    field->setStringValue("gain");
    // Setting the value from code also updates lastString, which the later typing must leave
    // alone.
    EXPECT_EQ(field->lastString(), "gain");
    ASSERT_TRUE(window->makeFirstResponder(field.get()));
    // The text is selected and edited a moment later.
    EXPECT_TRUE(ui::Application::sharedApplication()->runUntil([&] { return field->isEditing(); }, 5));

    // editing() turns true on this call and false again on noteEditingFinished; the test makes
    // both calls itself instead of sending keys.
    field->noteTextEdited();  // the user types
    EXPECT_TRUE(field->editing());
    EXPECT_EQ(field->lastString(), "gain");  // typing never changes it
    field->noteEditingFinished();
    EXPECT_FALSE(field->editing());

    // nullopt is stored as an empty string, in the value and in lastString alike.
    field->setString(std::nullopt);
    EXPECT_EQ(field->stringValue(), "");
    EXPECT_EQ(field->lastString(), "");

    // Runs the colour pass directly, without waiting for a draw; it takes red from the pane and
    // clears needsColors.
    field->redrawNotification();
    EXPECT_FALSE(field->needsColors());
    EXPECT_EQ(field->textColor(), Color::redColor());
    // The default button theme: radius 2, width 1, inset by half the width.
    EXPECT_EQ(field->strokeWidth(), 1);
    // Half of width 1 is taken off each side: 150 x 22 becomes 149 x 21, starting at 0.5.
    EXPECT_EQ(field->strokePath().boundingBox(), Rect(0.5, 0.5, 149, 21));
    // The outline follows the frame: a width of 100 gives 100 - 1 = 99.
    field->setFrame(Rect(10, 10, 100, 22));
    EXPECT_EQ(field->strokePath().boundingBox(), Rect(0.5, 0.5, 99, 21));
    window->close();
}

TEST(KXNSColoredTextLabel, AlternateColourOverridesTheTheme) {
    auto pane = themetest::Pane::make(Rect(0, 0, 100, 20));
    pane->label = TextAttribs{std::nullopt, Color::blueColor()};
    auto label = KXNSColoredTextLabel::initWithFrame(Rect(0, 0, 100, 20));
    pane->addSubview(label);
    label->redrawNotification();
    EXPECT_EQ(label->textColor(), Color::blueColor());

    // Setting the colour only marks the label; the text colour changes at the next draw.
    label->setAltColor(Color::greenColor());
    EXPECT_TRUE(label->needsColors());
    label->grab();  // the draw refreshes
    EXPECT_EQ(label->textColor(), Color::greenColor());
    label->setAltColor(Color::greenColor());  // the same colour: no refresh due
    EXPECT_FALSE(label->needsColors());
    // Without an alternate colour the label falls back to the pane's blue, again at the next draw.
    label->setAltColor(std::nullopt);
    label->grab();
    EXPECT_EQ(label->textColor(), Color::blueColor());
}

TEST(KXStaticTextLabel, ColourPassFoundWhileDrawingElsewhereRunsOnTheMainThread) {
    auto pane = themetest::Pane::make(Rect(0, 0, 120, 40));
    pane->background = Color::whiteColor();
    pane->label = TextAttribs{ui::Font("DejaVu Sans", 16, true), Color::redColor()};
    auto container = KXSpriteView::initWithFrame(Rect(0, 0, 120, 40));
    pane->addSubview(container);
    auto label = KXStaticTextLabel::initWithFrame(Rect(4, 4, 100, 30));
    label->setStringValue("WWW");
    container->addKXSubview(label);
    EXPECT_TRUE(label->needsColors());

    // A draw on the container's own thread: the pass is handed to the main thread.
    std::thread([&] {
        auto image = ui::Image::make(120, 40);
        auto ctx = gfx::Context::forImage(image);
        // The label still needs its colours here, so this draw finds the pass due while off the
        // main thread. The join that follows keeps the captured locals alive and finishes the draw
        // before anything is checked.
        label->drawRect(label->bounds(), *ctx);
    }).join();
    // The main thread was waiting in join and has not run its queue since, so the handed-over pass
    // can't have been applied yet.
    EXPECT_FALSE(label->label()->textColor());  // not applied off the main thread
    // Running the main queue lets the pass happen; the wait ends as soon as a colour is set, or
    // after 5 seconds.
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return label->label()->textColor().has_value(); }, 5));
    EXPECT_EQ(label->label()->textColor(), Color::redColor().colorValue());
    EXPECT_FALSE(label->needsColors());

    auto image = container->grab();
    bool red = false;
    // The scan stops at the first pixel within 50 of red, a tolerance that allows for the blended
    // edges of the glyphs.
    for (int y = 0; y < image->height() && !red; ++y)
        for (int x = 0; x < image->width() && !red; ++x)
            red = themetest::near(themetest::rgba(*image, x, y), themetest::bytes(Color::redColor()), 50);
    EXPECT_TRUE(red);

    // A missing string reaches the inner label as an empty one.
    label->setStringValue(std::nullopt);
    EXPECT_EQ(label->label()->string(), "");
}

// The element text view: keypad Enter and double clicks reach its delegate, Shift plus keypad
// Enter only ends editing, Return still breaks lines; and its free title.

#include <gtest/gtest.h>

#include "app/foundation/controls/KXNSTextView.h"
#include "platform/ui/Window.h"

using gfx::Rect;
using namespace ui;

namespace {
// Counts the delegate calls a test provokes. The two KXNSTextView callbacks sit beside
// textDidEndEditing, which takes the base TextView, so one recorder covers both kinds of call.
struct Recorder : KXNSTextViewDelegate {
    int enters = 0, doubles = 0, ends = 0;
    void textViewEnterKeyPressed(KXNSTextView*) override { ++enters; }
    void textViewDoubleClicked(KXNSTextView*) override { ++doubles; }
    void textDidEndEditing(TextView*) override { ++ends; }
};

// A view holding "x" inside a window, with rec kept here so a test can read the counts after the
// view has called its delegate. The members are built before the constructor body wires them
// together.
struct Fixture {
    Ref<Window> window = Window::initWithContentRect(Rect(0, 0, 240, 120), kTitledWindowMask);
    Ref<KXNSTextView> view = KXNSTextView::initWithFrame(Rect(10, 10, 200, 80));
    std::shared_ptr<Recorder> rec = std::make_shared<Recorder>();
    Fixture() {
        window->setContentView(View::initWithFrame(Rect(0, 0, 240, 120)));
        window->contentView()->addSubview(view);
        view->setDelegate(rec);
        view->setString("x");
    }
};
}  // namespace

TEST(KXNSTextView, KeysTakenAndPassedOn) {
    struct Case {
        const char* name;
        uint16_t key;
        uint32_t mods;
        int enters, ends;
        std::string text;
    } cases[] = {
        {"keypad enter", keycode::KeypadEnter, kNumericPadKeyMask, 1, 0, "x"},
        {"shift keypad enter", keycode::KeypadEnter, kNumericPadKeyMask | kShiftKeyMask, 0, 1, "x"},
        {"return", keycode::Return, 0, 0, 0, "x\n"},
        {"letter", keycode::A, 0, 0, 0, "xa"},
    };
    // Each row gets its own fixture, so the counts start at 0 and the text at "x" whatever the row
    // before did.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        ASSERT_TRUE(f.window->makeFirstResponder(f.view.get()));
        // Both Enter keys and Return carry "\r" here, so the view can't tell them apart by their
        // characters, only by key code or modifiers.
        f.view->keyDown(Event::keyEvent(EventType::KeyDown, c.key, c.key == keycode::A ? "a" : "\r", c.mods));
        EXPECT_EQ(f.rec->enters, c.enters);
        EXPECT_EQ(f.rec->ends, c.ends);
        EXPECT_EQ(f.view->string(), c.text);
        // Ending the editing also gives up focus: the Shift row has ends 1 and the view is no
        // longer first responder, while the other rows keep it.
        EXPECT_EQ(f.window->firstResponder() == f.view.get(), c.ends == 0);
    }
}

TEST(KXNSTextView, OnlyExactDoubleClickReported) {
    for (int clicks : {1, 2, 3}) {
        SCOPED_TRACE(clicks);
        Fixture f;
        // Each click count arrives as one lone event, so the 3 is not preceded by a 2 that would
        // be reported.
        f.view->mouseDown(Event::mouseEvent(EventType::LeftMouseDown, {20, 20}, 0, clicks));
        EXPECT_EQ(f.rec->doubles, clicks == 2 ? 1 : 0);
    }
}

TEST(KXNSTextView, PlainDelegateAndNoDelegateAreSafe) {
    Fixture f;
    auto plain = std::make_shared<TextViewDelegate>();
    // A base TextViewDelegate has no Enter or double-click callback, so the view must accept a
    // delegate that can't take them.
    f.view->setDelegate(plain);
    f.view->keyDown(Event::keyEvent(EventType::KeyDown, keycode::KeypadEnter, "\x03", kNumericPadKeyMask));
    f.view->mouseDown(Event::mouseEvent(EventType::LeftMouseDown, {20, 20}, 0, 2));
    f.view->setDelegate({});
    f.view->keyDown(Event::keyEvent(EventType::KeyDown, keycode::KeypadEnter, "\x03", kShiftKeyMask));
    // Without a window Shift plus keypad Enter still ends the editing.
    Ref<KXNSTextView> loose = KXNSTextView::initWithFrame(Rect(0, 0, 100, 40));
    auto rec = std::make_shared<Recorder>();
    loose->setDelegate(rec);
    ASSERT_TRUE(loose->becomeFirstResponder());
    // Shift is the only modifier, without the numeric pad flag, so the key code alone has to mark
    // this as keypad Enter.
    loose->keyDown(Event::keyEvent(EventType::KeyDown, keycode::KeypadEnter, "\x03", kShiftKeyMask));
    EXPECT_EQ(rec->ends, 1);
    EXPECT_EQ(rec->enters, 0);
    EXPECT_EQ(f.view->string(), "x");
}

TEST(KXNSTextView, TitleAndFirstMouse) {
    Fixture f;
    EXPECT_EQ(f.view->title(), std::nullopt);
    EXPECT_TRUE(f.view->acceptsFirstMouse());
    f.view->setTitle("notes");
    EXPECT_EQ(f.view->title(), "notes");
    // No title is nullopt, not an empty string, and a title can be cleared back to it.
    f.view->setTitle(std::nullopt);
    EXPECT_EQ(f.view->title(), std::nullopt);
}

// Input reaching views: presses hit-tested to the topmost shown view, drags and releases
// following the pressed view, click counts, the responder chain, and Qt keys mapped to Mac
// key codes, modifier masks and characters.

#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/private/ViewBacking.h"
#include "platform/ui/private/WindowWidget.h"

using namespace ui;
using gfx::Point;
using gfx::Rect;

namespace {
// Holds one delivery to a Recorder. The point is converted when the event arrives, and the whole
// event is kept by value so that a test can inspect fields such as deltas, key codes and modifier
// flags after dispatch has ended.
struct Seen {
    EventType type;
    Point local;
    int clickCount;
    Event event;
};

// Logs the input it receives, so a test can tell which view got an event, in what order and at
// what local position. Its handlers log and stop there, without passing the event on to the
// superview. That is why `content` stays empty when one of its subviews takes a press, and why an
// unhandled key from a child ends its climb here.
class Recorder : public View {
public:
    static Ref<Recorder> make(const Rect& r, bool acceptsFirst = false) {
        Ref<Recorder> v = makeObject<Recorder>(r);
        // Set after construction because makeObject passes just the rect on; the flag is what
        // acceptsFirstResponder() later answers with.
        v->acceptsFirst_ = acceptsFirst;
        return v;
    }
    bool acceptsFirstResponder() const override { return acceptsFirst_; }
    void mouseDown(const Event& e) override { note(e); }
    void mouseDragged(const Event& e) override { note(e); }
    void mouseUp(const Event& e) override { note(e); }
    void rightMouseDown(const Event& e) override { note(e); }
    void scrollWheel(const Event& e) override { note(e); }
    void keyDown(const Event& e) override { note(e); }
    void keyUp(const Event& e) override { note(e); }
    void flagsChanged(const Event& e) override { note(e); }
    void mouseEntered(const Event& e) override { note(e); }
    void mouseExited(const Event& e) override { note(e); }
    void mouseMoved(const Event& e) override { note(e); }
    // In arrival order and growing through the test; a test that wants to index from zero again
    // has to clear it first.
    std::vector<Seen> seen;

protected:
    using View::View;
    friend struct ::ObjectFactory;

private:
    void note(const Event& e) {
        // The null view stands for window coordinates. For a view whose origin is (60, 60), a
        // window point of (80, 80) is stored as (20, 20). The key tests read the type and event
        // fields and leave the local point alone.
        seen.push_back({e.type, convertPointFromView(e.locationInWindow, nullptr), e.clickCount, e});
    }
    bool acceptsFirst_ = false;
};

// A view that takes first responder status but leaves keys to its superview.
class Focusable : public View {
public:
    static Ref<Focusable> make(const Rect& r) { return makeObject<Focusable>(r); }
    bool acceptsFirstResponder() const override { return true; }

protected:
    using View::View;
    friend struct ::ObjectFactory;
};

// windowHandle() is null while the widget has no native window, so this is meant for use after
// SetUp has shown the window.
QWindow* qwindowOf(const Ref<Window>& w) { return w->widget()->windowHandle(); }
// Window coordinates (y up) → Qt window coordinates (y down).
QPoint qt(const Ref<Window>& w, Point p) { return QPoint(int(p.x), int(w->frame().height() - p.y)); }
}  // namespace

// Each test gets a fresh window and view tree, but the Application, Qt's button state, the cursor
// association and the main menu outlive a test. A test that changes one of those has to put it
// back before it ends.
class EventTest : public ::testing::Test {
protected:
    void SetUp() override {
        app = Application::sharedApplication();
        window = Window::initWithContentRect(Rect(50, 50, 300, 200), kTitledWindowMask);
        // Starts empty and relies on being sized when it becomes the content view: a later test
        // presses at (280, 180) and expects this view to be hit.
        content = Recorder::make(Rect());
        // Spans 20 to 120 on both axes while `above` spans 60 to 160, so they overlap from 60 to
        // 120. The tests pick points by this: (30, 30) is in `below` alone, (80, 80) in both,
        // (140, 140) in `above` alone.
        below = Recorder::make(Rect(20, 20, 100, 100));
        above = Recorder::make(Rect(60, 60, 100, 100), true);
        hiddenTop = Recorder::make(Rect(0, 0, 300, 200));
        // The order of these calls is the stacking order, with later subviews on top. `hiddenTop`
        // goes last and covers the whole content, so it would win each hit test if hidden views
        // were not skipped.
        content->addSubview(below);
        content->addSubview(above);
        content->addSubview(hiddenTop);
        hiddenTop->setHidden(true);
        window->setContentView(content);
        window->orderFront();
        // Runs the event loop until the window is exposed, since simulated input needs a shown
        // window. A failed ASSERT in SetUp makes the framework skip the test body, while TearDown
        // still runs.
        ASSERT_TRUE(app->runUntil([&] { return window->isExposed(); }, 5));
    }
    void TearDown() override { window->close(); }

    Ref<Application> app;
    Ref<Window> window;
    Ref<Recorder> content, below, above, hiddenTop;
};

TEST_F(EventTest, PressReachesTopmostShownViewAndDragFollowsIt) {
    QWindow* qw = qwindowOf(window);
    ASSERT_NE(qw, nullptr);
    // (80, 80) lies in both `below` and `above`; the hidden cover is skipped.
    QTest::mousePress(qw, Qt::LeftButton, Qt::NoModifier, qt(window, {80, 80}));
    // Well outside `above`, which ends at x = 160, so a fresh hit test here would not find the
    // pressed view.
    QTest::mouseMove(qw, qt(window, {250, 30}));
    QTest::mouseRelease(qw, Qt::LeftButton, Qt::NoModifier, qt(window, {250, 30}));

    EXPECT_TRUE(below->seen.empty());
    EXPECT_TRUE(hiddenTop->seen.empty());
    EXPECT_TRUE(content->seen.empty());
    // A lower bound, not an exact count: the checks look at the first, second and last entries.
    ASSERT_GE(above->seen.size(), 3u);
    EXPECT_EQ(above->seen.front().type, EventType::LeftMouseDown);
    EXPECT_EQ(above->seen.front().local, Point(20, 20));
    EXPECT_EQ(above->seen.front().clickCount, 1);
    // Entry 1 is the move to (250, 30). Less the view's origin of (60, 60), that gives (190, -30);
    // local coordinates are not clamped to the bounds.
    EXPECT_EQ(above->seen[1].type, EventType::LeftMouseDragged);
    // Outside the pressed view: the drag still goes to it, in its coordinates.
    EXPECT_EQ(above->seen[1].local, Point(190, -30));
    EXPECT_EQ(above->seen.back().type, EventType::LeftMouseUp);
    // The press made the accepting view first responder.
    EXPECT_EQ(window->firstResponder(), above.get());
}

// Drags carry the pointer's travel since the previous event; a detached pointer is put back
// where it was held, and each event measures from there.
TEST_F(EventTest, DragsReportTravelAndADetachedPointerStaysPut) {
    QWindow* qw = qwindowOf(window);
    ASSERT_NE(qw, nullptr);
    QTest::mousePress(qw, Qt::LeftButton, Qt::NoModifier, qt(window, {80, 80}));
    QTest::mouseMove(qw, qt(window, {130, 70}));
    ASSERT_EQ(above->seen.size(), 2u);
    EXPECT_EQ(above->seen[0].event.deltaX, 0);  // a press has no travel
    EXPECT_EQ(above->seen[1].event.deltaX, 50);
    // Window y falls from 80 to 70, yet the delta is +10: deltas grow downwards while window
    // coordinates grow upwards.
    EXPECT_EQ(above->seen[1].event.deltaY, 10);  // downwards

    // In global screen coordinates, so the expected travel below is worked out with mapToGlobal
    // rather than from window points.
    const QPoint held = QCursor::pos();
    Cursor::setAssociatedWithMouse(false);
    EXPECT_FALSE(Cursor::associatedWithMouse());
    for (int x : {140, 170}) {
        QTest::mouseMove(qw, qt(window, {double(x), 70}));
        // Measured from `held`, not from the previous target. If `held` lies at window x = 130,
        // the moves to 140 and 170 report 10 and 40; without the pointer being put back, the
        // second would report 30.
        EXPECT_EQ(above->seen.back().event.deltaX, qw->mapToGlobal(qt(window, {double(x), 70})).x() - held.x()) << x;
        EXPECT_EQ(QCursor::pos(), held) << x;
    }
    // The association is global state, so it must be restored for later tests. The loop uses
    // EXPECT, which does not return early, so a mismatch there still reaches this line.
    Cursor::setAssociatedWithMouse(true);
    EXPECT_TRUE(Cursor::associatedWithMouse());
    // Ends the drag so that Qt does not carry a held button into the next test; the tracking test
    // asserts that none is down.
    QTest::mouseRelease(qw, Qt::LeftButton, Qt::NoModifier, qt(window, {170, 70}));
}

TEST_F(EventTest, DoubleClickCountsAndRightPressGoesToTheViewUnderIt) {
    QWindow* qw = qwindowOf(window);
    QTest::mouseDClick(qw, Qt::LeftButton, Qt::NoModifier, qt(window, {30, 30}));
    std::vector<int> counts;
    // The double click also delivers releases to `below`, so the presses are picked out before
    // their counts are compared.
    for (const Seen& s : below->seen)
        if (s.type == EventType::LeftMouseDown) counts.push_back(s.clickCount);
    EXPECT_EQ(counts, (std::vector<int>{1, 2}));

    // Beyond both subviews, which end at 120 and 160, so the press falls to `content`. Recorder
    // does not log right releases, which leaves the press as the last entry. Qt's Control modifier
    // is expected to read as Command.
    QTest::mouseClick(qw, Qt::RightButton, Qt::ControlModifier, qt(window, {280, 180}));
    ASSERT_FALSE(content->seen.empty());
    EXPECT_EQ(content->seen.back().type, EventType::RightMouseDown);
    EXPECT_TRUE(content->seen.back().event.command());
    EXPECT_EQ(content->seen.back().event.buttonNumber, 1);
}

TEST_F(EventTest, SentEventsRouteLikeWindowSystemOnes) {
    // These events are built directly in window coordinates with y up, so the points do not go
    // through qt().
    window->sendEvent(Event::mouseEvent(EventType::LeftMouseDown, {30, 30}));
    // (90, 90) lies in both views and `above` is on top, but the drag belongs to `below`, where
    // the press landed.
    window->sendEvent(Event::mouseEvent(EventType::LeftMouseDragged, {90, 90}));
    window->sendEvent(Event::mouseEvent(EventType::LeftMouseUp, {90, 90}));
    ASSERT_EQ(below->seen.size(), 3u);
    EXPECT_TRUE(above->seen.empty());
    // An orphaned release (no press) reaches nobody.
    window->sendEvent(Event::mouseEvent(EventType::LeftMouseUp, {90, 90}));
    // Still three: the first release ended the hold on `below`, and a release without a press is
    // not hit-tested to `above` either.
    EXPECT_EQ(below->seen.size(), 3u);
    EXPECT_TRUE(above->seen.empty());

    // A wheel event is routed by position, not by an earlier press: (100, 100) is in both views,
    // so the topmost one gets it.
    Event wheel = Event::mouseEvent(EventType::ScrollWheel, {100, 100});
    wheel.deltaY = 1;
    window->sendEvent(wheel);
    ASSERT_EQ(above->seen.size(), 1u);
    EXPECT_EQ(above->seen[0].type, EventType::ScrollWheel);
}

TEST_F(EventTest, TrackingViewsHearEnterMoveAndExit) {
    // With a button held the moves below are drags, which neither track nor enter.
    ASSERT_EQ(QGuiApplication::mouseButtons(), Qt::NoButton) << "an earlier test left a mouse button held";
    QWindow* qw = qwindowOf(window);
    QTest::mouseMove(qw, qt(window, {140, 140}));  // into `above`: nothing while it does not track
    // Also parks the pointer outside `above` before tracking is switched on, so that the next move
    // into it counts as an entry.
    QTest::mouseMove(qw, qt(window, {30, 30}));    // out, into `below`, which does not track
    EXPECT_TRUE(above->seen.empty());
    above->setTrackingOptions(kTrackingMouseEnteredAndExited | kTrackingMouseMoved);
    QTest::mouseMove(qw, qt(window, {140, 140}));
    QTest::mouseMove(qw, qt(window, {141, 141}));
    QTest::mouseMove(qw, qt(window, {290, 190}));
    std::vector<EventType> types;
    for (const Seen& s : above->seen) types.push_back(s.type);
    ASSERT_FALSE(types.empty()) << "no tracking events seen";
    // The order is checked loosely: entry first, exit last and a move somewhere between, without
    // fixing how many moves are reported.
    EXPECT_EQ(types.front(), EventType::MouseEntered);
    EXPECT_EQ(types.back(), EventType::MouseExited);
    EXPECT_NE(std::find(types.begin(), types.end(), EventType::MouseMoved), types.end());
    EXPECT_TRUE(below->seen.empty());
}

TEST_F(EventTest, UnhandledKeysClimbTheResponderChain) {
    // Focusable has no keyDown of its own, so a key given to the leaf climbs to its superview
    // `above`, which records it.
    Ref<Focusable> leaf = Focusable::make(Rect(10, 10, 20, 20));
    above->addSubview(leaf);
    ASSERT_TRUE(window->makeFirstResponder(leaf.get()));
    EXPECT_EQ(window->firstResponder(), leaf.get());
    QKeyEvent press(QEvent::KeyPress, Qt::Key_K, Qt::NoModifier, "k");
    // sendEvent delivers synchronously and does not take ownership, so the event can live on the
    // stack and the result can be checked on the next line.
    QApplication::sendEvent(detail::widgetOf(leaf.get()), &press);
    ASSERT_EQ(above->seen.size(), 1u);
    EXPECT_EQ(above->seen[0].type, EventType::KeyDown);
    EXPECT_EQ(above->seen[0].event.keyCode, keycode::K);
    // Key events sent to the window go to its first responder too.
    window->sendEvent(Event::keyEvent(EventType::KeyDown, keycode::J, "j"));
    ASSERT_EQ(above->seen.size(), 2u);
    EXPECT_EQ(above->seen[1].event.keyCode, keycode::J);
    // The main menu's key equivalents come first.
    int copies = 0;
    Ref<Menu> mainMenu = Menu::initWithTitle("Main");
    // The action captures `copies` by reference, so the menu must not stay installed once this
    // test returns.
    mainMenu->addItemWithTitle("Copy", Action([&](Object*) { ++copies; }), "c");
    app->setMainMenu(mainMenu);
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, "\x03");
    QApplication::sendEvent(detail::widgetOf(leaf.get()), &copy);
    window->sendEvent(Event::keyEvent(EventType::KeyDown, keycode::C, "c", kCommandKeyMask));
    // Removing the menu matters beyond this test: the application is shared, and the key mapping
    // test sends Ctrl+C and expects it to reach the view instead of a Copy item.
    app->setMainMenu(nullptr);
    // One from the Qt key press, whose text is the control character 0x03, and one from the event
    // sent to the window with "c" and the Command mask.
    EXPECT_EQ(copies, 2);
    // Unchanged from before the menu was installed: a key taken as a menu equivalent does not go
    // on to the responder chain.
    EXPECT_EQ(above->seen.size(), 2u);
    // Hiding the first responder hands first responder status back to the window.
    leaf->setHidden(true);
    EXPECT_EQ(window->firstResponder(), window.get());
}

TEST_F(EventTest, QtKeysMapToMacCodesModifiersAndCharacters) {
    // The first three fields are the Qt input and the rest are the expected event. `flags` is
    // compared for equality, so an extra modifier bit fails the case. The two character fields
    // agree in each row below; Shift still shows in the second, as Shift+A gives "A" in both.
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        const char* text;
        EventType type;
        uint16_t code;
        uint32_t flags;
        std::string chars;
        std::string charsIgnoringModifiers;
    };
    // Keys without printable text are expected to report a function-key code point, encoded as
    // UTF-8, although Qt supplies empty text for the arrow and F5.
    const std::string left = utf8FromCodePoint(functionkey::LeftArrow);
    // Relies on the function keys having consecutive code points: F1 + 4 is F5.
    const std::string f5 = utf8FromCodePoint(functionkey::F1 + 4);
    const std::string fwdDelete = utf8FromCodePoint(functionkey::Delete);
    // Names and characters cross over in places. Qt's Backspace maps to keycode::Delete and turns
    // "\b" into 0x7f, while Qt's Delete maps to ForwardDelete and turns 0x7f into a function-key
    // character. Likewise 0x03 is the input text for Ctrl+C, which must come out as "c", but the
    // expected output for keypad Enter. A shifted symbol such as "!" keeps the key code of the
    // digit it shares a key with.
    const Case cases[] = {
        {Qt::Key_A, Qt::NoModifier, "a", EventType::KeyDown, keycode::A, 0, "a", "a"},
        {Qt::Key_A, Qt::ShiftModifier, "A", EventType::KeyDown, keycode::A, kShiftKeyMask, "A", "A"},
        // Ctrl is Command: Qt's control character becomes the letter.
        {Qt::Key_C, Qt::ControlModifier, "\x03", EventType::KeyDown, keycode::C, kCommandKeyMask, "c", "c"},
        {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, "\x1a", EventType::KeyDown, keycode::Z,
         kCommandKeyMask | kShiftKeyMask, "Z", "Z"},
        {Qt::Key_1, Qt::AltModifier, "1", EventType::KeyDown, keycode::Num1, kAlternateKeyMask, "1", "1"},
        {Qt::Key_Exclam, Qt::ShiftModifier, "!", EventType::KeyDown, keycode::Num1, kShiftKeyMask, "!", "!"},
        {Qt::Key_Q, Qt::MetaModifier, "q", EventType::KeyDown, keycode::Q, kControlKeyMask, "q", "q"},
        {Qt::Key_Left, Qt::NoModifier, "", EventType::KeyDown, keycode::LeftArrow,
         kFunctionKeyMask | kNumericPadKeyMask, left, left},
        {Qt::Key_F5, Qt::NoModifier, "", EventType::KeyDown, keycode::F5, kFunctionKeyMask, f5, f5},
        {Qt::Key_Backspace, Qt::NoModifier, "\b", EventType::KeyDown, keycode::Delete, 0, "\x7f", "\x7f"},
        {Qt::Key_Delete, Qt::NoModifier, "\x7f", EventType::KeyDown, keycode::ForwardDelete, kFunctionKeyMask,
         fwdDelete, fwdDelete},
        {Qt::Key_Return, Qt::NoModifier, "\r", EventType::KeyDown, keycode::Return, 0, "\r", "\r"},
        {Qt::Key_Enter, Qt::KeypadModifier, "\r", EventType::KeyDown, keycode::KeypadEnter, kNumericPadKeyMask, "\x03",
         "\x03"},
        {Qt::Key_5, Qt::KeypadModifier, "5", EventType::KeyDown, keycode::Keypad5, kNumericPadKeyMask, "5", "5"},
        {Qt::Key_Escape, Qt::NoModifier, "\x1b", EventType::KeyDown, keycode::Escape, 0, "\x1b", "\x1b"},
        {Qt::Key_Space, Qt::NoModifier, " ", EventType::KeyDown, keycode::Space, 0, " ", " "},
        // A modifier's own press reports the state after it (the window system sends the state before).
        {Qt::Key_Meta, Qt::NoModifier, "", EventType::FlagsChanged, keycode::Control, kControlKeyMask, "", ""},
        {Qt::Key_Control, Qt::NoModifier, "", EventType::FlagsChanged, keycode::Command, kCommandKeyMask, "", ""},
    };
    // Possible because `above` was made to accept first responder status, which lets it receive
    // the keys directly.
    ASSERT_TRUE(window->makeFirstResponder(above.get()));
    QWidget* target = detail::widgetOf(above.get());
    for (const Case& c : cases) {
        // Clearing per case keeps entry 0 the event of the current case, so the count check below
        // means exactly one event per press.
        above->seen.clear();
        QKeyEvent press(QEvent::KeyPress, c.key, c.mods, QString::fromLatin1(c.text));
        QApplication::sendEvent(target, &press);
        ASSERT_EQ(above->seen.size(), 1u) << "key " << std::hex << c.key;
        const Event& e = above->seen[0].event;
        EXPECT_EQ(e.type, c.type) << "key " << std::hex << c.key;
        EXPECT_EQ(e.keyCode, c.code) << "key " << std::hex << c.key;
        EXPECT_EQ(e.modifierFlags, c.flags) << "key " << std::hex << c.key;
        EXPECT_EQ(e.characters, c.chars) << "key " << std::hex << c.key;
        EXPECT_EQ(e.charactersIgnoringModifiers, c.charsIgnoringModifiers) << "key " << std::hex << c.key;
        EXPECT_EQ(e.window, window.get());
    }
    // Releases and repeats.
    above->seen.clear();
    // The last argument marks the press as an auto-repeat; it must arrive as an ordinary key press
    // with isARepeat set, and the release as a KeyUp with the same key code.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b", true);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_B, Qt::NoModifier, "b");
    QApplication::sendEvent(target, &repeat);
    QApplication::sendEvent(target, &release);
    ASSERT_EQ(above->seen.size(), 2u);
    EXPECT_TRUE(above->seen[0].event.isARepeat);
    EXPECT_EQ(above->seen[1].type, EventType::KeyUp);
    EXPECT_EQ(above->seen[1].event.keyCode, keycode::B);
}

// The multi-line text view: typing through the real editor, programmatic strings, editability,
// selection, colours and the delegate's change and end-of-editing notices.

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTest>

#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "platform/ui/private/QtBridge.h"
#include "platform/ui/private/ViewBacking.h"

using gfx::Rect;
using namespace ui;

namespace {
// Types into the Qt editor beneath a text view, or hands the view made-up events, then compares
// its string, selection, palette and notices. Recorder only counts delegate calls, so a missing
// notice and a doubled one both show up. The end-of-editing test puts the view in a window,
// because first responder status is given and taken there; the others use a view on its own.
struct Recorder : TextViewDelegate {
    int changes = 0, ends = 0;
    void textDidChange(TextView*) override { ++changes; }
    void textDidEndEditing(TextView*) override { ++ends; }
};

// The cast is unchecked: it holds only while the widget backing a text view is itself the
// QPlainTextEdit.
QPlainTextEdit* editOf(const Ref<TextView>& t) { return static_cast<QPlainTextEdit*>(detail::widgetOf(t.get())); }
}  // namespace

TEST(TextView, TypingEditsAndNotifiesOnlyWhenEditable) {
    struct Case {
        bool editable, selectable;
        std::string typed, expected;
        int changes;
    } cases[] = {
        {true, true, "ab", "xab", 2},
        {false, true, "ab", "x", 0},
        {false, false, "ab", "x", 0},
    };
    for (const Case& c : cases) {
        // Tells the rows apart in a failure message: 3 is editable and selectable, 1 is selectable
        // only, 0 is neither.
        SCOPED_TRACE(c.editable * 2 + c.selectable);
        Ref<TextView> tv = TextView::initWithFrame(Rect(0, 0, 200, 80));
        auto rec = std::make_shared<Recorder>();
        tv->setDelegate(rec);
        tv->setEditable(c.editable);
        tv->setSelectable(c.selectable);
        EXPECT_EQ(tv->isSelectable(), c.selectable || c.editable);
        EXPECT_EQ(tv->acceptsFirstResponder(), c.editable || c.selectable);
        // The delegate is already set, so a notice sent from here would be counted. The rows that
        // are not editable also expect "x", so setString must work on them too.
        tv->setString("x");
        EXPECT_EQ(rec->changes, 0) << "setString is not an edit";
        // Puts the insertion point after the "x", so that typing "ab" gives "xab" wherever
        // setString left the cursor.
        editOf(tv)->moveCursor(QTextCursor::End);
        QTest::keyClicks(editOf(tv), QString::fromStdString(c.typed));
        EXPECT_EQ(tv->string(), c.expected);
        // Each typed character is one change, so "ab" makes 2.
        EXPECT_EQ(rec->changes, c.changes);
    }
}

TEST(TextView, ReturnInsertsLineBreakAndMadeUpKeysEdit) {
    Ref<TextView> tv = TextView::initWithFrame(Rect(0, 0, 200, 80));
    tv->setString("a");
    editOf(tv)->moveCursor(QTextCursor::End);
    QTest::keyClick(editOf(tv), Qt::Key_Return);
    QTest::keyClicks(editOf(tv), "b");
    EXPECT_EQ(tv->string(), "a\nb");
    // Events not from Qt take the same path.
    tv->keyDown(Event::keyEvent(EventType::KeyDown, keycode::Return, "\r"));
    // From "a\nb\n", this key gives "a\nb\nc". Command-V must not type a "v", and Delete then
    // takes the "c" away again.
    tv->keyDown(Event::keyEvent(EventType::KeyDown, keycode::C, "c"));
    tv->keyDown(Event::keyEvent(EventType::KeyDown, keycode::V, "v", kCommandKeyMask));
    tv->keyDown(Event::keyEvent(EventType::KeyDown, keycode::Delete, "\x7f"));
    // The key code says D but the characters are the two UTF-8 bytes of é: the text must come from
    // the characters.
    tv->keyDown(Event::keyEvent(EventType::KeyDown, keycode::D, "\xc3\xa9"));
    EXPECT_EQ(tv->string(), "a\nb\n\xc3\xa9");
}

TEST(TextView, SelectAllAndLook) {
    Ref<TextView> tv = TextView::initWithFrame(Rect(0, 0, 200, 80));
    tv->setString("hello\nworld");
    tv->selectAll();
    // 5 + 1 + 5 = 11: the line break counts as one character.
    EXPECT_EQ(tv->selectedRange(), std::make_pair(0, 11));
    tv->setEditable(false);
    tv->setSelectable(false);
    // Drops the selection left by the first selectAll; otherwise the check below would see the old
    // one.
    editOf(tv)->moveCursor(QTextCursor::Start);
    tv->selectAll();
    EXPECT_EQ(tv->selectedRange().second, 0) << "a view that cannot be selected selects nothing";

    tv->setTextColor(Color::redColor());
    tv->setBackgroundColor(Color::blueColor());
    tv->setFont(Font::monospacedFont(17));
    EXPECT_EQ(editOf(tv)->palette().color(QPalette::Text), detail::qcolor(Color::redColor()));
    EXPECT_EQ(editOf(tv)->palette().color(QPalette::Base), detail::qcolor(Color::blueColor()));
    EXPECT_EQ(tv->backgroundColor(), Color::blueColor());
    // The expected size goes through the same qfont conversion, so the test does not depend on how
    // points are scaled for Qt.
    EXPECT_DOUBLE_EQ(editOf(tv)->font().pointSizeF(), detail::qfont(Font::monospacedFont(17)).pointSizeF());
}

TEST(TextView, EndEditingNotifiesOnceAndSurvivesDelegateGone) {
    auto window = Window::initWithContentRect(Rect(0, 0, 240, 120), kTitledWindowMask);
    Ref<TextView> tv = TextView::initWithFrame(Rect(10, 10, 200, 80));
    window->setContentView(View::initWithFrame(Rect(0, 0, 240, 120)));
    window->contentView()->addSubview(tv);
    auto rec = std::make_shared<Recorder>();
    tv->setDelegate(rec);
    ASSERT_TRUE(window->makeFirstResponder(tv.get()));
    EXPECT_TRUE(tv->isEditing());
    tv->keyDown(Event::keyEvent(EventType::KeyDown, keycode::A, "a"));
    EXPECT_EQ(rec->changes, 1);
    // Making the window its own first responder takes that role from the text view, which ends the
    // editing.
    ASSERT_TRUE(window->makeFirstResponder(window.get()));
    EXPECT_FALSE(tv->isEditing());
    EXPECT_EQ(rec->ends, 1);
    EXPECT_TRUE(tv->resignFirstResponder());
    EXPECT_EQ(rec->ends, 1) << "not editing any more";

    rec.reset();  // the delegate is held weakly
    ASSERT_TRUE(window->makeFirstResponder(tv.get()));
    tv->keyDown(Event::keyEvent(EventType::KeyDown, keycode::B, "b"));
    EXPECT_TRUE(window->makeFirstResponder(window.get()));
    // The "a" from the first round and the "b" typed with no delegate left: both the edit and the
    // end of editing must work without one.
    EXPECT_EQ(tv->string(), "ab");
}

TEST(TextView, RealDoubleClickCountsOnce) {
    struct Counting : TextView {
        using TextView::TextView;
        std::vector<int> counts;
        void mouseDown(const Event& e) override {
            counts.push_back(e.clickCount);
            TextView::mouseDown(e);
        }
    };
    auto tv = makeObject<Counting>(Rect(0, 0, 200, 80));
    tv->setString("one two");
    // A QPlainTextEdit gets its mouse events through its viewport, so the clicks are sent there.
    QWidget* viewport = editOf(tv)->viewport();
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, QPoint(5, 5));
    // QTest's widget double click leaves the button down; later tests would see drags.
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_FALSE(tv->counts.empty());
    EXPECT_EQ(tv->counts.back(), 2);
    // Counts of 1 then 2 pass, and so does a lone 2. A third entry would mean that one press was
    // delivered twice.
    EXPECT_LE(tv->counts.size(), 2u);
}

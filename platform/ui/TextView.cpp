/*
 * Puts a QPlainTextEdit behind the View interface. Key presses and left mouse presses take a
 * detour: the widget turns the Qt event into an Event, parks the original in pending() and calls
 * the view's handler, whose base version hands the original back to the editor. A subclass can
 * thus act first or swallow the input. Text changes and focus changes come back through the note
 * methods, which keep editing_ and tell the delegate, and settingString_ mutes them while code
 * replaces the text.
 */
#include "platform/ui/TextView.h"

#include <algorithm>

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTextCursor>

#include "platform/ui/private/QtBridge.h"
#include "platform/ui/private/ViewBacking.h"

namespace ui {
using namespace detail;

namespace {
// The Qt event behind the Event being handled, so the view's keyDown/mouseDown (or a
// subclass's, which calls it) can hand the original to the editor. Main thread.
struct PendingNative {
    // The pointers belong to Qt and are valid only while the widget's handler is still running. At
    // most one of them is set.
    QKeyEvent* key = nullptr;
    QMouseEvent* mouse = nullptr;
    bool doubleClick = false;
};
PendingNative& pending() {
    static PendingNative p;
    return p;
}

class PlainTextEdit : public QPlainTextEdit {
public:
    // These call the base class by name. Going through the virtual handlers would lead straight
    // back to the view's keyDown or mouseDown without end.
    void baseKeyPress(QKeyEvent* e) { QPlainTextEdit::keyPressEvent(e); }
    void baseMousePress(QMouseEvent* e, bool dbl) {
        if (dbl)
            QPlainTextEdit::mouseDoubleClickEvent(e);
        else
            QPlainTextEdit::mousePressEvent(e);
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        // Holds the view for the length of the handler, which may release it.
        Ref<View> v = viewRef();
        if (!v) return QPlainTextEdit::keyPressEvent(e);
        Event ev = keyEventFrom(this, e, EventType::KeyDown);
        // Saved and put back because a handler can run a nested event loop, in which another press
        // comes through here before this one is finished.
        PendingNative saved = pending();
        pending() = {e, nullptr, false};
        v->keyDown(ev);
        pending() = saved;
    }
    void mousePressEvent(QMouseEvent* e) override { press(e, false); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { press(e, true); }
    void focusInEvent(QFocusEvent* e) override {
        QPlainTextEdit::focusInEvent(e);
        if (auto* t = dynamic_cast<TextView*>(viewForWidget(this))) t->noteFocusIn();
    }
    void focusOutEvent(QFocusEvent* e) override {
        QPlainTextEdit::focusOutEvent(e);
        // A popup, such as the editor's own context menu, takes the focus only for a while and
        // does not end the editing.
        if (e->reason() == Qt::PopupFocusReason) return;
        if (auto* t = dynamic_cast<TextView*>(viewForWidget(this))) t->noteFocusOut();
    }

private:
    Ref<View> viewRef() {
        View* v = viewForWidget(this);
        return v ? v->selfRef<View>() : nullptr;
    }
    void press(QMouseEvent* e, bool dbl) {
        Ref<View> v = viewRef();
        // Other buttons go to Qt directly and do not reach mouseDown.
        if (!v || e->button() != Qt::LeftButton)
            return dbl ? QPlainTextEdit::mouseDoubleClickEvent(e) : QPlainTextEdit::mousePressEvent(e);
        // Qt follows the second press with a double-click event for the same click, and reports
        // a third as a plain press.
        const qint64 now = qint64(e->timestamp());
        // Presses at 1000 and 1200 count 1 and 2. The double-click event stamped 1200 is the
        // second press again, so only the editor gets it and the view sees no extra mouseDown. A
        // press at 1400 then counts 3.
        if (dbl && now == lastPress_ && clicks_ >= 2) return QPlainTextEdit::mouseDoubleClickEvent(e);
        const bool again = now - lastPress_ <= QApplication::doubleClickInterval() &&
                           (e->position() - lastPos_).manhattanLength() <= 8;
        // A double-click event that was not preceded by its own press still counts as at least 2.
        clicks_ = dbl ? std::max(clicks_ + 1, 2) : (again ? clicks_ + 1 : 1);
        lastPress_ = now;
        lastPos_ = e->position();
        Event ev = mouseEventFrom(this, e, EventType::LeftMouseDown);
        ev.clickCount = clicks_;
        PendingNative saved = pending();
        pending() = {nullptr, e, dbl};
        v->mouseDown(ev);
        pending() = saved;
    }
    qint64 lastPress_ = -1'000'000;
    QPointF lastPos_;
    int clicks_ = 0;
};

PlainTextEdit* editOf(const TextView* t) { return static_cast<PlainTextEdit*>(widgetOf(t)); }
}  // namespace

Ref<TextView> TextView::initWithFrame(const gfx::Rect& frame) { return makeObject<TextView>(frame); }

TextView::TextView(const gfx::Rect& frame)
    : View(frame, std::make_unique<ViewBacking>(makeWidget<PlainTextEdit>(), false)) {
    PlainTextEdit* edit = editOf(this);
    // textChanged also fires for changes made from code, which is why setString raises
    // settingString_ around its work.
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit] {
        if (auto* t = dynamic_cast<TextView*>(viewForWidget(edit))) t->noteTextChanged();
    });
    applyLook();
}

std::string TextView::string() const {
    PlainTextEdit* edit = editOf(this);
    return edit ? ss(edit->toPlainText()) : std::string();
}

void TextView::setString(const std::string& s) {
    PlainTextEdit* edit = editOf(this);
    if (!edit) return;
    // Must cover the whole replacement, since setPlainText emits textChanged before it returns;
    // otherwise the delegate would take the new text for a user's edit.
    settingString_ = true;
    edit->setPlainText(qs(s));
    edit->moveCursor(QTextCursor::End);
    settingString_ = false;
}

void TextView::setEditable(bool on) {
    editable_ = on;
    if (on) selectable_ = true;
    // Ends a running session at once, so the delegate hears of it although the focus may stay
    // where it is.
    if (!on) endEditing();
    applyLook();
}

void TextView::setSelectable(bool on) {
    selectable_ = on || editable_;
    applyLook();
}

void TextView::setFont(const Font& f) {
    font_ = f;
    if (PlainTextEdit* edit = editOf(this)) edit->setFont(qfont(f));
}

void TextView::setTextColor(const Color& c) {
    textColor_ = c;
    applyLook();
}

void TextView::setBackgroundColor(const Color& c) {
    background_ = c;
    applyLook();
}

void TextView::applyLook() {
    PlainTextEdit* edit = editOf(this);
    if (!edit) return;
    edit->setReadOnly(!editable_);
    Qt::TextInteractionFlags flags = Qt::NoTextInteraction;
    if (editable_)
        flags = Qt::TextEditorInteraction;
    else if (selectable_)
        flags = Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard;
    // Has to follow setReadOnly, which sets interaction flags of its own and would bring back
    // mouse selection in a view that is neither editable nor selectable.
    edit->setTextInteractionFlags(flags);
    edit->setFocusPolicy(editable_ || selectable_ ? Qt::StrongFocus : Qt::NoFocus);
    QPalette pal = edit->palette();
    pal.setColor(QPalette::Text, qcolor(textColor_));
    // With no colour set, the base colour of the palette is left as it is.
    if (background_) pal.setColor(QPalette::Base, qcolor(*background_));
    edit->setPalette(pal);
    edit->setFont(qfont(font_));
}

void TextView::selectAll() {
    PlainTextEdit* edit = editOf(this);
    if (!edit || (!editable_ && !selectable_)) return;
    edit->selectAll();
}

std::pair<int, int> TextView::selectedRange() const {
    PlainTextEdit* edit = editOf(this);
    if (!edit) return {0, 0};
    QTextCursor c = edit->textCursor();
    return {c.selectionStart(), c.selectionEnd() - c.selectionStart()};
}

void TextView::setSelectedRange(int location, int length) {
    PlainTextEdit* edit = editOf(this);
    if (!edit) return;
    // The character count includes the closing paragraph mark: "hello" counts 6, and 5 is the last
    // place for the caret.
    const int n = std::max(edit->document()->characterCount() - 1, 0);
    QTextCursor c(edit->document());
    c.setPosition(std::clamp(location, 0, n));
    // The anchor stays at the start and the caret goes to the end. In a text of 5, location 3 with
    // length 10 selects 3 to 5, and location -2 with length 4 selects 0 to 2.
    c.setPosition(std::clamp(location + std::max(length, 0), 0, n), QTextCursor::KeepAnchor);
    edit->setTextCursor(c);
}

void TextView::setHighlights(const std::vector<TextHighlight>& highlights) {
    // Kept as given, before clamping and even without a widget, so highlights() returns just what
    // was set.
    highlights_ = highlights;
    PlainTextEdit* edit = editOf(this);
    if (!edit) return;
    QList<QTextEdit::ExtraSelection> selections;
    const int n = edit->document()->characterCount() - 1;  // without the closing paragraph mark
    for (const TextHighlight& h : highlights) {
        const int start = std::clamp(h.location, 0, std::max(n, 0));
        // The start is the lower bound, so the end cannot fall before it. In a text of 5, location
        // 7 gives 5 to 5, which is empty and skipped.
        const int end = std::clamp(h.location + std::max(h.length, 0), start, std::max(n, 0));
        if (end <= start) continue;
        QTextEdit::ExtraSelection sel;
        sel.cursor = QTextCursor(edit->document());
        sel.cursor.setPosition(start);
        sel.cursor.setPosition(end, QTextCursor::KeepAnchor);
        sel.format.setForeground(qcolor(h.text));
        sel.format.setBackground(qcolor(h.background));
        sel.format.setFontUnderline(h.underline);
        selections.append(sel);
    }
    edit->setExtraSelections(selections);
}

void TextView::scrollRangeToVisible(int location, int length) {
    PlainTextEdit* edit = editOf(this);
    if (!edit || length <= 0) return;
    const int n = std::max(edit->document()->characterCount() - 1, 0);
    QTextCursor c(edit->document());
    // The end is shown first and the start second, so when the range is taller than the view it is
    // the start that stays visible. Moving the caret also drops any selection.
    c.setPosition(std::clamp(location + length, 0, n));
    edit->setTextCursor(c);
    edit->ensureCursorVisible();
    c.setPosition(std::clamp(location, 0, n));
    edit->setTextCursor(c);
    edit->ensureCursorVisible();
}

bool TextView::becomeFirstResponder() {
    if (!acceptsFirstResponder()) return false;
    noteFocusIn();
    return true;
}

bool TextView::resignFirstResponder() {
    endEditing();
    return true;
}

void TextView::keyDown(const Event& e) {
    PlainTextEdit* edit = editOf(this);
    if (!edit) return;
    // A real key press goes to the editor unchanged, which keeps Qt's shortcuts, caret movement
    // and input handling. Without one, the event was built by code and the steps below stand in
    // for the editor.
    if (QKeyEvent* native = pending().key) {
        pending().key = nullptr;  // handled once
        edit->baseKeyPress(native);
        return;
    }
    // A made-up event: apply the plain editing keys.
    if (!editable_ || e.type != EventType::KeyDown) return;
    // A copy of the editor's cursor: it edits the document directly, replacing or deleting a
    // selection first, but the caret on screen moves only with setTextCursor at the end. Control
    // characters are refused by their first byte, compared as unsigned because the bytes of a
    // letter such as é would be negative as signed char.
    QTextCursor c = edit->textCursor();
    if (e.keyCode == keycode::Return || e.keyCode == keycode::KeypadEnter)
        c.insertText("\n");
    else if (e.keyCode == keycode::Delete)
        c.deletePreviousChar();
    else if (e.keyCode == keycode::ForwardDelete)
        c.deleteChar();
    else if (!e.command() && !e.characters.empty() && static_cast<unsigned char>(e.characters[0]) >= 0x20 &&
             e.characters[0] != 0x7f)
        c.insertText(qs(e.characters));
    else
        return;
    edit->setTextCursor(c);
}

void TextView::mouseDown(const Event&) {
    PlainTextEdit* edit = editOf(this);
    if (!edit) return;
    // A made-up press has no Qt event behind it and does nothing here.
    if (QMouseEvent* native = pending().mouse) {
        bool dbl = pending().doubleClick;
        pending().mouse = nullptr;
        edit->baseMousePress(native, dbl);
    }
}

void TextView::noteTextChanged() {
    if (settingString_) return;
    Ref<Object> keep = shared_from_this();
    // A change can come without focus, through a made-up key event, and still opens a session in
    // an editable view.
    editing_ = editable_;
    if (Ref<TextViewDelegate> d = delegate()) d->textDidChange(this);
}

void TextView::noteFocusIn() {
    if (editable_) editing_ = true;
}

void TextView::noteFocusOut() { endEditing(); }

void TextView::endEditing() {
    // Giving up first responder and losing the focus both lead here, so the flag lets one session
    // report its end once.
    if (!editing_) return;
    Ref<Object> keep = shared_from_this();
    editing_ = false;
    if (Ref<TextViewDelegate> d = delegate()) d->textDidEndEditing(this);
}
}  // namespace ui

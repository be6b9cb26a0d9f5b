/*
 * Puts a QLineEdit behind the Control interface. The setters for editing, bezel and colours store
 * their value in the field and applyLook pushes the whole set to the widget, while the text itself
 * is read back from the widget. In the other direction the widget's focus events and signals look
 * up the bound field and call its note methods, which keep editing_ and tell the delegate or send
 * the action. Painting stays with Qt except for a turned field without focus, and drawOverlay runs
 * after either.
 */
#include "platform/ui/TextField.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionFrame>

#include "platform/ui/private/ContextPrivate.h"
#include "platform/ui/private/QtBridge.h"
#include "platform/ui/private/ViewBacking.h"

namespace ui {
using namespace detail;

namespace {
class LineEdit : public QLineEdit {
protected:
    void focusInEvent(QFocusEvent* e) override {
        QLineEdit::focusInEvent(e);
        // The field is looked up at each event rather than stored: the binding is cleared when the
        // field's backing goes, and the lookup then gives null.
        if (auto* f = dynamic_cast<TextField*>(viewForWidget(this))) f->noteFocusIn();
    }
    void paintEvent(QPaintEvent* e) override {
        auto* f = dynamic_cast<TextField*>(viewForWidget(this));
        if (f && f->isTurned() && !hasFocus())
            paintTurned();
        else
            QLineEdit::paintEvent(e);
        if (!f) return;
        // Opened only after the field has painted itself, because a widget can have one active
        // painter at a time and both branches above use their own.
        QPainter painter(this);
        gfx::Rect b = f->bounds();
        gfx::Context ctx(std::make_unique<gfx::ContextPrivate>(&painter, f->isFlipped(), height(), b.origin));
        QRect r = e->rect();
        // Qt counts rows from the top, an unflipped view from the bottom. In a field 22 high with
        // bounds at 0, a dirty strip at row 2, 5 high, becomes y = 22 - 2 - 5 = 15.
        gfx::Rect dirty = f->isFlipped()
                              ? gfx::Rect(r.x() + b.x(), r.y() + b.y(), r.width(), r.height())
                              : gfx::Rect(r.x() + b.x(), height() - r.y() - r.height() + b.y(), r.width(), r.height());
        f->drawOverlay(dirty, ctx);
    }

private:
    // The field as it looks upright at its turned size (height by width), turned a quarter to
    // the left: the panel, then the text or the placeholder, clipped to the contents.
    void paintTurned() {
        QPainter painter(this);
        // After these two steps a point (x, y) of the upright drawing lands at (y, height - x).
        // With a height of 100 its left end (0, 0) falls on the bottom left corner and (100, 0) on
        // the top left, so the text runs upwards.
        painter.translate(0, height());
        painter.rotate(-90);
        QStyleOptionFrame opt;
        initStyleOption(&opt);
        opt.rect = QRect(0, 0, height(), width());
        style()->drawPrimitive(QStyle::PE_PanelLineEdit, &opt, &painter, this);
        // QLineEdit keeps 2 pixels beside its text.
        QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &opt, this).marginsRemoved(textMargins());
        area.adjust(2, 0, -2, 0);
        painter.setClipRect(area);
        const bool placeholder = text().isEmpty();
        painter.setPen(opt.palette.color(placeholder ? QPalette::PlaceholderText : QPalette::Text));
        painter.setFont(font());
        painter.drawText(area, int(QStyle::visualAlignment(layoutDirection(), alignment())),
                         placeholder ? placeholderText() : displayText());
    }
};

QLineEdit* editOf(const TextField* f) { return static_cast<QLineEdit*>(widgetOf(f)); }

// Makes a slot that calls one note method. It captures the widget, which is also the connection's
// context object, and finds the field when the signal fires, so a signal that comes after the
// field was unbound does nothing.
template <void (TextField::*note)()>
auto forward(QLineEdit* edit) {
    return [edit] {
        if (auto* f = dynamic_cast<TextField*>(viewForWidget(edit))) (f->*note)();
    };
}
}  // namespace

Ref<TextField> TextField::initWithFrame(const gfx::Rect& frame) { return makeObject<TextField>(frame); }

Ref<TextField> TextField::labelWithString(const std::string& s) {
    Ref<TextField> f = initWithFrame(gfx::Rect());
    // Editing must go off before selecting, since setSelectable keeps selection on while the field
    // is editable. sizeToFit comes last because the width depends on both the bezel and the text.
    f->setEditable(false);
    f->setSelectable(false);
    f->setBezeled(false);
    f->setDrawsBackground(false);
    f->setStringValue(s);
    f->sizeToFit();
    return f;
}

TextField::TextField(const gfx::Rect& frame)
    : Control(frame, std::make_unique<ViewBacking>(makeWidget<LineEdit>(), false)) {
    QLineEdit* edit = editOf(this);
    QObject::connect(edit, &QLineEdit::returnPressed, edit, forward<&TextField::noteReturnPressed>(edit));
    QObject::connect(edit, &QLineEdit::editingFinished, edit, forward<&TextField::noteEditingFinished>(edit));
    // textEdited is emitted for the user's typing but not for setText, so setStringValue does not
    // reach the delegate.
    QObject::connect(edit, &QLineEdit::textEdited, edit, forward<&TextField::noteTextEdited>(edit));
    applyLook();
}

std::string TextField::stringValue() const {
    QLineEdit* edit = editOf(this);
    // stringValue_ holds the last string set from code and is not updated by typing; it answers
    // only when there is no widget.
    return edit ? ss(edit->text()) : stringValue_;
}

void TextField::setStringValue(const std::string& s) {
    stringValue_ = s;
    if (QLineEdit* edit = editOf(this)) {
        edit->setText(qs(s));
        // setText leaves the cursor at the end, which would show the tail of a string longer than
        // the field.
        edit->setCursorPosition(0);
    }
}

void TextField::setEditable(bool on) {
    editable_ = on;
    if (on) selectable_ = true;
    applyLook();
}

void TextField::setSelectable(bool on) {
    selectable_ = on || editable_;
    applyLook();
}

void TextField::setBezeled(bool on) {
    bezeled_ = on;
    applyLook();
}

void TextField::setDrawsBackground(bool on) {
    drawsBackground_ = on;
    applyLook();
}

void TextField::setTextColor(const Color& c) {
    textColor_ = c;
    applyLook();
}

void TextField::setBackgroundColor(const Color& c) {
    background_ = c;
    applyLook();
}

void TextField::setPlaceholderString(const std::string& s) {
    if (QLineEdit* edit = editOf(this)) edit->setPlaceholderText(qs(s));
}

// Pushes all stored flags and colours at once and can be called any number of times. Without a
// widget it does nothing and the values just stay stored.
void TextField::applyLook() {
    QLineEdit* edit = editOf(this);
    if (!edit) return;
    edit->setReadOnly(!editable_);
    edit->setFrame(bezeled_);
    edit->setFocusPolicy(editable_ || selectable_ ? Qt::StrongFocus : Qt::NoFocus);
    // A plain label lets clicks through to whatever lies beneath it.
    edit->setAttribute(Qt::WA_TransparentForMouseEvents, !editable_ && !selectable_);
    QPalette pal = edit->palette();
    pal.setColor(QPalette::Text, qcolor(textColor_));
    QColor base =
        drawsBackground_ ? (background_ ? qcolor(*background_) : pal.color(QPalette::Base)) : QColor(Qt::transparent);
    if (!drawsBackground_ || background_) pal.setColor(QPalette::Base, base);
    edit->setPalette(pal);
    edit->setAutoFillBackground(false);
}

bool TextField::isEditing() const {
    QLineEdit* edit = editOf(this);
    // The flag alone is not enough: it marks an editing session, while the focus is asked of the
    // widget at the moment of the call.
    return editing_ && edit && edit->hasFocus();
}

void TextField::selectText() {
    QLineEdit* edit = editOf(this);
    if (!edit || (!editable_ && !selectable_)) return;
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
}

void TextField::setTurned(bool on) {
    if (turned_ == on) return;
    turned_ = on;
    if (QWidget* w = widgetOf(this)) w->update();
}

void TextField::setFont(const Font& f) { Control::setFont(f); }

void TextField::setAlignment(gfx::TextAlignment a) {
    Control::setAlignment(a);
    if (QLineEdit* edit = editOf(this))
        edit->setAlignment((a == gfx::TextAlignment::Center  ? Qt::AlignHCenter
                            : a == gfx::TextAlignment::Right ? Qt::AlignRight
                                                             : Qt::AlignLeft) |
                           Qt::AlignVCenter);
}

void TextField::setEnabled(bool enabled) { Control::setEnabled(enabled); }

gfx::Size TextField::fittingSize() const {
    QLineEdit* edit = editOf(this);
    if (!edit) return frame().size;
    // The added width leaves room beside the text: a text 50 wide asks for 62 with a bezel and 54
    // without, and the result is never under 8.
    double width = font_.widthOfString(stringValue()) + (bezeled_ ? 12 : 4);
    return {std::max(width, 8.0), double(edit->sizeHint().height())};
}

void TextField::noteFocusIn() {
    // A session that is already open is not announced twice, and a field that is only selectable
    // never starts one.
    if (!editable_ || editing_) return;
    editing_ = true;
    if (Ref<TextFieldDelegate> d = delegate()) d->controlTextDidBeginEditing(this);
}

void TextField::noteTextEdited() {
    // The delegate may drop the last reference to the field; this one keeps it alive until the
    // method returns.
    Ref<Object> keep = shared_from_this();
    // Return ends the session but leaves the focus in the field. The next typed letter gets no
    // focus event, so the session is opened here and the delegate hears of the beginning before
    // the change.
    if (!editing_) noteFocusIn();
    if (Ref<TextFieldDelegate> d = delegate()) d->controlTextDidChange(this);
}

void TextField::noteReturnPressed() {
    Ref<Object> keep = shared_from_this();
    sendAction();
}

void TextField::noteEditingFinished() {
    Ref<Object> keep = shared_from_this();
    bool was = editing_;
    // Cleared before the delegate is called, so the field no longer counts as editing inside the
    // callback and a nested call does not report the end again.
    editing_ = false;
    if (was) {
        if (Ref<TextFieldDelegate> d = delegate()) d->controlTextDidEndEditing(this);
    }
    // Return already sent the action.
    QLineEdit* edit = editOf(this);
    if (actionOnEnd_ && edit && !edit->hasFocus()) sendAction();
}
}  // namespace ui

/*
 * Puts a push button, check box or radio button inside a fixed holder widget, so the button type
 * can change while the view keeps its widget. The title, state, shortcut and image tile are kept
 * in the Button and pushed to the inner Qt button, which rebuild() replaces and fills again. A
 * click comes back through noteClicked(), which works out the next state from the stored one,
 * overrides what Qt toggled, and then sends the action.
 */
#include "platform/ui/Button.h"

#include <QCheckBox>
#include <QKeySequence>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <charconv>

#include "platform/ui/private/QtBridge.h"
#include "platform/ui/private/ViewBacking.h"

namespace ui {
using namespace detail;

namespace {
// A stable holder whose inner Qt button changes with the button type.
class ButtonHolder : public QWidget {
public:
    // A child of the holder, replaced by rebuild(); null until the first one.
    QAbstractButton* button = nullptr;

protected:
    void resizeEvent(QResizeEvent* e) override {
        if (button) button->setGeometry(QRect(QPoint(0, 0), e->size()));
    }
};

// The cast holds because the constructor gives every Button a ButtonHolder as its widget. Callers
// check for null.
ButtonHolder* holderOf(const Button* b) { return static_cast<ButtonHolder*>(widgetOf(b)); }

// A push button that may draw one tile of an image strip over its bevel instead of its text.
class TilePushButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    QImage strip;
    // Size of one tile in the strip's pixels; empty means the ordinary text is drawn.
    QSizeF tile;

protected:
    void paintEvent(QPaintEvent* e) override {
        if (strip.isNull() || tile.isEmpty()) {
            QPushButton::paintEvent(e);
            return;
        }
        QStylePainter p(this);
        QStyleOptionButton opt;
        initStyleOption(&opt);
        opt.text.clear();
        opt.icon = QIcon();
        p.drawControl(QStyle::CE_PushButtonBevel, opt);
        // Tiles lie side by side: normal, pressed, checked, with pressed winning over checked. For
        // tiles 20 wide, a checked button reads from x = 40.
        const int index = isDown() ? 1 : isChecked() ? 2 : 0;
        const QRectF source(index * tile.width(), 0, tile.width(), tile.height());
        // Fitted without distortion and centred: a 20 by 10 tile in a 60 by 60 button is drawn 60
        // by 30, 15 from the top.
        QSizeF shown = tile.scaled(QSizeF(size()), Qt::KeepAspectRatio);
        const QRectF target(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, strip, source);
    }
};
}  // namespace

Ref<Button> Button::initWithFrame(const gfx::Rect& frame, ButtonType type) { return makeObject<Button>(frame, type); }

namespace {
Ref<Button> titled(const std::string& title, Action action, ButtonType type) {
    Ref<Button> b = Button::initWithFrame(gfx::Rect(), type);
    b->setTitle(title);
    b->setAction(std::move(action));
    // Last, because the fitting size depends on the title.
    b->sizeToFit();
    return b;
}
}  // namespace

Ref<Button> Button::buttonWithTitle(const std::string& title, Action action) {
    return titled(title, std::move(action), ButtonType::MomentaryPushIn);
}
Ref<Button> Button::checkboxWithTitle(const std::string& title, Action action) {
    return titled(title, std::move(action), ButtonType::Switch);
}
Ref<Button> Button::radioButtonWithTitle(const std::string& title, Action action) {
    return titled(title, std::move(action), ButtonType::Radio);
}

Button::Button(const gfx::Rect& frame, ButtonType type)
    : Control(frame, std::make_unique<ViewBacking>(makeWidget<ButtonHolder>(), false)), type_(type) {
    rebuild();
}

// Makes the inner button for type_ and reapplies the stored settings, as a new Qt button starts
// with none of them. A setting added to the inner button elsewhere has to be repeated here, or it
// is lost when the type changes.
void Button::rebuild() {
    ButtonHolder* holder = holderOf(this);
    if (!holder) return;
    // Also ends the old button's click connection.
    delete holder->button;
    QAbstractButton* b;
    switch (type_) {
        case ButtonType::Switch: b = new QCheckBox(holder); break;
        case ButtonType::Radio: {
            auto* r = new QRadioButton(holder);
            r->setAutoExclusive(false);  // groups are made per superview, below
            b = r;
            break;
        }
        default: b = new TilePushButton(holder); break;
    }
    holder->button = b;
    b->setGeometry(holder->rect());
    b->setText(qs(title_));
    b->setFont(qfont(font_));
    b->setEnabled(enabled_);
    b->setCheckable(type_ != ButtonType::MomentaryPushIn);
    if (!keyEquivalent_.empty()) setKeyEquivalent(keyEquivalent_, keyModifiers_);
    b->show();
    // The view is looked up from the holder at click time instead of being captured, so a click
    // finds no Button once the holder has no view.
    QObject::connect(b, &QAbstractButton::clicked, b, [holder] {
        if (auto* button = dynamic_cast<Button*>(viewForWidget(holder))) button->noteClicked();
    });
    applyState();
    applyImageTile();
}

void Button::setButtonType(ButtonType type) {
    if (type == type_) return;
    type_ = type;
    rebuild();
}

void Button::setTitle(const std::string& t) {
    title_ = t;
    if (ButtonHolder* h = holderOf(this); h && h->button) h->button->setText(qs(t));
}

// Copies state_ to the Qt button with its signals blocked, so the change is not reported as if the
// user had made it. On a checkable button other than a check box, Mixed shows as unchecked.
void Button::applyState() {
    ButtonHolder* h = holderOf(this);
    if (!h || !h->button) return;
    QSignalBlocker block(h->button);
    if (auto* check = qobject_cast<QCheckBox*>(h->button)) {
        check->setTristate(allowsMixed_);
        check->setCheckState(state_ == ControlState::On      ? Qt::Checked
                             : state_ == ControlState::Mixed ? Qt::PartiallyChecked
                                                             : Qt::Unchecked);
    } else if (h->button->isCheckable()) {
        h->button->setChecked(state_ == ControlState::On);
    }
}

void Button::setState(ControlState s) {
    // Mixed becomes On where it is not allowed, the same rule setAllowsMixedState() applies to a
    // state already set.
    if (s == ControlState::Mixed && !allowsMixed_) s = ControlState::On;
    state_ = s;
    applyState();
    // Radio buttons sharing a superview form one group. Turning the others off calls setState()
    // again, but with Off, so the recursion stops there.
    if (type_ == ButtonType::Radio && s == ControlState::On && superview()) {
        for (const Ref<View>& sibling : superview()->subviews()) {
            auto* other = dynamic_cast<Button*>(sibling.get());
            if (other && other != this && other->type_ == ButtonType::Radio && other->state_ == ControlState::On)
                other->setState(ControlState::Off);
        }
    }
}

void Button::setAllowsMixedState(bool on) {
    allowsMixed_ = on;
    if (!on && state_ == ControlState::Mixed) state_ = ControlState::On;
    applyState();
}

void Button::setKeyEquivalent(const std::string& key, uint32_t modifiers) {
    keyEquivalent_ = key;
    keyModifiers_ = modifiers;
    ButtonHolder* h = holderOf(this);
    if (!h || !h->button) return;
    // Qt's portable key text, with Command mapped to Ctrl and Control to Meta: Command and Shift
    // with "s" give "Shift+Ctrl+S". An empty key clears the shortcut.
    QString text;
    if (modifiers & kControlKeyMask) text += "Meta+";
    if (modifiers & kAlternateKeyMask) text += "Alt+";
    if (modifiers & kShiftKeyMask) text += "Shift+";
    if (modifiers & kCommandKeyMask) text += "Ctrl+";
    if (key == "\r")
        text += "Return";
    else if (key == "\x1b")
        text += "Escape";
    else
        text += qs(key).toUpper();
    h->button->setShortcut(key.empty() ? QKeySequence() : QKeySequence(text));
}

void Button::noteClicked() {
    // The action may release the last outside reference to this button.
    Ref<Object> keep = shared_from_this();
    switch (type_) {
        case ButtonType::MomentaryPushIn: break;
        case ButtonType::Radio: setState(ControlState::On); break;
        default:
            // Off → On → (Mixed, when allowed) → Off.
            if (state_ == ControlState::Off)
                setState(ControlState::On);
            else if (state_ == ControlState::On && allowsMixed_)
                setState(ControlState::Mixed);
            else
                setState(ControlState::Off);
            break;
    }
    // Sent after the state is settled, so the action reads the new one.
    sendAction();
}

void Button::setImageTile(const Ref<Image>& strip, gfx::Size tileSize) {
    // A missing strip or a side of zero or less clears both fields, which brings the text back.
    const bool keep = strip && tileSize.width > 0 && tileSize.height > 0;
    tileStrip_ = keep ? strip : nullptr;
    tileSize_ = keep ? tileSize : gfx::Size();
    applyImageTile();
}

// Check boxes and radio buttons show no tile, but the stored strip appears once the type changes
// to a push button, since rebuild() calls this.
void Button::applyImageTile() {
    ButtonHolder* h = holderOf(this);
    auto* b = h ? dynamic_cast<TilePushButton*>(h->button) : nullptr;
    if (!b) return;
    b->strip = tileStrip_ ? qimage(*tileStrip_) : QImage();
    b->tile = QSizeF(tileSize_.width, tileSize_.height);
    b->update();
}

// Takes the same path as a user's click without going through Qt.
void Button::performClick() {
    if (!enabled_) return;
    noteClicked();
}

void Button::setStringValue(const std::string& s) {
    // The sign of the leading whole number, as atoi reads it (without its overflow).
    size_t at = s.find_first_not_of(" \t\n\v\f\r");
    // std::from_chars accepts no leading plus, so it is skipped here.
    at = at == std::string::npos ? s.size() : at + (s[at] == '+');
    long long v = 0;
    // On overflow v is left at 0, so the sign is taken from the text. Text without a leading
    // number also leaves 0, which means Off.
    if (std::from_chars(s.data() + at, s.data() + s.size(), v).ec == std::errc::result_out_of_range)
        v = s[at] == '-' ? -1 : 1;
    // "3 items" gives On and "-1" gives Mixed, which setState() turns into On unless mixed is
    // allowed.
    setState(v > 0 ? ControlState::On : v < 0 ? ControlState::Mixed : ControlState::Off);
}

void Button::setEnabled(bool enabled) {
    Control::setEnabled(enabled);
    if (ButtonHolder* h = holderOf(this); h && h->button) h->button->setEnabled(enabled);
}

void Button::setFont(const Font& f) {
    Control::setFont(f);
    if (ButtonHolder* h = holderOf(this); h && h->button) h->button->setFont(qfont(f));
}

gfx::Size Button::fittingSize() const {
    ButtonHolder* h = holderOf(this);
    // Without a Qt button to ask, the present size is answered, so fitting changes nothing.
    if (!h || !h->button) return frame().size;
    QSize s = h->button->sizeHint();
    return {double(s.width()), double(s.height())};
}
}  // namespace ui

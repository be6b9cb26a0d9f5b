/*
 * Backs a top-level window with a Qt widget. WindowWidget passes Qt's resize, move, close,
 * activation and key events to the Window, which lays out its content view, tells its delegate or
 * routes the event to a view or responder. The frame is not stored: it is read from the widget's
 * geometry and converted between Qt's coordinates and unflipped ones by Screen. Style, level and
 * mouse transparency meet in applyFlags. Teardown clears widget_, so methods that need the widget
 * test it first.
 */
#include "platform/ui/Window.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QScreen>
#include <QWindow>

#include <atomic>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/private/QtBridge.h"
#include "platform/ui/private/ViewBacking.h"
#include "platform/ui/private/WindowWidget.h"

namespace ui {
using namespace detail;

namespace detail {
// The Window owns this widget and deletes it in prepareToBeDeleted, so Qt must not delete it on
// close. NoFocus keeps Tab and clicks from moving focus here; makeFirstResponder still can,
// through setFocus.
WindowWidget::WindowWidget(Window* window) : window_(window) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::NoFocus);
}

void WindowWidget::resizeEvent(QResizeEvent*) {
    // window_ is tested in each handler because the widget may outlive its window: teardown
    // detaches it, and off the main thread only schedules its deletion.
    if (window_) window_->noteResized();
}

void WindowWidget::moveEvent(QMoveEvent*) {
    if (window_) window_->noteMoved();
}

void WindowWidget::closeEvent(QCloseEvent* e) {
    // Accepting lets Qt hide the widget, ignoring keeps it open. A widget without a window has
    // nobody to ask and just closes.
    if (!window_ || window_->noteCloseRequested())
        e->accept();
    else
        e->ignore();
}

void WindowWidget::changeEvent(QEvent* e) {
    if (e->type() == QEvent::ActivationChange && window_) window_->noteKeyChanged(isActiveWindow());
    QWidget::changeEvent(e);
}

void WindowWidget::keyPressEvent(QKeyEvent* e) {
    if (window_) window_->sendEvent(keyEventFrom(this, e, EventType::KeyDown));
    // Accepted whatever the window did with the key, so Qt does not offer it to anyone else.
    e->accept();
}

void WindowWidget::keyReleaseEvent(QKeyEvent* e) {
    if (window_) window_->sendEvent(keyEventFrom(this, e, EventType::KeyUp));
    e->accept();
}

}  // namespace detail

namespace {
// Atomic so that windows made on different threads still get distinct numbers; the first is 1 and
// numbers are not reused.
std::atomic<int> nextWindowNumber{1};

void raiseWidget(QWidget* w) {
    // The offscreen platform has no stacking (and says so on every call).
    if (QGuiApplication::platformName() != "offscreen") w->raise();
}
}  // namespace

Ref<Window> Window::initWithContentRect(const gfx::Rect& contentRect, unsigned styleMask) {
    // The result is dropped: the application has to exist before the constructor makes a QWidget,
    // which Qt does not allow without a QApplication.
    Application::sharedApplication();
    return makeObject<Window>(contentRect, styleMask);
}

Window::Window(const gfx::Rect& contentRect, unsigned styleMask)
    : styleMask_(styleMask), windowNumber_(nextWindowNumber++) {
    if (!dispatch::isMainThread()) KXLog("err: window made off the main thread");
    widget_ = new WindowWidget(this);
    // Flags come before the frame, so the geometry is set on a widget that already has its final
    // window type. There is no content view yet, so the layout inside setFrame does nothing.
    applyFlags();
    setFrame(contentRect);
    if (Application::exists()) Application::sharedApplication()->addWindow(this);
}

Window::~Window() { prepareToBeDeleted(); }

// Reached by an explicit teardown or from the destructor; the objectDeleted test makes the later
// call return at once.
void Window::prepareToBeDeleted() {
    if (objectDeleted()) return;
    Responder::prepareToBeDeleted();
    if (Application::exists()) Application::sharedApplication()->removeWindow(this);
    if (contentView_) {
        // Deleting a QWidget deletes its children, so the view's widget is unparented first and
        // can live on with its view. Widgets may only be touched on the main thread.
        if (QWidget* w = dispatch::isMainThread() ? widgetOf(contentView_.get()) : nullptr) {
            w->hide();
            w->setParent(nullptr);
        }
        contentView_->setWindowInternal(nullptr);
        contentView_.reset();
    }
    if (widget_) {
        // Detached before deletion because deleteLater only posts a request: Qt may still send
        // events to the widget after this object is gone.
        widget_->detach();
        if (dispatch::isMainThread())
            delete widget_;
        else
            widget_->deleteLater();
        widget_ = nullptr;
    }
}

void Window::setTitle(const std::string& title) {
    title_ = title;
    if (widget_) widget_->setWindowTitle(qs(title));
}

void Window::setStyleMask(unsigned mask) {
    styleMask_ = mask;
    applyFlags();
}

void Window::setLevel(int level) {
    level_ = level;
    applyFlags();
}

// Rebuilds all window flags from styleMask_, level_ and ignoresMouse_, so each setter stores its
// value and calls this. A titled, closable, resizable window (1 | 2 | 8 = 11) gets the title,
// close and maximize hints; at level 3 it also stays on top. The button bits count only together
// with the titled bit.
void Window::applyFlags() {
    if (!widget_) return;
    Qt::WindowFlags f = (styleMask_ & kUtilityWindowMask) ? Qt::Tool : Qt::Window;
    if (!(styleMask_ & kTitledWindowMask)) {
        f |= Qt::FramelessWindowHint;
    } else {
        // CustomizeWindowHint turns off Qt's default decorations, so only the buttons named below
        // are asked for.
        f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (styleMask_ & kClosableWindowMask) f |= Qt::WindowCloseButtonHint;
        if (styleMask_ & kMiniaturizableWindowMask) f |= Qt::WindowMinimizeButtonHint;
        if (styleMask_ & kResizableWindowMask) f |= Qt::WindowMaximizeButtonHint;
    }
    if (level_ > kNormalWindowLevel) f |= Qt::WindowStaysOnTopHint;
    if (ignoresMouse_) f |= Qt::WindowTransparentForInput;
    // setWindowFlags hides the widget and may recreate its native window, so unchanged flags
    // return here and changed ones need geometry and visibility put back.
    if (widget_->windowFlags() == f) return;
    bool visible = widget_->isVisible();
    QRect g = widget_->geometry();
    widget_->setWindowFlags(f);
    widget_->setGeometry(g);
    if (visible) widget_->show();
}

void Window::setBackgroundColor(const Color& c) {
    if (!widget_) return;
    QPalette pal = widget_->palette();
    pal.setColor(QPalette::Window, qcolor(c));
    widget_->setPalette(pal);
    // Without auto-fill Qt need not paint the palette's Window colour behind the contents.
    widget_->setAutoFillBackground(true);
}

void Window::setOpaque(bool opaque) {
    if (widget_) widget_->setAttribute(Qt::WA_TranslucentBackground, !opaque);
}

void Window::setIgnoresMouseEvents(bool ignores) {
    ignoresMouse_ = ignores;
    applyFlags();
}

gfx::Rect Window::frame() const {
    if (!widget_) return {};
    QRect g = widget_->geometry();
    return Screen::fromWindowSystem(gfx::Rect(g.x(), g.y(), g.width(), g.height()));
}

gfx::Rect Window::decoratedFrame() const {
    const gfx::Rect f = frame();
    // There is no handle until Qt has created the native window; until then the margins are
    // unknown and the bare frame is returned.
    QWindow* handle = widget_ ? widget_->windowHandle() : nullptr;
    if (!handle) return f;
    // In the unflipped frame the top margin lies above maxY.
    const QMargins m = handle->frameMargins();
    // With frame (100, 200, 400, 300) and margins left 1, right 1, top 30, bottom 1 the result is
    // (99, 199, 402, 331): y drops by the bottom margin and maxY rises from 500 to 530.
    return gfx::Rect(f.x() - m.left(), f.y() - m.bottom(), f.width() + m.left() + m.right(),
                     f.height() + m.top() + m.bottom());
}

void Window::setFrame(const gfx::Rect& f, bool display) {
    if (!widget_) return;
    gfx::Rect q = Screen::toWindowSystem(f);
    int x = int(std::lround(q.x())), y = int(std::lround(q.y()));
    // Each value is rounded on its own, and the size is held to at least 1 by 1, so an empty
    // rectangle still gives a real widget.
    widget_->setGeometry(x, y, std::max(1, int(std::lround(q.width()))), std::max(1, int(std::lround(q.height()))));
    // Laid out here as well as in noteResized, because Qt holds back the resize event of a hidden
    // widget until it is shown.
    layoutContentView();
    if (display && contentView_) contentView_->setNeedsDisplay(true);
}

void Window::setFrameOrigin(gfx::Point o) { setFrame(gfx::Rect(o, frame().size)); }

void Window::setContentSize(gfx::Size s) {
    // Keeps the top edge where it is, as the original does.
    gfx::Rect f = frame();
    // y grows upwards, so the origin moves to hold maxY. Frame (100, 200, 400, 300) set to 400 by
    // 200 has maxY 500 and becomes (100, 300, 400, 200).
    setFrame(gfx::Rect(f.x(), f.maxY() - s.height, s.width, s.height));
}

void Window::setMinSize(gfx::Size s) {
    if (widget_) widget_->setMinimumSize(int(std::lround(s.width)), int(std::lround(s.height)));
}

void Window::setMaxSize(gfx::Size s) {
    // The cap is applied before the cast, so an infinite or huge size does not overflow int.
    if (widget_) widget_->setMaximumSize(int(std::min(s.width, 16777215.0)), int(std::min(s.height, 16777215.0)));
}

void Window::center() {
    Ref<Screen> s = screen();
    if (!s) s = Screen::mainScreen();
    if (!s) return;
    gfx::Rect v = s->visibleFrame(), f = frame();
    // Raises the window a sixth of the visible height above the middle. In a visible frame from 0
    // to 1200, a window 600 high gets y = 600 - 300 + 200 = 500 and ends at 1100.
    setFrameOrigin({v.midX() - f.width() / 2, v.midY() - f.height() / 2 + v.height() / 6});
}

Ref<Screen> Window::screen() const {
    if (!widget_) return nullptr;
    QScreen* qs = widget_->screen();
    for (const Ref<Screen>& s : Screen::screens())
        if (qs && qscreenFor(s) == qs) return s;
    // Reached when the widget's QScreen matches no listed screen; the main screen stands in.
    return Screen::mainScreen();
}

gfx::Point Window::convertPointToScreen(gfx::Point p) const {
    gfx::Rect f = frame();
    return {f.x() + p.x, f.y() + p.y};
}

gfx::Point Window::convertPointFromScreen(gfx::Point p) const {
    gfx::Rect f = frame();
    return {p.x - f.x(), p.y - f.y()};
}

gfx::Rect Window::convertRectToScreen(const gfx::Rect& r) const { return r.offsetBy(frame().x(), frame().y()); }

gfx::Point Window::mouseLocationOutsideOfEventStream() const {
    QPoint g = QCursor::pos();
    // A rectangle of zero size, so flipping the y axis does not shift the point by a height.
    gfx::Rect r = Screen::fromWindowSystem(gfx::Rect(g.x(), g.y(), 0, 0));
    return convertPointFromScreen(r.origin);
}

// Detaches the old view completely before the new one is attached; nullptr just leaves the window
// empty. Setting the same view again does nothing.
void Window::setContentView(const Ref<View>& view) {
    if (view == contentView_) return;
    if (contentView_) {
        if (QWidget* w = widgetOf(contentView_.get())) {
            w->hide();
            w->setParent(nullptr);
        }
        contentView_->setWindowInternal(nullptr);
        contentView_->setNextResponder(nullptr);
    }
    contentView_.reset();
    if (!view) return;
    // Holds the view while it leaves its superview, which may have had the last other reference to
    // it.
    Ref<View> keep = view;
    keep->removeFromSuperview();
    contentView_ = keep;
    if (QWidget* w = widgetOf(keep.get())) {
        w->setParent(widget_);
        // setParent hides a widget, so its visibility is set again from the view's own hidden
        // flag.
        w->setVisible(!keep->isHidden());
    }
    keep->setWindowInternal(this);
    layoutContentView();
}

void Window::layoutContentView() {
    if (!contentView_ || !widget_) return;
    QSize s = widget_->size();
    contentView_->setFrame(gfx::Rect(0, 0, s.width(), s.height()));
}

void Window::makeKeyAndOrderFront() {
    if (!widget_) return;
    widget_->show();
    raiseWidget(widget_);
    widget_->activateWindow();
}

void Window::orderFront() {
    if (!widget_) return;
    widget_->show();
    raiseWidget(widget_);
}

void Window::orderOut() {
    if (widget_) widget_->hide();
}

void Window::performClose() {
    if (Ref<WindowDelegate> d = delegate(); d && !d->windowShouldClose(this)) return;
    close();
}

// The modifiers must match exactly: Command-Shift-W and Command-Escape do nothing. W is matched by
// key code or by character, which covers layouts that put it on another key. Escape too needs the
// closable bit, since the method returns early without it. Both go through performClose, so the
// delegate can refuse.
void Window::keyDown(const Event& e) {
    if (!(styleMask_ & kClosableWindowMask)) return;
    constexpr uint32_t kOthers = kShiftKeyMask | kAlternateKeyMask | kControlKeyMask;
    const bool commandW = e.command() && !(e.modifierFlags & kOthers) &&
                          (e.keyCode == keycode::W || e.charactersIgnoringModifiers == "w");
    const bool escape =
        closesOnEscape_ && e.keyCode == keycode::Escape && !(e.modifierFlags & (kOthers | kCommandKeyMask));
    if (commandW || escape) performClose();
}

// Does not ask windowShouldClose; performClose does that. closing_ stops a delegate that calls
// close() from windowWillClose from starting over, and keep holds the window if the delegate drops
// the last reference. widget_ is tested again because the delegate may have torn the window down.
void Window::close() {
    if (closing_ || !widget_) return;
    closing_ = true;
    Ref<Object> keep = shared_from_this();
    if (Ref<WindowDelegate> d = delegate()) d->windowWillClose(this);
    if (fullScreen_) exitFullScreen();
    if (widget_) widget_->hide();
    closing_ = false;
}

// The window system's way to close, where Qt hides the widget once this returns true. closing_ is
// set around windowWillClose, so a close() made from it returns at once and the delegate hears of
// the closing only once.
bool Window::noteCloseRequested() {
    if (closing_) return true;
    if (Ref<WindowDelegate> d = delegate(); d && !d->windowShouldClose(this)) return false;
    closing_ = true;
    Ref<Object> keep = shared_from_this();
    if (Ref<WindowDelegate> d = delegate()) d->windowWillClose(this);
    closing_ = false;
    return true;
}

bool Window::isVisible() const { return widget_ && widget_->isVisible(); }
bool Window::isKeyWindow() const { return widget_ && widget_->isActiveWindow(); }

bool Window::isExposed() const {
    if (!widget_ || !widget_->isVisible()) return false;
    QWindow* h = widget_->windowHandle();
    return h && h->isExposed();
}

bool Window::isMiniaturized() const { return widget_ && widget_->isMinimized(); }

void Window::miniaturize() {
    if (widget_) widget_->showMinimized();
}

void Window::enterFullScreen(const Ref<Screen>& screen) {
    if (!widget_) return;
    // Saved only on the way in: moving to another screen while already full screen must not
    // replace the windowed frame with a full-screen one.
    if (!fullScreen_) savedFrame_ = frame();
    // The widget is put on the target screen first, so showFullScreen fills that one. Without a
    // QScreen it fills the screen it is on.
    if (QScreen* qs = qscreenFor(screen)) {
        widget_->setScreen(qs);
        widget_->setGeometry(qs->geometry());
    }
    widget_->showFullScreen();
    fullScreen_ = true;
    if (Ref<WindowDelegate> d = delegate()) d->windowDidEnterFullScreen(this);
}

void Window::exitFullScreen() {
    if (!widget_ || !fullScreen_) return;
    widget_->showNormal();
    fullScreen_ = false;
    // Restored after showNormal and before the delegate is told, so the delegate sees the windowed
    // frame.
    setFrame(savedFrame_);
    if (Ref<WindowDelegate> d = delegate()) d->windowDidExitFullScreen(this);
}

void Window::toggleFullScreen() {
    if (fullScreen_)
        exitFullScreen();
    else
        enterFullScreen(nullptr);
}

bool Window::isFullScreen() const { return fullScreen_; }

// Falls back to the window when the stored responder has died or is a view that no longer belongs
// here. The returned pointer holds no reference, so callers that run other code must keep the
// object alive themselves.
Responder* Window::firstResponder() const {
    Ref<Responder> r = firstResponder_.lock();
    if (!r) return const_cast<Window*>(this);
    if (auto* v = dynamic_cast<View*>(r.get()); v && v->window() != this) return const_cast<Window*>(this);
    return r.get();
}

// The current responder is asked to resign first, and its refusal changes nothing. If the new one
// then refuses, the old one has already resigned, so the window itself takes over and the result
// is false. The window is never asked, and is stored as an empty reference.
bool Window::makeFirstResponder(Responder* responder) {
    if (!responder) responder = this;
    Responder* current = firstResponder();
    if (current == responder) return true;
    if (current != this && !current->resignFirstResponder()) return false;
    if (responder != this && !responder->becomeFirstResponder()) {
        firstResponder_.reset();
        if (widget_) widget_->setFocus(Qt::OtherFocusReason);
        return false;
    }
    firstResponder_ = responder == this ? WeakRef<Responder>() : responder->weakSelf<Responder>();
    QWidget* focus = widget_;
    if (auto* v = dynamic_cast<View*>(responder); v && widgetOf(v)) focus = widgetOf(v);
    if (focus) focus->setFocus(Qt::OtherFocusReason);
    return true;
}

// Records a responder without asking anyone to resign or accept and without moving Qt's focus.
void Window::noteFocusChanged(Responder* responder) {
    if (!responder || responder == this) return;
    if (firstResponder() == responder) return;
    firstResponder_ = responder->weakSelf<Responder>();
}

// Works on a copy so the window can be filled in, and lets the application's filter swallow the
// event before any routing. keep holds the window, since a handler may release it.
void Window::sendEvent(const Event& in) {
    Event e = in;
    if (!e.window) e.window = this;
    if (Application::eventFilter(e)) return;
    Ref<Object> keep = shared_from_this();
    switch (e.type) {
        case EventType::LeftMouseDown:
        case EventType::RightMouseDown:
        case EventType::OtherMouseDown: {
            if (!contentView_) return;
            View* target = contentView_->hitTest(e.locationInWindow);
            if (!target) return;
            // Held because makeFirstResponder and the handler run view code that may remove the
            // view. Only a left press moves the first responder; a press that hits no view is
            // dropped.
            Ref<View> hold = target->selfRef<View>();
            if (e.type == EventType::LeftMouseDown && target->acceptsFirstResponder()) makeFirstResponder(target);
            setMouseTarget(target);
            target->dispatchEvent(e);
            return;
        }
        case EventType::LeftMouseDragged:
        case EventType::RightMouseDragged:
        case EventType::OtherMouseDragged:
        case EventType::LeftMouseUp:
        case EventType::RightMouseUp:
        case EventType::OtherMouseUp: {
            Ref<View> target = mouseTarget();
            // The view may have moved to another window or left this one since the press; then the
            // event is dropped.
            if (!target || target->window() != this) return;
            if (e.type == EventType::LeftMouseUp || e.type == EventType::RightMouseUp ||
                e.type == EventType::OtherMouseUp)
                setMouseTarget(nullptr);
            target->dispatchEvent(e);
            return;
        }
        case EventType::ScrollWheel:
        case EventType::MouseMoved:
        case EventType::MouseEntered:
        case EventType::MouseExited: {
            // Hit-tested afresh for each event, whatever view got the last press. Unlike a press,
            // an event over no view goes to the window itself.
            View* target = contentView_ ? contentView_->hitTest(e.locationInWindow) : nullptr;
            if (target)
                target->dispatchEvent(e);
            else
                dispatchEvent(e);
            return;
        }
        case EventType::KeyDown:
        case EventType::KeyUp:
        case EventType::FlagsChanged: deliverKeyEvent(firstResponder(), e); return;
    }
}

void Window::noteMoved() {
    if (Ref<WindowDelegate> d = delegate()) d->windowDidMove(this);
}

void Window::noteResized() {
    // Done before the delegate is told, so windowDidResize finds the content view at its new size.
    layoutContentView();
    if (Ref<WindowDelegate> d = delegate()) d->windowDidResize(this);
}

void Window::noteKeyChanged(bool key) {
    Ref<WindowDelegate> d = delegate();
    if (!d) return;
    if (key)
        d->windowDidBecomeKey(this);
    else
        d->windowDidResignKey(this);
}
}  // namespace ui

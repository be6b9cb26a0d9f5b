/*
 * Turns Qt's mouse, key and wheel events into the layer's own Event values and answers queries
 * about the live pointer, buttons and modifiers. The converters share helpers that flip
 * coordinates, map modifiers and key codes, and find the window. mouseLocation() goes through Qt
 * on the main thread; other threads ask the X server themselves, with data the main thread
 * publishes under PointerState's lock, and otherwise get the last known position.
 * forgetNativePointer() ends the direct reads and has to run while Qt's connection is still open.
 */
#include "platform/ui/Event.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QStyleHints>
#include <QWheelEvent>

#include <cstdlib>

#include <atomic>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "platform/foundation/Dispatch.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/private/CursorPrivate.h"
#include "platform/ui/private/QtBridge.h"
#include "platform/ui/private/ViewBacking.h"
#include "platform/ui/private/WindowWidget.h"

namespace ui {
// Encodes one code point as UTF-8: a lead byte that tells the length, then six bits per following
// byte. U+00E9 becomes 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9. Values from 0x110000 up give an
// empty string.
std::string utf8FromCodePoint(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}

// Builds an event from bare values, with no window or timestamp set here; the mouse and wheel
// converters start from it and add those. Types outside the switch's cases keep Event's default
// button number.
Event Event::mouseEvent(EventType type, gfx::Point location, uint32_t modifiers, int clickCount) {
    Event e;
    e.type = type;
    e.locationInWindow = location;
    e.modifierFlags = modifiers;
    e.clickCount = clickCount;
    switch (type) {
        case EventType::RightMouseDown:
        case EventType::RightMouseUp:
        case EventType::RightMouseDragged: e.buttonNumber = 1; break;
        case EventType::OtherMouseDown:
        case EventType::OtherMouseUp:
        case EventType::OtherMouseDragged: e.buttonNumber = 2; break;
        default: break;
    }
    return e;
}

// Both character fields get the same text. keyEventFrom() fills its event itself because there the
// two can differ.
Event Event::keyEvent(EventType type, uint16_t keyCode, const std::string& characters, uint32_t modifiers) {
    Event e;
    e.type = type;
    e.keyCode = keyCode;
    e.characters = characters;
    e.charactersIgnoringModifiers = characters;
    e.modifierFlags = modifiers;
    return e;
}

uint32_t Event::currentModifierFlags() {
    if (!detail::haveGuiApplication()) return 0;
    // Asks the window system for the keys held now, which can be ahead of the last event Qt has
    // delivered.
    return detail::modifierFlagsFrom(QGuiApplication::queryKeyboardModifiers());
}

uint32_t Event::pressedMouseButtons() {
    if (!detail::haveGuiApplication()) return 0;
    Qt::MouseButtons b = QGuiApplication::mouseButtons();
    // One bit per button, so left and middle together give 1 | 4 = 5.
    return (b & Qt::LeftButton ? 1u : 0u) | (b & Qt::RightButton ? 2u : 0u) | (b & Qt::MiddleButton ? 4u : 0u);
}

namespace {
// What a thread other than the main one needs to ask the X server for the pointer itself: a
// connection of its own to Qt's server (a reply on Qt's connection wakes Qt's event thread too,
// at every read), the one root window, and the screens' union, kept by the main thread as
// screens come, go and move. Not readable where Qt scales its coordinates or the display has
// several X screens: those reads go through the main thread.
struct NativePointer {
    // Either PointerState::own or Qt's connection; this struct does not own it.
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    QRect screens;
    // Stays false until a refresh finds usable data, which sends other threads to the fallback in
    // mouseLocation().
    bool readable = false;
};

struct PointerState {
    std::mutex lock;
    std::optional<gfx::Point> last;
    // True while a main-thread read is waiting to run, so that many callers share one.
    std::atomic<bool> readQueued{false};
    NativePointer native;             // under lock
    // Kept apart from native.connection because this one is ours to disconnect, while that one may
    // be Qt's.
    xcb_connection_t* own = nullptr;  // under lock: the reading connection, once opened
    // Not reset once set, so that a late screen change cannot publish a connection again.
    bool closed = false;              // under lock: the application is going, and its connection with it
    bool watching = false;            // main thread only
};
PointerState& pointerState() {
    // Allocated and left in place, so no destructor runs at exit under a thread that is still
    // reading.
    static auto* state = new PointerState;  // read from other threads until the process ends
    return *state;
}

// X counts y down from the top, the layer counts it up from the bottom edge of the screens' union.
// On a single 1920 x 1080 screen, y = 100 becomes 0 + 1080 - 100 = 980.
gfx::Point fromScreens(const QRect& u, double x, double y) { return gfx::Point{x - u.x(), u.y() + u.height() - y}; }

// The one screen of a connection's server, or nullptr where it has several.
const xcb_screen_t* onlyScreen(xcb_connection_t* connection) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    // These roots are X screens, not monitors: several monitors joined in one X screen still count
    // as one.
    if (!setup || xcb_setup_roots_length(setup) != 1) return nullptr;
    return xcb_setup_roots_iterator(setup).data;
}

// A connection of our own to the server of Qt's connection, or nullptr when the display that
// DISPLAY names is not that server (or cannot be reached).
xcb_connection_t* openOwnConnection(xcb_connection_t* qt) {
    // A null name makes xcb use DISPLAY. xcb_connect returns an object even when it fails, so the
    // error has to be asked for and the object still disconnected.
    xcb_connection_t* own = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(own)) {
        xcb_disconnect(own);
        return nullptr;
    }
    const xcb_setup_t *a = xcb_get_setup(qt), *b = xcb_get_setup(own);
    const xcb_screen_t *sa = onlyScreen(qt), *sb = onlyScreen(own);
    // The release number, root window and pixel size stand in for the server's identity. They are
    // compared before any disconnect because the setup data belongs to its connection.
    const bool same = a && b && sa && sb && a->release_number == b->release_number && sa->root == sb->root &&
                      sa->width_in_pixels == sb->width_in_pixels && sa->height_in_pixels == sb->height_in_pixels;
    if (same) return own;
    xcb_disconnect(own);
    return nullptr;
}

// On the main thread.
void refreshNativePointer() {
    // Filled in locally and stored whole at the end, so readers see one consistent set. A result
    // that is not readable is stored too: that is how direct reads stop when a screen's scale
    // changes.
    NativePointer native;
    // Null on a platform other than X11, which leaves the result unreadable.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    // With no screens there is no union to convert against, so that counts as unusable as well.
    bool unscaled = !QGuiApplication::screens().isEmpty();
    for (QScreen* s : QGuiApplication::screens()) {
        native.screens = native.screens.united(s->geometry());
        // The server answers in pixels, which match Qt's coordinates at a ratio of 1.0; at 2.0,
        // pixel 400 of a screen at the origin is Qt position 200.
        unscaled = unscaled && s->devicePixelRatio() == 1.0;
    }
    const xcb_screen_t* screen =
        connection && unscaled && !xcb_connection_has_error(connection) ? onlyScreen(connection) : nullptr;
    PointerState& state = pointerState();
    std::lock_guard guard(state.lock);
    if (state.closed) return;
    if (screen) {
        // Opened on the first usable refresh and kept for later ones. If opening fails, the next
        // refresh tries again.
        if (!state.own) state.own = openOwnConnection(connection);
        // Without one of our own the reads share Qt's connection (xcb is thread-safe).
        native.connection = state.own ? state.own : connection;
        native.root = screen->root;
        native.readable = true;
    }
    state.native = native;
}

// On the main thread: from the first read on, the screens' changes refresh what other threads use.
void watchScreens() {
    PointerState& state = pointerState();
    // Connects the signals once. Without an application the flag stays false, so a later call can
    // still do it.
    if (state.watching || !qGuiApp) return;
    state.watching = true;
    auto watch = [](QScreen* s) {
        // With qGuiApp as the context object, the connection ends together with the application.
        QObject::connect(s, &QScreen::geometryChanged, qGuiApp, [] { refreshNativePointer(); });
        QObject::connect(s, &QScreen::physicalDotsPerInchChanged, qGuiApp, [] { refreshNativePointer(); });
    };
    for (QScreen* s : QGuiApplication::screens()) watch(s);
    QObject::connect(qGuiApp, &QGuiApplication::screenAdded, qGuiApp, [watch](QScreen* s) {
        // A new screen needs its own signals watched, and it also changes the union.
        watch(s);
        refreshNativePointer();
    });
    QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, qGuiApp, [] { refreshNativePointer(); });
    QObject::connect(qGuiApp, &QGuiApplication::primaryScreenChanged, qGuiApp, [] { refreshNativePointer(); });
    // The first refresh, after which other threads can read directly if the display allows it.
    refreshNativePointer();
}

std::optional<gfx::Point> readPointer() {
    if (!detail::haveGuiApplication()) return std::nullopt;
    // Has to come before the lock below: it can reach refreshNativePointer(), which takes the same
    // non-recursive mutex.
    watchScreens();
    const QPoint g = QCursor::pos();
    const gfx::Point p = Screen::fromWindowSystem(gfx::Rect(g.x(), g.y(), 0, 0)).origin;
    std::lock_guard guard(pointerState().lock);
    // Stored as the answer for threads that cannot read the pointer themselves.
    pointerState().last = p;
    return p;
}

// Off the main thread: the pointer asked of the X server now, or nullopt where that cannot be.
// The lock is held over the round trip, so the connection cannot close under it.
std::optional<gfx::Point> readNativePointer() {
    PointerState& state = pointerState();
    std::lock_guard guard(state.lock);
    const NativePointer& native = state.native;
    // A broken connection would give no reply, so it is turned away before the request is sent.
    if (!native.readable || xcb_connection_has_error(native.connection)) return std::nullopt;
    xcb_query_pointer_reply_t* reply =
        xcb_query_pointer_reply(native.connection, xcb_query_pointer(native.connection, native.root), nullptr);
    if (!reply) return std::nullopt;
    const gfx::Point p = fromScreens(native.screens, reply->root_x, reply->root_y);
    // xcb allocates replies with malloc and leaves it to the caller to free them.
    std::free(reply);
    state.last = p;
    return p;
}
}  // namespace

namespace detail {
void forgetNativePointer() {
    PointerState& state = pointerState();
    // Waits for a round trip in progress to finish. After that readable is false, so later callers
    // take the fallback.
    std::lock_guard guard(state.lock);
    state.closed = true;
    state.native = NativePointer();
    // Closes our own connection; Qt's is left to Qt.
    if (state.own) xcb_disconnect(state.own);
    state.own = nullptr;
}
}  // namespace detail

// Tries the most direct source first. A thread that can neither use Qt nor reach the server gets
// the last stored position at once and queues a main-thread read that serves later calls, so it
// does not wait for the main thread's queue.
std::optional<gfx::Point> Event::mouseLocation() {
    if (dispatch::isMainThread()) return readPointer();
    if (std::optional<gfx::Point> now = readNativePointer()) return now;
    PointerState& state = pointerState();
    // exchange() returns the previous value, so in a burst of calls the first one queues the read
    // and the others skip it.
    if (!state.readQueued.exchange(true))
        dispatch::async(dispatch::main(), [] {
            // Cleared before the read, so a request that arrives during it can queue a fresh one.
            pointerState().readQueued = false;
            readPointer();
        });
    std::lock_guard guard(state.lock);
    // Empty until some read has succeeded.
    return state.last;
}

double Event::doubleClickInterval() {
    if (!detail::haveGuiApplication()) return 0.4;
    // Qt gives milliseconds: 400 becomes 0.4 seconds.
    return QGuiApplication::styleHints()->mouseDoubleClickInterval() / 1000.0;
}

namespace detail {
// Translates the bits independently, so Ctrl with Shift gives the command and shift flags
// together. The pairing has to agree with the modifier entries in keyTable(), or a key's code and
// its flag would name different keys.
uint32_t modifierFlagsFrom(Qt::KeyboardModifiers m) {
    uint32_t f = 0;
    if (m & Qt::ShiftModifier) f |= kShiftKeyMask;
    if (m & Qt::ControlModifier) f |= kCommandKeyMask;
    if (m & Qt::AltModifier) f |= kAlternateKeyMask;
    if (m & Qt::MetaModifier) f |= kControlKeyMask;
    if (m & Qt::KeypadModifier) f |= kNumericPadKeyMask;
    return f;
}

namespace {
// Qt names a key by its symbol while the layer wants its position, so several symbols may share
// one code. Keypad digits and operators are looked up in keypadTable() first.
const std::unordered_map<int, uint16_t>& keyTable() {
    using namespace keycode;
    static const std::unordered_map<int, uint16_t> table = {
        {Qt::Key_A, A},
        {Qt::Key_B, B},
        {Qt::Key_C, C},
        {Qt::Key_D, D},
        {Qt::Key_E, E},
        {Qt::Key_F, F},
        {Qt::Key_G, G},
        {Qt::Key_H, H},
        {Qt::Key_I, I},
        {Qt::Key_J, J},
        {Qt::Key_K, K},
        {Qt::Key_L, L},
        {Qt::Key_M, M},
        {Qt::Key_N, N},
        {Qt::Key_O, O},
        {Qt::Key_P, P},
        {Qt::Key_Q, Q},
        {Qt::Key_R, R},
        {Qt::Key_S, S},
        {Qt::Key_T, T},
        {Qt::Key_U, U},
        {Qt::Key_V, V},
        {Qt::Key_W, W},
        {Qt::Key_X, X},
        {Qt::Key_Y, Y},
        {Qt::Key_Z, Z},
        {Qt::Key_0, Num0},
        {Qt::Key_1, Num1},
        {Qt::Key_2, Num2},
        {Qt::Key_3, Num3},
        {Qt::Key_4, Num4},
        {Qt::Key_5, Num5},
        {Qt::Key_6, Num6},
        {Qt::Key_7, Num7},
        {Qt::Key_8, Num8},
        {Qt::Key_9, Num9},
        // Shifted symbols of a US layout land on their keys.
        {Qt::Key_ParenRight, Num0},
        {Qt::Key_Exclam, Num1},
        {Qt::Key_At, Num2},
        {Qt::Key_NumberSign, Num3},
        {Qt::Key_Dollar, Num4},
        {Qt::Key_Percent, Num5},
        {Qt::Key_AsciiCircum, Num6},
        {Qt::Key_Ampersand, Num7},
        {Qt::Key_Asterisk, Num8},
        {Qt::Key_ParenLeft, Num9},
        {Qt::Key_Minus, Minus},
        {Qt::Key_Underscore, Minus},
        {Qt::Key_Equal, Equal},
        {Qt::Key_Plus, Equal},
        {Qt::Key_BracketLeft, LeftBracket},
        {Qt::Key_BraceLeft, LeftBracket},
        {Qt::Key_BracketRight, RightBracket},
        {Qt::Key_BraceRight, RightBracket},
        {Qt::Key_Backslash, Backslash},
        {Qt::Key_Bar, Backslash},
        {Qt::Key_Semicolon, Semicolon},
        {Qt::Key_Colon, Semicolon},
        {Qt::Key_Apostrophe, Quote},
        {Qt::Key_QuoteDbl, Quote},
        {Qt::Key_Comma, Comma},
        {Qt::Key_Less, Comma},
        {Qt::Key_Period, Period},
        {Qt::Key_Greater, Period},
        {Qt::Key_Slash, Slash},
        {Qt::Key_Question, Slash},
        {Qt::Key_QuoteLeft, Grave},
        {Qt::Key_AsciiTilde, Grave},
        {Qt::Key_Return, Return},
        {Qt::Key_Enter, Return},
        {Qt::Key_Tab, Tab},
        {Qt::Key_Backtab, Tab},
        {Qt::Key_Space, Space},
        {Qt::Key_Backspace, Delete},
        {Qt::Key_Delete, ForwardDelete},
        {Qt::Key_Escape, Escape},
        {Qt::Key_Home, Home},
        {Qt::Key_End, End},
        {Qt::Key_PageUp, PageUp},
        {Qt::Key_PageDown, PageDown},
        {Qt::Key_Left, LeftArrow},
        {Qt::Key_Right, RightArrow},
        {Qt::Key_Up, UpArrow},
        {Qt::Key_Down, DownArrow},
        {Qt::Key_Help, Help},
        {Qt::Key_Insert, Help},
        {Qt::Key_Clear, KeypadClear},
        {Qt::Key_NumLock, KeypadClear},
        {Qt::Key_F1, F1},
        {Qt::Key_F2, F2},
        {Qt::Key_F3, F3},
        {Qt::Key_F4, F4},
        {Qt::Key_F5, F5},
        {Qt::Key_F6, F6},
        {Qt::Key_F7, F7},
        {Qt::Key_F8, F8},
        {Qt::Key_F9, F9},
        {Qt::Key_F10, F10},
        {Qt::Key_F11, F11},
        {Qt::Key_F12, F12},
        {Qt::Key_F13, F13},
        {Qt::Key_F14, F14},
        {Qt::Key_F15, F15},
        {Qt::Key_F16, F16},
        {Qt::Key_F17, F17},
        {Qt::Key_F18, F18},
        {Qt::Key_F19, F19},
        {Qt::Key_F20, F20},
        // Ctrl is Command, Meta (Super) is Control, Alt is Option.
        {Qt::Key_Shift, Shift},
        {Qt::Key_Control, Command},
        {Qt::Key_Meta, Control},
        {Qt::Key_Super_L, Control},
        {Qt::Key_Super_R, RightControl},
        {Qt::Key_Alt, Option},
        {Qt::Key_AltGr, RightOption},
        {Qt::Key_CapsLock, CapsLock},
        {Qt::Key_VolumeUp, VolumeUp},
        {Qt::Key_VolumeDown, VolumeDown},
        {Qt::Key_VolumeMute, Mute},
    };
    return table;
}

// Used when Qt marks a key as coming from the keypad: Key_5 is then Keypad5, where keyTable()
// would say Num5.
const std::unordered_map<int, uint16_t>& keypadTable() {
    using namespace keycode;
    static const std::unordered_map<int, uint16_t> table = {
        {Qt::Key_0, Keypad0},
        {Qt::Key_1, Keypad1},
        {Qt::Key_2, Keypad2},
        {Qt::Key_3, Keypad3},
        {Qt::Key_4, Keypad4},
        {Qt::Key_5, Keypad5},
        {Qt::Key_6, Keypad6},
        {Qt::Key_7, Keypad7},
        {Qt::Key_8, Keypad8},
        {Qt::Key_9, Keypad9},
        {Qt::Key_Period, KeypadDecimal},
        {Qt::Key_Comma, KeypadDecimal},
        {Qt::Key_Asterisk, KeypadMultiply},
        {Qt::Key_Plus, KeypadPlus},
        {Qt::Key_Minus, KeypadMinus},
        {Qt::Key_Slash, KeypadDivide},
        {Qt::Key_Equal, KeypadEquals},
        {Qt::Key_Enter, KeypadEnter},
        {Qt::Key_Clear, KeypadClear},
        {Qt::Key_NumLock, KeypadClear},
    };
    return table;
}

// The character a non-printing key reports, or 0.
char32_t specialCharacter(int key) {
    // Return and the keypad's Enter share a code in keyTable() but report different characters
    // here. Printing keys give 0, which tells keyEventFrom() to use Qt's text.
    switch (key) {
        case Qt::Key_Return: return U'\r';
        case Qt::Key_Enter: return 0x03;
        case Qt::Key_Tab: return U'\t';
        case Qt::Key_Backtab: return 0x19;
        case Qt::Key_Backspace: return 0x7F;
        case Qt::Key_Escape: return 0x1B;
        case Qt::Key_Up: return functionkey::UpArrow;
        case Qt::Key_Down: return functionkey::DownArrow;
        case Qt::Key_Left: return functionkey::LeftArrow;
        case Qt::Key_Right: return functionkey::RightArrow;
        case Qt::Key_Insert: return functionkey::Insert;
        case Qt::Key_Delete: return functionkey::Delete;
        case Qt::Key_Home: return functionkey::Home;
        case Qt::Key_End: return functionkey::End;
        case Qt::Key_PageUp: return functionkey::PageUp;
        case Qt::Key_PageDown: return functionkey::PageDown;
        case Qt::Key_Help: return functionkey::Help;
        default: break;
    }
    // Relies on both ranges running in step: F3 is two past Key_F1, so it gives functionkey::F1 +
    // 2.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return functionkey::F1 + char32_t(key - Qt::Key_F1);
    return 0;
}

// The keys whose press or release keyEventFrom() reports as a change of flags.
bool isModifierKey(int key) {
    switch (key) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Meta:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_CapsLock:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R: return true;
        default: return false;
    }
}

// Decides which keys carry the function flag. Backspace, Tab, Return and Escape have special
// characters but are not among them.
bool isFunctionKey(int key) {
    switch (key) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Delete:
        case Qt::Key_Help:
        case Qt::Key_Insert: return true;
        default: return key >= Qt::Key_F1 && key <= Qt::Key_F35;
    }
}

double seconds(const QInputEvent* e) { return double(e->timestamp()) / 1000.0; }
}  // namespace

uint16_t macKeyCode(int qtKey, Qt::KeyboardModifiers m) {
    // A keypad key that keypadTable() lacks, such as an arrow with number lock off, falls through
    // to the general table.
    if (m & Qt::KeypadModifier) {
        auto it = keypadTable().find(qtKey);
        if (it != keypadTable().end()) return it->second;
    }
    auto it = keyTable().find(qtKey);
    return it == keyTable().end() ? uint16_t(keycode::Unknown) : it->second;
}

// Turns a widget position into window coordinates with y counted up from the bottom: 100 down in a
// window 600 high gives 500.
gfx::Point windowLocation(QWidget* w, QPointF local) {
    QWidget* top = w->window();
    QPointF pt = w->mapTo(top, local);
    if (dynamic_cast<WindowWidget*>(top)) return {pt.x(), top->height() - pt.y()};
    // A view that is itself the top level adds its frame's origin: with the frame at (10, 20) and
    // 100 high, the point (5, 30) gives x = 15 and y = 120 - 30 = 90.
    if (View* root = viewForWidget(top)) return {root->frame().x() + pt.x(), root->frame().maxY() - pt.y()};
    return {pt.x(), top->height() - pt.y()};
}

namespace {
// Null when the widget's top level is not a WindowWidget, so an event may carry no window.
Window* windowOf(QWidget* w) {
    auto* ww = dynamic_cast<WindowWidget*>(w->window());
    return ww ? ww->window() : nullptr;
}
}  // namespace

namespace {
// The travel since the previous mouse event; a detached pointer is put back where it is held,
// so the next event measures from there again (main thread).
void setTravel(Event& ev, QPointF global) {
    // Shared by all widgets and kept in global coordinates, so travel carries on when the pointer
    // crosses from one to another. Empty before the first event, which therefore reports no
    // travel.
    static std::optional<QPointF> last;
    const bool moving = ev.type == EventType::MouseMoved || ev.type == EventType::LeftMouseDragged ||
                        ev.type == EventType::RightMouseDragged || ev.type == EventType::OtherMouseDragged;
    const std::optional<QPointF> pinned = pinnedPointer();
    // While the pointer is detached, travel is measured from where it is held, not from the
    // previous event.
    const std::optional<QPointF> from = pinned ? pinned : last;
    // Presses and releases move the reference point below but report no travel themselves.
    if (moving && from) {
        ev.deltaX = global.x() - from->x();
        // Global y grows downwards, so unlike the location a positive deltaY means down: from 100
        // to 130 gives 30.
        ev.deltaY = global.y() - from->y();
    }
    last = global;
    // Putting the pointer back can cause another move event, but that one arrives at the held
    // position: its travel is zero and this test fails, which ends the cycle.
    if (pinned && global != *pinned) {
        QCursor::setPos(pinned->toPoint());
        // Travel after the pointer is attached again then starts from the held position.
        last = pinned;
    }
}
}  // namespace

Event mouseEventFrom(QWidget* w, QMouseEvent* e, EventType type) {
    // The caller picks the type, and the click count is set to 1 here whatever the type.
    Event ev = Event::mouseEvent(type, windowLocation(w, e->position()), modifierFlagsFrom(e->modifiers()), 1);
    ev.timestamp = seconds(e);
    ev.window = windowOf(w);
    setTravel(ev, e->globalPosition());
    Qt::MouseButton b = e->button();
    // Qt names no button on a move, so a drag takes it from the buttons held, left before right:
    // with both down it counts as a left drag.
    if (b == Qt::NoButton)
        b = (e->buttons() & Qt::LeftButton)    ? Qt::LeftButton
            : (e->buttons() & Qt::RightButton) ? Qt::RightButton
                                               : Qt::MiddleButton;
    // Replaces the number Event::mouseEvent() chose from the type, so the back button gives 3 and
    // further ones 4.
    ev.buttonNumber = b == Qt::LeftButton     ? 0
                      : b == Qt::RightButton  ? 1
                      : b == Qt::MiddleButton ? 2
                      : b == Qt::BackButton   ? 3
                                              : 4;
    // A move with nothing held would otherwise have come out of the choice above as the middle
    // button.
    if (type == EventType::MouseMoved) ev.buttonNumber = 0;
    return ev;
}

Event keyEventFrom(QWidget* w, QKeyEvent* e, EventType type) {
    Event ev;
    int key = e->key();
    // Modifier keys override the caller's type, so their press and release both arrive as
    // FlagsChanged.
    ev.type = isModifierKey(key) ? EventType::FlagsChanged : type;
    ev.modifierFlags = modifierFlagsFrom(e->modifiers());
    ev.keyCode = macKeyCode(key, e->modifiers());
    ev.isARepeat = e->isAutoRepeat();
    ev.timestamp = seconds(e);
    ev.window = windowOf(w);
    if (isFunctionKey(key)) {
        ev.modifierFlags |= kFunctionKeyMask;
        // Arrows carry the keypad flag even when they come from the main keyboard.
        if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right)
            ev.modifierFlags |= kNumericPadKeyMask;
    }
    // Flag changes carry a key code but no characters.
    if (ev.type == EventType::FlagsChanged) return ev;
    // Checked before Qt's text so that Backspace reports 0x7F whatever that text holds.
    if (char32_t special = specialCharacter(key)) {
        ev.characters = ev.charactersIgnoringModifiers = utf8FromCodePoint(special);
        return ev;
    }
    std::string text = ss(e->text());
    bool shifted = e->modifiers() & Qt::ShiftModifier;
    // Qt's letter codes equal the capital ASCII letters, so Shift keeps the code and its absence
    // moves it to lower case: Key_C gives "c". Only Shift is looked at, so caps lock can change
    // `characters` but not this field. Ctrl+C, with text 0x03, ends as "c" in both.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        // Command (Ctrl) turns Qt's text into control characters; the layer reports the letter.
        char letter = char(shifted ? key : key - Qt::Key_A + 'a');
        ev.charactersIgnoringModifiers = std::string(1, letter);
        if (text.empty() || (static_cast<unsigned char>(text[0]) < 0x20)) text = ev.charactersIgnoringModifiers;
    } else if (key >= 0x20 && key < 0x7F) {
        // Other printable ASCII keys have their character as the key value, which stands in when
        // Qt's text is empty or a control character. Here Shift still shows in both fields:
        // Shift+1 on a US layout gives "!".
        if (text.empty() || static_cast<unsigned char>(text[0]) < 0x20) text = std::string(1, char(key));
        ev.charactersIgnoringModifiers = text;
    } else {
        // Keys beyond ASCII, such as accented letters, keep Qt's text as it is, even when empty.
        ev.charactersIgnoringModifiers = text;
    }
    ev.characters = text;
    return ev;
}

Event wheelEventFrom(QWidget* w, QWheelEvent* e) {
    Event ev = Event::mouseEvent(EventType::ScrollWheel, windowLocation(w, e->position()),
                                 modifierFlagsFrom(e->modifiers()), 0);
    ev.timestamp = seconds(e);
    ev.window = windowOf(w);
    // Qt: angle deltas in eighths of a degree (120 per notch), positive away from the user.
    QPoint angle = e->angleDelta();
    QPoint pixels = e->pixelDelta();
    // One notch gives 1.0, and a finer wheel reporting 60 gives 0.5.
    ev.deltaX = angle.x() / 120.0;
    ev.deltaY = angle.y() / 120.0;
    // Pixel deltas come from devices such as touchpads and are passed on as they are. Without them
    // the notch value is multiplied by ten, so one notch scrolls by 10.
    ev.hasPreciseScrollingDeltas = !pixels.isNull();
    ev.scrollingDeltaX = ev.hasPreciseScrollingDeltas ? pixels.x() : ev.deltaX * 10;
    ev.scrollingDeltaY = ev.hasPreciseScrollingDeltas ? pixels.y() : ev.deltaY * 10;
    return ev;
}
}  // namespace detail
}  // namespace ui

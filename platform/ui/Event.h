#pragma once

#include <optional>
// Input events with the original's key codes and modifier masks: stored key codes are the
// Mac virtual key codes, so saved key bindings are portable. On Linux the Ctrl key is
// Command, Alt is Option and the Meta (Super) key is Control.

#include <cstdint>
#include <string>

#include "platform/foundation/Geometry.h"

namespace ui {
class Window;

enum class EventType {
    LeftMouseDown,
    LeftMouseUp,
    LeftMouseDragged,
    RightMouseDown,
    RightMouseUp,
    RightMouseDragged,
    OtherMouseDown,
    OtherMouseUp,
    OtherMouseDragged,
    MouseMoved,
    MouseEntered,
    MouseExited,
    ScrollWheel,
    KeyDown,
    KeyUp,
    FlagsChanged,
};

// Modifier masks.
enum ModifierFlags : uint32_t {
    kAlphaShiftKeyMask = 1u << 16,
    kShiftKeyMask = 1u << 17,
    kControlKeyMask = 1u << 18,
    kAlternateKeyMask = 1u << 19,  // Option
    kCommandKeyMask = 1u << 20,
    kNumericPadKeyMask = 1u << 21,
    kHelpKeyMask = 1u << 22,
    kFunctionKeyMask = 1u << 23,
    kDeviceIndependentModifierFlagsMask = 0xffff0000u,
};

// Mac virtual key codes.
namespace keycode {
enum : uint16_t {
    A = 0x00,
    S = 0x01,
    D = 0x02,
    F = 0x03,
    H = 0x04,
    G = 0x05,
    Z = 0x06,
    X = 0x07,
    C = 0x08,
    V = 0x09,
    B = 0x0B,
    Q = 0x0C,
    W = 0x0D,
    E = 0x0E,
    R = 0x0F,
    Y = 0x10,
    T = 0x11,
    Num1 = 0x12,
    Num2 = 0x13,
    Num3 = 0x14,
    Num4 = 0x15,
    Num6 = 0x16,
    Num5 = 0x17,
    Equal = 0x18,
    Num9 = 0x19,
    Num7 = 0x1A,
    Minus = 0x1B,
    Num8 = 0x1C,
    Num0 = 0x1D,
    RightBracket = 0x1E,
    O = 0x1F,
    U = 0x20,
    LeftBracket = 0x21,
    I = 0x22,
    P = 0x23,
    Return = 0x24,
    L = 0x25,
    J = 0x26,
    Quote = 0x27,
    K = 0x28,
    Semicolon = 0x29,
    Backslash = 0x2A,
    Comma = 0x2B,
    Slash = 0x2C,
    N = 0x2D,
    M = 0x2E,
    Period = 0x2F,
    Tab = 0x30,
    Space = 0x31,
    Grave = 0x32,
    Delete = 0x33,
    Escape = 0x35,
    Command = 0x37,
    Shift = 0x38,
    CapsLock = 0x39,
    Option = 0x3A,
    Control = 0x3B,
    RightShift = 0x3C,
    RightOption = 0x3D,
    RightControl = 0x3E,
    Function = 0x3F,
    F17 = 0x40,
    KeypadDecimal = 0x41,
    KeypadMultiply = 0x43,
    KeypadPlus = 0x45,
    KeypadClear = 0x47,
    VolumeUp = 0x48,
    VolumeDown = 0x49,
    Mute = 0x4A,
    KeypadDivide = 0x4B,
    KeypadEnter = 0x4C,
    KeypadMinus = 0x4E,
    F18 = 0x4F,
    F19 = 0x50,
    KeypadEquals = 0x51,
    Keypad0 = 0x52,
    Keypad1 = 0x53,
    Keypad2 = 0x54,
    Keypad3 = 0x55,
    Keypad4 = 0x56,
    Keypad5 = 0x57,
    Keypad6 = 0x58,
    Keypad7 = 0x59,
    F20 = 0x5A,
    Keypad8 = 0x5B,
    Keypad9 = 0x5C,
    F5 = 0x60,
    F6 = 0x61,
    F7 = 0x62,
    F3 = 0x63,
    F8 = 0x64,
    F9 = 0x65,
    F11 = 0x67,
    F13 = 0x69,
    F16 = 0x6A,
    F14 = 0x6B,
    F10 = 0x6D,
    F12 = 0x6F,
    F15 = 0x71,
    Help = 0x72,
    Home = 0x73,
    PageUp = 0x74,
    ForwardDelete = 0x75,
    F4 = 0x76,
    End = 0x77,
    F2 = 0x78,
    PageDown = 0x79,
    F1 = 0x7A,
    LeftArrow = 0x7B,
    RightArrow = 0x7C,
    DownArrow = 0x7D,
    UpArrow = 0x7E,
    Unknown = 0xFFFF,
};
}  // namespace keycode

// Characters the function keys report (private-use code points).
namespace functionkey {
enum : char32_t {
    UpArrow = 0xF700,
    DownArrow = 0xF701,
    LeftArrow = 0xF702,
    RightArrow = 0xF703,
    F1 = 0xF704,  // F2..F35 follow
    Insert = 0xF727,
    Delete = 0xF728,
    Home = 0xF729,
    End = 0xF72B,
    PageUp = 0xF72C,
    PageDown = 0xF72D,
    Help = 0xF746,
};
}  // namespace functionkey

class Event {
public:
    EventType type = EventType::MouseMoved;
    gfx::Point locationInWindow;
    uint32_t modifierFlags = 0;
    double timestamp = 0;  // seconds
    Window* window = nullptr;

    // Mouse.
    int clickCount = 0;
    int buttonNumber = 0;  // 0 left, 1 right, 2 middle, ...

    // Keys.
    uint16_t keyCode = keycode::Unknown;
    std::string characters;                   // UTF-8
    std::string charactersIgnoringModifiers;  // UTF-8
    bool isARepeat = false;

    // Mouse moves and drags: deltaX/Y, the pointer's travel since the previous mouse event in
    // points (y grows downwards). Scrolling: deltaX/Y in lines, scrollingDeltaX/Y in points
    // (precise on touch pads).
    double deltaX = 0, deltaY = 0;
    double scrollingDeltaX = 0, scrollingDeltaY = 0;
    bool hasPreciseScrollingDeltas = false;

    bool isMouse() const { return type <= EventType::MouseExited; }
    bool isKey() const {
        return type == EventType::KeyDown || type == EventType::KeyUp || type == EventType::FlagsChanged;
    }
    bool command() const { return modifierFlags & kCommandKeyMask; }
    bool shift() const { return modifierFlags & kShiftKeyMask; }
    bool option() const { return modifierFlags & kAlternateKeyMask; }
    bool control() const { return modifierFlags & kControlKeyMask; }

    // Test and synthesis helpers.
    static Event mouseEvent(EventType type, gfx::Point locationInWindow, uint32_t modifiers = 0, int clickCount = 1);
    static Event keyEvent(EventType type, uint16_t keyCode, const std::string& characters, uint32_t modifiers = 0);

    // The current modifier state and pressed mouse buttons (bit 0 left, 1 right, 2 middle).
    static uint32_t currentModifierFlags();
    static uint32_t pressedMouseButtons();
    // The pointer in global screen points (origin at the lower left, y up), wherever it is, read
    // from the window system. Off the main thread, once the main thread has read it, it is asked
    // of the X server directly; where that cannot be (scaled screens, several X screens, another
    // window system) it is the last position read on the main thread, and a fresh read is queued
    // there. nullopt before the first read or without a window system.
    static std::optional<gfx::Point> mouseLocation();
    // Double-click interval in seconds.
    static double doubleClickInterval();
};

// UTF-8 of one code point (function-key characters included).
std::string utf8FromCodePoint(char32_t c);
}  // namespace ui

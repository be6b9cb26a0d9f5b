#pragma once
// Mouse cursors: a shape set on a view, or for the whole application while pushed.

namespace ui {
enum class CursorType {
    Arrow,
    IBeam,
    PointingHand,
    Crosshair,
    ClosedHand,
    OpenHand,
    ResizeLeftRight,
    ResizeUpDown,
    OperationNotAllowed,
    DragCopy
};

class Cursor {
public:
    explicit Cursor(CursorType type = CursorType::Arrow) : type_(type) {}
    static Cursor arrowCursor() { return Cursor(CursorType::Arrow); }
    static Cursor pointingHandCursor() { return Cursor(CursorType::PointingHand); }
    static Cursor IBeamCursor() { return Cursor(CursorType::IBeam); }
    static Cursor crosshairCursor() { return Cursor(CursorType::Crosshair); }
    CursorType type() const { return type_; }

    // Makes this the application's cursor until pop() (main thread).
    void push() const;
    static void pop();
    // Hides the cursor until unhide(); calls nest.
    static void hide();
    static void unhide();
    // Detached (false), the pointer stays where it is: mouse events still report their travel
    // (Event::deltaX/deltaY) until it is attached again (main thread).
    static void setAssociatedWithMouse(bool associated);
    static bool associatedWithMouse();

private:
    CursorType type_;
};
}  // namespace ui

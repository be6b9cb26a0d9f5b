/*
 * Routes an input event to the handler for its type and, unless a subclass overrides that handler,
 * along the responder chain until one does or the chain ends. The virtual handlers share one
 * default body, which hands the same event to the same method of nextResponder().
 */
#include "platform/ui/Responder.h"

namespace ui {
// Calls the method on the next responder directly, so the type is not examined again on the way. A
// null next responder drops the event. The chain must not loop, since each hop is a nested call.
#define JEXO_FORWARD(method)                                    \
    void Responder::method(const Event& e) {                    \
        if (Responder* next = nextResponder()) next->method(e); \
    }
JEXO_FORWARD(mouseDown)
JEXO_FORWARD(mouseDragged)
JEXO_FORWARD(mouseUp)
JEXO_FORWARD(rightMouseDown)
JEXO_FORWARD(rightMouseDragged)
JEXO_FORWARD(rightMouseUp)
JEXO_FORWARD(otherMouseDown)
JEXO_FORWARD(otherMouseDragged)
JEXO_FORWARD(otherMouseUp)
JEXO_FORWARD(mouseMoved)
JEXO_FORWARD(mouseEntered)
JEXO_FORWARD(mouseExited)
JEXO_FORWARD(scrollWheel)
JEXO_FORWARD(keyDown)
JEXO_FORWARD(keyUp)
JEXO_FORWARD(flagsChanged)
#undef JEXO_FORWARD

void Responder::dispatchEvent(const Event& e) {
    // With no default case, a type not listed here reaches no handler.
    switch (e.type) {
        case EventType::LeftMouseDown: mouseDown(e); break;
        case EventType::LeftMouseUp: mouseUp(e); break;
        case EventType::LeftMouseDragged: mouseDragged(e); break;
        case EventType::RightMouseDown: rightMouseDown(e); break;
        case EventType::RightMouseUp: rightMouseUp(e); break;
        case EventType::RightMouseDragged: rightMouseDragged(e); break;
        case EventType::OtherMouseDown: otherMouseDown(e); break;
        case EventType::OtherMouseUp: otherMouseUp(e); break;
        case EventType::OtherMouseDragged: otherMouseDragged(e); break;
        case EventType::MouseMoved: mouseMoved(e); break;
        case EventType::MouseEntered: mouseEntered(e); break;
        case EventType::MouseExited: mouseExited(e); break;
        case EventType::ScrollWheel: scrollWheel(e); break;
        case EventType::KeyDown: keyDown(e); break;
        case EventType::KeyUp: keyUp(e); break;
        case EventType::FlagsChanged: flagsChanged(e); break;
    }
}
}  // namespace ui

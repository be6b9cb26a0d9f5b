#pragma once
// The base of views and windows: event methods that pass unhandled events on to the next
// responder (view → superview → window), and first-responder status.

#include "platform/foundation/Object.h"
#include "platform/ui/Event.h"

namespace ui {
class Responder : public Object {
public:
    virtual Responder* nextResponder() const { return nextResponder_; }
    void setNextResponder(Responder* r) { nextResponder_ = r; }

    virtual bool acceptsFirstResponder() const { return false; }
    // Answer false to refuse the change.
    virtual bool becomeFirstResponder() { return true; }
    virtual bool resignFirstResponder() { return true; }

    // Each passes the event to the next responder unless overridden.
    virtual void mouseDown(const Event& e);
    virtual void mouseDragged(const Event& e);
    virtual void mouseUp(const Event& e);
    virtual void rightMouseDown(const Event& e);
    virtual void rightMouseDragged(const Event& e);
    virtual void rightMouseUp(const Event& e);
    virtual void otherMouseDown(const Event& e);
    virtual void otherMouseDragged(const Event& e);
    virtual void otherMouseUp(const Event& e);
    virtual void mouseMoved(const Event& e);
    virtual void mouseEntered(const Event& e);
    virtual void mouseExited(const Event& e);
    virtual void scrollWheel(const Event& e);
    virtual void keyDown(const Event& e);
    virtual void keyUp(const Event& e);
    virtual void flagsChanged(const Event& e);

    // Calls the method matching the event's type.
    void dispatchEvent(const Event& e);

protected:
    Responder() = default;

private:
    Responder* nextResponder_ = nullptr;
};
}  // namespace ui

#pragma once
// A button control waiting for an offscreen render: the class-wide render list the UI-item
// render loop walks (ButtonUIObject::_renderAllButtons). The list holds its members weakly; a
// control joins it while it is in a window and leaves it when it leaves the window.

#include "platform/basics/MutNRLockArray.h"
#include "platform/foundation/Object.h"

class ButtonRenderTarget : public Object {
public:
    virtual bool drawsInGL() const = 0;
    virtual bool needsRender() const = 0;
    // On the render loop's thread.
    virtual void renderToBitmap() = 0;
    virtual bool renderedNeedsDisplay() const = 0;
    // Main thread only.
    virtual void setNeedsDisplay(bool flag) = 0;
    static const Ref<MutNRLockArray<ButtonRenderTarget>>& renderList();
    // Joins the list once; leaving is by identity, also during teardown.
    static void joinRenderList(const Ref<ButtonRenderTarget>& target);
    static void leaveRenderList(const ButtonRenderTarget* target);
    static bool inRenderList(const ButtonRenderTarget* target);
};

#pragma once
// What an item model asks of the views that show it (the controls and the GL views). Views
// hold their model weakly and the model holds its views weakly.

#include <cstdint>

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"

class KXUIObject;

class UIObjectViewProtocol : public Object {
public:
    // Modifier masks of mouseDownModifierFlags.
    enum : uint64_t { kOptionKeyMask = 1ull << 19, kCommandKeyMask = 1ull << 20 };

    virtual Ref<KXUIObject> myObject() const = 0;
    virtual void setMyObject(const Ref<KXUIObject>& object) = 0;
    // Rebuild the sprite layout and redraw.
    virtual void setSpritesNeedUpdate() = 0;
    // Redraw the cached image.
    virtual void setNeedsRender() = 0;
    virtual bool drawsInGL() const { return false; }
    virtual bool mouseIsDown() const { return false; }
    virtual uint64_t mouseDownModifierFlags() const { return 0; }
    // Whether the sprite the mouse holds is one of the envelope handles.
    virtual bool envHandleInUse() const { return false; }
    virtual bool hasWindow() const { return false; }
    virtual gfx::Rect visibleRect() const { return {}; }
    virtual double boundsWidth() const { return 0; }
};

/*
 * Saves the calling thread's EGL binding together with the engine's own record of its current
 * context, and puts both back as a pair, so the two still agree once a temporary bind is undone.
 */
#include "platform/gl/ContextBinding.h"

#include <EGL/egl.h>

#include "platform/foundation/Log.h"
#include "platform/gl/Context.h"

namespace gl {

ContextBinding ContextBinding::capture() {
    ContextBinding b;
    b.display = eglGetCurrentDisplay();
    b.context = eglGetCurrentContext();
    b.draw = eglGetCurrentSurface(EGL_DRAW);
    b.read = eglGetCurrentSurface(EGL_READ);
    b.engine = Context::threadCurrent();
    return b;
}

void ContextBinding::restore() const {
    if (context == EGL_NO_CONTEXT) {
        Context::clearCurrent();
        return;
    }
    if (!eglMakeCurrent(display, draw, read, context)) {
        KXLog("err: could not restore the previous GL context (0x%x)", eglGetError());
    }
    Context::threadCurrent() = engine;
}

}  // namespace gl

#pragma once
// The EGL binding of the calling thread (display, surfaces, context and the engine context it
// stands for), saved so that a temporary bind can be undone.

#include "platform/foundation/Object.h"

namespace gl {

class Context;

struct ContextBinding {
    void* display = nullptr;
    void* draw = nullptr;
    void* read = nullptr;
    void* context = nullptr;
    WeakRef<Context> engine;

    static ContextBinding capture();
    // Rebinds what was captured (or unbinds, when nothing was bound).
    void restore() const;
};

}  // namespace gl

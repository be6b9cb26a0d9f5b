#pragma once
// Scoped use of a context from any thread: takes the context lock, binds the context on the
// calling thread (emptying its trash) and, when it goes, restores the thread's previous binding
// and unlocks. Nests, also with the same context.

#include "platform/gl/ContextBinding.h"

namespace gl {

class ContextLock {
public:
    explicit ContextLock(const Ref<Context>& context);
    ~ContextLock();
    ContextLock(const ContextLock&) = delete;
    ContextLock& operator=(const ContextLock&) = delete;

    // False when there was no context, it could not be bound, or the process is exiting (then GL
    // calls must not follow).
    bool bound() const { return bound_; }
    explicit operator bool() const { return bound_; }
    const Ref<Context>& context() const { return context_; }

private:
    Ref<Context> context_;
    ContextBinding saved_;
    bool locked_ = false;
    bool bound_ = false;
    bool rebound_ = false;
};

}  // namespace gl

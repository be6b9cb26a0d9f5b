/*
 * Locks the context before binding it and undoes both in reverse order, so the thread's previous
 * binding is back before another thread can take the lock.
 */
#include "platform/gl/ContextLock.h"

#include "platform/gl/Context.h"
#include "platform/gl/Display.h"

namespace gl {

ContextLock::ContextLock(const Ref<Context>& context) : context_(context) {
    if (!context_ || Context::isClosed()) return;
    context_->lock();
    // close() may have begun while this thread waited for the lock.
    if (Context::isClosed()) {
        context_->unlock();
        return;
    }
    locked_ = true;
    Display::bindAPI();
    if (Context::current() == context_) {
        context_->emptyTrash();
        bound_ = true;
        return;
    }
    saved_ = ContextBinding::capture();
    bound_ = context_->makeCurrent();
    rebound_ = bound_;
}

ContextLock::~ContextLock() {
    if (!locked_) return;
    if (rebound_) saved_.restore();
    context_->unlock();
}

}  // namespace gl

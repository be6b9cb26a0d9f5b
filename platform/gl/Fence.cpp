/*
 * Puts a GL sync object into the current context's command stream and lets other contexts wait on
 * it or poll it. The engine context current at insertion is recorded as owner, and the sync is
 * later released through it. Waiting and polling ask EGL merely whether a context is current, so a
 * context unknown to the engine passes too.
 */
#include "platform/gl/Fence.h"

#include <EGL/egl.h>

#include <algorithm>

#include "platform/foundation/Log.h"
#include "platform/gl/Context.h"

namespace gl {
namespace {

bool haveContext(const char* what) {
    if (eglGetCurrentContext() != EGL_NO_CONTEXT) return true;
    KXLog("err: %s without a current GL context", what);
    return false;
}

}  // namespace

Ref<Fence> Fence::insert() {
    Ref<Context> ctx = Context::current();
    if (!ctx) {
        KXLog("err: gl::Fence::insert without a current engine context");
        return nullptr;
    }
    GLsync sync = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (!sync) {
        KXLog("err: glFenceSync failed (0x%x)", glGetError());
        return nullptr;
    }
    // A sync still queued here might never signal for a waiter elsewhere, because the flush bit in
    // clientWait flushes the waiter's own context, not this one.
    glFlush();
    return makeObject<Fence>(sync, WeakRef<Context>(ctx));
}

Fence::WaitResult Fence::clientWait(std::chrono::nanoseconds timeout) {
    if (!sync_ || !haveContext("gl::Fence::clientWait")) return WaitResult::Failed;
    // A negative timeout becomes 0, a plain poll; unclamped, -1 ns would turn into a huge unsigned
    // wait below.
    timeout = std::clamp<std::chrono::nanoseconds>(timeout, std::chrono::nanoseconds(0), kMaxWait);
    switch (glClientWaitSync(sync_, GL_SYNC_FLUSH_COMMANDS_BIT, GLuint64(timeout.count()))) {
        case GL_ALREADY_SIGNALED:
        case GL_CONDITION_SATISFIED: return WaitResult::Signaled;
        case GL_TIMEOUT_EXPIRED: return WaitResult::TimedOut;
        default: return WaitResult::Failed;
    }
}

bool Fence::waitOnServer() {
    if (!sync_ || !haveContext("gl::Fence::waitOnServer")) return false;
    // Queues the wait and returns, so true does not mean the fence has signalled.
    glWaitSync(sync_, 0, GL_TIMEOUT_IGNORED);
    return true;
}

bool Fence::isSignaled() const {
    if (!sync_ || !haveContext("gl::Fence::isSignaled")) return false;
    GLint status = GL_UNSIGNALED;
    glGetSynciv(sync_, GL_SYNC_STATUS, 1, nullptr, &status);
    return status == GL_SIGNALED;
}

void Fence::prepareToBeDeleted() {
    if (objectDeleted()) return;
    Context::releaseSync(owner_, sync_);
    sync_ = nullptr;
    Object::prepareToBeDeleted();
}

}  // namespace gl

#pragma once
// A GL sync object: inserted into the command stream of the context current on one thread,
// waited for on another thread or context of the share group, deleted from any thread (through
// the owner's trash when the owner is not current there).

#include <GL/gl.h>

#include <chrono>

#include "platform/foundation/Object.h"

namespace gl {

class Context;

class Fence : public Object {
    friend struct ::ObjectFactory;

public:
    enum class WaitResult { Signaled, TimedOut, Failed };

    // Longest client wait accepted; longer timeouts are cut to it.
    static constexpr std::chrono::milliseconds kMaxWait{10000};

    // A fence after the commands issued so far in the current context, flushed so that other
    // contexts can wait for it. nullptr (with an "err:" line) without a current engine context.
    static Ref<Fence> insert();

    // Blocks the calling thread until the fence is signalled or the timeout passes. A context of
    // the share group must be current on the calling thread.
    WaitResult clientWait(std::chrono::nanoseconds timeout);
    // Makes the current context's later commands wait for the fence on the GPU (no blocking).
    bool waitOnServer();
    // Polls without blocking (a context of the share group must be current).
    bool isSignaled() const;

    GLsync sync() const { return sync_; }

    void prepareToBeDeleted() override;

protected:
    Fence(GLsync sync, WeakRef<Context> owner) : sync_(sync), owner_(std::move(owner)) {}

private:
    GLsync sync_ = nullptr;
    WeakRef<Context> owner_;
};

}  // namespace gl

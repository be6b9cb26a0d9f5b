#pragma once
// The context of a common back end (the image-filter or composition scenes): prepared with the
// context to share with, made when the first scene asks for it, so a session that renders no
// such scene makes none.

#include <mutex>

#include "platform/gl/Context.h"

class CommonBackendContext {
public:
    // The first non-null context given stands.
    void prepare(const Ref<gl::Context>& shareWith) {
        if (!shareWith) return;
        std::lock_guard guard(lock_);
        if (!shareWith_) shareWith_ = shareWith;
    }
    // nullptr until made.
    Ref<gl::Context> existing() const {
        std::lock_guard guard(lock_);
        return context_;
    }
    // Made on the first call after prepare(); nullptr before it or when no context can be made.
    Ref<gl::Context> make() {
        std::lock_guard guard(lock_);
        if (!context_ && shareWith_) context_ = gl::Context::create(shareWith_);
        return context_;
    }

private:
    mutable std::mutex lock_;
    Ref<gl::Context> shareWith_;
    Ref<gl::Context> context_;
};

/*
 * Keeps a ring of depth + 1 pixel-buffer slots: a push starts a texture read into the slot at
 * next_ and moves on, and a fetch maps the slot next_ then points at, the oldest one. The first
 * push creates the GL context and the slots. A push that returns early moves neither next_ nor
 * pushes_. Push, fetch and teardown hold lock_ and bind the streamer's own context before they
 * touch GL objects.
 */
#include "app/effects/builtin/PBOGLCPUStreamer.h"

#include <GL/glext.h>

#include <cstring>

#include "platform/bufferpool/KXBufferPool.h"
#include "platform/gl/ContextLock.h"
#include "platform/gl/GLBinders.h"

Ref<PBOGLCPUStreamer> PBOGLCPUStreamer::initWithDepth(int depth) {
    if (depth < 1) return nullptr;
    return makeObject<PBOGLCPUStreamer>(depth);
}

// Caller holds lock_. The context is made once and shares with that of the first buffer pushed, so
// that texture names can be used here; when creation fails, context_ stays null and the next push
// tries again.
bool PBOGLCPUStreamer::setUp(const Ref<KXBuffer>& buffer) {
    if (context_) return true;
    Ref<gl::Context> share = buffer->context();
    if (!share)
        if (Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool()) share = pool->context();
    context_ = gl::Context::create(share);
    if (!context_) return false;
    slots_.assign(size_t(depth_) + 1, Slot{});
    return true;
}

void PBOGLCPUStreamer::setNextTexBufferForStream(const Ref<KXBuffer>& buffer) {
    if (objectDeleted() || !buffer || !buffer->name()) return;
    std::lock_guard guard(lock_);
    if (!setUp(buffer)) return;
    gl::ContextLock lock(context_);
    if (!lock.bound()) return;
    Slot& slot = slots_[next_];
    const gfx::Size texSize = buffer->size();
    const gfx::Rect src = buffer->srcRect();
    const GLsizei w = GLsizei(src.size.width), h = GLsizei(src.size.height);
    const GLsizei tw = GLsizei(texSize.width), th = GLsizei(texSize.height);
    if (w < 1 || h < 1 || tw < 1 || th < 1) return;
    if (!slot.pbo) glGenBuffers(1, &slot.pbo);
    if (slot.fence) glDeleteSync(slot.fence);
    // The whole texture goes into the buffer; the source rectangle is cut out on the CPU.
    {
        gl::ScopedBufferBinding pack(GL_PIXEL_PACK_BUFFER, slot.pbo);
        glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(tw) * th * 4, nullptr, GL_STREAM_READ);
        gl::ScopedPackState rows(0, 1);
        gl::ScopedTextureBinding bind(buffer->target(), buffer->name());
        // With a pack buffer bound, the last argument is an offset into that buffer and not a CPU
        // address, so the call can return before the pixels have arrived.
        glGetTexImage(buffer->target(), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    slot.fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
    slot.size = texSize;
    slot.src = src;
    slot.filled = true;
    next_ = (next_ + 1) % slots_.size();
    ++pushes_;
}

Ref<KXBuffer> PBOGLCPUStreamer::copyAndGetCPUBufferForStream() {
    if (objectDeleted()) return nullptr;
    std::lock_guard guard(lock_);
    // With depth 1, push A fills slot 0 and leaves pushes_ at 1, so nothing comes back; push B
    // fills slot 1, next_ wraps to 0 and the fetch reads A.
    if (!context_ || pushes_ <= depth_) return nullptr;
    // With depth + 1 slots, the push `depth` before the latest is the one the next push
    // overwrites.
    Slot& slot = slots_[next_];
    if (!slot.filled || !slot.pbo) return nullptr;
    Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
    if (!pool) return nullptr;
    const gfx::Rect src = slot.src;
    Ref<KXBuffer> out = pool->allocRGBACPUBufferSized(src.size);
    if (!out || !out->pixels()) return nullptr;
    gl::ContextLock lock(context_);
    if (!lock.bound()) return nullptr;
    if (slot.fence) {
        glClientWaitSync(slot.fence, GL_SYNC_FLUSH_COMMANDS_BIT, GLuint64(1000000000));
        glDeleteSync(slot.fence);
        slot.fence = nullptr;
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.pbo);
    const auto* mapped = static_cast<const uint8_t*>(glMapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY));
    if (mapped) {
        const size_t tw = size_t(slot.size.width), w = size_t(src.size.width);
        auto* dst = static_cast<uint8_t*>(out->pixels());
        // Source rows are tw pixels long, destination rows w: with tw = 640 and an origin of (10,
        // 2), the first row starts at byte (2 * 640 + 10) * 4 = 5160.
        for (size_t y = 0; y < size_t(src.size.height); ++y)
            std::memcpy(dst + y * w * 4, mapped + ((y + size_t(src.origin.y)) * tw + size_t(src.origin.x)) * 4, w * 4);
        glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    return mapped ? out : nullptr;
}

// Caller holds lock_ and resets context_ only afterwards, since the fences and buffers are deleted
// with that context bound.
void PBOGLCPUStreamer::releaseSlots() {
    if (!context_) return;
    gl::ContextLock lock(context_);
    if (!lock.bound()) return;
    for (Slot& slot : slots_) {
        if (slot.fence) glDeleteSync(slot.fence);
        if (slot.pbo) glDeleteBuffers(1, &slot.pbo);
        slot = Slot{};
    }
}

void PBOGLCPUStreamer::prepareToBeDeleted() {
    if (objectDeleted()) return;
    {
        std::lock_guard guard(lock_);
        releaseSlots();
        context_.reset();
    }
    Object::prepareToBeDeleted();
}

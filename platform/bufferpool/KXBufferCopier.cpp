/*
 * Copies pixels between buffers whose regions are given by their source rectangles. Public calls
 * meet in copy(), which checks both regions and then picks a path: a framebuffer blit between
 * textures, a row-by-row memory copy, or a transfer between memory and a texture. GL work runs in
 * the scene's own context, with renderThreadLock_ taken before the context lock, and uses two
 * framebuffers made on first need. The flip flag follows the pixels; the time stamp is carried
 * over only when copyToNewBuffer makes the destination.
 */
#include "platform/bufferpool/KXBufferCopier.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/bufferpool/GLErrors.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/LockedValue.h"
#include "platform/foundation/Log.h"
#include "platform/gl/Context.h"
#include "platform/gl/ContextLock.h"
#include "platform/gl/GLBinders.h"

namespace {

// A function-local static is built on first use, so the slot is ready even for callers that run
// during static initialisation.
LockedValue<Ref<KXBufferCopier>>& globalCopier() {
    static LockedValue<Ref<KXBufferCopier>> slot;
    return slot;
}

struct PixelRect {
    GLint x = 0, y = 0, w = 0, h = 0;
};

// Rounds the edges rather than the width and height, so regions that share an edge still meet
// without a gap or overlap. For x = 10.4 and width 5.2 the edges 10.4 and 15.6 become 10 and 16, a
// width of 6.
PixelRect pixels(gfx::Rect r) {
    const GLint x0 = GLint(std::lround(r.minX())), y0 = GLint(std::lround(r.minY()));
    return {x0, y0, GLint(std::lround(r.maxX())) - x0, GLint(std::lround(r.maxY())) - y0};
}

// Rejects empty regions as well as those that stick out. In a buffer 640 wide, x = 600 with w = 40
// just fits and w = 41 does not.
bool inside(const PixelRect& r, gfx::Size size) {
    return r.w > 0 && r.h > 0 && r.x >= 0 && r.y >= 0 && r.x + r.w <= std::lround(size.width) &&
           r.y + r.h <= std::lround(size.height);
}

bool isTexture(const Ref<KXBuffer>& b) {
    return b->descriptorPtr()->type == KXBufferType_Tex && b->name() != 0 &&
           (b->target() == GL_TEXTURE_2D || b->target() == GL_TEXTURE_RECTANGLE);
}

// The last test asks for the bytes of a single pixel; 0 means the format has no usable pixel size,
// and cpuRow could not address it.
bool isCPU(const Ref<KXBuffer>& b) {
    return b->descriptorPtr()->type == KXBufferType_None && b->pixels() != nullptr &&
           KXBufferDescriptorCalculateBytesPerRow(b->descriptorPtr(), 1) != 0;
}

// Rows of the CPU buffer's region, with its row stride.
uint8_t* cpuRow(const Ref<KXBuffer>& b, const PixelRect& r, int row) {
    // The stride follows the backing width, not the region's. If a backing row takes 2560 bytes
    // and a pixel 4, row 2 of a region at (10, 5) starts at 7 * 2560 + 10 * 4 = 17960. Nothing is
    // checked here: the region must have passed inside() against the backing size.
    const KXBufferDescriptor* d = b->descriptorPtr();
    const size_t stride = KXBufferDescriptorCalculateBytesPerRow(d, b->backingSize().width);
    const size_t bpp = KXBufferDescriptorCalculateBytesPerRow(d, 1);
    return static_cast<uint8_t*>(b->pixels()) + size_t(r.y + row) * stride + size_t(r.x) * bpp;
}

bool sameFormat(const KXBufferDescriptor* a, const KXBufferDescriptor* b) {
    return a->pixelFormat == b->pixelFormat && a->pixelType == b->pixelType;
}

}  // namespace

// The 1 x 1 scene size plays no part in copying, as regions come from the buffers.
Ref<KXBufferCopier> KXBufferCopier::initWithSharedContext(const Ref<gl::Context>& sharedContext) {
    return makeScene<KXBufferCopier>(sharedContext, defaultPixelFormat(), gfx::Size{1, 1});
}

Ref<KXBufferCopier> KXBufferCopier::globalKXBufferCopier() { return globalCopier().get(); }

void KXBufferCopier::setGlobalKXBufferCopier(const Ref<KXBufferCopier>& copier) { globalCopier().set(copier); }

// When no context can be made this stores nullptr, replacing any copier set before.
void KXBufferCopier::createGlobalKXBufferCopierWithSharedContext(const Ref<gl::Context>& sharedContext) {
    setGlobalKXBufferCopier(initWithSharedContext(sharedContext));
}

// Framebuffer names belong to this one context, so they are handed back through it before the base
// class tears the scene down.
void KXBufferCopier::prepareToBeDeleted() {
    if (objectDeleted()) return;
    if (context_) {
        gl::Context::releaseObject(context_, gl::ObjectKind::Framebuffer, readFBO_);
        gl::Context::releaseObject(context_, gl::ObjectKind::Framebuffer, drawFBO_);
        readFBO_ = drawFBO_ = 0;
    }
    GLScene::prepareToBeDeleted();
}

Ref<KXBuffer> KXBufferCopier::copyToNewBuffer(const Ref<KXBuffer>& source) {
    if (!source) return nullptr;
    // Allocates from the pool that made the source, so the copy is recycled there; the global pool
    // steps in when that one is gone.
    Ref<KXBufferPool> pool = source->pool();
    if (!pool) pool = KXBufferPool::globalKXBufferPool();
    if (!pool) {
        KXLog("err: KXBufferCopier::copyToNewBuffer: no pool to allocate from");
        return nullptr;
    }
    const gfx::Rect src = source->srcRect();
    const gfx::Size size{std::round(src.width()), std::round(src.height())};
    Ref<KXBuffer> copy;
    if (isTexture(source)) {
        copy = source->target() == GL_TEXTURE_2D ? pool->allocBGR2DTexSized(size) : pool->allocBGRTexSized(size);
    } else if (isCPU(source)) {
        // The descriptor is copied by value, so the new backing type does not reach the source's
        // shared record.
        KXBufferDescriptor d = *source->descriptorPtr();
        d.cpuBackingType = KXBufferCPUBack_Internal;
        copy = pool->allocBufferForDescriptor(&d, size, nullptr, size);
    }
    // A source that is neither a usable texture nor CPU memory leaves `copy` null and ends here
    // too.
    if (!copy || !copyThisBuffer(source, copy)) return nullptr;
    // copyThisBuffer does not carry the stamp. User info, opacity and transform are not carried
    // over either.
    copy->setContentTimestamp(source->contentTimestamp());
    return copy;
}

bool KXBufferCopier::copyThisBuffer(const Ref<KXBuffer>& source, const Ref<KXBuffer>& destination) {
    return copy(source, destination, false, "copyThisBuffer");
}

bool KXBufferCopier::ignoreSizeCopyThisBuffer(const Ref<KXBuffer>& source, const Ref<KXBuffer>& destination) {
    return copy(source, destination, true, "ignoreSizeCopyThisBuffer");
}

// Only the texture-to-texture path can scale. With ignoreSize set, differing sizes that involve
// CPU memory match no branch and end in the error below.
bool KXBufferCopier::copy(const Ref<KXBuffer>& source, const Ref<KXBuffer>& destination, bool ignoreSize,
                          const char* caller) {
    if (!source || !destination || deleted()) return false;
    const PixelRect from = pixels(source->srcRect()), to = pixels(destination->srcRect());
    // CPU regions are measured against the backing size because the memory may cover less than the
    // buffer's nominal size. This check is what keeps the pointer arithmetic in cpuRow within the
    // memory.
    if (!inside(from, source->isKXBuffer() && isCPU(source) ? source->backingSize() : source->size()) ||
        !inside(to, isCPU(destination) ? destination->backingSize() : destination->size())) {
        KXLog("err: KXBufferCopier::%s: a source rectangle lies outside its buffer", caller);
        return false;
    }
    const bool sameSize = from.w == to.w && from.h == to.h;
    if (!ignoreSize && !sameSize) {
        KXLog("err: KXBufferCopier::%s: sizes differ (%d x %d into %d x %d)", caller, from.w, from.h, to.w, to.h);
        return false;
    }
    bool copied = false;
    if (isTexture(source) && isTexture(destination)) {
        copied = blit(source, source->srcRect(), destination, destination->srcRect());
    } else if (sameSize && isCPU(source) && isCPU(destination) &&
               sameFormat(source->descriptorPtr(), destination->descriptorPtr())) {
        // Covers just the region's width. Source and destination may have different strides, so
        // rows are copied one at a time and the pixels beside the region stay untouched.
        const size_t rowBytes = KXBufferDescriptorCalculateBytesPerRow(source->descriptorPtr(), from.w);
        for (int row = 0; row < from.h; ++row)
            std::memmove(cpuRow(destination, to, row), cpuRow(source, from, row), rowBytes);
        copied = true;
    } else if (sameSize && (isCPU(source) != isCPU(destination)) && (isTexture(source) || isTexture(destination))) {
        // Memory into a texture region, or a texture region into memory.
        const Ref<KXBuffer>& tex = isTexture(source) ? source : destination;
        const Ref<KXBuffer>& mem = isTexture(source) ? destination : source;
        const PixelRect& texRect = isTexture(source) ? from : to;
        const PixelRect& memRect = isTexture(source) ? to : from;
        const KXBufferDescriptor* md = mem->descriptorPtr();
        // GL counts row length in pixels, so the backing width is passed as it is. It lets GL step
        // over the rest of each backing row when the region is narrower.
        const GLint rowLength = GLint(std::lround(mem->backingSize().width));
        uint8_t* base = cpuRow(mem, memRect, 0);
        // Same lock order as in blit(): the render lock, then the context. Taking them the other
        // way round could deadlock.
        std::lock_guard renderLock(renderThreadLock_);
        gl::ContextLock lock(context_);
        if (lock) {
            // Clears errors left by earlier calls, so that the glGetError below judges this
            // transfer alone.
            drainGLErrors();
            if (!readFBO_) glGenFramebuffers(1, &readFBO_);
            if (isTexture(source)) {
                gl::ScopedFramebufferBinding bind(GL_READ_FRAMEBUFFER, readFBO_);
                // With a pixel pack buffer bound, GL would read `base` as an offset into that
                // buffer instead of a memory address. The unpack binding in the upload branch is
                // there for the same reason.
                gl::ScopedBufferBinding toClientMemory(GL_PIXEL_PACK_BUFFER, 0);
                gl::ScopedPackState pack(rowLength, 1);
                glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, tex->target(), tex->name(), 0);
                // Completeness is not tested beforehand: reading from an incomplete framebuffer
                // raises a GL error, which the check below turns into a failed copy.
                glReadPixels(texRect.x, texRect.y, texRect.w, texRect.h, md->pixelFormat, md->pixelType, base);
                // Detached so that the kept framebuffer does not hold on to a texture its owner
                // later deletes.
                glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, tex->target(), 0, 0);
            } else {
                gl::ScopedTextureBinding bind(tex->target(), tex->name());
                gl::ScopedBufferBinding fromClientMemory(GL_PIXEL_UNPACK_BUFFER, 0);
                gl::ScopedUnpackState unpack(rowLength, 1);
                // Replaces part of the existing texture, without allocating a new image. Format
                // and type describe the memory side, and GL converts to the texture's own internal
                // format.
                glTexSubImage2D(tex->target(), 0, texRect.x, texRect.y, texRect.w, texRect.h, md->pixelFormat,
                                md->pixelType, base);
            }
            copied = glGetError() == GL_NO_ERROR;
            flushPerMode();
        }
    }
    if (!copied) {
        KXLog("err: KXBufferCopier::%s: could not copy %s into %s", caller, source->description().c_str(),
              destination->description().c_str());
        return false;
    }
    // Rows were moved in their stored order, so the destination now runs the same way as the
    // source. A failed copy leaves its flag alone.
    destination->setFlipped(source->flipped());
    return true;
}

// Returns false without a message when the context cannot be locked; copy() logs the failure.
bool KXBufferCopier::blit(const Ref<KXBuffer>& source, gfx::Rect from, const Ref<KXBuffer>& destination, gfx::Rect to) {
    std::lock_guard renderLock(renderThreadLock_);
    gl::ContextLock lock(context_);
    if (!lock) return false;
    drainGLErrors();
    if (!readFBO_) glGenFramebuffers(1, &readFBO_);
    if (!drawFBO_) glGenFramebuffers(1, &drawFBO_);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFBO_);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, source->target(), source->name(), 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFBO_);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, destination->target(), destination->name(), 0);
    const GLenum readStatus = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER);
    const GLenum drawStatus = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
    const bool complete = readStatus == GL_FRAMEBUFFER_COMPLETE && drawStatus == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
        // GL takes corners rather than sizes: 100 x 50 at (10, 20) is passed as (10, 20) to (110,
        // 70). Equal sizes use GL_NEAREST, which keeps pixels exact, and differing ones GL_LINEAR,
        // which smooths the scaling.
        const PixelRect f = pixels(from), t = pixels(to);
        const bool scaled = f.w != t.w || f.h != t.h;
        glBlitFramebuffer(f.x, f.y, f.x + f.w, f.y + f.h, t.x, t.y, t.x + t.w, t.y + t.h, GL_COLOR_BUFFER_BIT,
                          scaled ? GL_LINEAR : GL_NEAREST);
    } else {
        KXLog("err: KXBufferCopier: incomplete blit framebuffers (read 0x%x, draw 0x%x)", readStatus, drawStatus);
    }
    // Runs after an incomplete setup too, so neither framebuffer keeps an attachment between
    // copies.
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, source->target(), 0, 0);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, destination->target(), 0, 0);
    // GL_FRAMEBUFFER covers both the read and the draw binding.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const bool ok = complete && glGetError() == GL_NO_ERROR;
    // Submits the commands as flushMode() says; contexts that share the texture depend on this to
    // see the new pixels.
    flushPerMode();
    return ok;
}

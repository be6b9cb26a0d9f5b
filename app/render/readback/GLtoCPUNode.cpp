/*
 * Turns textures into CPU bitmaps in a two-step pipeline. Each streaming call resizes and flips
 * the queued texture, returns the bitmap of what the previous call fetched, and reads the new
 * texture back for the next call, so a texture comes out one call after the one that took it. Two
 * slots carry this state, the queued texture and the fetched buffer; the buffer lock guards them,
 * while the monitor keeps whole steps apart. The one-shot conversion runs two steps itself for a
 * texture and copies a CPU buffer directly.
 */
#include "app/render/readback/GLtoCPUNode.h"

#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/bufferpool/KXBufferPool.h"
#include "platform/bufferpool/KXSizingTool.h"
#include "platform/foundation/Log.h"
#include "platform/gl/ContextLock.h"

namespace {
constexpr double kIconSide = 256;
// Larger than any texture the pool makes; a bigger source size is refused before it allocates.
constexpr double kMaxSide = 16384;

// Requiring at least one pixel each way also keeps the later truncation to int from giving zero,
// which matters because the row length is found by dividing by the height.
bool usableSize(gfx::Size s) {
    return std::isfinite(s.width) && std::isfinite(s.height) && s.width >= 1 && s.height >= 1 && s.width <= kMaxSide &&
           s.height <= kMaxSide;
}

// The bitmap of a CPU buffer: each row copied with the shorter of the two row lengths.
std::optional<ReadbackBitmap> bitmapFromCPUBuffer(const Ref<KXBuffer>& buffer) {
    const gfx::Size size = buffer->size();
    if (!usableSize(size)) return std::nullopt;
    ReadbackBitmap bitmap;
    bitmap.width = int(size.width);
    bitmap.height = int(size.height);
    bitmap.bytesPerRow = size_t(bitmap.width) * 4;
    // Zero-filled first, so any part of a row that the source does not cover stays zero, and a
    // buffer without pixels yields a blank bitmap of the right size.
    bitmap.pixels.assign(bitmap.bytesPerRow * size_t(bitmap.height), 0);
    const auto* src = static_cast<const uint8_t*>(buffer->pixels());
    if (!src) {
        KXLog("\t\terr: buffer nil in %s (%p->%p)", "-[GLtoCPUNode allocAndGetBitmapRepForStream]",
              static_cast<const void*>(src), static_cast<const void*>(bitmap.pixels.data()));
        return bitmap;
    }
    // The source's row length is its whole backing size divided by the height, since its rows may
    // be padded. If a 100-pixel row took 512 bytes, 400 would be copied from each and the source
    // would still advance by 512.
    const size_t srcRow =
        KXBufferDescriptorCalculateCPUBackingForSize(buffer->descriptorPtr(), size) / size_t(bitmap.height);
    const size_t row = std::min(srcRow, bitmap.bytesPerRow);
    for (int y = 0; y < bitmap.height; ++y)
        std::memcpy(bitmap.pixels.data() + size_t(y) * bitmap.bytesPerRow, src + size_t(y) * srcRow, row);
    return bitmap;
}

Ref<GLtoCPUNode> iconNode() {
    Ref<GLtoCPUNode> node = GLtoCPUNode::make();
    node->setMaxOutputSize({kIconSide, kIconSide});
    return node;
}
}  // namespace

Ref<GLtoCPUNode> GLtoCPUNode::make() { return makeObject<GLtoCPUNode>(); }

GLtoCPUNode::GLtoCPUNode() : swizzleNode_(SwizzleNode::make()) {
    swizzleNode_->setCopyToIOSurface(false);
    swizzleNode_->setCopyAndResize(true);
    // Flipping happens in this GPU copy, so the later copy into the bitmap can keep the row order.
    swizzleNode_->setCopyAndFlip(true);
}

Ref<GLtoCPUNode> GLtoCPUNode::iconMakerNode() {
    static const Ref<GLtoCPUNode> node = iconNode();
    return node;
}

Ref<GLtoCPUNode> GLtoCPUNode::highPriorityIconMakerNode() {
    // A separate node with its own monitor and slots, so its steps neither wait for the other icon
    // node's monitor nor mix with its stream.
    static const Ref<GLtoCPUNode> node = iconNode();
    return node;
}

gfx::Size GLtoCPUNode::maxOutputSize() const {
    std::lock_guard lock(sizeLock_);
    return maxOutputSize_;
}

void GLtoCPUNode::setMaxOutputSize(gfx::Size size) {
    std::lock_guard lock(sizeLock_);
    maxOutputSize_ = size;
}

gfx::Size GLtoCPUNode::outputSizeFor(gfx::Size source) const {
    const gfx::Size cap = maxOutputSize();
    gfx::Size size = source;
    // A cap that is zero, negative or not finite in either direction means no cap, and the source
    // size is used as it is.
    if (cap.width > 0 && cap.height > 0 && std::isfinite(cap.width) && std::isfinite(cap.height)) {
        const gfx::Rect fit =
            KXSizingTool::rectThatFitsRect({0, 0, source.width, source.height}, {0, 0, cap.width, cap.height}, 0);
        // The integral rectangle: outward to whole pixels.
        const double x0 = std::floor(fit.minX()), y0 = std::floor(fit.minY());
        // The edges are rounded, not the length: a fit from 10.4 to 20.6 covers 10 to 21 and gives
        // 11 pixels.
        size = {std::ceil(fit.maxX()) - x0, std::ceil(fit.maxY()) - y0};
    }
    return usableSize(size) ? size : gfx::Size{};
}

void GLtoCPUNode::setNextTexBufferForStream(const Ref<KXBuffer>& buffer) {
    std::lock_guard monitor(monitor_);
    std::lock_guard lock(bufferLock_);
    // Replaces a texture that no step has taken yet; null empties the queue.
    texGoingToPixBuffer_ = buffer;
}

std::optional<ReadbackBitmap> GLtoCPUNode::allocBitmapRepForTexBuffer(const Ref<KXBuffer>& buffer) {
    if (objectDeleted() || !buffer) return std::nullopt;
    // Held over both steps below so that no other step comes between them. The calls made from
    // here lock the monitor again on the same thread, so it has to be a recursive lock.
    std::lock_guard monitor(monitor_);
    const uint32_t kind = buffer->descriptorPtr()->type;
    switch (kind) {
        case KXBufferType_None: return bitmapFromCPUBuffer(buffer);
        case KXBufferType_Tex:
            setNextTexBufferForStream(buffer);
            // This step takes the queued texture and fetches it; its result belongs to an earlier
            // fetch and is dropped. The second step returns this buffer's bitmap.
            allocAndGetBitmapRepForStream();
            return allocAndGetBitmapRepForStream();
        case 1:
        case 2:
        case 4:
        case 5:
        case 6:
            KXLog("\t\terr: tried to get NSBitmapImageRep from unsupported buffer type, %s %s",
                  "-[GLtoCPUNode allocBitmapRepForTexBuffer:]", buffer->description().c_str());
            return std::nullopt;
        default: return std::nullopt;
    }
}

std::optional<ReadbackBitmap> GLtoCPUNode::allocAndGetBitmapRepForStream() {
    if (objectDeleted()) return std::nullopt;
    Ref<gl::Context> context = swizzleNode_->CGLContextObj();
    // Leaves before either slot is emptied, so a queued texture waits for a later call.
    if (!context) {
        KXLog("\t\terr: bailing, no ctx, %s", "-[GLtoCPUNode allocAndGetBitmapRepForStream]");
        return std::nullopt;
    }
    std::lock_guard monitor(monitor_);

    // GPU part: the queued texture, resized and flipped.
    // The buffer lock guards only the hand-over: the GL work below takes the context's lock,
    // which must never be taken while the buffer lock is held (the fetch takes them the other
    // way round).
    Ref<KXBuffer> readTex;
    Ref<KXBuffer> queued;
    {
        std::lock_guard lock(bufferLock_);
        queued = std::move(texGoingToPixBuffer_);
        texGoingToPixBuffer_ = nullptr;
    }
    {
        const gfx::Size size = queued ? outputSizeFor(queued->srcRect().size) : gfx::Size{};
        Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
        if (queued && pool && size.width > 0) {
            swizzleNode_->setCopySize(size);
            readTex = pool->allocBGRTexSized(size);
            if (readTex && !swizzleNode_->allocBufferBySwizzlingThisBuffer(queued, readTex))
                KXLog("\t\terr: failed to swizzle %s", "-[GLtoCPUNode allocAndGetBitmapRepForStream]");
        }
    }

    // CPU part: the buffer the previous step fetched.
    Ref<KXBuffer> waiting;
    {
        std::lock_guard lock(bufferLock_);
        // Taken before this step's fetch fills the slot again, otherwise the older pixels would be
        // lost. A step with nothing queued still delivers what was waiting here.
        waiting = std::move(pixBufferGoingToBitmap_);
        pixBufferGoingToBitmap_ = nullptr;
    }
    std::optional<ReadbackBitmap> bitmap;
    if (waiting) bitmap = bitmapFromCPUBuffer(waiting);

    // Fetch this step's texture for the next step.
    if (readTex) {
        Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
        Ref<KXBuffer> cpu = pool ? pool->allocRGBACPUBufferSized(readTex->size()) : nullptr;
        bool fetched = false;
        {
            gl::ContextLock lock(context);
            if (cpu && cpu->pixels() && lock.bound()) {
                const KXBufferDescriptor* desc = readTex->descriptorPtr();
                glBindTexture(readTex->target(), readTex->name());
                // Pack alignment is state of the context that other code may have changed, so it
                // is set before each read.
                glPixelStorei(GL_PACK_ALIGNMENT, 4);
                glGetTexImage(readTex->target(), 0, desc->pixelFormat, desc->pixelType, cpu->pixels());
                glBindTexture(readTex->target(), 0);
                fetched = true;
            }
        }
        // The slot is filled only after a read that took place, and after the context lock is
        // released, so this step never holds both locks.
        if (fetched) {
            std::lock_guard bufferLock(bufferLock_);
            pixBufferGoingToBitmap_ = cpu;
        }
    }
    return bitmap;
}

void GLtoCPUNode::prepareToBeDeleted() {
    if (objectDeleted()) return;
    swizzleNode_->prepareToBeDeleted();
    {
        // Lets go of both buffers at teardown instead of waiting for the last reference to the
        // node.
        std::lock_guard lock(bufferLock_);
        texGoingToPixBuffer_ = nullptr;
        pixBufferGoingToBitmap_ = nullptr;
    }
    Object::prepareToBeDeleted();
}

/*
 * Hands out GPU and CPU buffers and keeps returned ones for reuse. An allocator describes what it
 * wants; the free list is searched first, and only on a miss is a storage made, with the pool's
 * context bound for GL work, and wrapped in a buffer. takeBack puts suitable storages on the free
 * list with a time, and housekeeping deletes those idle too long. Buffers around surfaces,
 * textures or memory from elsewhere are marked for deletion instead of reuse. freeMutex_ guards
 * the list, the clock and the idle limit, and is not held while storages are deleted.
 */
#include "platform/bufferpool/KXBufferPool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/bufferpool/GLErrors.h"
#include "platform/bufferpool/KXBufferStorage.h"
#include "platform/foundation/LockedValue.h"
#include "platform/foundation/Log.h"
#include "platform/gl/Context.h"
#include "platform/gl/ContextLock.h"
#include "platform/gl/GLBinders.h"
#include "platform/gl/Surface.h"
#include "platform/gl/SurfaceRegistry.h"
#include "platform/gl/Texture.h"

namespace {

using Storage = KXBuffer::Storage;

// Largest side accepted for a buffer, 32768 pixels, and the point where nextPowerOfTwo stops
// doubling.
constexpr int kMaxSide = 1 << 15;
// Used by the multisample allocators when the caller asks for zero or fewer samples.
constexpr int32_t kDefaultSamples = 4;

LockedValue<Ref<KXBufferPool>>& globalPool() {
    // A function-local static is built on first use, so the global pool can be reached from other
    // static initialisers whatever their order.
    static LockedValue<Ref<KXBufferPool>> slot;
    return slot;
}

// Whole pixels of a size; false for sides under one pixel, too large or not numbers.
bool pixelSize(gfx::Size size, int* w, int* h) {
    // The comparisons are written negated so that a NaN side fails them too. On failure w and h
    // stay as they were, which createGLObject relies on for its 1 x 1 default.
    if (!(size.width >= 1) || !(size.height >= 1) || !(size.width <= kMaxSide) || !(size.height <= kMaxSide))
        return false;
    *w = int(std::lround(size.width));
    *h = int(std::lround(size.height));
    return true;
}

// Smallest power of two not below the side: 640 gives 1024, 1024 stays 1024. Sides below one give
// 1, and growth ends at kMaxSide.
int nextPowerOfTwo(double side) {
    int p = 1;
    while (p < side && p < kMaxSide) p <<= 1;
    return p;
}

// Binds a texture, no unpack buffer and client-memory unpack state of the given alignment for
// the scope (row length 0: as wide as the upload).
struct TextureUploadScope {
    // Binding no unpack buffer matters: with one bound, GL would read the pixel pointer as an
    // offset into that buffer. The previous state comes back when the scope ends, so callers may
    // change the row length inside it.
    TextureUploadScope(GLenum target, GLuint name, GLint alignment)
        : texture(target, name), unpackBuffer(GL_PIXEL_UNPACK_BUFFER, 0), unpack(0, alignment) {}
    gl::ScopedTextureBinding texture;
    gl::ScopedBufferBinding unpackBuffer;
    gl::ScopedUnpackState unpack;
};

// The textures have no mipmaps, and GL's default minifying filter would leave a GL_TEXTURE_2D
// without them incomplete. Clamping is also needed for rectangle textures, which do not allow
// repeat wrapping.
void setTextureParameters(GLenum target) {
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// Replaces the region (0, 0, w, h) of a texture from memory, in the current context. rowBytes 0:
// tightly packed; available 0: not known.
bool uploadRegion(const KXBufferDescriptor& d, GLuint name, int w, int h, const void* pixels, size_t rowBytes,
                  size_t available) {
    if (!pixels || name == 0 || d.type != KXBufferType_Tex) return false;
    // A zero size means the format tables do not know this format. Leaving here also keeps bpp
    // below from being zero when it is used as a divisor.
    const size_t needed = KXBufferDescriptorCalculateCPUBackingForSize(&d, {double(w), double(h)});
    if (needed == 0) {
        KXLog("err: KXBufferPool: no upload for format 0x%x / 0x%x", d.pixelFormat, d.pixelType);
        return false;
    }
    // Old errors are cleared first so that the check at the end reports only this upload.
    drainGLErrors();
    TextureUploadScope scope(d.target, name, 1);
    if (KXBufferDescriptorIsCompressed(&d)) {
        // Compressed data is taken as tightly packed blocks; rowBytes plays no part in this
        // branch.
        if (available && available < needed) return false;
        glCompressedTexSubImage2D(d.target, 0, 0, 0, w, h, d.internalFormat, GLsizei(needed), pixels);
    } else {
        const size_t bpp = KXBufferDescriptorCalculateBytesPerRow(&d, 1);
        if (rowBytes == 0) rowBytes = size_t(w) * bpp;
        // The last row needs only its own pixels, not the full stride. With w 100, h 10, 4 bytes
        // per pixel and a stride of 512, that is 512 * 9 + 400 = 5008 bytes.
        if (rowBytes < size_t(w) * bpp || (available && available < rowBytes * size_t(h - 1) + size_t(w) * bpp))
            return false;
        const auto* bytes = static_cast<const uint8_t*>(pixels);
        // GL counts the row length in pixels, so one call is enough only when the stride is a
        // whole number of them. Three-byte pixels with a stride of 16 do not divide evenly and go
        // up row by row instead.
        if (rowBytes % bpp == 0) {
            glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(rowBytes / bpp));
            glTexSubImage2D(d.target, 0, 0, 0, w, h, d.pixelFormat, d.pixelType, bytes);
        } else {
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            for (int row = 0; row < h; ++row)
                glTexSubImage2D(d.target, 0, 0, row, w, 1, d.pixelFormat, d.pixelType, bytes + size_t(row) * rowBytes);
        }
    }
    return glGetError() == GL_NO_ERROR;
}

// Makes a code printable for the log, highest byte first; bytes outside printable ASCII show as
// '?'.
std::string fourCCString(uint32_t code) {
    std::string s(4, '?');
    for (int i = 0; i < 4; ++i) {
        const char c = char((code >> (24 - 8 * i)) & 0xFF);
        if (c >= 0x20 && c < 0x7F) s[size_t(i)] = c;
    }
    return s;
}

// Packs the first character into the highest byte, the order fourCCString reads back. The uint8_t
// casts keep characters above 127 from sign-extending over the other bytes.
constexpr uint32_t fourCC(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

// For buffers whose backing is kept alive as the context object, so that the callback itself has
// nothing to free.
void noRelease(void*) {}

const char* const kAllocPlaneName = "-[KXBufferPool(KXBufferPoolAdditions) allocBufferForPlane:inHapDecoderFrame:]";
const char* const kAllocSharedFrameName = "-[KXBufferPool(KXBufferPoolAdditions) allocBufferForSyphonClient:]";

}  // namespace

// ---- creation and the global pool

Ref<KXBufferPool> KXBufferPool::initWithSharedContext(const Ref<gl::Context>& sharedContext, gfx::Size size) {
    return initWithSharedContext(sharedContext, defaultPixelFormat(), size);
}

Ref<KXBufferPool> KXBufferPool::initWithSharedContext(const Ref<gl::Context>& sharedContext,
                                                      const Ref<GLPixelFormat>& pixelFormat, gfx::Size size) {
    return makeScene<KXBufferPool>(sharedContext, pixelFormat, size);
}

KXBufferPool::KXBufferPool() = default;
KXBufferPool::~KXBufferPool() = default;

Ref<KXBufferPool> KXBufferPool::globalKXBufferPool() { return globalPool().get(); }

// The slot shares ownership of the pool; setting nullptr drops that share.
void KXBufferPool::setGlobalKXBufferPool(const Ref<KXBufferPool>& pool) { globalPool().set(pool); }

// Seconds on a monotonic clock, counted from the first call, so the result starts near 0 and
// changes of the system time do not affect idle times.
double KXBufferPool::currentTime() {
    static const auto epoch = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - epoch).count();
}

void KXBufferPool::timestampThisBuffer(const Ref<KXBuffer>& buffer) {
    if (!buffer) return;
    // This counts from the steady clock's own epoch and not from the first call as currentTime
    // does, so the two values cannot be compared with each other.
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    buffer->setContentTimestamp({int64_t(ns)});
}

void KXBufferPool::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // The flag goes up before the list is emptied, because takeBack and the allocators turn away
    // once the pool is deleted; otherwise storages could be added to a list nobody empties again.
    deleted_.store(true, std::memory_order_release);
    std::vector<FreeEntry> doomed;
    {
        std::lock_guard lock(freeMutex_);
        // Swapping the list out lets freeMutex_ go before the context is locked, so neither lock
        // is held while waiting for the other.
        doomed.swap(freeList_);
    }
    {
        // The storages own GL objects, so they are destroyed with the pool's context bound, and
        // before the base class does its own teardown.
        gl::ContextLock lock(context_);
        doomed.clear();
    }
    GLScene::prepareToBeDeleted();
}

std::string KXBufferPool::description() const {
    char buf[96];
    std::snprintf(buf, sizeof buf, "<KXBufferPool %p, %zu free>", static_cast<const void*>(this), freeBufferCount());
    return buf;
}

// ---- recycling

double KXBufferPool::now() const { return clock_ ? clock_() : currentTime(); }

// The clock must count in seconds, as its values are compared with maxIdleTime_. takeBack and
// housekeeping call it while holding freeMutex_, hence the same lock here. An empty clock brings
// back currentTime.
void KXBufferPool::setClock(Clock clock) {
    std::lock_guard lock(freeMutex_);
    clock_ = std::move(clock);
}

double KXBufferPool::maxIdleTime() const {
    std::lock_guard lock(freeMutex_);
    return maxIdleTime_;
}

void KXBufferPool::setMaxIdleTime(double seconds) {
    std::lock_guard lock(freeMutex_);
    // Negative values, and NaN, become 0. With 0 a free buffer goes at the first housekeeping
    // whose clock has moved past its return time.
    maxIdleTime_ = std::max(0.0, seconds);
}

size_t KXBufferPool::freeBufferCount() const {
    std::lock_guard lock(freeMutex_);
    return freeList_.size();
}

// Takes ownership only if the storage can be pooled. On each early return the pointer is left
// untouched, so the caller still owns the storage and has to dispose of it.
void KXBufferPool::takeBack(std::unique_ptr<Storage>& storage) {
    if (deleted()) return;
    {
        // This lock ends with the block, before the storage moves into the free list, where
        // another thread may take it at once.
        std::lock_guard lock(storage->mutex);
        const KXBufferDescriptor& d = storage->desc;
        // Memory or GL objects from elsewhere have owners of their own, so handing them to an
        // unrelated request would be wrong.
        if (storage->preferDeletion || d.cpuBackingType == KXBufferCPUBack_External ||
            d.gpuBackingType == KXBufferGPUBack_External)
            return;
        // A surface-backed texture belongs to its surface and leaves ownsGLObject unset, so
        // localSurface is tested as the second way of having a GL object to recycle.
        const bool pooledGL = d.gpuBackingType == KXBufferGPUBack_Internal && d.type != KXBufferType_None &&
                              (storage->ownsGLObject || storage->localSurface);
        // CPU-only buffers have no GL object and qualify by their internal memory alone.
        const bool pooledCPU = d.type == KXBufferType_None && d.cpuBackingType == KXBufferCPUBack_Internal;
        if (!pooledGL && !pooledCPU) return;
    }
    std::lock_guard lock(freeMutex_);
    freeList_.push_back(FreeEntry{std::move(storage), now()});
}

void KXBufferPool::housekeeping() {
    std::vector<FreeEntry> doomed;
    {
        std::lock_guard lock(freeMutex_);
        const double t = now();
        // The limit itself still counts as fresh: with a limit of 5, a storage returned at 10
        // stays at time 15 and goes at 15.1.
        auto idle = [&](const FreeEntry& e) { return t - e.returnedAt > maxIdleTime_; };
        // The partition is stable so the survivors keep their order of return, oldest first, which
        // the search from the back depends on.
        auto split =
            std::stable_partition(freeList_.begin(), freeList_.end(), [&](const FreeEntry& e) { return !idle(e); });
        // The idle entries are moved out and the emptied slots erased under the mutex; the
        // deletion itself waits until the mutex is free, so other threads can allocate meanwhile.
        std::move(split, freeList_.end(), std::back_inserter(doomed));
        freeList_.erase(split, freeList_.end());
    }
    // Binding empties the context's trash; the idle storages are deleted while it is current.
    // With neither to do the context is not bound: a bind costs the driver a switch every frame.
    if (doomed.empty() && !(context_ && context_->hasTrash())) return;
    gl::ContextLock lock(context_);
    doomed.clear();
}

Ref<KXBuffer> KXBufferPool::wrapStorage(std::unique_ptr<Storage> storage) {
    // The size is read before the move, as storage is null afterwards. The source rectangle then
    // starts as the whole buffer, for new and reused storages alike; callers that show less narrow
    // it later.
    const gfx::Size size = storage->size;
    auto buffer = makeObject<KXBuffer>(Storage::share(std::move(storage)));
    buffer->setSrcRect({0, 0, size.width, size.height});
    return buffer;
}

Ref<KXBuffer> KXBufferPool::copyFreeBufferMatchingDescriptor(const KXBufferDescriptor* desc, gfx::Size size) {
    return copyFreeBufferMatchingDescriptor(desc, size, size);
}

Ref<KXBuffer> KXBufferPool::copyFreeBufferMatchingDescriptor(const KXBufferDescriptor* desc, gfx::Size size,
                                                             gfx::Size backingSize) {
    if (!desc || deleted()) return nullptr;
    std::unique_ptr<Storage> found;
    {
        std::lock_guard lock(freeMutex_);
        // The search runs from the newest return to the oldest, so the same few storages stay in
        // use and the surplus ones grow old enough for housekeeping.
        for (auto it = freeList_.rbegin(); it != freeList_.rend(); ++it) {
            Storage& s = *it->storage;
            // Sizes must be equal; a larger free buffer does not serve a smaller request.
            if (desc->matchesForReuse(s.desc) && s.size == size && s.backingSize == backingSize && s.reusable()) {
                found = std::move(it->storage);
                // A reverse iterator's base() points one element further on, so
                // std::next(it).base() is the entry just found. Erasing invalidates the iterator,
                // hence the break right after it.
                freeList_.erase(std::next(it).base());
                break;
            }
        }
    }
    return found ? wrapStorage(std::move(found)) : nullptr;
}

// Contents are not cleared on either path: a reused buffer may still show its last picture, so the
// caller has to draw or upload before reading.
Ref<KXBuffer> KXBufferPool::allocOrReuse(const KXBufferDescriptor& desc, gfx::Size size) {
    if (Ref<KXBuffer> reused = copyFreeBufferMatchingDescriptor(&desc, size)) return reused;
    return allocBufferForDescriptor(&desc, size, nullptr, size);
}

// ---- making storage

bool KXBufferPool::createGLObject(Storage& s, const void* initialBytes) {
    // This is a reference into the storage on purpose: the final target, sample count and GL name
    // are written back through it. The pool's context must already be bound by the caller.
    KXBufferDescriptor& d = s.desc;
    int w = 1, h = 1;
    // The result is ignored because a framebuffer object has no size and passes through with 1 x
    // 1.
    pixelSize(s.size, &w, &h);
    drainGLErrors();
    GLuint name = 0;
    switch (d.type) {
        case KXBufferType_Tex: {
            // Leaving with name still 0 leads to the shared failure branch below, which logs and
            // returns false.
            if (d.target != GL_TEXTURE_2D && d.target != GL_TEXTURE_RECTANGLE) break;
            glGenTextures(1, &name);
            TextureUploadScope scope(d.target, name, 4);
            setTextureParameters(d.target);
            if (KXBufferDescriptorIsCompressed(&d)) {
                const size_t bytes = KXBufferDescriptorCalculateCPUBackingForSize(&d, s.size);
                // Compressed textures start from zeroed blocks, while the uncompressed call below
                // only reserves storage and leaves the contents undefined.
                std::vector<uint8_t> zeros(bytes);
                glCompressedTexImage2D(d.target, 0, d.internalFormat, w, h, 0, GLsizei(bytes), zeros.data());
            } else {
                glTexImage2D(d.target, 0, GLint(d.internalFormat), w, h, 0, d.pixelFormat, d.pixelType, nullptr);
            }
            break;
        }
        case KXBufferType_RB: {
            glGenRenderbuffers(1, &name);
            gl::ScopedRenderbufferBinding bind(name);
            if (d.msAmount > 0) {
                GLint maxSamples = 0;
                glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
                // The count is cut to what the driver offers: 16 requested with a maximum of 8
                // gives 8. The descriptor keeps the count that was used.
                d.msAmount = std::min<int32_t>(d.msAmount, std::max<GLint>(maxSamples, 1));
                glRenderbufferStorageMultisample(GL_RENDERBUFFER, d.msAmount, d.internalFormat, w, h);
            } else {
                glRenderbufferStorage(GL_RENDERBUFFER, d.internalFormat, w, h);
            }
            break;
        }
        case KXBufferType_FBO: {
            glGenFramebuffers(1, &name);
            gl::ScopedFramebufferBinding bind(GL_FRAMEBUFFER, name);  // makes the object
            break;
        }
        case KXBufferType_PBO:
        case KXBufferType_VBO: {
            const GLenum target =
                d.target ? d.target : (d.type == KXBufferType_VBO ? GL_ARRAY_BUFFER : GL_PIXEL_UNPACK_BUFFER);
            // A vertex buffer uses its fields differently: the width is its length in bytes and
            // internalFormat holds the GL usage hint. Pixel buffers take their length from the
            // pixel size and format.
            const size_t bytes = d.type == KXBufferType_VBO ? size_t(std::max(0.0, s.size.width))
                                                            : KXBufferDescriptorCalculateCPUBackingForSize(&d, s.size);
            if (bytes == 0) break;
            const GLenum usage = d.type == KXBufferType_VBO ? (d.internalFormat ? d.internalFormat : GL_STATIC_DRAW)
                                 : target == GL_PIXEL_PACK_BUFFER ? GL_STREAM_READ
                                                                  : GL_STREAM_DRAW;
            // The target may have been left 0 by the request; the one chosen is stored so that the
            // descriptor tells what the object really is.
            d.target = target;
            glGenBuffers(1, &name);
            glBindBuffer(target, name);
            glBufferData(target, GLsizeiptr(bytes), initialBytes, usage);
            glBindBuffer(target, 0);
            break;
        }
        case KXBufferType_None: return true;
    }
    const GLenum err = glGetError();
    if (name == 0 || err != GL_NO_ERROR) {
        KXLog("err: KXBufferPool: could not make a buffer of type %u, target 0x%x, format 0x%x, %d x %d (0x%x)",
              unsigned(d.type), d.target, d.internalFormat, w, h, err);
        // The name is released here because the storage has not taken it over yet: ownsGLObject is
        // set only after success, so the storage does not claim it as well.
        if (name)
            gl::Context::releaseObject(context_,
                                       d.type == KXBufferType_Tex   ? gl::ObjectKind::Texture
                                       : d.type == KXBufferType_RB  ? gl::ObjectKind::Renderbuffer
                                       : d.type == KXBufferType_FBO ? gl::ObjectKind::Framebuffer
                                                                    : gl::ObjectKind::Buffer,
                                       name);
        return false;
    }
    d.texName = name;
    s.ownsGLObject = true;
    // A texture over client memory gets its first upload straight away. Only the part covered by
    // both backing and texture is sent, and a failed upload is logged while the texture is kept.
    if (d.type == KXBufferType_Tex && d.texRangeFlag && s.cpu) {
        int bw = w, bh = h;
        if (!pixelSize(s.backingSize, &bw, &bh)) bw = w, bh = h;
        if (!uploadRegion(d, name, std::min(bw, w), std::min(bh, h), s.cpu, s.cpuBytesPerRow, 0)) {
            KXLog("err: KXBufferPool: could not upload the texture range of %d x %d", bw, bh);
        }
    }
    return true;
}

// The general way to make a buffer, without a look at the free list. A given backingPtr is used
// but not freed by this method: after a failure it is still the caller's, and after success the
// caller arranges its release, as allocBufferForPlane does.
Ref<KXBuffer> KXBufferPool::allocBufferForDescriptor(const KXBufferDescriptor* desc, gfx::Size size, void* backingPtr,
                                                     gfx::Size backingSize) {
    if (!desc || deleted()) return nullptr;
    int w = 0, h = 0;
    // A framebuffer object has no dimensions of its own, so only the other types have their size
    // checked.
    const bool sized = desc->type != KXBufferType_FBO;
    if (sized && !pixelSize(size, &w, &h)) {
        KXLog("err: KXBufferPool: bad size %g x %g for a buffer of type %u", size.width, size.height,
              unsigned(desc->type));
        return nullptr;
    }
    auto storage = std::make_unique<Storage>(weakSelf<KXBufferPool>(), context_);
    storage->desc = *desc;
    storage->size = size;
    // A missing or non-positive backing size means the CPU memory is as large as the buffer.
    storage->backingSize = (backingSize.width > 0 && backingSize.height > 0) ? backingSize : size;
    storage->backingID = KXBufferBacking_Pool;
    switch (desc->cpuBackingType) {
        case KXBufferCPUBack_None: break;
        case KXBufferCPUBack_Internal:
        case KXBufferCPUBack_External:
            if (backingPtr) {
                storage->cpu = backingPtr;
            } else if (desc->cpuBackingType == KXBufferCPUBack_Internal) {
                const size_t bytes = KXBufferDescriptorCalculateCPUBackingForSize(desc, storage->backingSize);
                // Memory made here is zeroed and marked with ownsCPU, unlike a pointer handed in.
                // An unknown format gives 0 bytes and ends in the failure below.
                storage->cpu = bytes ? std::calloc(bytes, 1) : nullptr;
                storage->ownsCPU = storage->cpu != nullptr;
            }
            if (!storage->cpu) {
                KXLog("err: KXBufferPool: no CPU memory for a buffer of %g x %g", size.width, size.height);
                return nullptr;
            }
            break;
    }
    switch (desc->gpuBackingType) {
        case KXBufferGPUBack_None: break;
        case KXBufferGPUBack_External:
            // A wrapped object is not made here, so a name of 0 would leave a buffer with nothing
            // behind it.
            if (desc->type != KXBufferType_None && desc->texName == 0) {
                KXLog("err: KXBufferPool: a wrapped buffer needs its GL name");
                return nullptr;
            }
            break;
        case KXBufferGPUBack_Internal: {
            if (desc->type == KXBufferType_None) break;
            // A name copied in with the request would belong to some other object, so it is
            // cleared before the new one is made.
            storage->desc.texName = 0;
            gl::ContextLock lock(context_);
            if (!lock) {
                KXLog("err: KXBufferPool: the pool's context could not be bound");
                return nullptr;
            }
            if (!createGLObject(*storage, nullptr)) return nullptr;
            flushPerMode();
            break;
        }
    }
    return wrapStorage(std::move(storage));
}

// ---- allocators

Ref<KXBuffer> KXBufferPool::allocFBO() {
    // The size is left at zero, so a free framebuffer object matches whatever it was used for.
    // These objects are not shared between contexts, so the result is usable only in the pool's
    // own.
    KXBufferDescriptor d;
    d.type = KXBufferType_FBO;
    d.target = GL_FRAMEBUFFER;
    d.gpuBackingType = KXBufferGPUBack_Internal;
    return allocOrReuse(d, {});
}

Ref<KXBuffer> KXBufferPool::allocDepthSized(gfx::Size size) {
    return allocOrReuse(KXBufferDescriptor::depthRenderbuffer(0), size);
}

Ref<KXBuffer> KXBufferPool::allocBGRTexSized(gfx::Size size) {
    // Rectangle textures are addressed in pixels and not from 0 to 1, so shaders sampling this
    // buffer differ from those for allocBGR2DTexSized.
    return allocOrReuse(KXBufferDescriptor::texture(GL_TEXTURE_RECTANGLE), size);
}

Ref<KXBuffer> KXBufferPool::allocBGR2DTexSized(gfx::Size size) {
    return allocOrReuse(KXBufferDescriptor::texture(GL_TEXTURE_2D), size);
}

Ref<KXBuffer> KXBufferPool::allocBGR2DPOTTexSized(gfx::Size size) {
    int w = 0, h = 0;
    if (!pixelSize(size, &w, &h)) {
        KXLog("err: KXBufferPool: bad size %g x %g for a buffer of type %u", size.width, size.height,
              unsigned(KXBufferType_Tex));
        return nullptr;
    }
    // Reuse goes by the rounded size: 640x360 and 600x300 both become 1024x512 and can share a
    // storage. The source rectangle set below marks the part that holds the picture.
    Ref<KXBuffer> buffer = allocOrReuse(KXBufferDescriptor::texture(GL_TEXTURE_2D),
                                        {double(nextPowerOfTwo(w)), double(nextPowerOfTwo(h))});
    if (buffer) buffer->setSrcRect({0, 0, double(w), double(h)});
    return buffer;
}

int32_t KXBufferPool::msaaMaxSamples() {
    // Zero stands for "not asked yet". Threads arriving together may each read the driver value,
    // which gives them the same number.
    static std::atomic<int32_t> known{0};
    if (const int32_t n = known.load()) return n;
    // Read with the driver's strings (made ahead at start-up), not through a context of its own.
    const int samples = gl::Context::driverStrings().maxSamples;
    // If the driver reports nothing usable, 8 is taken and kept for the rest of the process.
    const int32_t n = samples > 0 ? int32_t(samples) : 8;
    known = n;
    return n;
}

Ref<KXBuffer> KXBufferPool::allocMSAAColorSized(gfx::Size size, int32_t numOfSamples) {
    const int32_t samples = numOfSamples > 0 ? numOfSamples : kDefaultSamples;
    return allocOrReuse(KXBufferDescriptor::renderbuffer(GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, samples),
                        size);
}

Ref<KXBuffer> KXBufferPool::allocMSAADepthSized(gfx::Size size, int32_t numOfSamples) {
    const int32_t samples = numOfSamples > 0 ? numOfSamples : kDefaultSamples;
    return allocOrReuse(KXBufferDescriptor::depthRenderbuffer(samples), size);
}

Ref<KXBuffer> KXBufferPool::allocRGBACPUBufferSized(gfx::Size size) {
    KXBufferDescriptor d;
    // With no GL type and no GPU backing, allocBufferForDescriptor makes only the zeroed memory
    // and does not bind the context.
    d.type = KXBufferType_None;
    d.internalFormat = GL_RGBA8;
    d.pixelFormat = GL_RGBA;
    d.pixelType = GL_UNSIGNED_INT_8_8_8_8_REV;
    d.cpuBackingType = KXBufferCPUBack_Internal;
    Ref<KXBuffer> buffer = allocOrReuse(d, size);
    if (buffer) {
        // Reused memory starts zeroed like new memory.
        std::memset(buffer->pixels(), 0, KXBufferDescriptorCalculateCPUBackingForSize(&d, buffer->backingSize()));
    }
    return buffer;
}

Ref<KXBuffer> KXBufferPool::allocBufferForTexBackedIOSurfaceSized(gfx::Size size) {
    KXBufferDescriptor d = KXBufferDescriptor::texture(GL_TEXTURE_RECTANGLE);
    // Any non-zero value will do here: reuse compares only whether there is a surface ID. The real
    // ID replaces it once the surface exists.
    d.localSurfaceID = 1;
    if (Ref<KXBuffer> reused = copyFreeBufferMatchingDescriptor(&d, size)) return reused;
    int w = 0, h = 0;
    if (deleted()) return nullptr;
    if (!pixelSize(size, &w, &h)) {
        KXLog("err: KXBufferPool: bad size %g x %g for a surface", size.width, size.height);
        return nullptr;
    }
    auto storage = std::make_unique<Storage>(weakSelf<KXBufferPool>(), context_);
    {
        gl::ContextLock lock(context_);
        if (!lock) return nullptr;
        Ref<gl::Surface> surface = gl::Surface::createTextureBacked(w, h, GL_TEXTURE_RECTANGLE, GL_RGBA8);
        if (!surface) {
            KXLog("err: KXBufferPool: could not make a surface of %d x %d", w, h);
            return nullptr;
        }
        flushPerMode();
        d.texName = surface->textureName();
        d.localSurfaceID = surface->surfaceID();
        // The storage keeps the surface alive, and with it the texture whose name was just copied.
        // ownsGLObject stays unset, as the surface is the texture's owner.
        storage->localSurface = surface;
    }
    storage->desc = d;
    storage->size = size;
    storage->backingSize = size;
    storage->backingID = KXBufferBacking_Pool;
    return wrapStorage(std::move(storage));
}

GLenum KXBufferPool::bindSurfaceToTexture(const Ref<gl::Surface>& surface, const KXBufferDescriptor& desc, GLuint* name,
                                          bool* owned) {
    // Needs a current context. The result is a GL error code, and owned tells the caller whether
    // the texture was made here and must be deleted, or is only borrowed from the surface.
    if (name) *name = 0;
    if (owned) *owned = false;
    if (!surface || !name || !owned) return GL_INVALID_VALUE;
    if (surface->texture()) {
        // A surface that already has a texture lends it, but only for the same target, since a GL
        // texture keeps the target it was first bound to.
        if (surface->textureTarget() != desc.target) return GL_INVALID_OPERATION;
        *name = surface->textureName();
        return GL_NO_ERROR;
    }
    if (!surface->baseAddress() || desc.type != KXBufferType_Tex) return GL_INVALID_OPERATION;
    const size_t bpp = KXBufferDescriptorCalculateBytesPerRow(&desc, 1);
    // The row length is given to GL in whole pixels, so the stride must divide evenly and cover
    // the width. At width 100 and 4 bytes per pixel, a stride of 512 becomes 128 pixels, while 510
    // is refused.
    if (bpp == 0 || size_t(surface->bytesPerRow()) % bpp != 0 ||
        size_t(surface->bytesPerRow()) < size_t(surface->width()) * bpp)
        return GL_INVALID_VALUE;
    drainGLErrors();
    GLuint texture = 0;
    glGenTextures(1, &texture);
    GLenum err = GL_NO_ERROR;
    {
        TextureUploadScope scope(desc.target, texture, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(size_t(surface->bytesPerRow()) / bpp));
        // This copies the surface's memory once; what is written to the surface later does not
        // show in the texture.
        glTexImage2D(desc.target, 0, GLint(desc.internalFormat), surface->width(), surface->height(), 0,
                     desc.pixelFormat, desc.pixelType, surface->baseAddress());
        err = glGetError();
        if (err == GL_NO_ERROR) setTextureParameters(desc.target);
    }
    if (err != GL_NO_ERROR) {
        // The half-made texture is deleted at once, and name and owned still hold their cleared
        // values for the caller.
        glDeleteTextures(1, &texture);
        return err;
    }
    *name = texture;
    *owned = true;
    return GL_NO_ERROR;
}

Ref<KXBuffer> KXBufferPool::allocBufferForIOSurfaceID(uint32_t surfaceID) {
    if (deleted()) return nullptr;
    Ref<gl::Surface> surface = gl::SurfaceRegistry::shared()->lookup(surfaceID);
    if (!surface) {
        KXLog("\t\terr: no surface with ID %u in %s", surfaceID, "KXBufferPool::allocBufferForIOSurfaceID");
        return nullptr;
    }
    KXBufferDescriptor d = KXBufferDescriptor::texture(GL_TEXTURE_RECTANGLE);
    d.localSurfaceID = surfaceID;
    GLuint name = 0;
    bool owned = false;
    {
        gl::ContextLock lock(context_);
        if (!lock) return nullptr;
        const GLenum err = bindSurfaceToTexture(surface, d, &name, &owned);
        if (err != GL_NO_ERROR) {
            KXLog("\t\terror 0x%x binding surface %u in %s", err, surfaceID, "KXBufferPool::allocBufferForIOSurfaceID");
            return nullptr;
        }
        flushPerMode();
    }
    d.texName = name;
    // The backing type follows ownership, so a texture lent by the surface is treated as made
    // elsewhere.
    d.gpuBackingType = owned ? KXBufferGPUBack_Internal : KXBufferGPUBack_External;
    auto storage = std::make_unique<Storage>(weakSelf<KXBufferPool>(), context_);
    storage->desc = d;
    storage->size = {double(surface->width()), double(surface->height())};
    storage->backingSize = storage->size;
    storage->backingID = KXBufferBacking_SurfaceID;
    storage->ownsGLObject = owned;
    // Surface contents belong to whoever registered the surface, so this storage is never recycled
    // for another request.
    storage->preferDeletion = true;
    // The use count goes up only after the last early return, so a failed call leaves it
    // unchanged. The flag records that this storage holds one use.
    surface->incrementUseCount();
    storage->surfaceUseCounted = true;
    storage->remoteSurface = surface;
    Ref<KXBuffer> buffer = wrapStorage(std::move(storage));
    timestampThisBuffer(buffer);
    return buffer;
}

Ref<KXBuffer> KXBufferPool::allocBufferForCVGLTex(const Ref<gl::Texture>& texture) {
    if (!texture || deleted()) return nullptr;
    KXBufferDescriptor d = KXBufferDescriptor::externalTexture(texture->target(), texture->name());
    // externalTexture assumes GL_RGBA8; the texture's own format takes its place so that sizes and
    // compression are judged correctly.
    d.internalFormat = texture->internalFormat();
    const gfx::Size size{double(texture->width()), double(texture->height())};
    Ref<KXBuffer> buffer = allocBufferForDescriptor(&d, size, nullptr, size);
    if (!buffer) return nullptr;
    buffer->setPreferDeletion(true);
    buffer->setBackingID(KXBufferBacking_CVTexture);
    // Holding the texture as the context object keeps its GL name valid for as long as the backing
    // lives. It is set last, when nothing can fail any more.
    buffer->setBackingReleaseCallbackContextObject(texture);
    return buffer;
}

Ref<KXBuffer> KXBufferPool::allocBufferForBitmapRep(const KXBitmapData& bitmap) {
    if (!bitmap.valid()) {
        KXLog("err: KXBufferPool::allocBufferForBitmapRep: no usable bitmap");
        return nullptr;
    }
    const gfx::Size size{double(bitmap.width), double(bitmap.height)};
    Ref<KXBuffer> buffer = allocBGRTexSized(size);
    if (!buffer) return nullptr;
    // The upload works on a copy of the descriptor. The bitmap's pixel layout may differ from the
    // texture's, and changing the buffer's own descriptor would stop it matching later requests
    // for this kind of texture.
    KXBufferDescriptor upload = *buffer->descriptorPtr();
    upload.pixelFormat = bitmap.pixelFormat;
    upload.pixelType = GL_UNSIGNED_BYTE;
    {
        gl::ContextLock lock(context_);
        if (!lock ||
            !uploadRegion(upload, buffer->name(), bitmap.width, bitmap.height, bitmap.pixels, bitmap.rowBytes(), 0)) {
            KXLog("err: KXBufferPool::allocBufferForBitmapRep: upload failed");
            return nullptr;
        }
        flushPerMode();
    }
    // GL takes the first uploaded row as the bottom one, so a bitmap stored top row first has to
    // be marked as flipped.
    buffer->setFlipped(bitmap.topRowFirst);
    return buffer;
}

Ref<KXBuffer> KXBufferPool::allocTexRangeForNSBitmapRep(const KXBitmapData& bitmap) {
    if (!bitmap.valid()) {
        KXLog("err: KXBufferPool::allocTexRangeForNSBitmapRep: no usable bitmap");
        return nullptr;
    }
    const KXBufferDescriptor d =
        KXBufferDescriptor::texRange(GL_TEXTURE_RECTANGLE, GL_RGBA8, bitmap.pixelFormat, GL_UNSIGNED_BYTE);
    const gfx::Size size{double(bitmap.width), double(bitmap.height)};
    // The row stride must be known before the first upload, so the storage is made here.
    if (deleted()) return nullptr;
    auto storage = std::make_unique<Storage>(weakSelf<KXBufferPool>(), context_);
    storage->desc = d;
    storage->size = size;
    storage->backingSize = size;
    // The pool's storage field is not const, but createGLObject only reads through it to upload.
    storage->cpu = const_cast<uint8_t*>(bitmap.pixels);
    storage->cpuBytesPerRow = bitmap.rowBytes();
    storage->preferDeletion = true;
    storage->backingID = KXBufferBacking_BitmapRep;
    storage->releaseCallback = KXBuffer_ReleaseBitmapRep;
    // The texture's client memory is the bitmap's own, so its owner is held here to keep the
    // pixels valid for later uploads.
    storage->releaseContextObject = bitmap.owner;
    storage->bitmapRep = bitmap.owner;
    {
        gl::ContextLock lock(context_);
        // This also uploads the bitmap, because the range flag and the memory are both set by now.
        if (!lock || !createGLObject(*storage, nullptr)) return nullptr;
        flushPerMode();
    }
    Ref<KXBuffer> buffer = wrapStorage(std::move(storage));
    buffer->setFlipped(bitmap.topRowFirst);
    return buffer;
}

Ref<KXBuffer> KXBufferPool::allocVBOWithBytes(const void* bytes, size_t byteSize, GLenum usage) {
    // The upper limit is 2 GiB, or 2147483648 bytes. Null bytes are allowed and give a buffer of
    // that size with undefined contents.
    if (byteSize == 0 || byteSize > (size_t(1) << 31) || deleted()) {
        KXLog("err: KXBufferPool::allocVBOWithBytes: bad size %zu", byteSize);
        return nullptr;
    }
    KXBufferDescriptor d;
    d.type = KXBufferType_VBO;
    d.target = GL_ARRAY_BUFFER;
    d.internalFormat = usage;
    d.gpuBackingType = KXBufferGPUBack_Internal;
    auto storage = std::make_unique<Storage>(weakSelf<KXBufferPool>(), context_);
    storage->desc = d;
    // Width carries the byte count, as createGLObject expects for this type: 4096 bytes become
    // 4096 x 1.
    storage->size = {double(byteSize), 1};
    storage->backingSize = storage->size;
    storage->preferDeletion = true;  // the contents are the caller's
    {
        gl::ContextLock lock(context_);
        if (!lock || !createGLObject(*storage, bytes)) return nullptr;
        flushPerMode();
    }
    return wrapStorage(std::move(storage));
}

Ref<KXBuffer> KXBufferPool::allocBufferFromStringForXPCComm(const std::string& string) {
    unsigned id = 0;
    int w = 0, h = 0, flipped = 0, end = 0;
    double x = 0, y = 0, sw = 0, sh = 0;
    // The closing %n stores how many characters were read and does not count as a field.
    // "KXBuffer;surface=7;size=640x480;src=0,0,640,480;flipped=1" gives 8 fields and an end of 57,
    // its full length.
    const int fields = std::sscanf(string.c_str(), "KXBuffer;surface=%u;size=%dx%d;src=%lf,%lf,%lf,%lf;flipped=%d%n",
                                   &id, &w, &h, &x, &y, &sw, &sh, &flipped, &end);
    // Comparing end with the string's size refuses trailing text. The finite checks are needed
    // because %lf also accepts "nan" and "inf".
    if (fields != 8 || size_t(end) != string.size() || id == 0 || (flipped != 0 && flipped != 1) || !std::isfinite(x) ||
        !std::isfinite(y) || !std::isfinite(sw) || !std::isfinite(sh)) {
        KXLog("\t\terr: malformed buffer string in %s", "KXBufferPool::allocBufferFromStringForXPCComm");
        return nullptr;
    }
    Ref<KXBuffer> buffer = allocBufferForIOSurfaceID(id);
    if (!buffer) return nullptr;
    // The size in the string must agree with the surface found, which catches an ID that by now
    // stands for a surface of another size.
    if (buffer->size() != gfx::Size{double(w), double(h)}) {
        KXLog("\t\terr: surface %u is not %d x %d in %s", id, w, h, "KXBufferPool::allocBufferFromStringForXPCComm");
        return nullptr;
    }
    buffer->setSrcRect({x, y, sw, sh});
    buffer->setFlipped(flipped == 1);
    return buffer;
}

// ---- uploads

bool KXBufferPool::pushProperlySizedRAM(const void* pixels, const Ref<KXBuffer>& buffer,
                                        const Ref<gl::Context>& context) {
    // The pixels must be tightly packed and cover the buffer's whole size, as no length is passed
    // to check against: 640x480 at 4 bytes per pixel needs 1228800 bytes.
    if (!pixels || !buffer) return false;
    Ref<gl::Context> ctx = context ? context : buffer->context();
    int w = 0, h = 0;
    if (!ctx || !pixelSize(buffer->size(), &w, &h)) return false;
    gl::ContextLock lock(ctx);
    if (!lock || !uploadRegion(*buffer->descriptorPtr(), buffer->name(), w, h, pixels, 0, 0)) return false;
    // The flush sends the upload on its way, so that contexts sharing the texture can get to see
    // it.
    glFlush();
    return true;
}

bool KXBufferPool::pushTexRangeBufferRAMtoVRAM(const Ref<KXBuffer>& buffer, const Ref<gl::Context>& context) {
    // Uploads the buffer's own CPU memory again, to be called after that memory has changed. The
    // context defaults to the buffer's own.
    if (!buffer || !buffer->pixels()) return false;
    Ref<gl::Context> ctx = context ? context : buffer->context();
    int w = 0, h = 0, tw = 0, th = 0;
    if (!ctx || !pixelSize(buffer->backingSize(), &w, &h) || !pixelSize(buffer->size(), &tw, &th)) return false;
    size_t rowBytes = 0, available = 0;
    {
        // The two fields are copied under the storage's lock, which is released before the context
        // is locked, so the upload does not hold up other users of the storage.
        std::lock_guard lock(buffer->storage_->mutex);
        rowBytes = buffer->storage_->cpuBytesPerRow;
        available = buffer->storage_->cpuBytes;
    }
    gl::ContextLock lock(ctx);
    // Backing and texture may differ in size: a 1920x1080 plane in a 2048x2048 texture uploads
    // only 1920x1080.
    if (!lock || !uploadRegion(*buffer->descriptorPtr(), buffer->name(), std::min(w, tw), std::min(h, th),
                               buffer->pixels(), rowBytes, available))
        return false;
    glFlush();
    return true;
}

// ---- Hap planes and shared frames

Ref<KXBuffer> KXBufferPool::allocBufferForPlane(int32_t index, const KXHapDecoderFrameProtocol* frame) {
    // Only the buffer is prepared here. Memory that is newly allocated below is not filled, so the
    // plane's data must be written and uploaded before the texture is used.
    if (!frame || index < 0 || index >= frame->dxtPlaneCount()) return nullptr;
    const gfx::Size dxtSize = frame->dxtImgSize();
    // Both sides grow to a power of two, so 1920x1080 becomes 2048x2048, while the CPU memory
    // keeps the frame's own size.
    const gfx::Size texSize{double(nextPowerOfTwo(dxtSize.width)), double(nextPowerOfTwo(dxtSize.height))};
    const uint32_t code = frame->dxtPixelFormat(index);
    GLenum internalFormat = 0;
    // The codes are compared exactly, including case. An unlisted code is logged and gives no
    // buffer.
    if (code == fourCC("DXt1")) {
        internalFormat = GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
    } else if (code == fourCC("DXT5") || code == fourCC("DYt5")) {
        internalFormat = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
    } else if (code == fourCC("CCXY") || code == fourCC("DYtA")) {
        // For these codes the plane number decides: plane 0 is a DXT5 texture, and later planes
        // have a single red channel.
        internalFormat = index == 0 ? GL_COMPRESSED_RGBA_S3TC_DXT5_EXT : GL_COMPRESSED_RED_RGTC1;
    } else if (code == fourCC("RGA1")) {
        internalFormat = GL_COMPRESSED_RED_RGTC1;
    } else {
        KXLog("ERR: unrecognized codecType (%s), %s", fourCCString(code).c_str(), kAllocPlaneName);
        return nullptr;
    }
    KXBufferDescriptor d = KXBufferDescriptor::texture(GL_TEXTURE_2D);
    d.internalFormat = internalFormat;
    d.cpuBackingType = KXBufferCPUBack_Internal;
    d.texClientStorageFlag = true;
    // The frame's size is part of the match as the backing size, because the CPU memory is
    // recycled along with the texture.
    Ref<KXBuffer> buffer = copyFreeBufferMatchingDescriptor(&d, texSize, dxtSize);
    if (!buffer) {
        const size_t bytes = frame->dxtMinDataSize(index);
        if (bytes == 0) return nullptr;
        void* memory = std::malloc(bytes);
        if (!memory) return nullptr;
        buffer = allocBufferForDescriptor(&d, texSize, memory, dxtSize);
        if (!buffer) {
            // The release callback is not installed yet, so the memory must be freed here or it
            // would leak.
            std::free(memory);
            return nullptr;
        }
        // Until these fields are set, nothing would free the memory. The guard ends with this
        // block, before the setters below are called on the same buffer.
        std::lock_guard lock(buffer->storage_->mutex);
        buffer->storage_->cpuBytes = bytes;
        buffer->storage_->releaseCallback = KXBuffer_ReleasePixelsCallback;
        buffer->storage_->releaseContext = memory;
    }
    // From here on the steps run for new and reused buffers alike. The visible image can be
    // smaller than both the texture and the coded size, so the source rectangle is set from
    // imgSize.
    buffer->setSrcRect({0, 0, frame->imgSize().width, frame->imgSize().height});
    buffer->setBackingSize(dxtSize);
    buffer->setBackingID(KXBufferBacking_Pixels);
    buffer->setFlipped(true);
    // The plane's memory and texture both go back to the pool, so a stream of equal frames need
    // not allocate anew each time.
    buffer->setPreferDeletion(false);
    return buffer;
}

std::vector<Ref<KXBuffer>> KXBufferPool::createBuffersForHapDecoderFrame(const KXHapDecoderFrameProtocol* frame) {
    std::vector<Ref<KXBuffer>> buffers;
    if (!frame) return buffers;
    for (int32_t i = 0; i < frame->dxtPlaneCount(); ++i) {
        // A plane that cannot be made is left out, so after a failure positions no longer equal
        // plane numbers. Comparing the result's size with dxtPlaneCount() tells whether all are
        // there.
        if (Ref<KXBuffer> plane = allocBufferForPlane(i, frame)) buffers.push_back(std::move(plane));
    }
    return buffers;
}

Ref<KXBuffer> KXBufferPool::allocBufferForSyphonClient(KXSharedFrameClientProtocol* client) {
    if (deleted()) return nullptr;
    if (!client) {
        KXLog("\t\terr: passed nil img %s", kAllocSharedFrameName);
        return nullptr;
    }
    Ref<Object> image;
    // The lock covers only the request for the image; the checks and the wrapping below run
    // without it.
    _lock();
    image = client->newFrameImage();
    _unlock();
    // The cast gives null both for a missing image and for an object of another kind, so one test
    // covers the two.
    const auto* frame = dynamic_cast<const KXSharedFrameImageProtocol*>(image.get());
    if (!frame || frame->textureName() == 0) return nullptr;
    const gfx::Size size = frame->textureSize();
    Ref<KXBuffer> buffer = KXBuffer::initWithPool(selfRef<KXBufferPool>());
    timestampThisBuffer(buffer);
    KXBufferDescriptor& d = *buffer->descriptorPtr();
    // Assigning the whole descriptor resets each field the initialiser may have filled. The buffer
    // is built by hand here and not through wrapStorage, so size, source rectangle and backing
    // size have to be set one by one.
    d = KXBufferDescriptor::externalTexture(GL_TEXTURE_RECTANGLE, frame->textureName());
    buffer->setPreferDeletion(true);
    buffer->setSize(size);
    buffer->setSrcRect({0, 0, size.width, size.height});
    buffer->setBackingSize(size);
    buffer->setBackingID(KXBufferBacking_SharedFrame);
    buffer->setBackingReleaseCallback(noRelease);
    // The texture belongs to the client's image, so holding the image keeps the name valid;
    // letting go of it is the whole release, which is why the callback does nothing.
    buffer->setBackingReleaseCallbackContextObject(image);
    return buffer;
}

#pragma once
// One GPU or CPU image buffer. A buffer is a view (source rectangle, flip, time stamp, user
// info, auxiliary opacity and transform) on a storage (the GL object or memory, its descriptor
// and backing); copy() makes another view on the same storage. When the last view of a
// storage goes, the storage returns to its pool for reuse, or is freed: GL objects are deleted
// in the context that made them (at once when that context is current on the releasing thread,
// else the next time it is bound there), and the backing-release callback runs.
//
// Buffers may be passed and released on any thread.

#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/bufferpool/KXBufferDescriptor.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"

namespace gl {
class Context;
class Surface;
}  // namespace gl

class KXBufferPool;

// A content time stamp; equal stamps on buffers of the same storage mean the same content.
struct KXBufferTimestamp {
    int64_t nanoseconds = 0;
    double seconds() const { return double(nanoseconds) * 1e-9; }
    bool operator==(const KXBufferTimestamp&) const = default;
};

class KXBuffer : public Object {
    friend struct ::ObjectFactory;
    friend class KXBufferPool;

public:
    struct Storage;
    using AuxTransMatrix = std::array<float, 16>;

    // An empty buffer of the pool (no storage object yet, descriptor all zero): the wrapping
    // allocators fill in the descriptor and backing. nullptr for no pool.
    static Ref<KXBuffer> initWithPool(const Ref<KXBufferPool>& pool);

    // Another view on the same storage: size, descriptor and backing are shared; source
    // rectangle, flip, time stamp, user info, opacity and transform are copied.
    Ref<KXBuffer> copy() const;

    // GL texture (or renderbuffer, framebuffer, buffer object) name; 0 for CPU buffers.
    GLuint name() const;
    GLenum target() const;
    // The storage's pixel size.
    gfx::Size size() const;
    void setSize(gfx::Size size);
    // The region of the storage that holds the image, in pixels.
    gfx::Rect srcRect() const;
    void setSrcRect(gfx::Rect rect);
    // The source rectangle in texture coordinates: pixels for rectangle textures, fractions of
    // the size for 2-D ones.
    gfx::Rect glReadySrcRect() const;
    // A part of the source rectangle given in fractions of it (0...1, origin bottom left of the
    // upright image). Taking the flip into account measures the crop's y from the other edge
    // on a flipped buffer, so the same crop picks the same part of the picture either way.
    gfx::Rect srcRectCroppedWith(gfx::Rect crop, bool takingFlipIntoAccount) const;
    // Rows run from the top of the picture.
    bool flipped() const;
    void setFlipped(bool flipped);

    double auxOpacity() const;
    void setAuxOpacity(double opacity);
    std::optional<AuxTransMatrix> auxTransMatrix() const;
    void setAuxTransMatrix(const std::optional<AuxTransMatrix>& matrix);

    KXBufferTimestamp contentTimestamp() const;
    void getContentTimestamp(KXBufferTimestamp* out) const;
    void setContentTimestamp(KXBufferTimestamp stamp);
    void setContentTimestampFromPtr(const KXBufferTimestamp* stamp);
    double contentTimestampInSeconds() const;
    // The same storage (or texture) with the same content time stamp.
    bool isContentMatchToBuffer(const Ref<KXBuffer>& other) const;

    // The shared descriptor record. Writable by the allocators that wrap foreign storage; the
    // pointer stays valid as long as this buffer.
    KXBufferDescriptor* descriptorPtr();
    const KXBufferDescriptor* descriptorPtr() const;

    // CPU memory (CPU buffers, texture ranges, Hap planes); nullptr for GPU-only buffers.
    void* pixels() const;
    void* cpuBackingPtr() const { return pixels(); }
    // The bitmap object a bitmap-backed buffer keeps alive, or nullptr.
    Ref<Object> bitmapRep() const;
    Ref<Object> userInfo() const;
    void setUserInfo(const Ref<Object>& info);

    // Backing: its pixel size (CPU memory may cover less than the texture), tag, release
    // callback and context (a plain pointer and an object that is kept alive).
    gfx::Size backingSize() const;
    void setBackingSize(gfx::Size size);
    int32_t backingID() const;
    void setBackingID(int32_t backingID);
    void setBackingReleaseCallback(KXBufferBackingReleaseCallback callback);
    void setBackingReleaseCallbackContext(void* context);
    void* backingReleaseCallbackContext() const;
    void setBackingReleaseCallbackContextObject(const Ref<Object>& object);
    Ref<Object> backingReleaseCallbackContextObject() const;

    // The surface that backs this buffer (made by the pool or wrapped), or nullptr; a remote
    // surface is one that came from elsewhere and is only held.
    Ref<gl::Surface> localSurfaceRef() const;
    void setLocalSurfaceRef(const Ref<gl::Surface>& surface);
    Ref<gl::Surface> remoteSurfaceRef() const;
    void setRemoteSurfaceRef(const Ref<gl::Surface>& surface);
    // The buffer as text for another process or thread ("" without a surface):
    // "KXBuffer;surface=<id>;size=<w>x<h>;src=<x>,<y>,<w>,<h>;flipped=<0|1>".
    std::string stringForXPCComm() const;

    // Freed rather than recycled when released.
    bool preferDeletion() const;
    void setPreferDeletion(bool prefer);

    bool isKXBuffer() const { return true; }
    // The pool that made the storage, while it exists.
    Ref<KXBufferPool> pool() const;
    // The context the storage's GL objects belong to, while it exists.
    Ref<gl::Context> context() const;

    // Buffer additions.
    // The frame-sharing image a wrapped shared frame holds (backing ID 100), else nullptr.
    Ref<Object> syphonImage() const;
    // Whether the user info marks an H.264 frame decoded through the texture cache.
    bool HWDecompH264FrameButUsingDiscreteGPU() const;

    void prepareToBeDeleted() override;
    std::string description() const override;

protected:
    explicit KXBuffer(std::shared_ptr<Storage> storage);

private:
    std::shared_ptr<Storage> storage_;
    mutable std::mutex mutex_;  // the view's fields
    gfx::Rect srcRect_;
    bool flipped_ = false;
    double auxOpacity_ = 1.0;
    std::optional<AuxTransMatrix> auxTransMatrix_;
    KXBufferTimestamp timestamp_;
    Ref<Object> userInfo_;
};

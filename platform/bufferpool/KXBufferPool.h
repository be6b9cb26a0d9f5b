#pragma once
// The image-buffer pool every source, effect, compositor and output allocates from. A pool is a
// scene whose context makes the buffers' GL objects (under the context lock, from any thread).
// Each alloc... answers a new buffer the caller owns, or nullptr when none can be made. A
// released buffer's storage comes back to the pool's free list, unless it prefers deletion or
// wraps foreign storage; a later request of a matching descriptor and size reuses it, and
// housekeeping() frees what has been idle longer than maxIdleTime().
//
// Framebuffer objects from allocFBO belong to the pool's context (use them with that context
// current); every other GL object lives in the share group.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/bufferpool/GLScene.h"
#include "platform/bufferpool/KXBitmapData.h"
#include "platform/bufferpool/KXBuffer.h"
#include "platform/bufferpool/KXBufferDescriptor.h"

namespace gl {
class Surface;
class Texture;
}  // namespace gl

// What the pool reads of a decoded Hap frame.
class KXHapDecoderFrameProtocol {
public:
    virtual ~KXHapDecoderFrameProtocol() = default;
    virtual int32_t dxtPlaneCount() const = 0;
    // The picture size extended to whole compression blocks.
    virtual gfx::Size dxtImgSize() const = 0;
    virtual gfx::Size imgSize() const = 0;
    // One four-character code per plane (most significant byte first), e.g. 'DXT5'.
    virtual uint32_t dxtPixelFormat(int32_t plane) const = 0;
    // Bytes the plane's compressed data needs.
    virtual size_t dxtMinDataSize(int32_t plane) const = 0;
};

// An image of the latest frame of a frame-sharing client: a rectangle texture of the share group.
class KXSharedFrameImageProtocol {
public:
    virtual ~KXSharedFrameImageProtocol() = default;
    virtual GLuint textureName() const = 0;
    virtual gfx::Size textureSize() const = 0;
};

class KXSharedFrameClientProtocol {
public:
    virtual ~KXSharedFrameClientProtocol() = default;
    // A new image of the latest frame (the image must be an Object), or nullptr.
    virtual Ref<Object> newFrameImage() = 0;
};

class KXBufferPool : public GLScene {
    friend struct ::ObjectFactory;
    friend struct KXBuffer::Storage;

public:
    using Clock = std::function<double()>;

    static Ref<KXBufferPool> initWithSharedContext(const Ref<gl::Context>& sharedContext, gfx::Size size);
    static Ref<KXBufferPool> initWithSharedContext(const Ref<gl::Context>& sharedContext,
                                                   const Ref<GLPixelFormat>& pixelFormat, gfx::Size size);

    // The process's global pool (nullptr until set).
    static Ref<KXBufferPool> globalKXBufferPool();
    static void setGlobalKXBufferPool(const Ref<KXBufferPool>& pool);

    // Stamps the buffer with the pool clock's present time (seconds on a steady clock).
    static void timestampThisBuffer(const Ref<KXBuffer>& buffer);
    static double currentTime();

    // Uploads memory of the buffer's size (first row = row 0 of the texture) into a texture
    // buffer, in the given context (nullptr: the buffer's own). False without both or on a GL error.
    static bool pushProperlySizedRAM(const void* pixels, const Ref<KXBuffer>& buffer,
                                     const Ref<gl::Context>& context = nullptr);
    // Uploads a CPU-backed texture buffer's memory (its backing size) into its texture.
    static bool pushTexRangeBufferRAMtoVRAM(const Ref<KXBuffer>& buffer, const Ref<gl::Context>& context = nullptr);

    // Frees idle free buffers older than maxIdleTime() and empties the context's trash. Called
    // once per frame.
    void housekeeping();
    double maxIdleTime() const;
    void setMaxIdleTime(double seconds);
    // The clock of idle ages (default: currentTime); tests pass a fake one.
    void setClock(Clock clock);
    size_t freeBufferCount() const;

    // Allocators.
    Ref<KXBuffer> allocFBO();
    // A depth renderbuffer (GL_DEPTH_COMPONENT24).
    Ref<KXBuffer> allocDepthSized(gfx::Size size);
    // BGRA textures: rectangle, 2-D, and 2-D of the next powers of two (source rectangle = size).
    Ref<KXBuffer> allocBGRTexSized(gfx::Size size);
    Ref<KXBuffer> allocBGR2DTexSized(gfx::Size size);
    Ref<KXBuffer> allocBGR2DPOTTexSized(gfx::Size size);
    // The most samples a multisampled buffer can have here (GL_MAX_SAMPLES, asked once; 8 when no
    // context can be made).
    static int32_t msaaMaxSamples();
    // Multisampled colour and depth renderbuffers; 0 samples: the default (4), at most GL_MAX_SAMPLES.
    Ref<KXBuffer> allocMSAAColorSized(gfx::Size size, int32_t numOfSamples);
    Ref<KXBuffer> allocMSAADepthSized(gfx::Size size, int32_t numOfSamples);
    // CPU memory of size * 4 bytes (RGBA8), zeroed.
    Ref<KXBuffer> allocRGBACPUBufferSized(gfx::Size size);
    // A rectangle texture surface-backed in the surface registry (localSurfaceRef), so it can be
    // found again by its surface ID.
    Ref<KXBuffer> allocBufferForTexBackedIOSurfaceSized(gfx::Size size);
    // Wraps the registered surface with that ID: its texture, or a texture filled from its
    // shared memory. nullptr for an unknown ID or when the surface cannot be bound.
    Ref<KXBuffer> allocBufferForIOSurfaceID(uint32_t surfaceID);
    // Wraps a texture made elsewhere (a texture-cache texture), keeping it alive.
    Ref<KXBuffer> allocBufferForCVGLTex(const Ref<gl::Texture>& texture);
    // A rectangle texture holding the bitmap (flipped when its rows run from the top).
    Ref<KXBuffer> allocBufferForBitmapRep(const KXBitmapData& bitmap);
    Ref<KXBuffer> allocBufferForNSImage(const KXBitmapData& image) { return allocBufferForBitmapRep(image); }
    // A texture-range buffer over the bitmap's memory (kept alive), uploaded from it.
    Ref<KXBuffer> allocTexRangeForNSBitmapRep(const KXBitmapData& bitmap);
    // A vertex buffer object with the bytes (usage e.g. GL_STATIC_DRAW).
    Ref<KXBuffer> allocVBOWithBytes(const void* bytes, size_t byteSize, GLenum usage);
    // The buffer that stringForXPCComm() describes; nullptr for a malformed string or a surface
    // that no longer exists.
    Ref<KXBuffer> allocBufferFromStringForXPCComm(const std::string& string);

    // A free buffer matching the descriptor and size (and CPU backing size), taken off the free
    // list, or nullptr.
    Ref<KXBuffer> copyFreeBufferMatchingDescriptor(const KXBufferDescriptor* desc, gfx::Size size);
    Ref<KXBuffer> copyFreeBufferMatchingDescriptor(const KXBufferDescriptor* desc, gfx::Size size,
                                                   gfx::Size backingSize);
    // A new buffer of the descriptor: the GL object is made unless the descriptor names one
    // (GPU backing external); CPU memory is backingPtr, or made by the pool (zeroed) for an
    // internal CPU backing without one. backingSize is the memory's pixel size (zero: size).
    Ref<KXBuffer> allocBufferForDescriptor(const KXBufferDescriptor* desc, gfx::Size size, void* backingPtr,
                                           gfx::Size backingSize);

    // Hap planes and shared frames.
    // A texture buffer for one compressed plane: power-of-two texture over CPU memory of the
    // plane's minimum data size, reused from the free list when one matches.
    Ref<KXBuffer> allocBufferForPlane(int32_t index, const KXHapDecoderFrameProtocol* frame);
    // One buffer per plane in order; planes that give none are left out. Empty for no frame.
    std::vector<Ref<KXBuffer>> createBuffersForHapDecoderFrame(const KXHapDecoderFrameProtocol* frame);
    // Wraps the client's latest frame without copying; the buffer keeps the image alive.
    Ref<KXBuffer> allocBufferForSyphonClient(KXSharedFrameClientProtocol* client);

    // Binds a surface's pixels to a texture of the current context: the surface's own texture
    // (not owned), or a new texture of the descriptor's target and formats filled from its
    // shared memory (owned). GL_NO_ERROR on success; on failure no texture is left behind.
    static GLenum bindSurfaceToTexture(const Ref<gl::Surface>& surface, const KXBufferDescriptor& desc, GLuint* name,
                                       bool* owned);

    void prepareToBeDeleted() override;
    std::string description() const override;
    ~KXBufferPool() override;

protected:
    KXBufferPool();  // out of line, like the destructor: subclasses need not see the storage type

private:
    struct FreeEntry {
        std::unique_ptr<KXBuffer::Storage> storage;
        double returnedAt = 0;
    };

    // A view on storage (new or recycled), with source rectangle (0, 0, size).
    static Ref<KXBuffer> wrapStorage(std::unique_ptr<KXBuffer::Storage> storage);
    Ref<KXBuffer> allocOrReuse(const KXBufferDescriptor& desc, gfx::Size size);
    // Takes a storage whose last view went (leaving `storage` empty); otherwise the caller frees it.
    void takeBack(std::unique_ptr<KXBuffer::Storage>& storage);
    // Makes the GL object of a new storage, with the pool's context current; false on failure.
    bool createGLObject(KXBuffer::Storage& storage, const void* initialBytes);
    double now() const;

    mutable std::mutex freeMutex_;
    std::vector<FreeEntry> freeList_;
    Clock clock_;
    double maxIdleTime_ = 2.0;
};

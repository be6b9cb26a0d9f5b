#pragma once
// The kit's buffer pool: the base pool's operations plus a small multisampled depth
// renderbuffer, texture ranges over caller-owned memory (BGRA, and 4:2:2 YCbCr seen as
// half-width BGRA), 4:2:2 YCbCr converted to RGB, and rectangle textures bound to a surface.
// The application's global pool, its second pool and the text-label pool are instances.

#include "kits/glkit/YCbCr422Converter.h"
#include "platform/bufferpool/KXBufferPool.h"

namespace gl {
class Surface;
}

class KXGLKitBufferPool : public KXBufferPool {
    friend struct ::ObjectFactory;

public:
    static Ref<KXGLKitBufferPool> initWithSharedContext(const Ref<gl::Context>& sharedContext, gfx::Size size);
    static Ref<KXGLKitBufferPool> initWithSharedContext(const Ref<gl::Context>& sharedContext,
                                                        const Ref<GLPixelFormat>& pixelFormat, gfx::Size size);
    // Replaces the global pool by a new one sharing with the context (nullptr: no global pool
    // afterwards), and makes the global copier when there is none.
    static void createGlobalKXGLKitBufferPoolWithSharedContext(const Ref<gl::Context>& sharedContext);

    // A 256 x 256 depth renderbuffer with 2 samples, reused when a free one exists.
    Ref<KXBuffer> allocMSAAFBO();
    // Rectangle textures over the caller's pixels, which must stay allocated while the buffer
    // lives; deleted, not recycled, when released. The backing-release context is the pixels,
    // with no callback.
    Ref<KXBuffer> allocFauxYCbCrTexRangeForYCbCrBuffer(void* pixels, gfx::Size size);
    Ref<KXBuffer> allocTexRangeForBGRABuffer(void* pixels, gfx::Size size);
    // The 4:2:2 pixels (rows of Cb Y0 Cr Y1 bytes, width * 2 bytes each, first row = row 0)
    // converted to an opaque RGB rectangle texture of the full size: an ordinary pool texture
    // (GL_RGBA8), recycled when released. The pixels are read during the call only: the caller
    // may free them once it returns, and the buffer has no backing-release callback or context;
    // ioSurface (the pixels lie in a surface's memory) therefore changes nothing. nullptr, with
    // an "err:" line, for no pixels, a size below 1 x 1 or not whole, or an odd width.
    Ref<KXBuffer> allocTexRangeForYCbCrBuffer(void* pixels, bool ioSurface, gfx::Size size);
    // A rectangle texture bound to the surface, made in the pool's context or the given one;
    // nullptr for a missing argument or when the surface cannot be bound. A 4:2:2 surface
    // ("2vuy" or GL_YCBCR_422_APPLE) must be texture-backed with its texture holding one texel
    // per pixel pair (GL_RGBA8 rectangle, width / 2 x height, texels as the pool's faux 4:2:2
    // upload gives them); the buffer is then a converted RGB copy of the surface's pixels as
    // they are now, its own texture deleted with it. Any other 4:2:2 surface gives nullptr and
    // an "err:" line.
    Ref<KXBuffer> allocBufferForIOSurfaceRef(const Ref<gl::Surface>& surface);
    Ref<KXBuffer> allocBufferForIOSurfaceRef(const Ref<gl::Surface>& surface, const Ref<gl::Context>& context);

    // The formats a surface's pixels are read with: (internal format, pixel format, pixel type).
    // packed422: the texels hold pixel pairs of 4:2:2 YCbCr, converted to RGB after binding.
    struct SurfaceFormats {
        GLenum internalFormat, pixelFormat, pixelType;
        bool known;
        bool packed422 = false;
    };
    static SurfaceFormats formatsForSurfacePixelFormat(uint32_t pixelFormat);

    void prepareToBeDeleted() override;

protected:
    KXGLKitBufferPool() = default;

private:
    Ref<KXBuffer> allocTexRange(void* pixels, gfx::Size size, GLenum internalFormat, GLenum pixelFormat,
                                GLenum pixelType, uint32_t localSurface);
    Ref<KXBuffer> wrapSurface(const Ref<gl::Surface>& surface, const Ref<gl::Context>& context, const char* caller);
    // The converted copy of a 4:2:2 surface, its context current (wrapSurface's lock held).
    bool convertPacked422Surface(const Ref<gl::Surface>& surface, const Ref<KXBuffer>& buffer, const char* caller);

    YCbCr422Converter ycbcrConverter_;
};

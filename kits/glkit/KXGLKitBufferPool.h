#pragma once
// The kit's buffer pool: the base pool's operations plus a small multisampled depth
// renderbuffer, texture ranges over caller-owned memory (BGRA, 4:2:2 YCbCr, and 4:2:2 YCbCr
// seen as half-width BGRA) and rectangle textures bound to a surface. The application's global
// pool, its second pool and the text-label pool are instances.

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
    // lives; deleted, not recycled, when released.
    Ref<KXBuffer> allocFauxYCbCrTexRangeForYCbCrBuffer(void* pixels, gfx::Size size);
    Ref<KXBuffer> allocTexRangeForYCbCrBuffer(void* pixels, bool ioSurface, gfx::Size size);
    Ref<KXBuffer> allocTexRangeForBGRABuffer(void* pixels, gfx::Size size);
    // A rectangle texture bound to the surface, made in the pool's context or the given one;
    // nullptr for a missing argument or when the surface cannot be bound.
    Ref<KXBuffer> allocBufferForIOSurfaceRef(const Ref<gl::Surface>& surface);
    Ref<KXBuffer> allocBufferForIOSurfaceRef(const Ref<gl::Surface>& surface, const Ref<gl::Context>& context);

    // The formats a surface's pixels are read with: (internal format, pixel format, pixel type).
    struct SurfaceFormats {
        GLenum internalFormat, pixelFormat, pixelType;
        bool known;
    };
    static SurfaceFormats formatsForSurfacePixelFormat(uint32_t pixelFormat);

protected:
    KXGLKitBufferPool() = default;

private:
    Ref<KXBuffer> allocTexRange(void* pixels, gfx::Size size, GLenum internalFormat, GLenum pixelFormat,
                                GLenum pixelType, uint32_t localSurface);
    Ref<KXBuffer> wrapSurface(const Ref<gl::Surface>& surface, const Ref<gl::Context>& context, const char* caller);
};

#include "kits/glkit/KXGLKitBufferPool.h"

#include <GL/glext.h>

#include <cmath>

#include "kits/glkit/GLVirtualScreen.h"
#include "platform/bufferpool/KXBufferCopier.h"
#include "platform/foundation/Log.h"
#include "platform/gl/ContextLock.h"
#include "platform/gl/Surface.h"
#include "platform/gl/Texture.h"

namespace {
constexpr uint32_t fourCC(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

// What a surface's pixels are: textures by their internal format; shared memory holds BGRA rows.
uint32_t surfacePixelFormat(const gl::Surface& surface) {
    if (!surface.texture()) return GL_BGRA;
    const GLenum format = surface.internalFormat();
    return format == GL_RGBA8 ? GL_RGBA : format;
}
}  // namespace

Ref<KXGLKitBufferPool> KXGLKitBufferPool::initWithSharedContext(const Ref<gl::Context>& sharedContext,
                                                                gfx::Size size) {
    return initWithSharedContext(sharedContext, defaultPixelFormat(), size);
}

Ref<KXGLKitBufferPool> KXGLKitBufferPool::initWithSharedContext(const Ref<gl::Context>& sharedContext,
                                                                const Ref<GLPixelFormat>& pixelFormat,
                                                                gfx::Size size) {
    return makeScene<KXGLKitBufferPool>(sharedContext, pixelFormat, size);
}

void KXGLKitBufferPool::createGlobalKXGLKitBufferPoolWithSharedContext(const Ref<gl::Context>& sharedContext) {
    setGlobalKXBufferPool(nullptr);
    if (!sharedContext) return;
    Ref<KXGLKitBufferPool> pool = initWithSharedContext(sharedContext, defaultPixelFormat(), {1, 1});
    if (!pool) return;
    pool->setCurrentVirtualScreen(GLVirtualScreen::currentVirtualScreenIndex());
    setGlobalKXBufferPool(pool);
    if (!KXBufferCopier::globalKXBufferCopier()) KXBufferCopier::createGlobalKXBufferCopierWithSharedContext(sharedContext);
}

Ref<KXBuffer> KXGLKitBufferPool::allocMSAAFBO() {
    KXBufferDescriptor d;
    d.type = KXBufferType_RB;
    d.target = GL_RENDERBUFFER;
    d.internalFormat = GL_DEPTH_COMPONENT24;
    d.pixelFormat = GL_DEPTH_COMPONENT;
    d.pixelType = GL_UNSIGNED_BYTE;
    d.msAmount = 2;
    // The pool makes the renderbuffer; the descriptor's "no backing" fields would leave it without one.
    d.gpuBackingType = KXBufferGPUBack_Internal;
    const gfx::Size size{256, 256};
    if (Ref<KXBuffer> reused = copyFreeBufferMatchingDescriptor(&d, size)) return reused;
    return allocBufferForDescriptor(&d, size, nullptr, size);
}

Ref<KXBuffer> KXGLKitBufferPool::allocTexRange(void* pixels, gfx::Size size, GLenum internalFormat,
                                               GLenum pixelFormat, GLenum pixelType, uint32_t localSurface) {
    if (!pixels) return nullptr;
    KXBufferDescriptor d;
    d.type = KXBufferType_Tex;
    d.target = GL_TEXTURE_RECTANGLE;
    d.internalFormat = internalFormat;
    d.pixelFormat = pixelFormat;
    d.pixelType = pixelType;
    d.cpuBackingType = KXBufferCPUBack_External;
    d.gpuBackingType = KXBufferGPUBack_Internal;
    d.texRangeFlag = true;
    d.texClientStorageFlag = true;
    d.localSurfaceID = localSurface;
    Ref<KXBuffer> buffer = allocBufferForDescriptor(&d, size, pixels, size);
    if (!buffer) return nullptr;
    buffer->setBackingID(KXBufferBacking_TexRange);
    buffer->setBackingReleaseCallback(nullptr);
    buffer->setBackingReleaseCallbackContext(pixels);
    buffer->setPreferDeletion(true);
    return buffer;
}

Ref<KXBuffer> KXGLKitBufferPool::allocFauxYCbCrTexRangeForYCbCrBuffer(void* pixels, gfx::Size size) {
    // Each BGRA texel holds one pair of 4:2:2 pixels.
    const gfx::Size half{std::ceil(size.width / 2.0), size.height};
    return allocTexRange(pixels, half, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 0);
}

Ref<KXBuffer> KXGLKitBufferPool::allocTexRangeForYCbCrBuffer(void* pixels, bool ioSurface, gfx::Size size) {
    return allocTexRange(pixels, size, GL_RGB, GL_YCBCR_422_APPLE, GL_UNSIGNED_SHORT_8_8_APPLE, ioSurface ? 1 : 0);
}

Ref<KXBuffer> KXGLKitBufferPool::allocTexRangeForBGRABuffer(void* pixels, gfx::Size size) {
    return allocTexRange(pixels, size, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 0);
}

KXGLKitBufferPool::SurfaceFormats KXGLKitBufferPool::formatsForSurfacePixelFormat(uint32_t pixelFormat) {
    if (pixelFormat == GL_RGBA || pixelFormat == fourCC("RGBA"))
        return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV, true};
    if (pixelFormat == GL_BGRA || pixelFormat == fourCC("BGRA"))
        return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, true};
    if (pixelFormat == GL_YCBCR_422_APPLE || pixelFormat == fourCC("2vuy"))
        return {GL_RGB, GL_YCBCR_422_APPLE, GL_UNSIGNED_SHORT_8_8_APPLE, true};
    return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, false};
}

Ref<KXBuffer> KXGLKitBufferPool::allocBufferForIOSurfaceRef(const Ref<gl::Surface>& surface) {
    if (!surface) return nullptr;
    return wrapSurface(surface, context(), "allocBufferForIOSurfaceRef");
}

Ref<KXBuffer> KXGLKitBufferPool::allocBufferForIOSurfaceRef(const Ref<gl::Surface>& surface,
                                                            const Ref<gl::Context>& context) {
    if (!surface || !context) return nullptr;
    return wrapSurface(surface, context, "allocBufferForIOSurfaceRef:usingContext:");
}

Ref<KXBuffer> KXGLKitBufferPool::wrapSurface(const Ref<gl::Surface>& surface, const Ref<gl::Context>& context,
                                             const char* caller) {
    if (deleted() || !context) return nullptr;
    const double width = surface->width(), height = surface->height();
    Ref<KXBuffer> buffer = KXBuffer::initWithPool(selfRef<KXBufferPool>());
    if (!buffer) return nullptr;
    timestampThisBuffer(buffer);
    buffer->setPreferDeletion(true);
    buffer->setSize({width, height});
    buffer->setSrcRect({0, 0, width, height});
    buffer->setBackingSize({width, height});
    buffer->setBackingID(KXBufferBacking_SurfaceRef);
    buffer->setRemoteSurfaceRef(surface);

    const uint32_t pixelFormat = surfacePixelFormat(*surface);
    const SurfaceFormats formats = formatsForSurfacePixelFormat(pixelFormat);
    if (!formats.known) KXLog("\t\tERR: unknown pixel format- %u- in %s", pixelFormat, caller);
    KXBufferDescriptor& d = *buffer->descriptorPtr();
    d.type = KXBufferType_Tex;
    d.target = GL_TEXTURE_RECTANGLE;
    d.internalFormat = formats.internalFormat;
    d.pixelFormat = formats.pixelFormat;
    d.pixelType = formats.pixelType;
    d.cpuBackingType = KXBufferCPUBack_None;
    d.gpuBackingType = KXBufferGPUBack_Internal;
    d.texName = 0;
    d.texRangeFlag = false;
    d.texClientStorageFlag = false;
    d.msAmount = 0;
    d.localSurfaceID = surface->surfaceID();

    // The GL work happens in the context it is for; the own-pool form holds the pool's lock.
    gl::ContextLock lock(context);
    if (!lock) return nullptr;
    GLuint name = 0;
    bool owned = false;
    const GLenum err = bindSurfaceToTexture(surface, d, &name, &owned);
    if (err != GL_NO_ERROR) {
        // bindSurfaceToTexture leaves no texture behind on failure.
        KXLog("\t\terror %d at CGLTexImageIOSurface2D() in %s", int(err), caller);
        return nullptr;
    }
    glEnable(GL_TEXTURE_RECTANGLE);
    glBindTexture(GL_TEXTURE_RECTANGLE, name);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    glDisable(GL_TEXTURE_RECTANGLE);
    glFlush();
    d.texName = name;
    if (owned) {
        // A texture filled from shared memory is deleted (in its context) with the buffer.
        buffer->setBackingReleaseCallbackContextObject(
            gl::Texture::wrap(name, GL_TEXTURE_RECTANGLE, int(width), int(height), formats.internalFormat, true));
    } else {
        d.gpuBackingType = KXBufferGPUBack_External;  // the surface's own texture
    }
    return buffer;
}

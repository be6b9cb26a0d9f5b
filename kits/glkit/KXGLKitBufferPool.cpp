/*
 * Turns caller memory and surfaces into KXBuffer objects backed by rectangle textures. Memory goes
 * through allocTexRange and surfaces through wrapSurface, which fill in the descriptor and decide
 * who releases the backing. Packed 4:2:2 input from either path must pass usablePacked422Size and
 * is then drawn by ycbcrConverter_ into a separate RGB texture. That drawing needs a current
 * context, so it happens under a ContextLock. Failures give nullptr, and a buffer that was only
 * partly set up is dropped with its last reference.
 */
#include "kits/glkit/KXGLKitBufferPool.h"

#include <GL/glext.h>

#include <cmath>

#include "kits/glkit/GLVirtualScreen.h"
#include "platform/bufferpool/KXBufferCopier.h"
#include "platform/foundation/Log.h"
#include "platform/gl/ContextLock.h"
#include "platform/gl/Fence.h"
#include "platform/gl/GLBinders.h"
#include "platform/gl/Surface.h"
#include "platform/gl/Texture.h"

namespace {
// Packs four characters with the first in the highest byte, so "BGRA" becomes 0x42475241. The
// array parameter of five accepts only literals of four characters plus the terminator.
constexpr uint32_t fourCC(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

// What a surface's pixels are: textures by their internal format; shared memory holds BGRA rows.
uint32_t surfacePixelFormat(const gl::Surface& surface) {
    // A surface without a texture has no internal format to ask for. For textures, the sized
    // GL_RGBA8 is mapped to GL_RGBA, the value formatsForSurfacePixelFormat recognises.
    if (!surface.texture()) return GL_BGRA;
    const GLenum format = surface.internalFormat();
    return format == GL_RGBA8 ? GL_RGBA : format;
}

// 4:2:2 pixels come in pairs: a whole size of at least 1 x 1 with an even width.
bool usablePacked422Size(gfx::Size size, const char* caller) {
    const double w = size.width, h = size.height;
    // The finite test comes first, so NaN and infinity are turned away before the size is later
    // cast to int. 640.5 fails the floor comparison, and 641 passes here but fails the pair test
    // below.
    if (!std::isfinite(w) || !std::isfinite(h) || w < 1 || h < 1 || w != std::floor(w) || h != std::floor(h)) {
        KXLog("\t\terr: bad size %g x %g for 4:2:2 pixels in %s", w, h, caller);
        return false;
    }
    if (std::fmod(w, 2.0) != 0) {
        KXLog("\t\terr: odd width %g, 4:2:2 pixels need pairs, in %s", w, caller);
        return false;
    }
    return true;
}

// The size and internal format of level 0 of a rectangle texture of the current context.
void rectangleTextureLevel(GLuint name, GLint* width, GLint* height, GLint* internalFormat) {
    // The level queries read whatever texture is bound to the target, so the binding has to be in
    // place before them.
    gl::ScopedTextureBinding bind(GL_TEXTURE_RECTANGLE, name);
    glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE, 0, GL_TEXTURE_WIDTH, width);
    glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE, 0, GL_TEXTURE_HEIGHT, height);
    glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE, 0, GL_TEXTURE_INTERNAL_FORMAT, internalFormat);
}
}  // namespace

Ref<KXGLKitBufferPool> KXGLKitBufferPool::initWithSharedContext(const Ref<gl::Context>& sharedContext, gfx::Size size) {
    return initWithSharedContext(sharedContext, defaultPixelFormat(), size);
}

Ref<KXGLKitBufferPool> KXGLKitBufferPool::initWithSharedContext(const Ref<gl::Context>& sharedContext,
                                                                const Ref<GLPixelFormat>& pixelFormat, gfx::Size size) {
    return makeScene<KXGLKitBufferPool>(sharedContext, pixelFormat, size);
}

void KXGLKitBufferPool::createGlobalKXGLKitBufferPoolWithSharedContext(const Ref<gl::Context>& sharedContext) {
    // The old pool is dropped before anything can fail, so a null context or a failed creation
    // leaves no global pool rather than the previous one.
    setGlobalKXBufferPool(nullptr);
    if (!sharedContext) return;
    Ref<KXGLKitBufferPool> pool = initWithSharedContext(sharedContext, defaultPixelFormat(), {1, 1});
    if (!pool) return;
    pool->setCurrentVirtualScreen(GLVirtualScreen::currentVirtualScreenIndex());
    setGlobalKXBufferPool(pool);
    // An existing copier is kept, even though it was made with an earlier shared context.
    if (!KXBufferCopier::globalKXBufferCopier())
        KXBufferCopier::createGlobalKXBufferCopierWithSharedContext(sharedContext);
}

void KXGLKitBufferPool::prepareToBeDeleted() {
    // The guard makes a second call do nothing, so the converter is released once.
    if (objectDeleted()) return;
    ycbcrConverter_.release();  // while the pool's context still exists
    KXBufferPool::prepareToBeDeleted();
}

Ref<KXBuffer> KXGLKitBufferPool::allocMSAAFBO() {
    const KXBufferDescriptor d = KXBufferDescriptor::depthRenderbuffer(2);
    const gfx::Size size{256, 256};
    // A free renderbuffer with the same descriptor and size is taken first; a new one is allocated
    // only when there is none.
    if (Ref<KXBuffer> reused = copyFreeBufferMatchingDescriptor(&d, size)) return reused;
    return allocBufferForDescriptor(&d, size, nullptr, size);
}

// Common path for textures over the caller's memory. The pixels are recorded as the release
// context with a null callback, so the buffer identifies them but does not free them. Preferring
// deletion matters because a recycled texture would still refer to memory its owner may have
// freed.
Ref<KXBuffer> KXGLKitBufferPool::allocTexRange(void* pixels, gfx::Size size, GLenum internalFormat, GLenum pixelFormat,
                                               GLenum pixelType, uint32_t localSurface) {
    if (!pixels) return nullptr;
    KXBufferDescriptor d = KXBufferDescriptor::texRange(GL_TEXTURE_RECTANGLE, internalFormat, pixelFormat, pixelType);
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

// Uploads the packed pixels to a temporary texture and converts that into a texture from the pool.
// Only the second is returned, which is why the caller's memory is no longer needed afterwards.
Ref<KXBuffer> KXGLKitBufferPool::allocTexRangeForYCbCrBuffer(void* pixels, bool, gfx::Size size) {
    static constexpr const char* kCaller = "allocTexRangeForYCbCrBuffer";
    if (!pixels) {
        KXLog("\t\terr: no pixels in %s", kCaller);
        return nullptr;
    }
    // The size is checked before the upload, whose rounding would otherwise hide an odd width.
    if (!usablePacked422Size(size, kCaller) || deleted()) return nullptr;
    // GL has no 4:2:2 format here: the pairs go up as half-width BGRA and are converted.
    Ref<KXBuffer> packed = allocFauxYCbCrTexRangeForYCbCrBuffer(pixels, size);
    // One null test on rgb covers both steps, as it stays null when the upload failed.
    Ref<KXBuffer> rgb = packed ? allocBGRTexSized(size) : nullptr;
    if (!rgb) {
        KXLog("\t\terr: no textures for %g x %g in %s", size.width, size.height, kCaller);
        return nullptr;
    }
    {
        // The context stays locked through the conversion, the flush and the release of the
        // temporary texture, since all three need it current.
        gl::ContextLock lock(context());
        if (!lock || !ycbcrConverter_.convert(packed->name(), rgb->name(), int(size.width), int(size.height), kCaller))
            return nullptr;
        flushPerMode();
        packed.reset();  // deleted at once, its context being current
    }
    timestampThisBuffer(rgb);
    return rgb;
}

Ref<KXBuffer> KXGLKitBufferPool::allocTexRangeForBGRABuffer(void* pixels, gfx::Size size) {
    return allocTexRange(pixels, size, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 0);
}

// Accepts both GL enums and four-character codes for the same layouts. An unrecognised value still
// gets usable BGRA formats, with known set to false so that the caller can report it.
KXGLKitBufferPool::SurfaceFormats KXGLKitBufferPool::formatsForSurfacePixelFormat(uint32_t pixelFormat) {
    if (pixelFormat == GL_RGBA || pixelFormat == fourCC("RGBA"))
        return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV, true};
    if (pixelFormat == GL_BGRA || pixelFormat == fourCC("BGRA"))
        return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, true};
    // Pixel pairs in BGRA texels (b = Cb, g = Y0, r = Cr, a = Y1); the converted copy has the same formats.
    if (pixelFormat == GL_YCBCR_422_APPLE || pixelFormat == fourCC("2vuy"))
        return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, true, true};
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

// Fills in the buffer's description first, then takes the context and does the GL work. The
// texture name is stored only after binding succeeds.
Ref<KXBuffer> KXGLKitBufferPool::wrapSurface(const Ref<gl::Surface>& surface, const Ref<gl::Context>& context,
                                             const char* caller) {
    if (deleted() || !context) return nullptr;
    const double width = surface->width(), height = surface->height();
    Ref<KXBuffer> buffer = KXBuffer::initWithPool(selfRef<KXBufferPool>());
    if (!buffer) return nullptr;
    timestampThisBuffer(buffer);
    // The buffer is tied to this one surface, so it is deleted on release rather than kept for
    // reuse.
    buffer->setPreferDeletion(true);
    buffer->setSize({width, height});
    buffer->setSrcRect({0, 0, width, height});
    buffer->setBackingSize({width, height});
    buffer->setBackingID(KXBufferBacking_SurfaceRef);
    // The buffer keeps a reference to the surface, so the pixels outlive the caller's own
    // reference.
    buffer->setRemoteSurfaceRef(surface);

    const uint32_t pixelFormat = surfacePixelFormat(*surface);
    const SurfaceFormats formats = formatsForSurfacePixelFormat(pixelFormat);
    // An unknown format is logged but not refused; binding goes on with the BGRA formats.
    if (!formats.known) KXLog("\t\tERR: unknown pixel format- %u- in %s", pixelFormat, caller);
    // d refers to the buffer's own descriptor, so later writes reach the buffer. The whole-value
    // assignment comes first because it would overwrite the surface ID.
    KXBufferDescriptor& d = *buffer->descriptorPtr();
    d = KXBufferDescriptor::texture(GL_TEXTURE_RECTANGLE, formats.internalFormat, formats.pixelFormat,
                                    formats.pixelType);
    d.localSurfaceID = surface->surfaceID();

    // The GL work happens in the context it is for; the own-pool form holds the pool's lock.
    gl::ContextLock lock(context);
    if (!lock) return nullptr;
    // Packed surfaces leave here, before the ordinary binding, because their texels are pixel
    // pairs and must not be shown as colours.
    if (formats.packed422) return convertPacked422Surface(surface, buffer, caller) ? buffer : nullptr;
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
    // Rectangle textures have no mipmaps and cannot repeat, so plain linear filtering and edge
    // clamping are used.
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

// Converts a surface's pair texels into a new full-width texture and hands that to the buffer. The
// caller must hold the context lock, since the level queries and the drawing use the current
// context.
bool KXGLKitBufferPool::convertPacked422Surface(const Ref<gl::Surface>& surface, const Ref<KXBuffer>& buffer,
                                                const char* caller) {
    const int width = surface->width(), height = surface->height();
    if (!usablePacked422Size({double(width), double(height)}, caller)) return false;
    // Only a texture of one 8-bit RGBA texel per pixel pair can be read as 4:2:2.
    const bool rectangle = surface->texture() && surface->textureTarget() == GL_TEXTURE_RECTANGLE;
    const GLuint packed = rectangle ? surface->textureName() : 0;
    GLint texWidth = 0, texHeight = 0, texFormat = 0;
    // The surface reports its width in pixels, while the texture must be half as wide: a 1280 x
    // 720 surface needs 640 x 720 texels. With no rectangle texture packed is 0, the query is
    // skipped and the next test refuses the surface.
    if (packed) rectangleTextureLevel(packed, &texWidth, &texHeight, &texFormat);
    if (!packed || texWidth != width / 2 || texHeight != height || (texFormat != GL_RGBA8 && texFormat != GL_RGBA)) {
        KXLog("\t\terr: surface %u holds no packed 4:2:2 pixels in %s", surface->surfaceID(), caller);
        return false;
    }
    // The wait is placed before the conversion so that drawing into the surface that is still
    // pending comes first.
    if (Ref<gl::Fence> fence = surface->fence()) fence->waitOnServer();
    Ref<gl::Texture> rgb = gl::Texture::create(GL_TEXTURE_RECTANGLE, width, height, GL_RGBA8);
    if (!rgb || !ycbcrConverter_.convert(packed, rgb->name(), width, height, caller)) return false;
    glFlush();
    // The copy is the buffer's own texture, deleted (in this context) with it.
    buffer->descriptorPtr()->texName = rgb->name();
    // The buffer takes a reference to the texture; without it the texture would go when rgb leaves
    // scope, leaving texName dangling.
    buffer->setBackingReleaseCallbackContextObject(rgb);
    return true;
}

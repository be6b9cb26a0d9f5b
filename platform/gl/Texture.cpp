/*
 * Creates, wraps and fills GL textures, turning bad arguments and GL errors into a log line and a
 * failed result. create() allocates storage and update() copies client pixels into it; upload()
 * chains the two, while wrap() adopts an existing name. create() and wrap() both end in make(),
 * which records the size, the ownership and a weak reference to the context. Teardown passes an
 * owned name to Context::releaseObject with that reference instead of deleting it directly.
 */
#include "platform/gl/Texture.h"

#include <cstdio>

#include "platform/foundation/Log.h"
#include "platform/gl/Context.h"
#include "platform/gl/GLBinders.h"

namespace gl {
namespace {

// Picks a client format and type that GL accepts beside the internal format. glTexImage2D checks
// the pairing even when it gets no pixels: a depth format combined with GL_RGBA would be an error.
void storageFormat(GLenum internalFormat, GLenum& format, GLenum& type) {
    switch (internalFormat) {
        case GL_DEPTH_COMPONENT:
        case GL_DEPTH_COMPONENT16:
        case GL_DEPTH_COMPONENT24:
        case GL_DEPTH_COMPONENT32:
        case GL_DEPTH_COMPONENT32F:
            format = GL_DEPTH_COMPONENT;
            type = GL_FLOAT;
            return;
        case GL_DEPTH_STENCIL:
        case GL_DEPTH24_STENCIL8:
            format = GL_DEPTH_STENCIL;
            type = GL_UNSIGNED_INT_24_8;
            return;
        default:
            format = GL_RGBA;
            type = GL_UNSIGNED_BYTE;
            return;
    }
}

// Drops errors left by earlier GL calls, so that the next glGetError speaks for the caller's own
// work. The limit of 16 keeps the loop finite if GL goes on reporting an error.
void clearErrors() {
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {}
}

}  // namespace

// Packed types hold a whole pixel in one value, so the first switch answers without looking at the
// format. Otherwise the size is components times bytes per component: GL_RGB with GL_FLOAT gives 3
// * 4 = 12. update() treats 0 as a stride it cannot express.
int Texture::bytesPerPixel(GLenum format, GLenum type) {
    switch (type) {
        case GL_UNSIGNED_INT_8_8_8_8:
        case GL_UNSIGNED_INT_8_8_8_8_REV:
        case GL_UNSIGNED_INT_10_10_10_2:
        case GL_UNSIGNED_INT_2_10_10_10_REV:
        case GL_UNSIGNED_INT_24_8: return 4;
        case GL_UNSIGNED_SHORT_5_6_5:
        case GL_UNSIGNED_SHORT_5_6_5_REV:
        case GL_UNSIGNED_SHORT_4_4_4_4:
        case GL_UNSIGNED_SHORT_4_4_4_4_REV:
        case GL_UNSIGNED_SHORT_5_5_5_1:
        case GL_UNSIGNED_SHORT_1_5_5_5_REV: return 2;
        default: break;
    }
    int components = 0;
    switch (format) {
        case GL_RED:
        case GL_GREEN:
        case GL_BLUE:
        case GL_ALPHA:
        case GL_LUMINANCE:
        case GL_DEPTH_COMPONENT:
        case GL_STENCIL_INDEX:
        case GL_RED_INTEGER: components = 1; break;
        case GL_RG:
        case GL_LUMINANCE_ALPHA:
        case GL_RG_INTEGER: components = 2; break;
        case GL_RGB:
        case GL_BGR:
        case GL_RGB_INTEGER:
        case GL_BGR_INTEGER: components = 3; break;
        case GL_RGBA:
        case GL_BGRA:
        case GL_RGBA_INTEGER:
        case GL_BGRA_INTEGER: components = 4; break;
        default: return 0;
    }
    switch (type) {
        case GL_BYTE:
        case GL_UNSIGNED_BYTE: return components;
        case GL_SHORT:
        case GL_UNSIGNED_SHORT:
        case GL_HALF_FLOAT: return components * 2;
        case GL_INT:
        case GL_UNSIGNED_INT:
        case GL_FLOAT: return components * 4;
        default: return 0;
    }
}

// Does no checks and no GL calls; owner may be null, as wrap() passes whatever context is current.
Ref<Texture> Texture::make(GLuint name, GLenum target, int width, int height, GLenum internalFormat, bool owned,
                           const Ref<Context>& owner) {
    auto texture = makeObject<Texture>();
    texture->name_ = name;
    texture->target_ = target;
    texture->width_ = width;
    texture->height_ = height;
    texture->internalFormat_ = internalFormat;
    texture->owned_ = owned;
    texture->owner_ = owner;
    return texture;
}

Ref<Texture> Texture::create(GLenum target, int width, int height, GLenum internalFormat) {
    Ref<Context> ctx = Context::current();
    if (!ctx) {
        KXLog("err: gl::Texture::create without a current engine context");
        return nullptr;
    }
    if (target != GL_TEXTURE_2D && target != GL_TEXTURE_RECTANGLE) {
        KXLog("err: gl::Texture::create: unsupported target 0x%x", target);
        return nullptr;
    }
    GLint maxSize = 0;
    // Rectangle textures have a size limit of their own, separate from that of 2D textures.
    glGetIntegerv(target == GL_TEXTURE_RECTANGLE ? GL_MAX_RECTANGLE_TEXTURE_SIZE : GL_MAX_TEXTURE_SIZE, &maxSize);
    if (width < 1 || height < 1 || width > maxSize || height > maxSize) {
        KXLog("err: gl::Texture::create: bad size %d x %d (max %d)", width, height, maxSize);
        return nullptr;
    }
    clearErrors();
    GLuint name = 0;
    glGenTextures(1, &name);
    {
        ScopedTextureBinding bind(target, name);
        GLenum format, type;
        storageFormat(internalFormat, format, type);
        glTexImage2D(target, 0, GLint(internalFormat), width, height, 0, format, type, nullptr);
        // Only level 0 exists. The default minifying filter of a 2D texture expects mipmaps and
        // would leave it incomplete, and rectangle textures accept neither mipmap filters nor
        // repeating wrap modes.
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    if (GLenum error = glGetError(); error != GL_NO_ERROR) {
        KXLog("err: gl::Texture::create: GL error 0x%x for internal format 0x%x", error, internalFormat);
        // No Texture object holds the name yet, so it is deleted here, with the context still
        // current.
        glDeleteTextures(1, &name);
        return nullptr;
    }
    return make(name, target, width, height, internalFormat, true, ctx);
}

Ref<Texture> Texture::upload(GLenum target, int width, int height, GLenum internalFormat, GLenum format, GLenum type,
                             const void* pixels, int bytesPerRow) {
    Ref<Texture> texture = create(target, width, height, internalFormat);
    // When the update fails, the local reference is the only one, and dropping it releases the new
    // texture.
    if (!texture || !texture->update(0, 0, width, height, format, type, pixels, bytesPerRow)) return nullptr;
    return texture;
}

Ref<Texture> Texture::wrap(GLuint name, GLenum target, int width, int height, GLenum internalFormat, bool owned) {
    // Name 0 is GL's default texture, not an object that could be owned or deleted.
    if (name == 0) return nullptr;
    return make(name, target, width, height, internalFormat, owned, Context::current());
}

bool Texture::update(int x, int y, int width, int height, GLenum format, GLenum type, const void* pixels,
                     int bytesPerRow) {
    if (!Context::current()) {
        KXLog("err: gl::Texture::update without a current engine context");
        return false;
    }
    // Subtracting the region's size from the texture's avoids the overflow that x + width could
    // have. For a texture 100 wide, x = 90 with width 20 fails because 90 > 80; a region wider
    // than the texture makes the right side negative and fails for x = 0 too.
    if (x < 0 || y < 0 || width < 1 || height < 1 || x > width_ - width || y > height_ - height) {
        KXLog("err: gl::Texture::update: region %d,%d %dx%d outside %dx%d", x, y, width, height, width_, height_);
        return false;
    }
    GLint unpackBuffer = 0;
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer);
    // With an unpack buffer bound, a null pointer is simply offset 0 and therefore valid.
    if (!pixels && unpackBuffer == 0) {
        KXLog("err: gl::Texture::update: no pixels");
        return false;
    }
    // GL takes a stride as whole pixels per row or as row padding to 2, 4 or 8 bytes. Whole pixels
    // are tried first: 3 RGB byte pixels with a stride of 12 give a row length of 4.
    GLint rowLength = 0, alignment = 1;
    if (bytesPerRow != 0) {
        const int bpp = bytesPerPixel(format, type);
        const long tight = long(width) * bpp;
        bool ok = bpp > 0 && bytesPerRow >= tight;
        if (ok && bytesPerRow % bpp == 0) {
            rowLength = bytesPerRow / bpp;
        } else if (ok) {
            ok = false;
            // The stride is no multiple of the pixel size, so it must equal the tight row rounded
            // up to an alignment. 5 RGB byte pixels take 15 bytes; a stride of 16 matches at
            // alignment 2, while 17 matches none and is refused.
            for (GLint a : {2, 4, 8}) {
                if ((tight + a - 1) / a * a == bytesPerRow) {
                    alignment = a;
                    ok = true;
                    break;
                }
            }
        }
        if (!ok) {
            KXLog("err: gl::Texture::update: %d bytes per row cannot hold %d pixels of format 0x%x/0x%x", bytesPerRow,
                  width, format, type);
            return false;
        }
    }
    clearErrors();
    {
        ScopedTextureBinding bind(target_, name_);
        ScopedUnpackState unpack(rowLength, alignment);
        glTexSubImage2D(target_, 0, x, y, width, height, format, type, pixels);
    }
    if (GLenum error = glGetError(); error != GL_NO_ERROR) {
        KXLog("err: gl::Texture::update: GL error 0x%x", error);
        return false;
    }
    return true;
}

void Texture::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // A wrapped texture that is not owned keeps its GL name alive; only this object lets go of it.
    if (owned_) Context::releaseObject(owner_, ObjectKind::Texture, name_);
    name_ = 0;
    Object::prepareToBeDeleted();
}

std::string Texture::description() const {
    char buf[96];
    std::snprintf(buf, sizeof buf, "<gl::Texture %u 0x%x %dx%d 0x%x>", name_, target_, width_, height_,
                  internalFormat_);
    return buf;
}

}  // namespace gl

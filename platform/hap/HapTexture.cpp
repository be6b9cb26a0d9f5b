/*
 * Turns decoded Hap planes into GL textures and refills them frame after frame. uploadPlane checks
 * the requested size against the current context, allocates the storage, and then hands over to
 * updatePlane, which does the only transfer, so a new texture and a reused one pass the same
 * format and length checks. Both get the GL format from one mapping, in which 0 marks a plane that
 * cannot be uploaded. A failure comes back as nullptr or false, with the reason in the caller's
 * string if one was given.
 */
#include "platform/hap/HapTexture.h"

#include <GL/glext.h>

#include "platform/gl/GLBinders.h"

namespace hap {

namespace {
bool fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}
}  // namespace

GLenum glInternalFormat(TextureFormat format) {
    switch (format) {
        case TextureFormat::rgbDXT1: return GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
        case TextureFormat::rgbaDXT5:
        // Shares its GL format with plain DXT5, so a texture's internal format cannot tell the two
        // apart; updatePlane looks at the plane's own format to pick the filter.
        case TextureFormat::ycocgDXT5: return GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
        case TextureFormat::alphaRGTC1: return GL_COMPRESSED_RED_RGTC1;
        case TextureFormat::rgbaBPTC: return GL_COMPRESSED_RGBA_BPTC_UNORM;
        case TextureFormat::rgbBPTCUFloat: return GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT;
        case TextureFormat::rgbBPTCSFloat: return GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT;
        default: return 0;
    }
}

Ref<gl::Texture> uploadPlane(const DecodedPlane& plane, int width, int height, std::string* error) {
    GLenum internal = glInternalFormat(plane.format);
    // The comma expression stores the reason, discards the false from fail and returns nullptr.
    if (!internal) return fail(error, "no GL format for the plane"), nullptr;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (maxSize <= 0) return fail(error, "no current GL context"), nullptr;
    if (width < 1 || height < 1 || width > maxSize || height > maxSize)
        return fail(error, "texture size above GL_MAX_TEXTURE_SIZE"), nullptr;
    // For example, a DXT1 plane at 1920 x 1088 has 480 x 272 blocks of 8 bytes, so exactly 1044480
    // bytes must be present.
    if (plane.bytes.size() != planeByteSize(plane.format, width, height))
        return fail(error, "plane data does not match the texture size"), nullptr;
    Ref<gl::Texture> texture = gl::Texture::create(GL_TEXTURE_2D, width, height, internal);
    if (!texture) return fail(error, "GL refused the compressed upload"), nullptr;
    if (!updatePlane(*texture, plane, error)) return nullptr;
    return texture;
}

bool updatePlane(gl::Texture& texture, const DecodedPlane& plane, std::string* error) {
    GLenum internal = glInternalFormat(plane.format);
    if (!internal || internal != texture.internalFormat() || texture.target() != GL_TEXTURE_2D)
        return fail(error, "plane format differs from the texture");
    if (plane.bytes.size() != planeByteSize(plane.format, texture.width(), texture.height()))
        return fail(error, "plane data does not match the texture size");
    // GL keeps error flags until they are read. Those left by earlier calls are drained here, so
    // that the check after the transfer reports this update alone.
    while (glGetError() != GL_NO_ERROR) {}
    {
        gl::ScopedTextureBinding bind(GL_TEXTURE_2D, texture.name());
        gl::ScopedUnpackState unpack(0, 1);
        glCompressedTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, texture.width(), texture.height(), internal,
                                  GLsizei(plane.bytes.size()), plane.bytes.data());
        // A YCoCg plane is only read by the colour pass, texel for texel: filtering there gives
        // the same pixels at about twice the cost of decoding one block per pixel. Set on every
        // update, since a texture may pass between planes of formats that share its GL format.
        const GLint filter = plane.format == TextureFormat::ycocgDXT5 ? GL_NEAREST : GL_LINEAR;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    }
    if (GLenum err = glGetError(); err != GL_NO_ERROR)
        return fail(error, "GL refused the compressed update (" + std::to_string(err) + ")");
    return true;
}

}  // namespace hap

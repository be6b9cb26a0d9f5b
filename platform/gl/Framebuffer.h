#pragma once
// A framebuffer object rendering into a colour texture (and an optional depth renderbuffer),
// with read-back into memory. Framebuffers belong to the context that made them: bind and read
// them there; released elsewhere they wait in that context's trash.

#include <GL/gl.h>

#include <cstdint>
#include <vector>

#include "platform/foundation/Object.h"

namespace gl {

class Context;
class Texture;

class Framebuffer : public Object {
    friend struct ::ObjectFactory;

public:
    // A new colour texture of the given size (see Texture::create) attached to a new FBO.
    // nullptr (with an "err:" line) when either cannot be made or the FBO is incomplete.
    static Ref<Framebuffer> create(int width, int height, GLenum target = GL_TEXTURE_2D,
                                   GLenum internalFormat = GL_RGBA8, bool withDepth = false);
    // An FBO rendering into an existing texture (kept alive by the framebuffer).
    static Ref<Framebuffer> createWithTexture(const Ref<Texture>& texture, bool withDepth = false);

    // Binds as the draw and read framebuffer and sets the viewport to the whole texture.
    void bind() const;
    // Binds framebuffer 0.
    static void unbind();

    // The pixels of the whole texture (or of a region), rows from the bottom, tightly packed.
    // Empty (with an "err:" line) off the owning context, for a region outside the texture or a
    // format/type pair Texture::bytesPerPixel does not know.
    std::vector<uint8_t> readPixels(GLenum format = GL_RGBA, GLenum type = GL_UNSIGNED_BYTE) const;
    std::vector<uint8_t> readPixels(int x, int y, int width, int height, GLenum format, GLenum type) const;

    GLuint name() const { return fbo_; }
    const Ref<Texture>& texture() const { return texture_; }
    GLuint depthRenderbuffer() const { return depth_; }
    int width() const;
    int height() const;

    void prepareToBeDeleted() override;

protected:
    Framebuffer() = default;

private:
    GLuint fbo_ = 0;
    GLuint depth_ = 0;
    Ref<Texture> texture_;
    WeakRef<Context> owner_;
};

}  // namespace gl

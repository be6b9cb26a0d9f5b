#pragma once
// A GL texture (GL_TEXTURE_2D or GL_TEXTURE_RECTANGLE) with its size and internal format.
// An owned texture is deleted through its owner context's trash when the last reference goes,
// so it may be released on any thread.

#include <GL/gl.h>

#include "platform/foundation/Object.h"

namespace gl {

class Context;

class Texture : public Object {
    friend struct ::ObjectFactory;

public:
    // Storage of the given size in the current context; linear filtering, clamped to the edges.
    // nullptr with an "err:" line without a current context, for a target other than 2D or
    // rectangle, for a size outside 1...GL_MAX_TEXTURE_SIZE or when GL refuses the format.
    static Ref<Texture> create(GLenum target, int width, int height, GLenum internalFormat = GL_RGBA8);
    // create() followed by update() of the whole texture.
    static Ref<Texture> upload(GLenum target, int width, int height, GLenum internalFormat, GLenum format, GLenum type,
                               const void* pixels, int bytesPerRow = 0);
    // Wraps a texture made elsewhere; an owned one is deleted with this object (owner: the
    // context current now, else whichever context is bound next).
    static Ref<Texture> wrap(GLuint name, GLenum target, int width, int height, GLenum internalFormat, bool owned);

    // Replaces a region from memory whose rows are bytesPerRow apart (0: tightly packed), first
    // row = row 0 of the texture. With a pixel-unpack buffer bound, pixels is an offset into it.
    // False (with an "err:" line) for a region outside the texture, a row stride the format
    // cannot express, missing pixels or no current context.
    bool update(int x, int y, int width, int height, GLenum format, GLenum type, const void* pixels,
                int bytesPerRow = 0);

    // Bytes of one pixel in client memory, or 0 for a combination this layer does not know.
    static int bytesPerPixel(GLenum format, GLenum type);

    GLuint name() const { return name_; }
    GLenum target() const { return target_; }
    int width() const { return width_; }
    int height() const { return height_; }
    GLenum internalFormat() const { return internalFormat_; }
    bool owned() const { return owned_; }

    void prepareToBeDeleted() override;
    std::string description() const override;

protected:
    Texture() = default;

private:
    static Ref<Texture> make(GLuint name, GLenum target, int width, int height, GLenum internalFormat, bool owned,
                             const Ref<Context>& owner);

    GLuint name_ = 0;
    GLenum target_ = GL_TEXTURE_2D;
    int width_ = 0;
    int height_ = 0;
    GLenum internalFormat_ = GL_RGBA8;
    bool owned_ = false;
    WeakRef<Context> owner_;
};

}  // namespace gl

#pragma once
// Renders images of the graph with GL: each kernel becomes one pass into a texture of the
// working format (the last one straight into the target), while textures, transforms and
// crops are folded into the way the next pass samples them. A context renders with one engine
// GL context: render, createTexture and readPixels bind it (under its lock) themselves;
// drawImage draws into the framebuffer bound now and needs the context current.

#include <GL/gl.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/coreimage/CIImage.h"

namespace gl {
class Context;
class Texture;
}  // namespace gl
namespace ci::detail {
class Renderer;
}

class CIContext : public Object {
    friend struct ::ObjectFactory;

public:
    struct Options {
        GLenum workingFormat = GL_RGBA8;  // of the textures between passes (GL_RGBA16F for more)
    };

    // A context for the engine GL context, which the caller keeps alive; nullptr: the layer's
    // own context (sharing with the engine's root), which the CIContext keeps.
    static Ref<CIContext> contextWithGLContext(const Ref<gl::Context>& glContext);
    static Ref<CIContext> contextWithGLContext(const Ref<gl::Context>& glContext, Options options);
    // One context per engine GL context, for the one current on the calling thread (made on
    // first use); the layer's own when none is current.
    static Ref<CIContext> contextForCurrentThread();

    // Draws the image's fromRect over inRect (pixels of the framebuffer bound now), replacing
    // what is there; flipped: the framebuffer's first row gets the top of fromRect.
    bool drawImage(const Ref<CIImage>& image, const gfx::Rect& inRect, const gfx::Rect& fromRect, bool flipped = false);
    // Renders the image's bounds into the whole texture (of the given size and target).
    bool render(const Ref<CIImage>& image, GLuint texture, GLenum target, gfx::Size textureSize,
                const gfx::Rect& bounds, bool flipped = false);
    // A new texture holding the image's bounds; nullptr (with a log line) on failure.
    Ref<gl::Texture> createTexture(const Ref<CIImage>& image, const gfx::Rect& bounds, GLenum target = GL_TEXTURE_2D,
                                   GLenum internalFormat = GL_RGBA8);
    // The bounds as RGBA bytes, rows from the bottom; empty on failure.
    std::vector<uint8_t> readPixels(const Ref<CIImage>& image, const gfx::Rect& bounds);

    Ref<gl::Context> glContext() const;
    const Options& options() const { return options_; }
    // Kernel passes drawn so far.
    uint64_t passCount() const { return passCount_.load(std::memory_order_relaxed); }

    void prepareToBeDeleted() override;

protected:
    CIContext() = default;

private:
    friend class ci::detail::Renderer;
    bool bindAndRender(const Ref<CIImage>& image, GLuint texture, GLenum target, gfx::Size textureSize,
                       const gfx::Rect& bounds, bool flipped);

    WeakRef<gl::Context> glContext_;
    Ref<gl::Context> ownedContext_;
    Options options_;
    std::recursive_mutex renderMutex_;
    std::unique_ptr<ci::detail::Renderer> renderer_;
    std::atomic<uint64_t> passCount_{0};
};

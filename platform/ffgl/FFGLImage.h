#pragma once
// A texture handed to or received from an FFGL plug-in: a 2-D or rectangle texture of the
// share group with its image size. Images that wrap someone else's texture run their release
// callback (with the release info they keep alive) when they go; images a renderer made own
// their texture and delete it in the context that made it.
//
// Plug-ins read and write 2-D textures only, so the other representation is made on demand
// as a GPU copy in the current context (lock...Representation), released with the image.

#include <GL/gl.h>

#include <cstdint>
#include <mutex>

#include "platform/foundation/Object.h"

namespace gl {
class Context;
class Surface;
class Texture;
}  // namespace gl

class FFGLImage;
using FFGLImageReleaseCallback = void (*)(GLuint textureName, const Ref<gl::Context>& context,
                                          const Ref<Object>& releaseInfo);

class FFGLImage : public Object {
    friend struct ::ObjectFactory;

public:
    // nullptr for texture name 0 or a size below 1.
    static Ref<FFGLImage> initWithTexture2D(GLuint name, const Ref<gl::Context>& context, uint32_t imagePixelsWide,
                                            uint32_t imagePixelsHigh, uint32_t texturePixelsWide,
                                            uint32_t texturePixelsHigh, bool flipped, FFGLImageReleaseCallback callback,
                                            const Ref<Object>& releaseInfo);
    static Ref<FFGLImage> initWithTextureRect(GLuint name, const Ref<gl::Context>& context, uint32_t pixelsWide,
                                              uint32_t pixelsHigh, bool flipped, FFGLImageReleaseCallback callback,
                                              const Ref<Object>& releaseInfo);
    // A 2-D texture the image owns (a renderer's output); nullptr for nullptr.
    static Ref<FFGLImage> adoptTexture2D(const Ref<gl::Texture>& texture, const Ref<gl::Context>& context);

    bool isNative2DTex() const { return native2D_; }
    // With a context of the share group current. False when the copy cannot be made.
    bool lockTexture2DRepresentation();
    void unlockTexture2DRepresentation();
    bool lockTextureRectRepresentation();
    void unlockTextureRectRepresentation();

    uint32_t imagePixelsWide() const { return imageWidth_; }
    uint32_t imagePixelsHigh() const { return imageHeight_; }
    uint32_t texture2DPixelsWide() const;
    uint32_t texture2DPixelsHigh() const;
    // 0 until the representation has been locked once (or when it is not native).
    GLuint texture2DName() const;
    GLuint textureRectName() const;
    bool flipped() const { return flipped_; }
    // Images of this host never live on a shared surface.
    Ref<gl::Surface> localSurfaceRef() const { return nullptr; }

    void prepareToBeDeleted() override;
    ~FFGLImage() override;

protected:
    FFGLImage() = default;

private:
    Ref<gl::Texture> copyInto(GLenum target);

    mutable std::mutex mutex_;
    bool native2D_ = true;
    GLuint native_ = 0;
    Ref<gl::Texture> converted_;  // the other representation
    uint32_t imageWidth_ = 0, imageHeight_ = 0, textureWidth_ = 0, textureHeight_ = 0;
    bool flipped_ = false;
    Ref<gl::Texture> ownedNative_;  // native_ when the image owns it
    WeakRef<gl::Context> context_;
    Ref<gl::Context> callbackContext_;
    FFGLImageReleaseCallback callback_ = nullptr;
    Ref<Object> releaseInfo_;
    bool released_ = false;
};

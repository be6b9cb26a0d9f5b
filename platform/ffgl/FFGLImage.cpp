/*
 * Wraps a GL texture as an image and supplies the 2-D or rectangle form on demand. The factories
 * record the native texture and its sizes; a lock call for the other form makes a GPU copy through
 * copyInto and caches it, after which the name getters report it. mutex_ guards that cached copy
 * and the release, which runs once, from prepareToBeDeleted or the destructor.
 */
#include "platform/ffgl/FFGLImage.h"

#include <GL/glext.h>

#include "platform/gl/Context.h"
#include "platform/gl/Texture.h"

Ref<FFGLImage> FFGLImage::initWithTexture2D(GLuint name, const Ref<gl::Context>& context, uint32_t imagePixelsWide,
                                            uint32_t imagePixelsHigh, uint32_t texturePixelsWide,
                                            uint32_t texturePixelsHigh, bool flipped, FFGLImageReleaseCallback callback,
                                            const Ref<Object>& releaseInfo) {
    // The texture may be larger than the image but not smaller: a 1920x1080 image in a 2048x1088
    // texture passes, in a 1024x1024 one it is refused. On refusal the callback doesn't run, so
    // the texture stays the caller's concern.
    if (!name || imagePixelsWide < 1 || imagePixelsHigh < 1 || texturePixelsWide < imagePixelsWide ||
        texturePixelsHigh < imagePixelsHigh)
        return nullptr;
    auto image = makeObject<FFGLImage>();
    image->native2D_ = true;
    image->native_ = name;
    image->imageWidth_ = imagePixelsWide;
    image->imageHeight_ = imagePixelsHigh;
    image->textureWidth_ = texturePixelsWide;
    image->textureHeight_ = texturePixelsHigh;
    image->flipped_ = flipped;
    image->context_ = context;
    image->callbackContext_ = context;
    image->callback_ = callback;
    image->releaseInfo_ = releaseInfo;
    return image;
}

Ref<FFGLImage> FFGLImage::initWithTextureRect(GLuint name, const Ref<gl::Context>& context, uint32_t pixelsWide,
                                              uint32_t pixelsHigh, bool flipped, FFGLImageReleaseCallback callback,
                                              const Ref<Object>& releaseInfo) {
    // A rectangle image has no padding, so the image size doubles as the texture size.
    Ref<FFGLImage> image = initWithTexture2D(name, context, pixelsWide, pixelsHigh, pixelsWide, pixelsHigh, flipped,
                                             callback, releaseInfo);
    if (image) image->native2D_ = false;
    return image;
}

Ref<FFGLImage> FFGLImage::adoptTexture2D(const Ref<gl::Texture>& texture, const Ref<gl::Context>& context) {
    if (!texture) return nullptr;
    const auto width = uint32_t(texture->width()), height = uint32_t(texture->height());
    Ref<FFGLImage> image =
        initWithTexture2D(texture->name(), context, width, height, width, height, false, nullptr, nullptr);
    // No callback is set here; holding this reference is what keeps the texture name valid for the
    // image's life.
    if (image) image->ownedNative_ = texture;
    return image;
}

// Called with mutex_ held. Copies the image area alone, leaving out any padding of the native
// texture.
Ref<gl::Texture> FFGLImage::copyInto(GLenum target) {
    Ref<gl::Texture> copy = gl::Texture::create(target, int(imageWidth_), int(imageHeight_));
    if (!copy) return nullptr;
    const GLenum source = native2D_ ? GL_TEXTURE_2D : GL_TEXTURE_RECTANGLE;
    glCopyImageSubData(native_, source, 0, 0, 0, 0, copy->name(), target, 0, 0, 0, 0, GLsizei(imageWidth_),
                       GLsizei(imageHeight_), 1);
    if (glGetError() != GL_NO_ERROR) return nullptr;
    // Submits the copy to the GPU now, so it isn't left queued in this context while another one
    // of the share group uses the texture.
    glFlush();
    return copy;
}

bool FFGLImage::lockTexture2DRepresentation() {
    std::lock_guard guard(mutex_);
    if (native2D_) return native_ != 0;
    if (!converted_) converted_ = copyInto(GL_TEXTURE_2D);
    return converted_ != nullptr;
}

// Nothing to undo: the copy stays cached until the image is released.
void FFGLImage::unlockTexture2DRepresentation() {}

bool FFGLImage::lockTextureRectRepresentation() {
    std::lock_guard guard(mutex_);
    if (!native2D_) return native_ != 0;
    if (!converted_) converted_ = copyInto(GL_TEXTURE_RECTANGLE);
    return converted_ != nullptr;
}

void FFGLImage::unlockTextureRectRepresentation() {}

// A converted copy is exactly image-sized, so the padded texture size applies to a native 2-D
// texture only.
uint32_t FFGLImage::texture2DPixelsWide() const { return native2D_ ? textureWidth_ : imageWidth_; }
uint32_t FFGLImage::texture2DPixelsHigh() const { return native2D_ ? textureHeight_ : imageHeight_; }

GLuint FFGLImage::texture2DName() const {
    std::lock_guard guard(mutex_);
    return native2D_ ? native_ : (converted_ ? converted_->name() : 0);
}

GLuint FFGLImage::textureRectName() const {
    std::lock_guard guard(mutex_);
    return native2D_ ? (converted_ ? converted_->name() : 0) : native_;
}

void FFGLImage::prepareToBeDeleted() {
    std::lock_guard guard(mutex_);
    // The destructor calls this again, and the flag keeps the callback from running twice.
    if (released_) return;
    released_ = true;
    converted_.reset();
    ownedNative_.reset();
    // Runs with mutex_ held, so the callback must not call this image's lock or name methods. The
    // context and release info are dropped only afterwards, as the callback receives both.
    if (callback_) callback_(native_, callbackContext_, releaseInfo_);
    callbackContext_.reset();
    releaseInfo_.reset();
}

// The qualified call names this class's version outright; virtual dispatch wouldn't reach a
// subclass override from a destructor anyway.
FFGLImage::~FFGLImage() { FFGLImage::prepareToBeDeleted(); }

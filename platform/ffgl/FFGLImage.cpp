#include "platform/ffgl/FFGLImage.h"

#include <GL/glext.h>

#include "platform/gl/Context.h"

Ref<FFGLImage> FFGLImage::initWithTexture2D(GLuint name, const Ref<gl::Context>& context, uint32_t imagePixelsWide,
                                            uint32_t imagePixelsHigh, uint32_t texturePixelsWide,
                                            uint32_t texturePixelsHigh, bool flipped, FFGLImageReleaseCallback callback,
                                            const Ref<Object>& releaseInfo) {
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
    Ref<FFGLImage> image = initWithTexture2D(name, context, pixelsWide, pixelsHigh, pixelsWide, pixelsHigh, flipped,
                                             callback, releaseInfo);
    if (image) image->native2D_ = false;
    return image;
}

Ref<FFGLImage> FFGLImage::adoptTexture2D(GLuint name, const Ref<gl::Context>& context, uint32_t width,
                                         uint32_t height) {
    Ref<FFGLImage> image = initWithTexture2D(name, context, width, height, width, height, false, nullptr, nullptr);
    if (image) image->ownsNative_ = true;
    return image;
}

GLuint FFGLImage::copyInto(GLenum target) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(target, name);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(target, 0, GL_RGBA8, GLsizei(imageWidth_), GLsizei(imageHeight_), 0, GL_BGRA,
                 GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    glBindTexture(target, 0);
    const GLenum source = native2D_ ? GL_TEXTURE_2D : GL_TEXTURE_RECTANGLE;
    glCopyImageSubData(native_, source, 0, 0, 0, 0, name, target, 0, 0, 0, 0, GLsizei(imageWidth_),
                       GLsizei(imageHeight_), 1);
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &name);
        return 0;
    }
    glFlush();
    return name;
}

bool FFGLImage::lockTexture2DRepresentation() {
    std::lock_guard guard(mutex_);
    if (native2D_) return native_ != 0;
    if (!converted_) converted_ = copyInto(GL_TEXTURE_2D);
    return converted_ != 0;
}

void FFGLImage::unlockTexture2DRepresentation() {}

bool FFGLImage::lockTextureRectRepresentation() {
    std::lock_guard guard(mutex_);
    if (!native2D_) return native_ != 0;
    if (!converted_) converted_ = copyInto(GL_TEXTURE_RECTANGLE);
    return converted_ != 0;
}

void FFGLImage::unlockTextureRectRepresentation() {}

uint32_t FFGLImage::texture2DPixelsWide() const { return native2D_ ? textureWidth_ : imageWidth_; }
uint32_t FFGLImage::texture2DPixelsHigh() const { return native2D_ ? textureHeight_ : imageHeight_; }

GLuint FFGLImage::texture2DName() const {
    std::lock_guard guard(mutex_);
    return native2D_ ? native_ : converted_;
}

GLuint FFGLImage::textureRectName() const {
    std::lock_guard guard(mutex_);
    return native2D_ ? converted_ : native_;
}

void FFGLImage::prepareToBeDeleted() {
    std::lock_guard guard(mutex_);
    if (released_) return;
    released_ = true;
    if (converted_) gl::Context::releaseObject(context_, gl::ObjectKind::Texture, converted_);
    if (ownsNative_ && native_) gl::Context::releaseObject(context_, gl::ObjectKind::Texture, native_);
    if (callback_) callback_(native_, callbackContext_, releaseInfo_);
    converted_ = 0;
    callbackContext_.reset();
    releaseInfo_.reset();
}

FFGLImage::~FFGLImage() { FFGLImage::prepareToBeDeleted(); }

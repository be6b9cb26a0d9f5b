/*
 * Builds a framebuffer object around a colour texture, with an optional depth renderbuffer, and
 * copies its pixels into memory. Both factory paths end in createWithTexture, which records the
 * current context as owner; readPixels and the release at the end depend on that owner. Size is
 * always taken from the texture, so an object without one reports 0 by 0.
 */
#include "platform/gl/Framebuffer.h"

#include "platform/foundation/Log.h"
#include "platform/gl/Context.h"
#include "platform/gl/GLBinders.h"
#include "platform/gl/Texture.h"

namespace gl {
Ref<Framebuffer> Framebuffer::create(int width, int height, GLenum target, GLenum internalFormat, bool withDepth) {
    return createWithTexture(Texture::create(target, width, height, internalFormat), withDepth);
}

Ref<Framebuffer> Framebuffer::createWithTexture(const Ref<Texture>& texture, bool withDepth) {
    Ref<Context> ctx = Context::current();
    if (!texture || !ctx) {
        if (!ctx) KXLog("err: gl::Framebuffer without a current engine context");
        return nullptr;
    }
    auto fb = makeObject<Framebuffer>();
    fb->texture_ = texture;
    fb->owner_ = ctx;
    GLenum status = GL_FRAMEBUFFER_UNDEFINED;
    {
        // The block ends the framebuffer binding before the status is judged, so the caller's
        // binding is back on success and failure alike.
        glGenFramebuffers(1, &fb->fbo_);
        ScopedFramebufferBinding bind(GL_FRAMEBUFFER, fb->fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texture->target(), texture->name(), 0);
        if (withDepth) {
            glGenRenderbuffers(1, &fb->depth_);
            // This binding is needed just to allocate and attach; the attachment is framebuffer
            // state and outlasts it.
            ScopedRenderbufferBinding bindDepth(fb->depth_);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, texture->width(), texture->height());
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, fb->depth_);
        }
        status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    }
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        KXLog("err: gl::Framebuffer incomplete (0x%x) for %s", status, texture->description().c_str());
        return nullptr;
    }
    return fb;
}

int Framebuffer::width() const { return texture_ ? texture_->width() : 0; }
int Framebuffer::height() const { return texture_ ? texture_->height() : 0; }

// Unlike the scoped binders this leaves both the binding and the viewport changed, and unbind
// restores neither the earlier framebuffer nor the viewport.
void Framebuffer::bind() const {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, width(), height());
}

void Framebuffer::unbind() { glBindFramebuffer(GL_FRAMEBUFFER, 0); }

std::vector<uint8_t> Framebuffer::readPixels(GLenum format, GLenum type) const {
    return readPixels(0, 0, width(), height(), format, type);
}

std::vector<uint8_t> Framebuffer::readPixels(int x, int y, int width, int height, GLenum format, GLenum type) const {
    Ref<Context> ctx = Context::current();
    // Framebuffer names are not shared between contexts, so even one of the same share group is
    // refused. An owner that is gone locks to null and cannot match either.
    if (!ctx || ctx != owner_.lock()) {
        KXLog("err: gl::Framebuffer::readPixels off the context that made the framebuffer");
        return {};
    }
    const int bpp = Texture::bytesPerPixel(format, type);
    // The bounds are tested by subtraction so that x + width cannot overflow; the size checks come
    // first. In a texture 100 wide, a region 30 wide may start at x 70 but not at 71.
    if (bpp == 0 || x < 0 || y < 0 || width < 1 || height < 1 || x > this->width() - width ||
        y > this->height() - height) {
        KXLog("err: gl::Framebuffer::readPixels: bad region %d,%d %dx%d or format 0x%x/0x%x", x, y, width, height,
              format, type);
        return {};
    }
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * size_t(bpp));
    ScopedFramebufferBinding read(GL_READ_FRAMEBUFFER, fbo_);
    // With a pack buffer bound, GL would take the pointer below as an offset into that buffer.
    ScopedBufferBinding toClientMemory(GL_PIXEL_PACK_BUFFER, 0);
    // Alignment 1 keeps rows as tight as the vector's size assumes: 5 pixels of 3 bytes make 15,
    // which alignment 4 would pad to 16 and so write past the end.
    ScopedPackState pack(0, 1);
    glReadPixels(x, y, width, height, format, type, pixels.data());
    return pixels;
}

void Framebuffer::prepareToBeDeleted() {
    if (objectDeleted()) return;
    Context::releaseObject(owner_, ObjectKind::Framebuffer, fbo_);
    Context::releaseObject(owner_, ObjectKind::Renderbuffer, depth_);
    fbo_ = depth_ = 0;
    texture_.reset();
    Object::prepareToBeDeleted();
}

}  // namespace gl

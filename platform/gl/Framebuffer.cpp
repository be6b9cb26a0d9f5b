#include "platform/gl/Framebuffer.h"

#include "platform/foundation/Log.h"
#include "platform/gl/Context.h"
#include "platform/gl/Texture.h"

namespace gl {
namespace {

// Pack state and read framebuffer for a read-back, restored afterwards.
class ScopedRead {
public:
    explicit ScopedRead(GLuint fbo) {
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo_);
        glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer_);
        glGetIntegerv(GL_PACK_ALIGNMENT, &alignment_);
        glGetIntegerv(GL_PACK_ROW_LENGTH, &rowLength_);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    }
    ~ScopedRead() {
        glPixelStorei(GL_PACK_ROW_LENGTH, rowLength_);
        glPixelStorei(GL_PACK_ALIGNMENT, alignment_);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(packBuffer_));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFbo_));
    }

private:
    GLint readFbo_ = 0, packBuffer_ = 0, alignment_ = 4, rowLength_ = 0;
};

}  // namespace

Ref<Framebuffer> Framebuffer::create(int width, int height, GLenum target, GLenum internalFormat,
                                     bool withDepth) {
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
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glGenFramebuffers(1, &fb->fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fb->fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texture->target(), texture->name(), 0);
    if (withDepth) {
        GLint previousRb = 0;
        glGetIntegerv(GL_RENDERBUFFER_BINDING, &previousRb);
        glGenRenderbuffers(1, &fb->depth_);
        glBindRenderbuffer(GL_RENDERBUFFER, fb->depth_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, texture->width(), texture->height());
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, fb->depth_);
        glBindRenderbuffer(GL_RENDERBUFFER, GLuint(previousRb));
    }
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        KXLog("err: gl::Framebuffer incomplete (0x%x) for %s", status, texture->description().c_str());
        return nullptr;
    }
    return fb;
}

int Framebuffer::width() const { return texture_ ? texture_->width() : 0; }
int Framebuffer::height() const { return texture_ ? texture_->height() : 0; }

void Framebuffer::bind() const {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, width(), height());
}

void Framebuffer::unbind() { glBindFramebuffer(GL_FRAMEBUFFER, 0); }

std::vector<uint8_t> Framebuffer::readPixels(GLenum format, GLenum type) const {
    return readPixels(0, 0, width(), height(), format, type);
}

std::vector<uint8_t> Framebuffer::readPixels(int x, int y, int width, int height, GLenum format,
                                             GLenum type) const {
    Ref<Context> ctx = Context::current();
    if (!ctx || ctx != owner_.lock()) {
        KXLog("err: gl::Framebuffer::readPixels off the context that made the framebuffer");
        return {};
    }
    const int bpp = Texture::bytesPerPixel(format, type);
    if (bpp == 0 || x < 0 || y < 0 || width < 1 || height < 1 || x > this->width() - width ||
        y > this->height() - height) {
        KXLog("err: gl::Framebuffer::readPixels: bad region %d,%d %dx%d or format 0x%x/0x%x", x, y, width,
              height, format, type);
        return {};
    }
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * size_t(bpp));
    ScopedRead read(fbo_);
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

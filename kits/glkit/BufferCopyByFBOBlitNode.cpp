/*
 * Copies a buffer's source rectangle on the GPU by attaching source and destination textures to
 * two framebuffers and blitting between them. The framebuffers are made on the first copy, reused
 * by later ones and released in prepareToBeDeleted(). renderLock_ is taken before the context is
 * bound and held to the end of the copy, so concurrent calls cannot change each other's
 * attachments.
 */
#include "kits/glkit/BufferCopyByFBOBlitNode.h"

#include <GL/glext.h>

#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/Log.h"
#include "platform/gl/Context.h"
#include "platform/gl/ContextLock.h"

Ref<BufferCopyByFBOBlitNode> BufferCopyByFBOBlitNode::initWithSharedContext(const Ref<gl::Context>& sharedContext,
                                                                            const Ref<GLPixelFormat>& pixelFormat) {
    if (!sharedContext) {
        KXLog("\t\terr: %s - BAIL", __func__);
        return nullptr;
    }
    auto node = makeObject<BufferCopyByFBOBlitNode>();
    node->sharedContext_ = sharedContext;
    node->customPixelFormat_ = pixelFormat;
    if (pixelFormat) node->context_ = gl::Context::create(sharedContext);
    return node;
}

void BufferCopyByFBOBlitNode::render() { KXLog("\t\tERRR: should be overridden! %s", __func__); }

void BufferCopyByFBOBlitNode::renderInFBO(GLuint, GLuint, GLuint) {
    KXLog("\t\tERRR: should be overridden! %s", __func__);
}

void BufferCopyByFBOBlitNode::renderInMSAAFBO(GLuint, GLuint, GLuint, GLuint, GLuint, GLuint) {
    KXLog("\t\tERRR: should be overridden! %s", __func__);
}

void BufferCopyByFBOBlitNode::renderInMSAAFBO(GLuint, GLuint, GLuint, GLuint, GLuint, GLuint, GLenum) {
    KXLog("\t\tERRR: should be overridden! %s", __func__);
}

Ref<KXBuffer> BufferCopyByFBOBlitNode::copyToNewBuffer(const Ref<KXBuffer>& source) {
    if (!source || !context_) return nullptr;
    const gfx::Rect src = source->srcRect();
    KXLog("%s, (%0.2f,%0.2f) : %0.2fx%0.2f", "\t\tsrcRect is", src.x(), src.y(), src.width(), src.height());
    Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
    if (!pool) return nullptr;
    Ref<KXBuffer> copy = pool->allocBGRTexSized(src.size);
    if (!copy) return nullptr;
    // The blit moves rows as they are stored, so the copy needs the same flip flag to be read the
    // same way up.
    copy->setFlipped(source->flipped());

    std::lock_guard lock(renderLock_);
    gl::ContextLock bound(context_);
    if (!bound) return nullptr;
    // Framebuffers belong to one context, so the node keeps its own two.
    if (!readFBO_) glGenFramebuffers(1, &readFBO_);
    if (!writeFBO_) glGenFramebuffers(1, &writeFBO_);
    // Drains errors left by earlier calls in this context, so that the check after the blit does
    // not blame it for them.
    while (glGetError() != GL_NO_ERROR) {}

    // An incomplete framebuffer is only noted here. Returning at once would skip the detaching
    // below and leave textures attached.
    bool complete = true;
    glBindFramebuffer(GL_FRAMEBUFFER, readFBO_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, source->target(), source->name(), 0);
    if (GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER); status != GL_FRAMEBUFFER_COMPLETE) {
        KXLog("err with blit read FBO (OpenGL Error %04X)", status);
        complete = false;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, writeFBO_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, copy->target(), copy->name(), 0);
    if (GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER); status != GL_FRAMEBUFFER_COMPLETE) {
        KXLog("err with blit write FBO (OpenGL Error %04X)", status);
        complete = false;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    GLenum err = GL_NO_ERROR;
    if (complete) {
        // Bindings to GL_FRAMEBUFFER set the read and draw targets together, so the two are bound
        // separately for the blit.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, readFBO_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, writeFBO_);
        // The rectangle's offset applies to the source only. A 640x480 rectangle at (10, 20) is
        // read from (10, 20) to (650, 500) and written from (0, 0) to (640, 480). Both sides have
        // the same size, so GL_NEAREST copies without scaling.
        glBlitFramebuffer(GLint(src.minX()), GLint(src.minY()), GLint(src.maxX()), GLint(src.maxY()), 0, 0,
                          GLint(src.width()), GLint(src.height()), GL_COLOR_BUFFER_BIT, GL_NEAREST);
        err = glGetError();
        // Submits the blit, so that a context sharing the texture does not wait on commands still
        // queued in this one.
        glFlush();
    }
    // Detached, so this context's framebuffers do not hold the textures.
    for (GLuint fbo : {readFBO_, writeFBO_}) {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        // Texture name 0 detaches whatever is attached.
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, 0, 0);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) return nullptr;
    if (err != GL_NO_ERROR) {
        KXLog("\t\terr: blit failed (OpenGL Error %04X) in %s", err, __func__);
        return nullptr;
    }
    return copy;
}

void BufferCopyByFBOBlitNode::prepareToBeDeleted() {
    if (objectDeleted()) return;
    if (context_) {
        // The names mean something only in context_, so they are released through it. They are
        // then zeroed so that they cannot be used or released again.
        for (GLuint fbo : {readFBO_, writeFBO_})
            if (fbo) gl::Context::releaseObject(context_, gl::ObjectKind::Framebuffer, fbo);
        readFBO_ = writeFBO_ = 0;
    }
    Object::prepareToBeDeleted();
}

#pragma once
// Copies the source rectangle of a texture buffer into a new texture with one framebuffer
// blit, in a context of its own that shares objects with the context given at creation.
// Copies take the node's lock: one node copies one buffer at a time.

#include <GL/gl.h>

#include <mutex>

#include "platform/bufferpool/GLPixelFormat.h"
#include "platform/bufferpool/KXBuffer.h"

namespace gl {
class Context;
}

class BufferCopyByFBOBlitNode : public Object {
    friend struct ::ObjectFactory;

public:
    // nullptr (with a log line) without a shared context. Without a pixel format the node has
    // no context of its own, and its copies answer nullptr.
    static Ref<BufferCopyByFBOBlitNode> initWithSharedContext(const Ref<gl::Context>& sharedContext,
                                                              const Ref<GLPixelFormat>& pixelFormat);

    // The scene-style render entry points; a copy node renders nothing.
    void render();
    void renderInFBO(GLuint fbo, GLuint colorTex, GLuint depthTex);
    void renderInMSAAFBO(GLuint msaaFBO, GLuint colorRB, GLuint depthRB, GLuint fbo, GLuint colorTex, GLuint depthTex);
    void renderInMSAAFBO(GLuint msaaFBO, GLuint colorRB, GLuint depthRB, GLuint fbo, GLuint colorTex, GLuint depthTex,
                         GLenum target);

    // A new BGRA rectangle texture (from the global pool) of the source rectangle's size holding
    // the source rectangle's pixels, with the source's flip; nullptr when nothing was copied.
    Ref<KXBuffer> copyToNewBuffer(const Ref<KXBuffer>& source);

    const Ref<gl::Context>& context() const { return context_; }
    const Ref<gl::Context>& sharedContext() const { return sharedContext_; }
    const Ref<GLPixelFormat>& customPixelFormat() const { return customPixelFormat_; }

    void prepareToBeDeleted() override;

protected:
    BufferCopyByFBOBlitNode() = default;

private:
    std::recursive_mutex renderLock_;
    Ref<gl::Context> sharedContext_;
    Ref<gl::Context> context_;
    Ref<GLPixelFormat> customPixelFormat_;
    GLuint readFBO_ = 0, writeFBO_ = 0;  // the node's own framebuffers, in its context
};

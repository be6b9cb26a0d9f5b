#pragma once
// Scoped GL state for the current context: each binder saves the binding (or pixel-store
// state) it changes and puts it back when the scope ends, so calls nest and callers find
// their own state untouched. Binding a context itself for a while is ContextBinding's job
// (capture, then restore) or ContextLock's, which also takes the context lock.

#include <GL/gl.h>
#include <GL/glext.h>

namespace gl {

// A texture on a target of the active unit, or of the given unit (GL_TEXTURE0 + i), in
// which case the active unit comes back as well.
class ScopedTextureBinding {
public:
    ScopedTextureBinding(GLenum target, GLuint name);
    ScopedTextureBinding(GLenum target, GLuint name, GLenum unit);
    ~ScopedTextureBinding();
    ScopedTextureBinding(const ScopedTextureBinding&) = delete;
    ScopedTextureBinding& operator=(const ScopedTextureBinding&) = delete;

    // The binding query of a texture target (GL_TEXTURE_BINDING_2D for GL_TEXTURE_2D, ...).
    static GLenum bindingQuery(GLenum target);

private:
    GLenum target_;
    GLint previous_ = 0;
    GLint previousUnit_ = 0;  // 0: the active unit was not changed
};

// A framebuffer on GL_DRAW_FRAMEBUFFER, GL_READ_FRAMEBUFFER or GL_FRAMEBUFFER; the last saves
// and restores both the draw and the read binding, which binding it changes.
class ScopedFramebufferBinding {
public:
    ScopedFramebufferBinding(GLenum target, GLuint fbo);
    ~ScopedFramebufferBinding();
    ScopedFramebufferBinding(const ScopedFramebufferBinding&) = delete;
    ScopedFramebufferBinding& operator=(const ScopedFramebufferBinding&) = delete;

private:
    GLenum target_;
    GLint draw_ = 0, read_ = 0;
};

// A renderbuffer on GL_RENDERBUFFER.
class ScopedRenderbufferBinding {
public:
    explicit ScopedRenderbufferBinding(GLuint name);
    ~ScopedRenderbufferBinding();
    ScopedRenderbufferBinding(const ScopedRenderbufferBinding&) = delete;
    ScopedRenderbufferBinding& operator=(const ScopedRenderbufferBinding&) = delete;

private:
    GLint previous_ = 0;
};

// A buffer object on GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER, GL_PIXEL_PACK_BUFFER or
// GL_PIXEL_UNPACK_BUFFER (0 to read or write client memory).
class ScopedBufferBinding {
public:
    ScopedBufferBinding(GLenum target, GLuint buffer);
    ~ScopedBufferBinding();
    ScopedBufferBinding(const ScopedBufferBinding&) = delete;
    ScopedBufferBinding& operator=(const ScopedBufferBinding&) = delete;

private:
    GLenum target_;
    GLint previous_ = 0;
};

// The vertex array object.
class ScopedVertexArrayBinding {
public:
    explicit ScopedVertexArrayBinding(GLuint vertexArray);
    ~ScopedVertexArrayBinding();
    ScopedVertexArrayBinding(const ScopedVertexArrayBinding&) = delete;
    ScopedVertexArrayBinding& operator=(const ScopedVertexArrayBinding&) = delete;

private:
    GLint previous_ = 0;
};

// The program in use (0 for the fixed pipeline).
class ScopedProgram {
public:
    explicit ScopedProgram(GLuint program);
    ~ScopedProgram();
    ScopedProgram(const ScopedProgram&) = delete;
    ScopedProgram& operator=(const ScopedProgram&) = delete;

private:
    GLint previous_ = 0;
};

// Row length, alignment and skips of the unpack or the pack state; use the two below.
class ScopedPixelStore {
public:
    ~ScopedPixelStore();
    ScopedPixelStore(const ScopedPixelStore&) = delete;
    ScopedPixelStore& operator=(const ScopedPixelStore&) = delete;

protected:
    ScopedPixelStore(bool pack, GLint rowLength, GLint alignment);

private:
    bool pack_;
    GLint saved_[4] = {0, 4, 0, 0};
};

// How uploads read client memory (or the bound unpack buffer): row length (0: as wide as the
// upload), alignment, and no skipped rows or pixels.
class ScopedUnpackState : public ScopedPixelStore {
public:
    explicit ScopedUnpackState(GLint rowLength = 0, GLint alignment = 4)
        : ScopedPixelStore(false, rowLength, alignment) {}
};

// The same for read-backs into client memory (or the bound pack buffer).
class ScopedPackState : public ScopedPixelStore {
public:
    explicit ScopedPackState(GLint rowLength = 0, GLint alignment = 4) : ScopedPixelStore(true, rowLength, alignment) {}
};

}  // namespace gl

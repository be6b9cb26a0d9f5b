/*
 * Saves a piece of GL state in each constructor, changes it, and puts the saved value back in the
 * destructor. Nothing is cached between objects: the previous value is queried from GL each time,
 * so scopes nest as long as they end in reverse order. The same context must be current at both
 * ends of a scope, since the destructors act on whichever is current.
 */
#include "platform/gl/GLBinders.h"

namespace gl {
namespace {

// An unlisted target falls to the array buffer query, so a further target needs its own case here;
// otherwise the name saved would come from a different binding than the one changed.
GLenum bufferBindingQuery(GLenum target) {
    switch (target) {
        case GL_ELEMENT_ARRAY_BUFFER: return GL_ELEMENT_ARRAY_BUFFER_BINDING;
        case GL_PIXEL_PACK_BUFFER: return GL_PIXEL_PACK_BUFFER_BINDING;
        case GL_PIXEL_UNPACK_BUFFER: return GL_PIXEL_UNPACK_BUFFER_BINDING;
        case GL_UNIFORM_BUFFER: return GL_UNIFORM_BUFFER_BINDING;
        default: return GL_ARRAY_BUFFER_BINDING;
    }
}

// Row length, alignment, skip rows and skip pixels of the unpack and the pack state.
constexpr GLenum kUnpackNames[4] = {GL_UNPACK_ROW_LENGTH, GL_UNPACK_ALIGNMENT, GL_UNPACK_SKIP_ROWS,
                                    GL_UNPACK_SKIP_PIXELS};
// Both tables keep the same order as the values array in the ScopedPixelStore constructor, which
// pairs them by index.
constexpr GLenum kPackNames[4] = {GL_PACK_ROW_LENGTH, GL_PACK_ALIGNMENT, GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS};

}  // namespace

// As with buffers, an unlisted target is answered with the 2D query.
GLenum ScopedTextureBinding::bindingQuery(GLenum target) {
    switch (target) {
        case GL_TEXTURE_RECTANGLE: return GL_TEXTURE_BINDING_RECTANGLE;
        case GL_TEXTURE_1D: return GL_TEXTURE_BINDING_1D;
        case GL_TEXTURE_3D: return GL_TEXTURE_BINDING_3D;
        case GL_TEXTURE_CUBE_MAP: return GL_TEXTURE_BINDING_CUBE_MAP;
        case GL_TEXTURE_2D_ARRAY: return GL_TEXTURE_BINDING_2D_ARRAY;
        case GL_TEXTURE_2D_MULTISAMPLE: return GL_TEXTURE_BINDING_2D_MULTISAMPLE;
        default: return GL_TEXTURE_BINDING_2D;
    }
}

// Leaves previousUnit_ at 0, so the same unit must be active again when the scope ends.
ScopedTextureBinding::ScopedTextureBinding(GLenum target, GLuint name) : target_(target) {
    glGetIntegerv(bindingQuery(target), &previous_);
    glBindTexture(target, name);
}

ScopedTextureBinding::ScopedTextureBinding(GLenum target, GLuint name, GLenum unit) : target_(target) {
    glGetIntegerv(GL_ACTIVE_TEXTURE, &previousUnit_);
    glActiveTexture(unit);
    // Texture bindings belong to a unit, so this query must follow the switch; before it, the old
    // unit's texture would be saved.
    glGetIntegerv(bindingQuery(target), &previous_);
    glBindTexture(target, name);
}

ScopedTextureBinding::~ScopedTextureBinding() {
    // The texture goes back while its unit is still active, and only then does the unit change.
    // Testing previousUnit_ against 0 works because GL_TEXTURE0 and the units after it are
    // nonzero.
    glBindTexture(target_, GLuint(previous_));
    if (previousUnit_) glActiveTexture(GLenum(previousUnit_));
}

ScopedFramebufferBinding::ScopedFramebufferBinding(GLenum target, GLuint fbo) : target_(target) {
    if (target != GL_READ_FRAMEBUFFER) glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_);
    if (target != GL_DRAW_FRAMEBUFFER) glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_);
    glBindFramebuffer(target, fbo);
}

ScopedFramebufferBinding::~ScopedFramebufferBinding() {
    // Draw and read are restored separately because they may have differed: with draw 3 and read
    // 5, binding 7 to GL_FRAMEBUFFER replaces both, and the scope's end brings back 3 and 5.
    if (target_ != GL_READ_FRAMEBUFFER) glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw_));
    if (target_ != GL_DRAW_FRAMEBUFFER) glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read_));
}

ScopedRenderbufferBinding::ScopedRenderbufferBinding(GLuint name) {
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &previous_);
    glBindRenderbuffer(GL_RENDERBUFFER, name);
}

ScopedRenderbufferBinding::~ScopedRenderbufferBinding() { glBindRenderbuffer(GL_RENDERBUFFER, GLuint(previous_)); }

ScopedBufferBinding::ScopedBufferBinding(GLenum target, GLuint buffer) : target_(target) {
    glGetIntegerv(bufferBindingQuery(target), &previous_);
    glBindBuffer(target, buffer);
}

// The element array binding is part of the vertex array object, so for that target the same vertex
// array must be bound here as at construction.
ScopedBufferBinding::~ScopedBufferBinding() { glBindBuffer(target_, GLuint(previous_)); }

ScopedVertexArrayBinding::ScopedVertexArrayBinding(GLuint vertexArray) {
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previous_);
    glBindVertexArray(vertexArray);
}

ScopedVertexArrayBinding::~ScopedVertexArrayBinding() { glBindVertexArray(GLuint(previous_)); }

ScopedProgram::ScopedProgram(GLuint program) {
    glGetIntegerv(GL_CURRENT_PROGRAM, &previous_);
    glUseProgram(program);
}

ScopedProgram::~ScopedProgram() { glUseProgram(GLuint(previous_)); }

ScopedPixelStore::ScopedPixelStore(bool pack, GLint rowLength, GLint alignment) : pack_(pack) {
    const GLenum* names = pack ? kPackNames : kUnpackNames;
    // Skips are forced to 0, so a caller's leftover offsets cannot shift the transfer.
    // ScopedPackState(0, 1) sets row length 0, alignment 1 and no skips.
    const GLint values[4] = {rowLength, alignment, 0, 0};
    for (int i = 0; i < 4; ++i) {
        glGetIntegerv(names[i], &saved_[i]);
        glPixelStorei(names[i], values[i]);
    }
}

ScopedPixelStore::~ScopedPixelStore() {
    const GLenum* names = pack_ ? kPackNames : kUnpackNames;
    for (int i = 0; i < 4; ++i) glPixelStorei(names[i], saved_[i]);
}

}  // namespace gl

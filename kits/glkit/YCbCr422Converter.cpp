/*
 * Draws one quad over the output texture, with a fragment shader that fetches the packed texel of
 * each pixel pair and converts it to RGB. convert() first asks program() for the shader of the
 * current context, built on first use and cached under mutex_, then renders through a temporary
 * framebuffer. A failed build is remembered, and later conversions return false at once.
 */
#include "kits/glkit/YCbCr422Converter.h"

#include <GL/glext.h>

#include <string>

#include "platform/bufferpool/GLErrors.h"
#include "platform/foundation/Log.h"
#include "platform/gl/Context.h"
#include "platform/gl/GLBinders.h"
#include "platform/gl/ShaderProgram.h"

namespace {

const char* const kVertexShader = R"(#version 150 compatibility
void main() {
	gl_Position = gl_Vertex;
}
)";

// Two neighbouring pixels share a texel: pixels 6 and 7 both fetch column 3, 6 taking its luma
// from g and 7 from a. Y = 235 with Cb = Cr = 128 gives y = 1 and no colour offset, so white; Y =
// 16 gives black.
const char* const kFragmentShader = R"(#version 150 compatibility
uniform sampler2DRect packedImage;

// BT.601, video range: Y in 16...235, Cb and Cr in 16...240 (of 255).
vec3 rgbFromYCbCr(float yv, float cbv, float crv) {
	float y = (yv * 255.0 - 16.0) / 219.0;
	float cb = (cbv * 255.0 - 128.0) / 224.0;
	float cr = (crv * 255.0 - 128.0) / 224.0;
	return clamp(vec3(y + 1.402 * cr, y - 0.344136 * cb - 0.714136 * cr, y + 1.772 * cb), 0.0, 1.0);
}

void main() {
	ivec2 p = ivec2(gl_FragCoord.xy);
	// One texel per pixel pair: b = Cb, g = Y0, r = Cr, a = Y1.
	vec4 t = texelFetch(packedImage, ivec2(p.x / 2, p.y));
	float y = (p.x & 1) == 0 ? t.g : t.a;
	gl_FragColor = vec4(rgbFromYCbCr(y, t.b, t.r), 1.0);
}
)";

}  // namespace

Ref<gl::ShaderProgram> YCbCr422Converter::program(const char* caller) {
    const Ref<gl::Context> context = gl::Context::current();
    std::lock_guard lock(mutex_);
    if (failed_) return nullptr;
    std::erase_if(programs_, [](const ContextProgram& p) { return p.inContext && p.context.expired(); });
    // An entry made without a context has an empty weak reference, which looks like an expired
    // one; comparing inContext as well keeps the two apart.
    for (const ContextProgram& p : programs_)
        if (p.inContext == bool(context) && p.context.lock() == context) return p.program;
    std::string log;
    Ref<gl::ShaderProgram> made = gl::ShaderProgram::create(kVertexShader, kFragmentShader, &log);
    if (!made) {
        failed_ = true;
        KXLog("\t\terr: the 4:2:2 conversion program did not build (%s) in %s", log.c_str(), caller);
        return nullptr;
    }
    // glUniform1i acts on the program in use, hence the binding. Unit 0 matches the GL_TEXTURE0
    // that convert() binds the packed texture to.
    gl::ScopedProgram use(made->program());
    glUniform1i(made->uniformLocation("packedImage"), 0);
    programs_.push_back({bool(context), context, made});
    return made;
}

void YCbCr422Converter::release() {
    std::lock_guard lock(mutex_);
    programs_.clear();
}

bool YCbCr422Converter::convert(GLuint packed, GLuint output, int width, int height, const char* caller) {
    const Ref<gl::ShaderProgram> shader = program(caller);
    if (!shader) return false;
    // Errors left by earlier GL calls would otherwise be picked up by glGetError() below and fail
    // this conversion.
    drainGLErrors();
    GLenum status = GL_FRAMEBUFFER_COMPLETE;
    GLenum err = GL_NO_ERROR;
    GLuint fbo = 0;
    {
        glGenFramebuffers(1, &fbo);
        gl::ScopedFramebufferBinding bind(GL_FRAMEBUFFER, fbo);
        glPushAttrib(GL_ENABLE_BIT | GL_VIEWPORT_BIT | GL_COLOR_BUFFER_BIT);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, output, 0);
        status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        if (status == GL_FRAMEBUFFER_COMPLETE) {
            // Any of these left enabled by the caller could drop or blend pixels of the quad;
            // glPopAttrib() brings them back, along with the viewport and colour mask.
            for (GLenum cap : {GL_BLEND, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_SCISSOR_TEST, GL_CULL_FACE, GL_ALPHA_TEST})
                glDisable(cap);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            glViewport(0, 0, width, height);
            gl::ScopedTextureBinding source(GL_TEXTURE_RECTANGLE, packed, GL_TEXTURE0);
            gl::ScopedProgram use(shader->program());
            // The quad lies in client memory. With a buffer bound to GL_ARRAY_BUFFER,
            // glVertexPointer() would take the pointer as an offset into that buffer.
            gl::ScopedVertexArrayBinding noVertexArray(0);
            gl::ScopedBufferBinding clientVertices(GL_ARRAY_BUFFER, 0);
            const float quad[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
            glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
            glEnableClientState(GL_VERTEX_ARRAY);
            glVertexPointer(2, GL_FLOAT, 0, quad);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            glPopClientAttrib();
            err = glGetError();
        }
        // Cleanup also runs for an incomplete framebuffer, so the attribute stack stays balanced;
        // the results are judged only after the framebuffer is deleted.
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, 0, 0);
        glPopAttrib();
    }
    glDeleteFramebuffers(1, &fbo);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        KXLog("\t\terr: 4:2:2 conversion target incomplete (0x%04X) in %s", status, caller);
        return false;
    }
    if (err != GL_NO_ERROR) {
        KXLog("\t\terr: 4:2:2 conversion failed (OpenGL error 0x%04X) in %s", err, caller);
        return false;
    }
    return true;
}

/*
 * Adds up to two 3-D textures to the ISF scene's draw: the prep step binds them and records their
 * units, and the cleanup step unbinds just those units before the base cleanup runs.
 */
#include "app/effects/luts/LUTISFGLScene.h"

#include <GL/glext.h>

Ref<LUTISFGLScene> LUTISFGLScene::initWithSharedContext(const Ref<gl::Context>& sharedContext, gfx::Size size) {
    return makeScene<LUTISFGLScene>(sharedContext, GLScene::defaultPixelFormat(), size);
}

bool LUTISFGLScene::_renderPrep() {
    if (!ISFGLScene::_renderPrep()) return false;
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    // The scene's images sit on units 1...n.
    GLint unit = 1;
    // With three image inputs LUT A goes to unit 4 and LUT B to unit 5; if A's texture is 0, B
    // moves up to unit 4.
    for (const Input& input : inputs())
        if (input.attribType == kImage) ++unit;
    boundUnits_.clear();
    const std::pair<GLuint, const char*> luts[2] = {{lutTextureA(), "lutA"}, {lutTextureB(), "lutB"}};
    for (const auto& [tex, uniform] : luts) {
        if (tex == 0) continue;
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glBindTexture(GL_TEXTURE_3D, tex);
        if (program)
            if (GLint at = glGetUniformLocation(GLuint(program), uniform); at >= 0) glUniform1i(at, unit);
        boundUnits_.push_back(unit++);
    }
    glActiveTexture(GL_TEXTURE0);
    return true;
}

void LUTISFGLScene::_renderCleanup() {
    for (GLint unit : boundUnits_) {
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glBindTexture(GL_TEXTURE_3D, 0);
    }
    if (!boundUnits_.empty()) glActiveTexture(GL_TEXTURE0);
    boundUnits_.clear();
    ISFGLScene::_renderCleanup();
}

#pragma once
// The shader scene of the LUT effects: before each draw it binds LUT A's and LUT B's 3-D
// textures on the units after the scene's own images and points the "lutA" / "lutB"
// samplers at them. A texture name of 0 binds nothing.

#include "kits/glkit/ISFGLScene.h"

class LUTISFGLScene : public ISFGLScene {
    friend struct ::ObjectFactory;

public:
    static Ref<LUTISFGLScene> initWithSharedContext(const Ref<gl::Context>& sharedContext, gfx::Size size);

    GLuint lutTextureA() const { return lutTextureA_.load(); }
    void setLUTTextureA(GLuint tex) { lutTextureA_.store(tex); }
    GLuint lutTextureB() const { return lutTextureB_.load(); }
    void setLUTTextureB(GLuint tex) { lutTextureB_.store(tex); }

protected:
    LUTISFGLScene() = default;
    bool _renderPrep() override;
    void _renderCleanup() override;

private:
    std::atomic<GLuint> lutTextureA_{0};
    std::atomic<GLuint> lutTextureB_{0};
    std::vector<GLint> boundUnits_;  // the render's
};

#pragma once
// A scene that runs one ISF shader file: a JSON header comment naming the inputs (images,
// bools, numbers), then the fragment shader; a file of the same name with the extension ".vs"
// gives the vertex stage. Shaders are GLSL 1.50 (compatibility) with the ISF names:
// RENDERSIZE, isf_FragNormCoord, isf_vertShaderInit(), IMG_NORM_PIXEL, IMG_PIXEL,
// IMG_THIS_PIXEL, IMG_THIS_NORM_PIXEL and IMG_SIZE. Images are read through their buffer's
// source rectangle and flip, from rectangle or 2-D textures alike.
//
// This is the kit's own runner for its shader resources (the swizzle modes and the histogram).

#include <GL/gl.h>

#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "platform/bufferpool/GLScene.h"
#include "platform/bufferpool/KXBuffer.h"
#include "platform/foundation/Value.h"

class ISFGLScene : public GLScene {
    friend struct ::ObjectFactory;

public:
    enum AttribType : int32_t { kEvent = 0, kBool = 1, kLong = 2, kFloat = 3, kImage = 6 };
    struct Input {
        std::string attribName;
        int32_t attribType = kFloat;
        Ref<KXBuffer> userInfo;  // the bound image
        double value = 0;
    };

    static Ref<ISFGLScene> initWithSharedContext(const Ref<gl::Context>& sharedContext,
                                                 const Ref<GLPixelFormat>& pixelFormat, gfx::Size size);

    // Loads the file; false (with a log line) when it cannot be read, its header is not a JSON
    // object with an INPUTS array, or an `#include "name"` line names no readable file beside
    // it. The previous file stays loaded then.
    bool useFile(const std::string& path);
    std::string filePath() const;
    // Binds the first image input.
    void setFilterInputImageBuffer(const Ref<KXBuffer>& buffer);
    // Binds the image input of that name (nullptr unbinds it); other names are ignored.
    void setBufferForInputImageKey(const Ref<KXBuffer>& buffer, const std::string& key);
    // Sets a bool or number input (an image input takes a buffer through the other setter).
    void setNSObjectValForInputKey(const Value& value, const std::string& key);
    Ref<KXBuffer> imageForInputKey(const std::string& key) const;
    std::vector<Input> inputs() const;

    // Renders into the texture buffer at the size; true when a frame was rendered.
    bool renderToBuffer(const Ref<KXBuffer>& buffer, gfx::Size size);
    // Draws one pass with the program bound: a quad over the render size.
    virtual void renderCallback(ISFGLScene& scene);

    void prepareToBeDeleted() override;

protected:
    ISFGLScene() = default;
    bool _renderPrep() override;
    void _renderCleanup() override;
    void renderContents() override;

private:
    struct Program {
        GLuint program = 0;
        bool failed = false;
    };
    GLuint programForCurrentInputs();  // in the scene's context
    std::string fragmentPreamble(const std::string& imageTargets) const;
    std::string vertexPreamble(const std::string& imageTargets) const;
    // How the image's IMG_THIS_PIXEL reads it: 'T' its texel at the fragment, 'F' the same
    // counting rows from the texture's top (a flipped image), 't' and 'f' those from the crop's
    // origin, '-' sampled at the normalised coordinate.
    char texelReadFor(const Ref<KXBuffer>& image) const;
    std::string thisPixelMacros(const std::string& imageTargets, const std::string& texelReads) const;
    void releasePrograms();

    mutable std::shared_mutex inputsLock_;
    std::vector<Input> inputs_;
    std::string path_;
    std::string fragmentBody_;
    std::string vertexBody_;
    std::map<std::string, Program> programs_;  // by the image inputs' targets; context lock held
    GLuint boundProgram_ = 0;
    std::vector<GLenum> boundTargets_;
};

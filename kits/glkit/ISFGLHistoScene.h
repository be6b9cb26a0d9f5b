#pragma once
// Draws one point per pixel of its input image instead of one full-frame quad: the points
// carry their pixels' coordinates, the shader ("ISFHisto") moves each to a bin, and additive
// blending onto opaque black accumulates the counts, a histogram computed on the GPU. The
// vertex buffer is rebuilt only when the input's source rectangle changes.

#include "kits/glkit/ISFGLScene.h"

class ISFGLHistoScene : public ISFGLScene {
    friend struct ::ObjectFactory;

public:
    // Interleaved vertex: texture coordinates, then position (GL_T2F_V3F).
    struct Vertex {
        float s, t, x, y, z;
    };
    static_assert(sizeof(Vertex) == 20);

    static Ref<ISFGLHistoScene> initWithSharedContext(const Ref<gl::Context>& sharedContext,
                                                      const Ref<GLPixelFormat>& pixelFormat, gfx::Size size);

    // The shader resource's name (type "fs").
    virtual std::string filename() const { return "ISFHisto"; }
    void renderCallback(ISFGLScene& scene) override;
    // The vertex buffer: its size is the input's source-rectangle size, its source rectangle
    // the rectangle the vertices were built for.
    Ref<KXBuffer> vbo();
    // The vertices for a source rectangle, row by row.
    static std::vector<Vertex> verticesForRect(gfx::Rect r);

    void prepareToBeDeleted() override;

protected:
    ISFGLHistoScene() = default;
    bool _renderPrep() override;

private:
    std::mutex vboLock_;
    Ref<KXBuffer> vbo_;
};

/*
 * Builds and draws the point grid for the histogram. In a pass _renderPrep comes first: the base
 * class binds the program and the image, then vbo_ is brought up to one vertex per pixel of the
 * image's rounded source rectangle, and renderCallback draws it. vboLock_ guards the vbo_
 * reference; the size and source rectangle stored on the buffer tell the next pass what it was
 * filled for.
 */
#include "kits/glkit/ISFGLHistoScene.h"

#include <GL/glext.h>

#include <cmath>
#include <cstring>

#include "kits/glkit/GLKitResources.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/Log.h"

// Null only when makeScene fails. A shader that is missing or won't load still gives a scene,
// whose passes end in _renderPrep for want of a program.
Ref<ISFGLHistoScene> ISFGLHistoScene::initWithSharedContext(const Ref<gl::Context>& sharedContext,
                                                            const Ref<GLPixelFormat>& pixelFormat, gfx::Size size) {
    Ref<ISFGLHistoScene> scene = makeScene<ISFGLHistoScene>(sharedContext, pixelFormat, size);
    if (!scene) return nullptr;
    scene->setClearColors(0, 0, 0, 1);
    const std::string name = scene->filename();
    const std::string path = glkit::pathForResource(name, "fs");
    if (path.empty())
        KXLog("\t\tERR: couldn't find histo file \"%s\", %s", name.c_str(), __func__);
    else
        scene->useFile(path);
    return scene;
}

// Texture coordinates are in the image's pixels, positions count from 0. For the rectangle (10,
// 20, 4, 2) there are 8 vertices, and the sixth (x = 1, y = 1) has s = 11, t = 21 and position (1,
// 1, 0). An empty rectangle gives none.
std::vector<ISFGLHistoScene::Vertex> ISFGLHistoScene::verticesForRect(gfx::Rect r) {
    const int w = int(std::lround(r.width())), h = int(std::lround(r.height()));
    std::vector<Vertex> vertices;
    if (w <= 0 || h <= 0) return vertices;
    vertices.reserve(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            vertices.push_back({float(r.x() + double(x) / w * r.width()), float(r.y() + double(y) / h * r.height()),
                                float(x), float(y), 0.0f});
    return vertices;
}

Ref<KXBuffer> ISFGLHistoScene::vbo() {
    std::lock_guard lock(vboLock_);
    return vbo_;
}

bool ISFGLHistoScene::_renderPrep() {
    if (!ISFGLScene::_renderPrep()) return false;
    Ref<KXBuffer> image;
    for (const auto& input : inputs())
        if (input.attribName == "inputImage" && input.attribType == kImage) {
            image = input.userInfo;
            break;
        }
    if (!image) return true;
    const gfx::Rect src = image->srcRect();
    const gfx::Rect r(std::round(src.x()), std::round(src.y()), std::round(src.width()), std::round(src.height()));
    if (r.isEmpty()) return true;
    std::lock_guard lock(vboLock_);
    if (!vbo_ || vbo_->size() != r.size) {
        vbo_.reset();
        Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
        if (!pool) return true;
        vbo_ =
            pool->allocVBOWithBytes(nullptr, size_t(r.width()) * size_t(r.height()) * sizeof(Vertex), GL_STATIC_DRAW);
        if (!vbo_) return true;
        vbo_->setSize(r.size);
        // An empty rectangle can't equal r, so the test below fills the new buffer. A crop that
        // only moves keeps its buffer and has the contents rewritten.
        vbo_->setSrcRect(gfx::Rect());
    }
    if (vbo_->srcRect() != r) {
        vbo_->setSrcRect(r);
        const std::vector<Vertex> vertices = verticesForRect(r);
        glBindBuffer(GL_ARRAY_BUFFER, vbo_->name());
        if (void* mapped = glMapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY)) {
            std::memcpy(mapped, vertices.data(), vertices.size() * sizeof(Vertex));
            glUnmapBuffer(GL_ARRAY_BUFFER);
        }
        glInterleavedArrays(GL_T2F_V3F, 0, nullptr);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    return true;
}

void ISFGLHistoScene::renderCallback(ISFGLScene& scene) {
    auto* histo = dynamic_cast<ISFGLHistoScene*>(&scene);
    if (!histo || histo->deleted() || !histo->context()) return;
    // The reference keeps the buffer alive through the draw without holding vboLock_.
    Ref<KXBuffer> vertices = histo->vbo();
    if (!vertices) return;
    const gfx::Size count = vertices->size();
    glEnable(GL_BLEND);
    // Each point adds its colour times its alpha to what is there: three points of 0.25 with alpha
    // 1 on one pixel give 0.75.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glBindBuffer(GL_ARRAY_BUFFER, vertices->name());
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), nullptr);
    glVertexPointer(3, GL_FLOAT, sizeof(Vertex), reinterpret_cast<const void*>(2 * sizeof(float)));
    glPointSize(1);
    glDrawArrays(GL_POINTS, 0, GLsizei(count.width * count.height));
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDisable(GL_BLEND);
}

void ISFGLHistoScene::prepareToBeDeleted() {
    if (objectDeleted()) return;
    ISFGLScene::prepareToBeDeleted();
    // Taken after the base class is done, so vboLock_ isn't held while releasePrograms waits for
    // its locks.
    std::lock_guard lock(vboLock_);
    vbo_.reset();
}

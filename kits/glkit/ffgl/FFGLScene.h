#pragma once
// Runs one FFGL plug-in in a context of its own that shares with the global pool: a renderer
// made for the plug-in file and a stopwatch for its time. Output images become buffers without
// a copy (the buffer keeps the image alive), and buffers become images for the plug-in (the
// image keeps the buffer alive). Every live scene is listed so that the application can drop
// their renderers when it quits.

#include <mutex>
#include <string>

#include "kits/glkit/GLKitStopwatch.h"
#include "platform/bufferpool/GLScene.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/ffgl/FFGLImage.h"
#include "platform/ffgl/FFGLRenderer.h"

class FFGLScene : public GLScene {
    friend struct ::ObjectFactory;

public:
    static constexpr int32_t kFFGLImageBackingID = 101;

    // nullptr (with the bail line) without a share context or for a size below 1 x 1. The
    // plug-in's time runs on clock (nullptr: the system clock).
    static Ref<FFGLScene> initWithSharedContext(const Ref<gl::Context>& sharedContext,
                                                const Ref<GLPixelFormat>& pixelFormat, gfx::Size size,
                                                const Ref<KXGLKitClock>& clock = nullptr);

    void prepareToBeDeleted() override;
    void _appQuittingDoCleanup();
    static void appQuittingDoCleanup();

    // Loads the plug-in (nullptr unloads) and restarts its time.
    void useFile(const std::string& path) { useFileResetTimer(path, true); }
    void useFileResetTimer(const std::string& path, bool resetTimer);
    void _initialize() { setInitialized(true); }
    // Reloads the plug-in at the new size; its time keeps running.
    void setSize(gfx::Size size) override;

    // Not supported: each logs its own name and does nothing.
    bool renderInFBO(GLuint fbo, GLuint colorTex, GLuint depthTex, GLenum target = GL_TEXTURE_RECTANGLE);
    bool renderInMSAAFBO(GLuint msaaFBO, GLuint colorRB, GLuint depthRB, GLuint fbo, GLuint colorTex, GLuint depthTex);
    bool renderInMSAAFBO(GLuint msaaFBO, GLuint colorRB, GLuint depthRB, GLuint fbo, GLuint colorTex, GLuint depthTex,
                         GLenum target) override;
    bool render() override;

    Ref<KXBuffer> allocAndRenderABuffer();
    Ref<FFGLImage> allocFFGLImageForKXBuffer(const Ref<KXBuffer>& buffer);
    bool wants2DTex() const { return !cpuBased_; }

    std::string filePath() const;
    Ref<FFGLRenderer> renderer() const;
    void _renderLock() { renderLock_.lock(); }
    void _renderUnlock() { renderLock_.unlock(); }
    // Seconds of the plug-in's clock.
    double pluginTime() const;

    ~FFGLScene() override;

protected:
    FFGLScene() = default;

private:
    static bool unsupported(const char* operation);
    // Caller holds renderLock_.
    void retireRenderer();

    mutable std::recursive_mutex renderLock_;
    std::string filePath_;
    Ref<FFGLRenderer> renderer_;
    Ref<GLKitStopwatch> stopwatch_;
    bool cpuBased_ = false;
};

namespace ffgl {
// A buffer of the pool borrowing the image's texture (backing ID 101, deleted rather than
// recycled); nullptr for a deleted pool, no image, or an image whose texture cannot be had.
Ref<KXBuffer> allocBufferForFFGLImage(const Ref<KXBufferPool>& pool, const Ref<FFGLImage>& image);
// The image a buffer of allocBufferForFFGLImage wraps, else nullptr.
Ref<FFGLImage> ffglImage(const Ref<KXBuffer>& buffer);
}  // namespace ffgl

// The buffer's backing release (the image itself goes with the context object).
void KXBuffer_ReleaseFFGLImage(void* image);
// An image's release: gives back the buffer reference the image held.
void FFGLImage_ReleaseKXBuffer(GLuint textureName, const Ref<gl::Context>& context, const Ref<Object>& buffer);

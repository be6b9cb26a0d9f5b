#pragma once
// A view drawn with OpenGL on the main thread. Its context shares with the engine's GL
// contexts when the window system's EGL display was handed to the engine (see
// Application), so engine textures draw without copies; otherwise use an ImageView with
// read-back frames.

#include <functional>

#include "platform/ui/View.h"

namespace ui {
class GLView : public View {
public:
    static Ref<GLView> initWithFrame(const gfx::Rect& frame);

    // With the view's context current: once before the first draw, then for every draw
    // (sizes in device pixels; the default framebuffer is the view's).
    virtual void prepareOpenGL() {}
    virtual void drawGL(int pixelWidth, int pixelHeight);
    void setDrawHandler(std::function<void(int pixelWidth, int pixelHeight)> fn) { drawHandler_ = std::move(fn); }

    // Whether a context could be made (false on platforms without GL).
    bool hasContext() const;
    // Whether the context shares textures with the engine's contexts.
    static bool sharesWithEngine();
    // The last drawn frame read back (tests and thumbnails); nullptr without a context.
    Ref<Image> grabFramebuffer();

protected:
    explicit GLView(const gfx::Rect& frame);
    friend struct ::ObjectFactory;

private:
    std::function<void(int, int)> drawHandler_;
};
}  // namespace ui

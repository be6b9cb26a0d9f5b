#pragma once
// The preview's picture: the tap's frame drawn on the GPU through the application's
// checkerboard filter (transparent parts over the checkerboard while "show alpha" is on, else
// opaque), fitted into the view with its aspect kept. No frame is read back to draw it. Mouse
// and keys go to its preview; a press or drag on the picture also posts the mean colour of the
// 3 x 3 picture pixels under it ("KXPrevWinClickColorNotification", as an output window does),
// read back from the tap's frame only then. Drawing runs on the preview's loop; events on the
// main thread.

#include <mutex>
#include <optional>

#include "app/assets/ISFKXBufferGLView.h"
#include "platform/ui/Color.h"

class Preview;

class PreviewView : public ISFKXBufferGLView {
    friend struct ::ObjectFactory;

public:
    static Ref<PreviewView> initWithFrame(const gfx::Rect& frame);
    void setPreview(const Ref<Preview>& preview) { preview_ = preview; }

    // The picture's size (its source rectangle), which the fitting and the mouse use; each draw
    // sets it.
    void setPictureSize(gfx::Size size);
    gfx::Size pictureSize() const;
    bool hasPicture() const;
    // Where the picture is shown, in view coordinates: fitted into the bounds, aspect kept.
    gfx::Rect imageRect() const;

    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    void keyDown(const ui::Event& e) override;
    void keyUp(const ui::Event& e) override;
    bool acceptsFirstResponder() const override { return true; }
    // The opaque mean colour of the picture's 3 x 3 pixels at a point of the view; none off
    // the picture or without one.
    std::optional<ui::Color> colorAt(gfx::Point inView) const;

protected:
    explicit PreviewView(const gfx::Rect& frame) : ISFKXBufferGLView(frame) {}
    gfx::Rect pictureRectInBacking(gfx::Size view, gfx::Size picture) const override;
    void willRenderFilter(ISFGLScene& scene) override;

private:
    void mouse(int type, const ui::Event& e);
    void postColorUnder(const ui::Event& e);
    WeakRef<Preview> preview_;
    mutable std::mutex sizeLock_;
    gfx::Size pictureSize_;
};

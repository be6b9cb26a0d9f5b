#pragma once
// The output window: borderless, shadowless, opaque black, whose only content is the output
// view. It is what the window model loads (the interface "CanvasWindowPtr") and drives through
// CanvasWindowProtocol. When the window system moves or resizes it (a window manager's border,
// another client), the view's model follows.

#include "app/render/services/CanvasWindowProtocol.h"
#include "platform/ui/Window.h"

class CanvasWindowGLView;
class CanvasWindowPtr;

class CanvasWindow : public ui::Window, public CanvasWindowProtocol {
    friend struct ::ObjectFactory;

public:
    // The window and its view for a model (main thread).
    static Ref<CanvasWindow> createForWindowPtr(const Ref<CanvasWindowPtr>& model);

    Ref<CanvasWindowGLView> canvasView() const;

    void keyDown(const ui::Event& e) override;
    void keyUp(const ui::Event& e) override;

    // CanvasWindowProtocol
    void setWindowFrame(const gfx::Rect& frame) override;
    gfx::Rect windowFrame() const override;
    void setWindowLevel(int level) override;
    void orderWindowFront(bool makeKey) override;
    void orderWindowOut() override;
    bool drawView() override;
    void setViewSourceName(const std::string& name) override;
    void updateViewTrackingArea() override {}
    void detachView() override;

protected:
    explicit CanvasWindow(const gfx::Rect& frame);

private:
    mutable std::mutex viewLock_;
    Ref<CanvasWindowGLView> canvasView_;
    std::shared_ptr<ui::WindowDelegate> frameFollower_;
};

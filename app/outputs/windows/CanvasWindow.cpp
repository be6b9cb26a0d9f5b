/*
 * Builds the real window for a window model and passes the model's requests on to it and its GL
 * view. A factory installed in the model's loader leads to createForWindowPtr(), which joins
 * window, view and delegate. Methods that need the view fetch a strong reference through
 * canvasView(), so detachView() can take the view away while another thread is still using it.
 */
#include "app/outputs/windows/CanvasWindow.h"

#include "app/foundation/windows/DragTabWindow.h"
#include "app/outputs/windows/CanvasWindowGLView.h"
#include "app/render/taps/KXTapReceive.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Color.h"

namespace {
// The model's window comes from here (the interface "CanvasWindowPtr").
const bool kLoaderInstalled = [] {
    // The constant exists for its initializer, which installs the factory during static
    // initialization.
    CanvasWindowPtr::windowLoader().install(
        [](const Ref<CanvasWindowPtr>& model) -> Ref<Object> { return CanvasWindow::createForWindowPtr(model); });
    return true;
}();

// Hands the window system's moves and resizes to the output view.
class FrameFollower : public ui::WindowDelegate {
public:
    void windowDidMove(ui::Window* window) override { follow(window); }
    void windowDidResize(ui::Window* window) override { follow(window); }

private:
    static void follow(ui::Window* window) {
        // Windows of another class are ignored, and so is a window whose view has been detached.
        if (auto* w = dynamic_cast<CanvasWindow*>(window))
            if (Ref<CanvasWindowGLView> view = w->canvasView()) view->followWindowFrame();
    }
};
}  // namespace

CanvasWindow::CanvasWindow(const gfx::Rect& frame) : ui::Window(frame, ui::kBorderlessWindowMask) {}

Ref<CanvasWindow> CanvasWindow::createForWindowPtr(const Ref<CanvasWindowPtr>& model) {
    if (!model) return nullptr;
    const gfx::Rect frame = model->displayFrame();
    auto window = makeObject<CanvasWindow>(frame);
    window->setHasShadow(false);
    window->setOpaque(true);
    window->setBackgroundColor(ui::Color(0, 0, 0, 1));
    // Named after the tap it shows, so the window list tells it from the main window.
    window->setTitle(model->source().value_or("Main Output"));
    // The view's frame is relative to the window: a window at 300,200 of 640x360 gets a view at
    // 0,0 of 640x360.
    auto view = CanvasWindowGLView::initWithFrame(gfx::Rect(0, 0, frame.width(), frame.height()));
    // The model goes in before the view becomes the content, since a view without a model neither
    // draws nor sets up GL.
    view->setWindowPtr(model);
    window->setContentView(view);
    window->makeFirstResponder(view.get());
    window->canvasView_ = view;
    // The window owns its follower, so the delegate lives as long as the window does.
    window->frameFollower_ = std::make_shared<FrameFollower>();
    window->setDelegate(window->frameFollower_);
    DragTabWindow::keepNewWindowsClearOf(window);  // the user placed it
    return window;
}

Ref<CanvasWindowGLView> CanvasWindow::canvasView() const {
    std::lock_guard lock(viewLock_);
    return canvasView_;
}

void CanvasWindow::keyDown(const ui::Event& e) {
    if (Ref<CanvasWindowGLView> view = canvasView()) view->keyDown(e);
}

void CanvasWindow::keyUp(const ui::Event& e) {
    if (Ref<CanvasWindowGLView> view = canvasView()) view->keyUp(e);
}

void CanvasWindow::setWindowFrame(const gfx::Rect& frame) { setFrame(frame, true); }
gfx::Rect CanvasWindow::windowFrame() const { return frame(); }
void CanvasWindow::setWindowLevel(int level) { setLevel(level); }

void CanvasWindow::orderWindowFront(bool makeKey) {
    if (makeKey)
        makeKeyAndOrderFront();
    else
        orderFront();
}

void CanvasWindow::orderWindowOut() { orderOut(); }

bool CanvasWindow::drawView() {
    Ref<CanvasWindowGLView> view = canvasView();
    // A detached window reports false, the same as a view that could not draw.
    return view && view->draw();
}

void CanvasWindow::setViewSourceName(const std::string& name) {
    if (Ref<CanvasWindowGLView> view = canvasView()) view->rTap()->setName(name);
    // The tap is renamed at once on the calling thread, but the title belongs to the main thread.
    // The weak reference keeps a pending title change from prolonging the window's life. An empty
    // name reaches the tap as it is, while the title falls back to the main output's.
    WeakRef<CanvasWindow> weak = selfRef<CanvasWindow>();
    dispatch::asyncMainOrNow([weak, name] {
        if (Ref<CanvasWindow> w = weak.lock()) w->setTitle(name.empty() ? "Main Output" : name);
    });
}

void CanvasWindow::detachView() {
    // The view is swapped out under the lock and torn down after it is released. Teardown waits
    // for the GL lock, which a frame in progress may hold, and canvasView() callers must not be
    // blocked for that long. A second call finds null and returns.
    Ref<CanvasWindowGLView> view;
    {
        std::lock_guard lock(viewLock_);
        view.swap(canvasView_);
    }
    if (!view) return;
    view->setWindowPtr(nullptr);
    view->prepareToBeDeleted();
}

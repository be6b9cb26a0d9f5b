#pragma once
// The content view of every output window. Once per refresh of its display (on the link
// thread) it draws one frame: the newest frame of its tap receiver (the window's source,
// "Main Output" by default), the window's canvas region fitted by its sizing mode, darkened by
// the canvas's master opacity. With canvas rendering skipped and the window showing the main
// output, it composites the canvas's top-level layers itself (CanvasWindowCompositor).
// Drawing only tries the GL lock, so it never waits for the main thread; fences chosen by
// "displayOutputMode" pace it. A refresh that would draw what the window shows already (the
// same picture, bounds, region and fade) draws nothing; an expose or resize draws again. The user may move a resizable window by dragging it and resize
// it from the 15 x 15 corner at its bottom right; Esc leaves full screen on the main screen.
// While the canvas's corner-pin handles are shown (its group tab's switch), the pointer and
// presses over the window go to the canvas's group editor in canvas coordinates instead of
// moving the window or hiding the cursor; a gesture begun there ends there. The editor's
// handles are sized for the scale the window shows the canvas at: drawn at least 8 window
// pixels wide and hit within 16. When the window system moves or resizes the window, the
// model's frame and its display-to-canvas transform follow (followWindowFrame).
// While a mouse button is down in it, every frame drawn posts the mean colour of the 3 x 3
// pixels under the press ("KXPrevWinClickColorNotification", a ClickColorObject with alpha 1)
// on the drawing thread.

#include <atomic>
#include <mutex>
#include <optional>

#include "app/outputs/editors/QuadEditGeometry.h"
#include "app/render/services/CanvasWindowPtr.h"
#include "platform/uitoolbox/KXSpriteGLView.h"

class CanvasWindowCompositor;
class LayerGroupSpriteManager;
class KXBuffer;
class KXTapReceive;

class CanvasWindowGLView : public KXSpriteGLView {
    friend struct ::ObjectFactory;

public:
    static constexpr int kResizeHandleSize = 15;

    static Ref<CanvasWindowGLView> initWithFrame(const gfx::Rect& frame);
    // The class-wide display output mode: "displayOutputMode" when the class is first used (0
    // when missing), then what the preferences set. Open windows take a new mode at their next
    // frame; 1 and 2 pace by fences, any other value draws every refresh.
    static int outputMode();
    static void setOutputMode(int mode);

    void generalInit() override;
    void initializeGL() override;
    // One frame for this refresh; true when it passed the fence check and was drawn, or when
    // the window shows this refresh's frame already.
    bool draw();
    // The window system's redraw: sets up GL when needed, else draws the current frame.
    void drawRect(const gfx::Rect& r) override;

    Ref<CanvasWindowPtr> windowPtr() const;
    void setWindowPtr(const Ref<CanvasWindowPtr>& window);
    const Ref<KXTapReceive>& rTap() const { return rTap_; }
    // Whether this view composites the layers itself (set at GL set-up).
    bool compositing() const { return compositing_.load(); }
    // Frames drawn so far, refreshes with nothing new not counted (tests follow the link with it).
    uint64_t framesDrawn() const { return framesDrawn_.load(); }

    bool acceptsFirstResponder() const override { return true; }
    void keyDown(const ui::Event& e) override;
    void keyUp(const ui::Event& e) override;
    // Over a full-screen output the cursor hides while the output setup is not shown.
    void mouseEntered(const ui::Event& e) override;
    void mouseMoved(const ui::Event& e) override;
    void mouseExited(const ui::Event& e) override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    void rightMouseDown(const ui::Event& e) override;
    void rightMouseUp(const ui::Event& e) override;
    // The event's point in canvas coordinates, through the window's display-to-canvas transform
    // (nullopt without one).
    std::optional<gfx::Point> canvasPointForEvent(const ui::Event& e) const;

    // Whether Esc leaves full screen: the canvas's display with screen number 0 is full-screen.
    // Reads under the display array's read lock and releases it before answering.
    static bool mainScreenIsFullscreen();
    // Turns full screen off on the main screen: through the full-screen tab, as a click would, or
    // from the advanced tab back to the tab chosen before it.
    static void leaveMainScreenFullscreen();

    // The window's frame as the window system has it becomes the model's (main thread; the
    // window calls it when it moved or resized). Told to the output setup as a user's move.
    void followWindowFrame();

    void prepareToBeDeleted() override;

protected:
    explicit CanvasWindowGLView(const gfx::Rect& frame);

private:
    // What the last frame drawn showed (drawing thread, under glLock).
    struct Shown {
        bool valid = false;
        gfx::Rect bounds, source, destination;
        double masterOpacity = 1;
    };
    bool drawFrame(bool force);
    // Whether the window shows what this refresh would draw (under glLock).
    bool showsCurrentFrame(const gfx::Rect& bounds, const Ref<CanvasWindowPtr>& window);
    void drawTapFrame(const gfx::Rect& bounds, const Ref<CanvasWindowPtr>& window);
    // Answers the opacity it darkened by.
    double drawMasterOpacity(const gfx::Rect& bounds);
    // The mean of the 3 x 3 pixels at the press, posted (drawing thread, under _lock).
    void postColorUnderPress(const gfx::Rect& bounds);
    // Moves or resizes the window to frame and tells the output setup.
    void applyUserFrame(const Ref<CanvasWindowPtr>& window, const gfx::Rect& frame);
    // Tells the output setup and recomputes the display-to-canvas transform.
    void noteUserFrame(const Ref<CanvasWindowPtr>& window, const gfx::Rect& frame);
    // Gives the shown group editor the handle sizes for this window: on a change, or always.
    void sizeEditorHandles(const Ref<CanvasWindowPtr>& window, bool always);
    // A press while the handles are shown goes to the group editor (true then).
    bool routePressToGroupEditor(const ui::Event& e, bool right);
    void routeToGroupEditor(const ui::Event& e, int type);

    mutable std::mutex windowPtrLock_;
    WeakRef<CanvasWindowPtr> windowPtr_;
    Ref<KXTapReceive> rTap_;
    Ref<KXBuffer> lastDisplayBuffer_;   // drawing thread, under glLock
    Ref<CanvasWindowCompositor> comp_;  // under glLock
    Shown shown_;                       // under glLock
    std::atomic<bool> compositing_{false};
    std::atomic<uint64_t> framesDrawn_{0};
    // A press and where it is, in backing pixels (written on main, read by the drawing thread).
    std::atomic<bool> pressed_{false};
    std::atomic<double> pressX_{0}, pressY_{0};
    // A drag in progress (main thread).
    bool resizing_ = false;
    bool dragging_ = false;
    gfx::Point dragStartScreen_;
    gfx::Rect dragStartFrame_;
    WeakRef<LayerGroupSpriteManager> editorSession_;  // the editor of the gesture (main thread)
    std::mutex handleSizesLock_;                      // the handle sizes last told, and to which editor
    WeakRef<LayerGroupSpriteManager> toldEditor_;
    quadedit::HandleSizes toldSizes_;
};

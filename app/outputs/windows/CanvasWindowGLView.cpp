/*
 * Shows an output window's picture with fixed-function OpenGL and turns input on it into window
 * moves, resizes or edits of the canvas's handles. Drawing meets in drawFrame(), which takes the
 * picture from the tap or from the view's own compositor, draws it as one textured quad and notes
 * in shown_ what is on screen, so that an unchanged picture can be skipped. The GL lock keeps
 * drawing apart from frame changes and teardown. A press picks its receiver, the group editor, a
 * window drag or the base class, and the later drag and release events follow that choice.
 */
#include "app/outputs/windows/CanvasWindowGLView.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>

#include "app/foundation/additions/PlatformAdditions.h"
#include "app/foundation/ground/AppServices.h"
#include "app/foundation/ground/ClickColorObject.h"
#include "app/outputs/editors/LayerGroupSpriteManager.h"
#include "app/outputs/setup/ButtonMatrix.h"
#include "app/outputs/setup/ProjCanvas.h"
#include "app/outputs/windows/CanvasWindowCompositor.h"
#include "app/render/controllers/LayerGroupController.h"
#include "app/render/services/BufferReadback.h"
#include "app/render/services/RenderContext.h"
#include "app/render/services/RenderSettings.h"
#include "app/render/taps/KXTapReceive.h"
#include "kits/glkit/KXFrame.h"
#include "platform/bufferpool/KXBuffer.h"
#include "platform/bufferpool/KXSizingTool.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"

namespace {
// These limits apply to the dragged size before it is fitted to the canvas's shape, so the window
// can end up smaller: 320x240 fitted to a 1920x1080 canvas gives 320x180.
constexpr double kMinUserWidth = 320, kMinUserHeight = 240;

// The canvas's group editor while its handles are shown, else nullptr.
Ref<LayerGroupSpriteManager> shownGroupEditor() {
    Ref<RenderContext> canvas = RenderContext::current();
    Ref<LayerGroupController> group = canvas ? canvas->groupController() : nullptr;
    if (!group || !group->showHandles()) return nullptr;
    // A sprite manager of another type casts to null, which callers treat like hidden handles.
    return std::dynamic_pointer_cast<LayerGroupSpriteManager>(group->canvasSpriteManager());
}

// The handle sizes that make the editor's handles big enough to see and grab on a window that
// shows the model's canvas region in bounds.
quadedit::HandleSizes handleSizesIn(const CanvasWindowPtr& model, const gfx::Rect& bounds) {
    const gfx::Rect src = model.sourceRect(), dst = model.destinationRectInBounds(bounds);
    // An empty source would divide by zero below, so the default sizes are used. Otherwise the
    // smaller axis ratio is the scale: 1920x1080 shown at 960x540 gives 0.5. The absolute values
    // allow for mirrored rectangles with negative sizes.
    if (src.width() == 0 || src.height() == 0) return {};
    return quadedit::handleSizesAtScale(
        std::min(std::fabs(dst.width() / src.width()), std::fabs(dst.height() / src.height())));
}

// Whether the view composites the layers itself: skipped canvas render and the main output.
bool wantsCompositing(const CanvasWindowPtr& window) {
    return RenderSettings::skipCanvasRenderFlag() && window.sourceOrMainOutput() == CanvasWindowPtr::kMainOutputName;
}
}  // namespace

Ref<CanvasWindowGLView> CanvasWindowGLView::initWithFrame(const gfx::Rect& frame) {
    return KXSpriteView::makeView<CanvasWindowGLView>(frame);
}

CanvasWindowGLView::CanvasWindowGLView(const gfx::Rect& frame) : KXSpriteGLView(frame) {}

namespace {
std::atomic<int>& outputModeValue() {
    // The user default is read once, at first use. The value is shared by all views, and
    // setOutputMode() changes it without writing the default.
    static std::atomic<int> mode{int(UserDefaults::standard().integerForKey("displayOutputMode"))};
    return mode;
}

// Modes 1 and 2 pass through and others become 0, so a stray stored value such as 7 gives fence
// mode 0.
int fenceModeFor(int outputMode) { return outputMode == 1 || outputMode == 2 ? outputMode : 0; }
}  // namespace

int CanvasWindowGLView::outputMode() { return outputModeValue().load(); }

void CanvasWindowGLView::setOutputMode(int mode) { outputModeValue().store(mode); }

void CanvasWindowGLView::generalInit() {
    // Drawing and renaming the source use rTap_ without a null test, so it has to exist before
    // either can happen.
    rTap_ = KXTapReceive::initWithTapNamed(std::nullopt);
    KXSpriteGLView::generalInit();
    setClearColor(ui::Color(0, 0, 0, 1));
    setFlushMode(RenderSettings::doubleBufferedOutputs() ? 1 : 0);
    setFenceMode(fenceModeFor(outputMode()));
    // The pointer over the window: the cursor over full-screen outputs, the group editor's
    // mouse-over while its handles are shown.
    setTrackingOptions(ui::kTrackingMouseEnteredAndExited | ui::kTrackingMouseMoved);
}

void CanvasWindowGLView::initializeGL() {
    Ref<CanvasWindowPtr> window = windowPtr();
    if (deleted() || !window) return;
    KXSpriteGLView::initializeGL();
    // The mode is recorded together with the compositor made for it; drawFrame() compares it with
    // the wanted mode to see when GL must be set up anew.
    const bool compositing = wantsCompositing(*window);
    compositing_.store(compositing);
    comp_ = compositing ? CanvasWindowCompositor::make() : nullptr;
    // After a fresh setup nothing drawn before counts as visible, so the first frame cannot be
    // skipped.
    shown_ = {};
    setFlipped(false);
    // Rows of uploaded pixels are taken as tightly packed. With the default alignment of 4, a row
    // of five 3-byte pixels would be read as 16 bytes instead of 15.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The picture replaces what is below it, so blending stays off except while the master fade is
    // drawn.
    glDisable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
}

Ref<CanvasWindowPtr> CanvasWindowGLView::windowPtr() const {
    std::lock_guard lock(windowPtrLock_);
    // The caller gets a strong reference that keeps the model alive while it is used, or null once
    // the model is gone or was cleared.
    return windowPtr_.lock();
}

void CanvasWindowGLView::setWindowPtr(const Ref<CanvasWindowPtr>& window) {
    std::lock_guard lock(windowPtrLock_);
    windowPtr_ = window;
}

void CanvasWindowGLView::drawRect(const gfx::Rect& r) {
    if (!windowPtr()) return;
    if (!initialized())
        KXSpriteGLView::performDrawing(r);  // on the main thread this sets GL up first
    else
        drawFrame(true);  // exposed or resized: what the window showed may be gone
}

// Unforced, so it also returns true without drawing when the window already shows the current
// picture.
bool CanvasWindowGLView::draw() { return drawFrame(false); }

// The view remembers what it told the editor last, not what the editor holds now. Another window
// at a different scale may have set its own sizes since, so a press passes always to have this
// window's sizes back before the hit test.
void CanvasWindowGLView::sizeEditorHandles(const Ref<CanvasWindowPtr>& window, bool always) {
    Ref<LayerGroupSpriteManager> editor = shownGroupEditor();
    if (!editor) return;
    const gfx::Size size = spriteBoundsSize();
    const quadedit::HandleSizes sizes = handleSizesIn(*window, gfx::Rect(0, 0, size.width, size.height));
    {
        // Told once per change, so two windows at different scales do not relayout every frame.
        std::lock_guard lock(handleSizesLock_);
        if (!always && editor == toldEditor_.lock() && sizes.hit == toldSizes_.hit && sizes.drawn == toldSizes_.drawn)
            return;
        toldEditor_ = editor;
        toldSizes_ = sizes;
    }
    // The relayout this may cause runs after handleSizesLock_ is released.
    editor->setHandleSizes(sizes);
}

bool CanvasWindowGLView::showsCurrentFrame(const gfx::Rect& bounds, const Ref<CanvasWindowPtr>& window) {
    // A view with its own compositor has to render to learn whether anything changed, and a held
    // press needs a drawn frame to read its colour from; neither may skip.
    if (!shown_.valid || comp_ || pressed_.load()) return false;
    const bool mainOutput = window->sourceOrMainOutput() == CanvasWindowPtr::kMainOutputName;
    // The main output carries the master fade in its picture, so its opacity counts as 1.0 here,
    // the value drawFrame() records for it. For other sources a changed fade alone forces a new
    // frame.
    Ref<RenderContext> canvas = mainOutput ? nullptr : RenderContext::current();
    const double opacity = canvas ? canvas->masterOpacity() : 1.0;
    return shown_.bounds == bounds && shown_.source == window->sourceRect() &&
           shown_.destination == window->destinationRectInBounds(bounds) && shown_.masterOpacity == opacity &&
           readback::samePicture(lastDisplayBuffer_, rTap_->allocAndSafelyGetBuffer());
}

// True means the window shows the current picture, whether drawn now or left standing; false means
// that this call could not show it. Setup, handle sizes and the compositing mode are dealt with
// before the GL lock is taken.
bool CanvasWindowGLView::drawFrame(bool force) {
    Ref<CanvasWindowPtr> window = windowPtr();
    if (deleted() || !window) return false;
    if (!initialized()) {
        // Off the main thread this only asks the main thread to set GL up.
        KXSpriteGLView::performDrawing(gfx::Rect(gfx::Point{}, spriteBoundsSize()));
        return false;
    }
    // This comes before the skip test, so the handles follow a change of scale even while the
    // picture stands still.
    sizeEditorHandles(window, false);
    if (wantsCompositing(*window) != compositing()) {
        setInitialized(false);  // the next draw request sets GL up for the other mode
        return false;
    }
    // Changes of the user's frame and teardown hold this lock as well. Giving up the frame instead
    // of waiting keeps a drawing thread from stalling behind them.
    std::unique_lock gl(glLock(), std::try_to_lock);
    if (!gl.owns_lock()) return false;  // the main thread is setting up
    {
        const gfx::Size size = spriteBoundsSize();
        if (!force && showsCurrentFrame(gfx::Rect(0, 0, size.width, size.height), window)) return true;
    }
    const bool ready = _lock();
    bool drew = false;
    if (ready) {
        bool go;
        {
            // The fence lock covers the check here and the update after the flush, but not the
            // drawing between them. Setting the mode each time lets a new output mode take effect
            // at the next frame.
            std::lock_guard f(fenceLock);
            setFenceMode(fenceModeFor(outputMode()));
            go = fenceCheck();
        }
        if (go) {
            prepareFrame();
            const gfx::Size size = spriteBoundsSize();
            const gfx::Rect bounds(0, 0, size.width, size.height);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
            drawTapFrame(bounds, window);
            // The main output's frame, and this view's own top-level compositor, carry the
            // master fade already; only another source's frame gets it here.
            double opacity = 1.0;
            if (!comp_ && window->sourceOrMainOutput() != CanvasWindowPtr::kMainOutputName)
                opacity = drawMasterOpacity(bounds);
            // Records the inputs of this frame for showsCurrentFrame(); a value that affects the
            // picture but is missing here would let a stale picture stay.
            shown_ = {true, bounds, window->sourceRect(), window->destinationRectInBounds(bounds), opacity};
            // The colour is read before the flush, because the contents of a back buffer are
            // undefined after a swap.
            if (pressed_.load()) postColorUnderPress(bounds);
            flushDrawable();
            std::lock_guard f(fenceLock);
            fenceUpdate();
            drew = true;
        }
    }
    _unlock();
    // Skipped frames return earlier, so the counter tells pictures drawn, not draw requests.
    if (drew) framesDrawn_.fetch_add(1);
    return drew;
}

void CanvasWindowGLView::drawTapFrame(const gfx::Rect& bounds, const Ref<CanvasWindowPtr>& window) {
    // The local reference holds the compositor's frame until the quad is drawn; its buffer lives
    // on in lastDisplayBuffer_.
    Ref<KXFrame> frame;
    Ref<KXBuffer> buffer;
    if (comp_) {
        frame = comp_->allocFrameOfCanvasLayers();
        if (frame) buffer = frame->img();
    } else {
        buffer = rTap_->allocAndSafelyGetBuffer();
    }
    // Without a texture no quad is drawn, yet the missing buffer is still remembered as the last
    // one, so the next real picture compares as different.
    if (buffer && buffer->name() != 0) {
        const gfx::Rect src = window->sourceRect();
        const gfx::Rect dst = window->destinationRectInBounds(bounds);
        const GLenum target = buffer->target();
        const gfx::Size bs = buffer->size();
        double tx = src.x(), ty = src.y(), tw = src.width(), th = src.height();
        double validHeight = buffer->srcRect().height();
        // GL_TEXTURE_2D takes coordinates from 0 to 1, rectangle textures take pixels. In a buffer
        // 1920 wide, a source width of 960 becomes 0.5 for the former and stays 960 for the
        // latter. The size test avoids dividing by zero.
        if (target == GL_TEXTURE_2D && bs.width > 0 && bs.height > 0) {
            tx /= bs.width;
            tw /= bs.width;
            ty /= bs.height;
            th /= bs.height;
            validHeight /= bs.height;
        }
        double t0 = ty, t1 = ty + th;
        // A flipped buffer is mirrored within its valid height, which can be less than the
        // buffer's. With a valid height of 1080, ty 100 and th 200, the quad's minY edge gets 980
        // and its maxY edge 780; unflipped they would be 100 and 300.
        if (buffer->flipped()) {
            t0 = validHeight - ty - th;
            t1 = validHeight - ty;
            std::swap(t0, t1);
        }
        // Texture and vertex arrays list the corners in the same order, starting at minX, minY and
        // going along the minY edge first. Changing one without the other twists the picture.
        const GLfloat tex[] = {GLfloat(tx),      GLfloat(t0), GLfloat(tx + tw), GLfloat(t0),
                               GLfloat(tx + tw), GLfloat(t1), GLfloat(tx),      GLfloat(t1)};
        const GLfloat verts[] = {
            GLfloat(dst.minX()), GLfloat(dst.minY()), 0, GLfloat(dst.maxX()), GLfloat(dst.minY()), 0,
            GLfloat(dst.maxX()), GLfloat(dst.maxY()), 0, GLfloat(dst.minX()), GLfloat(dst.maxY()), 0};
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        // The texture is multiplied by the current colour, so white keeps it unchanged; the master
        // fade may have left black from the frame before.
        glColor4f(1, 1, 1, 1);
        glEnable(target);
        glBindTexture(target, buffer->name());
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // GL keeps just the addresses of these local arrays and reads them in glDrawArrays, so the
        // draw has to happen before they go out of scope.
        glVertexPointer(3, GL_FLOAT, 0, verts);
        glTexCoordPointer(2, GL_FLOAT, 0, tex);
        glDrawArrays(GL_QUADS, 0, 4);
        glBindTexture(target, 0);
        glDisable(target);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
    }
    // Kept until the next frame has been flushed.
    lastDisplayBuffer_ = buffer;
}

// Fades by laying black over the picture with an alpha of 1 minus the opacity: at 0.75 the alpha
// is 0.25, and a pixel of 0.8 becomes 0.6. The opacity is returned so that drawFrame() can record
// it; a missing canvas counts as 1.0.
double CanvasWindowGLView::drawMasterOpacity(const gfx::Rect& bounds) {
    Ref<RenderContext> canvas = RenderContext::current();
    const double opacity = canvas ? canvas->masterOpacity() : 1.0;
    if (opacity == 1.0) return opacity;
    const GLfloat verts[] = {0,
                             0,
                             0,
                             GLfloat(bounds.width()),
                             0,
                             0,
                             GLfloat(bounds.width()),
                             GLfloat(bounds.height()),
                             0,
                             0,
                             GLfloat(bounds.height()),
                             0};
    glEnable(GL_BLEND);
    glColor4f(0, 0, 0, GLfloat(1.0 - opacity));
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, verts);
    glDrawArrays(GL_QUADS, 0, 4);
    glDisableClientState(GL_VERTEX_ARRAY);
    // The next picture must be drawn unblended, so the state goes back to what initializeGL() set.
    glDisable(GL_BLEND);
    return opacity;
}

bool CanvasWindowGLView::mainScreenIsFullscreen() {
    Ref<RenderContext> canvas = RenderContext::current();
    if (!canvas) return false;
    bool fullscreen = false;
    canvas->displayArray()->lockForEach([&](const Ref<CanvasDisplayPtr>& display) {
        // Returning true goes on to the next display, false ends the walk at the main screen.
        if (display->screenNumber() != 0) return true;
        fullscreen = display->fullscreenFlag();
        return false;
    });
    return fullscreen;
}

void CanvasWindowGLView::leaveMainScreenFullscreen() {
    Ref<ProjCanvas> setup = ProjCanvas::existingInstance();
    if (!setup) return;
    // Every display of the advanced tab is full-screen, so a push of it covers the main screen
    // again: the tab chosen before it shows the main screen.
    if (setup->selectedTabViewIndex() == ProjCanvas::kAdvancedTab) {
        setup->exitFullscreen();
        return;
    }
    const Ref<ProjCanvasFullscreenController>& tab = setup->fullscreenController();
    // Clears the full-screen button and then calls the handler its use would call, so button and
    // outputs stay in step.
    tab->fullscreenMatrix()->setIntValue(0, 0, 0);
    tab->matrixUsed(tab->fullscreenMatrix());
}

void CanvasWindowGLView::keyDown(const ui::Event& e) {
    // The push that leaving full screen makes takes the display array's write lock and closes
    // this window: decide under the read lock, act on a later turn of the main loop.
    if (e.keyCode == ui::keycode::Escape && mainScreenIsFullscreen())
        dispatch::async(dispatch::main(), [] { leaveMainScreenFullscreen(); });
    // Escape is passed on as a key press too, even when it also ends full screen.
    appservices::keyPressed(e);
}

void CanvasWindowGLView::keyUp(const ui::Event& e) { appservices::keyPressed(e); }

// Goes from the view through display coordinates to the canvas: a point 10,20 in a window at
// 300,200 becomes 310,220, which the model's transform then maps. Null without a model or a
// transform, and callers then leave the editor alone.
std::optional<gfx::Point> CanvasWindowGLView::canvasPointForEvent(const ui::Event& e) const {
    Ref<CanvasWindowPtr> model = windowPtr();
    const std::optional<gfx::AffineTransform> t = model ? model->displayToCanvasTransform() : std::nullopt;
    if (!t) return std::nullopt;
    const gfx::Point p = convertPointFromView(e.locationInWindow, nullptr);
    const gfx::Point origin = model->displayFrame().origin;
    return t->apply({p.x + origin.x, p.y + origin.y});
}

void CanvasWindowGLView::mouseEntered(const ui::Event& e) {
    // While the handles are shown the pointer serves the editor and is not hidden here, not even
    // when its place cannot be mapped.
    if (Ref<LayerGroupSpriteManager> editor = shownGroupEditor()) {
        if (auto at = canvasPointForEvent(e)) editor->updateMouseoverQuadNameWithPoint(*at);
        return;
    }
    Ref<CanvasWindowPtr> model = windowPtr();
    Ref<CanvasDisplayPtr> display = model ? model->parentDisplay() : nullptr;
    if (!display || !display->fullscreenFlag()) return;
    Ref<ProjCanvas> setup = ProjCanvas::existingInstance();
    // The cursor is hidden over a full-screen output unless the setup window is visible, where it
    // is still needed.
    if (!setup || !setup->windowIsVisible()) cursors::safeHide();
}

void CanvasWindowGLView::mouseMoved(const ui::Event& e) { mouseEntered(e); }

void CanvasWindowGLView::mouseExited(const ui::Event&) {
    if (Ref<LayerGroupSpriteManager> editor = shownGroupEditor()) editor->updateMouseoverQuadForExit();
    // Runs at every exit, whether or not this view hid the cursor.
    cursors::safeUnhide();
}

bool CanvasWindowGLView::routePressToGroupEditor(const ui::Event& e, bool right) {
    // The old session ends first; if this press does not reach the editor, its drags must not go
    // to the one pressed before.
    editorSession_.reset();
    Ref<LayerGroupSpriteManager> editor = shownGroupEditor();
    const std::optional<gfx::Point> at = editor ? canvasPointForEvent(e) : std::nullopt;
    if (!at) return false;
    // Handles sized for this window; hit-test what the render thread laid out last, or a fresh
    // layout when it is stale.
    if (Ref<CanvasWindowPtr> model = windowPtr()) sizeEditorHandles(model, true);
    if (editor->spritesNeedUpdate()) editor->updateSprites();
    // The editor's background spans three group sizes, so a press on the window always lands.
    editor->pressAt(right ? kKXSpriteRightMouseDown : kKXSpriteMouseDown, *at, e.modifierFlags);
    editorSession_ = editor;
    return true;
}

void CanvasWindowGLView::routeToGroupEditor(const ui::Event& e, int type) {
    // A gesture begun on the editor ends on it, even when the handles went away meanwhile.
    Ref<LayerGroupSpriteManager> editor = editorSession_.lock();
    if (!editor) return;
    // An event that cannot be mapped to the canvas is dropped, but a release still ends the
    // session below.
    if (auto at = canvasPointForEvent(e)) editor->receivedMouseEvent(type, *at, e.modifierFlags);
    if (type == kKXSpriteMouseUp || type == kKXSpriteRightMouseUp) editorSession_.reset();
}

void CanvasWindowGLView::postColorUnderPress(const gfx::Rect& bounds) {
    const double height = bounds.height();
    // glReadPixels counts rows from the bottom, so a flipped view's y is turned over: in a height
    // of 480, a press at 100.5 reads row 379.
    const int x = int(std::floor(pressX_.load())),
              y = int(std::floor(flipped() ? height - pressY_.load() : pressY_.load()));
    if (x < 0 || y < 0 || x >= int(bounds.width()) || y >= int(height)) return;
    float pixels[9 * 3] = {};
    // Averages the 3x3 pixels around the press, cut off at the edges. At x 10 the columns are 9 to
    // 11; at x 0 just 0 and 1 remain, so a corner averages four pixels. At most nine pixels are
    // read, which is what the array holds.
    const int x0 = std::max(x - 1, 0), y0 = std::max(y - 1, 0);
    const int w = std::min(x + 2, int(bounds.width())) - x0, h = std::min(y + 2, int(height)) - y0;
    // Keeps the rows adjacent in memory, as the flat index in the sum below expects.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x0, y0, w, h, GL_RGB, GL_FLOAT, pixels);
    double sum[3] = {};
    for (int i = 0; i < w * h; ++i)
        for (int c = 0; c < 3; ++c) sum[c] += pixels[i * 3 + c];
    const double n = double(w * h);
    NotificationCenter::defaultCenter().post("KXPrevWinClickColorNotification",
                                             ClickColorObject::make(ui::Color{sum[0] / n, sum[1] / n, sum[2] / n, 1}));
}

void CanvasWindowGLView::mouseDown(const ui::Event& e) {
    const gfx::Point at = spritePointForEvent(e);
    // The position is stored before pressed_, because the drawing thread reads it as soon as it
    // sees the flag.
    pressX_.store(at.x);
    pressY_.store(at.y);
    pressed_.store(true);
    // While the canvas's handles are shown, presses edit its corner pins.
    if (routePressToGroupEditor(e, false)) return;
    Ref<CanvasWindowPtr> model = windowPtr();
    ui::Window* w = window();
    if (!model || !w || !model->userResizable()) return KXSpriteGLView::mouseDown(e);
    Ref<CanvasDisplayPtr> display = model->parentDisplay();
    // A full-screen window stays where it is, so the press starts no drag.
    if (display && display->fullscreenFlag()) return;
    const gfx::Point local = e.locationInWindow;
    const gfx::Rect frame = w->frame();
    // Window coordinates start at the bottom left, so this is the lower right corner.
    resizing_ = local.x >= frame.width() - kResizeHandleSize && local.y <= kResizeHandleSize;
    dragging_ = true;
    // Drags are measured from this start and not from the last event, so the truncation in
    // mouseDragged() does not add up over a long move.
    dragStartScreen_ = w->convertPointToScreen(local);
    dragStartFrame_ = frame;
}

void CanvasWindowGLView::mouseDragged(const ui::Event& e) {
    if (!editorSession_.expired()) return routeToGroupEditor(e, kKXSpriteMouseDragged);
    Ref<CanvasWindowPtr> model = windowPtr();
    ui::Window* w = window();
    if (!dragging_ || !model || !w) return KXSpriteGLView::mouseDragged(e);
    // Screen coordinates are needed because the window moves under the pointer, which would shift
    // window coordinates along with it.
    const gfx::Point m = w->convertPointToScreen(e.locationInWindow);
    const gfx::Rect start = dragStartFrame_;
    // Example of a move: a frame at 100,100 grabbed at 150,150 and dragged to 162.5,140 goes to
    // 112,90 with its size unchanged.
    if (!resizing_) {
        const double dx = m.x - dragStartScreen_.x, dy = m.y - dragStartScreen_.y;
        applyUserFrame(
            model, gfx::Rect(std::trunc(start.x() + dx), std::trunc(start.y() + dy), start.width(), start.height()));
        return;
    }
    // Resizing keeps the top left corner fixed. From a frame at 100,100 of 640x360 the top is 460;
    // a pointer at 900,10 asks for 800x450, which a 1920x1080 canvas fits exactly, so the new
    // frame is at 100,10.
    const double left = start.minX(), top = start.maxY();
    const double width = std::max(m.x - left, kMinUserWidth), height = std::max(top - m.y, kMinUserHeight);
    const gfx::Size canvas = RenderContext::canvasSize();
    const gfx::Rect fitted = KXSizingTool::rectThatFitsRect(gfx::Rect(0, 0, canvas.width, canvas.height),
                                                            gfx::Rect(0, 0, width, height), KXSizingMode_Fit);
    if (fitted.isEmpty()) return;
    applyUserFrame(model, gfx::Rect(start.x(), top - fitted.height(), fitted.width(), fitted.height()));
}

void CanvasWindowGLView::mouseUp(const ui::Event& e) {
    // Cleared on every path, so that colours are no longer posted and unchanged frames can be
    // skipped again.
    pressed_.store(false);
    if (!editorSession_.expired()) return routeToGroupEditor(e, kKXSpriteMouseUp);
    if (!dragging_) return KXSpriteGLView::mouseUp(e);
    dragging_ = resizing_ = false;
}

void CanvasWindowGLView::rightMouseDown(const ui::Event& e) {
    if (!routePressToGroupEditor(e, true)) KXSpriteGLView::rightMouseDown(e);
}

void CanvasWindowGLView::rightMouseUp(const ui::Event& e) {
    if (!editorSession_.expired()) return routeToGroupEditor(e, kKXSpriteRightMouseUp);
    KXSpriteGLView::rightMouseUp(e);
}

void CanvasWindowGLView::applyUserFrame(const Ref<CanvasWindowPtr>& model, const gfx::Rect& frame) {
    if (!CanvasWindowPtr::isUsableWindowFrame(frame)) return;
    {
        // Model and window change together under the GL lock, so no frame is drawn with the one
        // new and the other old.
        std::lock_guard gl(glLock());
        model->setDisplayFrame(frame);  // first, so that the window's own move is not news
        if (ui::Window* w = window()) w->setFrame(frame, true);
    }
    // Posted after the lock is released, so observers do not run while drawing is held up.
    noteUserFrame(model, frame);
}

void CanvasWindowGLView::followWindowFrame() {
    Ref<CanvasWindowPtr> model = windowPtr();
    ui::Window* w = window();
    if (deleted() || !model || !w) return;
    const gfx::Rect frame = w->frame();
    // An equal frame means the change came from applyUserFrame(), which has announced it already;
    // without this test it would be announced twice.
    if (frame == model->displayFrame() || !CanvasWindowPtr::isUsableWindowFrame(frame)) return;
    {
        std::lock_guard gl(glLock());
        model->setDisplayFrame(frame);
    }
    noteUserFrame(model, frame);
}

// Both ways of changing the frame end here. The window tab stores the frame on this notification,
// and the transform is renewed because it depends on the frame; with the old one, presses would
// land on the wrong canvas point.
void CanvasWindowGLView::noteUserFrame(const Ref<CanvasWindowPtr>& model, const gfx::Rect& frame) {
    NotificationCenter::defaultCenter().post(ProjCanvas::kUserResizedCanvasWindowNotification, model);
    model->setDisplayToCanvasTransform(
        KXSizingTool::inverseTransformThatFitsRect(model->sourceRect(), frame, model->canvasSizingMode()));
}

void CanvasWindowGLView::prepareToBeDeleted() {
    if (deleted()) return;
    // Without a model, draws that begin from now on return at once.
    setWindowPtr(nullptr);
    if (rTap_) rTap_->prepareToBeDeleted();
    {
        // Waits for a frame in progress, which may still be using the compositor and the last
        // buffer; both are let go before the base class tears down.
        std::lock_guard gl(glLock());
        if (comp_) comp_->prepareToBeDeleted();
        comp_.reset();
        lastDisplayBuffer_.reset();
    }
    KXSpriteGLView::prepareToBeDeleted();
}

#include "platform/ui/GLView.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLWidget>
#include <QWindow>

#include "platform/foundation/Log.h"
#include "platform/gl/Display.h"
#include "platform/ui/Image.h"
#include "platform/ui/private/EventForwarding.h"
#include "platform/ui/private/QtBridge.h"
#include "platform/ui/private/ViewBacking.h"

namespace ui {
using namespace detail;

namespace {
// Under load the software driver now and then starts a window's composition context
// drawing to the front buffer of a double-buffered window; every swap then shows the
// untouched back buffer, and the window stays black. Called just after a composition, while
// its context is still current on the window: points the window's framebuffer back at its
// back buffer, and answers whether it had to.
bool drawWindowToBackBuffer(QWidget* widget) {
    constexpr GLenum kDrawBuffer0 = 0x8825, kFront = 0x0404, kBack = 0x0405, kFramebufferBinding = 0x8CA6;
    QOpenGLContext* c = QOpenGLContext::currentContext();
    QWindow* win = widget->window()->windowHandle();
    if (!c || !win || c->surface() != static_cast<QSurface*>(win)) return false;
    if (win->format().swapBehavior() == QSurfaceFormat::SingleBuffer) return false;
    QOpenGLFunctions* f = c->functions();
    GLint framebuffer = -1, drawBuffer = 0;
    f->glGetIntegerv(kFramebufferBinding, &framebuffer);
    if (framebuffer != 0) return false;
    f->glGetIntegerv(kDrawBuffer0, &drawBuffer);
    if (GLenum(drawBuffer) != kFront) return false;
    if (c->isOpenGLES()) {
        const GLenum back = kBack;
        c->extraFunctions()->glDrawBuffers(1, &back);
    } else if (auto drawBufferFn = reinterpret_cast<void (*)(GLenum)>(c->getProcAddress("glDrawBuffer"))) {
        drawBufferFn(kBack);
    } else {
        return false;
    }
    KXLog("the GL composition of window \"%s\" drew to its front buffer; it draws to the back buffer again",
          win->title().toStdString().c_str());
    return true;
}

class GLWidget : public EventForwarding<QOpenGLWidget> {
public:
    GLWidget() {
        // The frame just composed went to the front buffer: compose it again.
        QObject::connect(this, &QOpenGLWidget::frameSwapped, this, [this] {
            if (drawWindowToBackBuffer(this)) update();
        });
    }

protected:
    bool event(QEvent* e) override {
        const bool handled = EventForwarding<QOpenGLWidget>::event(e);
        // Shown, or moved to another window, the widget gets its texture for the window's
        // composition only at its next paint, while Qt composes that paint from the textures
        // it listed before painting: the view would stay black until painted twice. Ask for both.
        if (e->type() == QEvent::Show || e->type() == QEvent::WindowChangeInternal) {
            paintsAfterMove_ = 2;
            update();
        }
        return handled;
    }
    void initializeGL() override {
        gl::Display::bindAPI();
        if (auto* v = dynamic_cast<GLView*>(viewForWidget(this))) v->prepareOpenGL();
    }
    void paintGL() override {
        if (auto* v = dynamic_cast<GLView*>(viewForWidget(this))) {
            qreal dpr = devicePixelRatioF();
            v->noteDrawn();
            v->drawGL(int(width() * dpr), int(height() * dpr));
        }
        // Queued, so that it is asked for after this paint's composition.
        if (paintsAfterMove_ > 0 && --paintsAfterMove_ > 0)
            QMetaObject::invokeMethod(
                this, [this] { update(); }, Qt::QueuedConnection);
    }

private:
    int paintsAfterMove_ = 0;
};

// nullptr when the platform has no OpenGL: the view then has a plain widget.
GLWidget* glWidgetOf(const GLView* v) { return dynamic_cast<GLWidget*>(widgetOf(v)); }

// Whether the platform makes GL contexts at all; the offscreen one does not, and a GL widget
// there brings down the window's flush.
bool platformHasGL() {
    static const bool has = [] {
        QOpenGLContext probe;
        return probe.create();
    }();
    return has;
}

QWidget* makeGLViewWidget() {
    ensureApplication();
    if (platformHasGL()) return new GLWidget;
    return makeViewWidget();
}
}  // namespace

Ref<GLView> GLView::initWithFrame(const gfx::Rect& frame) { return makeObject<GLView>(frame); }

GLView::GLView(const gfx::Rect& frame) : View(frame, std::make_unique<ViewBacking>(makeGLViewWidget(), true)) {}

void GLView::drawGL(int pixelWidth, int pixelHeight) {
    if (drawHandler_) drawHandler_(pixelWidth, pixelHeight);
}

bool GLView::hasContext() const {
    GLWidget* w = glWidgetOf(this);
    return w && w->context() && w->context()->isValid();
}

bool GLView::sharesWithEngine() {
    if (!QOpenGLContext::globalShareContext()) return false;
    Ref<gl::Display> display = gl::Display::shared();
    return display && display->isAdopted();
}

Ref<Image> GLView::grabFramebuffer() {
    GLWidget* w = glWidgetOf(this);
    if (!w || !hasContext()) return nullptr;
    return imageFromQImage(w->grabFramebuffer());
}
}  // namespace ui

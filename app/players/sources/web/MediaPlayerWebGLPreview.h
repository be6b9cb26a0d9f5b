#pragma once
// The preview of the web source's page, inside the source's panel: every tenth buffer the
// player renders is drawn fitted into the view, unless it holds the picture shown already (a
// redraw the window system asks for shows that picture again), and clicks, drags and keys on
// that picture become input of the player's page. The GL context is set up on the main thread;
// drawBuffer draws from the render thread under the view's GL lock and only tries it, so neither
// thread waits for the other or for a display refresh. The wheel is ignored: the page scrolls
// only through the player's sliders.

#include <cstdint>
#include <mutex>
#include <optional>

#include "platform/bufferpool/KXBuffer.h"
#include "platform/uitoolbox/KXSpriteGLView.h"

class MediaPlayerWeb;

class MediaPlayerWebGLPreview : public KXSpriteGLView {
    friend struct ::ObjectFactory;

public:
    static Ref<MediaPlayerWebGLPreview> initWithFrame(const gfx::Rect& frame);

    void generalInit() override;
    void setMediaPlayer(const Ref<MediaPlayerWeb>& player);
    // Render thread: counts the buffer; the 10th, 20th, 30th ... is drawn when its content
    // differs from the picture shown (or the view's size changed).
    void drawBuffer(const Ref<KXBuffer>& buffer);
    // The window system's redraw: the last picture again.
    void drawRect(const gfx::Rect& r) override;
    // The buffer drawn last (nullptr before one) and its size (0 x 0 before one).
    Ref<KXBuffer> picture() const;
    gfx::Size lastBufferSize() const;

    // Where a point of a preview (top-left origin, in points) lands in the page's window
    // (pixels from its top left), with the picture of `drawn` pixels fitted into the preview's
    // backing pixels; nullopt for the letterbox margin or before anything was drawn.
    static std::optional<gfx::Point> pagePoint(gfx::Point pointFromTop, gfx::Size bounds, double backingScale,
                                               gfx::Size drawn, gfx::Size visible);
    // The same for this view's bounds, scale, last picture and the player's page.
    std::optional<gfx::Point> pagePointForViewPoint(gfx::Point pointFromTop) const;

    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    void scrollWheel(const ui::Event&) override {}
    void keyDown(const ui::Event& e) override;
    void keyUp(const ui::Event& e) override;
    bool acceptsFirstResponder() const override { return true; }

protected:
    explicit MediaPlayerWebGLPreview(const gfx::Rect& frame) : KXSpriteGLView(frame) {}

private:
    // Answers whether the picture was presented.
    bool drawPicture(const Ref<KXBuffer>& buffer);
    void forwardMouse(int kind, const ui::Event& e);
    void forwardKey(bool down, const ui::Event& e);

    mutable std::recursive_mutex renderLock_;
    WeakRef<MediaPlayerWeb> mediaPlayer_;
    Ref<KXBuffer> picture_;
    Ref<KXBuffer> shown_;  // a view on the picture presented last, with its content stamp then
    gfx::Size shownSize_;
    gfx::Size lastBufferSize_;
    int32_t frameCount_ = 0;
};

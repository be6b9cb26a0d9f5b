#pragma once
// The preview of the web source's page: takes every buffer the player renders and keeps every
// tenth as its picture, and turns clicks, drags and keys on that picture into input of the
// player's page. Points come in the preview's own flipped coordinates (origin top left, in
// points); the picture is fitted into the preview's backing pixels.
//
// drawBuffer runs on the render thread and only swaps the kept picture under the lock; input
// runs on the main thread.

#include <cstdint>
#include <mutex>
#include <optional>

#include "platform/bufferpool/KXBuffer.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"

class MediaPlayerWeb;

class MediaPlayerWebGLPreview : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<MediaPlayerWebGLPreview> make();

    void setMediaPlayer(const Ref<MediaPlayerWeb>& player);
    // Render thread: counts the buffer; the 10th, 20th, 30th ... becomes the picture.
    void drawBuffer(const Ref<KXBuffer>& buffer);
    // The picture kept by the last drawn buffer (nullptr before one), and its size.
    Ref<KXBuffer> picture() const;
    gfx::Size lastBufferSize() const;

    // The preview's size in points and its backing scale.
    void setBounds(gfx::Size bounds, double backingScale = 1);
    // Where in the page's window a point of the preview lands (pixels from the window's top
    // left), or nullopt: nothing drawn yet, the letterbox margin, no page.
    std::optional<gfx::Point> pagePointForViewPoint(gfx::Point pointInView) const;

    // Input (main thread). A mouse event that does not map goes nowhere; the wheel is ignored
    // (the page scrolls only through the player's sliders).
    enum class Mouse { Down, Dragged, Up };
    void mouseEvent(Mouse kind, gfx::Point pointInView, int button = 0, uint32_t modifiers = 0);
    void scrollWheel(gfx::Point, double) {}
    void keyEvent(bool down, int key, const std::string& text, uint32_t modifiers = 0);

protected:
    MediaPlayerWebGLPreview() = default;

private:
    mutable std::recursive_mutex renderLock_;
    WeakRef<MediaPlayerWeb> mediaPlayer_;
    Ref<KXBuffer> picture_;
    gfx::Size lastBufferSize_;
    int32_t frameCount_ = 0;
    gfx::Size bounds_;
    double backingScale_ = 1;
};

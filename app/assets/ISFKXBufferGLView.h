#pragma once
// The view of the shared preview panel: a sprite GL view that draws one buffer through an ISF
// filter (by default the application's checkerboard filter, which shows the buffer's alpha) on
// the GPU. A pass renders the buffer's source rectangle through the filter into a texture of
// that size, then draws the texture centred in the view (scaled down to fit, never up) on a
// black ground; nothing to show draws black. The filtered texture stays shown, so a redraw the
// window system asks for draws it again. No pixel goes through the CPU.

#include <atomic>
#include <mutex>
#include <string>

#include "kits/glkit/ISFGLScene.h"
#include "platform/bufferpool/KXBuffer.h"
#include "platform/uitoolbox/KXSprite.h"
#include "platform/uitoolbox/KXSpriteGLView.h"

class ISFKXBufferGLView : public KXSpriteGLView {
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kFilterName = "PreviewPluginAlphaOverCheckerboard";
    static Ref<ISFKXBufferGLView> initWithFrame(const gfx::Rect& frame);
    // The checkerboard filter the application ships.
    static std::string checkerboardFilterPath();

    void generalInit() override;
    // The filter file; loaded now when the filter exists, else when it is made (at the first
    // pass, once the global buffer pool is there: a view that never shows a picture makes none).
    // False (with a log line) when it cannot be loaded.
    bool useFile(const std::string& path);
    // Any thread: renders the buffer through the filter and draws the view from the calling
    // thread (off the main thread only when the GL lock is free); nullptr draws black. The
    // buffer is held until the pass has finished.
    void drawBuffer(const Ref<KXBuffer>& buffer);
    // The filter's output of the last pass (nullptr after a black one), for tests and snapshots.
    Ref<KXBuffer> shownBuffer() const;
    Ref<ISFGLScene> localISFScene() const;
    // Filter passes rendered so far.
    uint64_t filterPasses() const { return filterPasses_.load(); }

    void updateSprites() override;
    void prepareToBeDeleted() override;

protected:
    explicit ISFKXBufferGLView(const gfx::Rect& frame) : KXSpriteGLView(frame) {}
    // Where the filtered picture is drawn, in backing pixels: centred, scaled down to fit and
    // never up.
    virtual gfx::Rect pictureRectInBacking(gfx::Size view, gfx::Size picture) const;
    // Before each filter pass, with the filter loaded (its inputs other than the image).
    virtual void willRenderFilter(ISFGLScene& scene) {}

private:
    // Under localISFSceneLock_: makes the filter when it is missing and the pool is there.
    bool ensureScene();
    Ref<KXBuffer> renderThroughFilter(const Ref<KXBuffer>& buffer);
    void drawBGSprite(const Ref<KXSprite>& sprite);

    mutable std::mutex localISFSceneLock_;
    Ref<ISFGLScene> localISFScene_;  // under localISFSceneLock_
    std::string filePath_;           // under localISFSceneLock_
    Ref<KXSprite> bgSprite_;
    mutable std::mutex bufferLock_;
    Ref<KXBuffer> shown_;  // under bufferLock_
    std::atomic<uint64_t> filterPasses_{0};
};

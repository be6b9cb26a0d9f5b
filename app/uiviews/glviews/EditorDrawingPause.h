#pragma once
// The drawing pause of a GL editor drawn on the shared sprite draw thread. Its owner pauses it
// while changing what the editor draws (pause returns once a draw in progress has finished), and
// a live resize pauses it too: the window system reports a resize as a run of size changes, so
// changes that follow each other within kSettleSeconds count as one resize, which ends (drawing
// and the layout resume at the last size) once no change came for that long. The first size an
// editor gets is no resize.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"

class EditorDrawingPause {
public:
    static constexpr double kSettleSeconds = 0.25;

    // Whether the editor draws and lays its sprites out now (any thread).
    bool drawing() const { return doDrawing_.load() && !resizing_.load(); }
    bool inLiveResize() const { return resizing_.load(); }
    // Clears the flag, then waits for a draw in progress (not on the draw thread).
    void pause();
    void resume() { doDrawing_.store(true); }
    // Runs draw under the pause's lock while drawing; false (nothing drawn) otherwise (draw thread).
    template <class F>
    bool drawIfDrawing(F&& draw) {
        if (!drawing()) return false;
        std::lock_guard<std::mutex> guard(lock_);
        return drawing() && draw();
    }
    // The editor's size changed (main thread): starts or lengthens a live resize and answers
    // the change's number (0: no resize).
    uint64_t noteSize(gfx::Size size);
    // kSettleSeconds later, on the main thread and while the owner lives: ended(owner) when no
    // later change came (the resize is over then).
    template <class Owner, class F>
    void endLater(uint64_t generation, const WeakRef<Owner>& owner, F ended);
    // Ends the resize of that number, when no later change came; true when it ended.
    bool endLiveResize(uint64_t generation);

private:
    static void after(double seconds, std::function<void()> fn);

    std::atomic<bool> doDrawing_{true};
    std::atomic<bool> resizing_{false};
    std::atomic<uint64_t> generation_{0};
    gfx::Size lastSize_{0, 0};  // main thread
    std::mutex lock_;
};

template <class Owner, class F>
void EditorDrawingPause::endLater(uint64_t generation, const WeakRef<Owner>& owner, F ended) {
    if (generation == 0) return;
    after(kSettleSeconds, [owner, generation, ended] {
        Ref<Owner> o = owner.lock();
        if (o && o->drawingPause().endLiveResize(generation)) ended(*o);
    });
}

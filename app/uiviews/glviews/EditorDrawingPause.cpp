/*
 * Coordinates a draw thread with its owner through atomic flags and a lock that the pausing side
 * takes merely to wait out a running draw.
 */
#include "app/uiviews/glviews/EditorDrawingPause.h"

#include "platform/foundation/Dispatch.h"

void EditorDrawingPause::pause() {
    doDrawing_.store(false);
    std::lock_guard<std::mutex> guard(lock_);
}

uint64_t EditorDrawingPause::noteSize(gfx::Size size) {
    const gfx::Size old = lastSize_;
    lastSize_ = size;
    if (old == size || old.width <= 0 || old.height <= 0) return 0;
    resizing_.store(true);
    {
        std::lock_guard<std::mutex> guard(lock_);  // a draw in progress ends first
    }
    return ++generation_;
}

bool EditorDrawingPause::endLiveResize(uint64_t generation) {
    // After changes 1, 2 and 3, the timers of 1 and 2 fail here and that of 3 ends the resize.
    if (generation != generation_.load() || !resizing_.load()) return false;
    resizing_.store(false);
    return true;
}

void EditorDrawingPause::after(double seconds, std::function<void()> fn) {
    dispatch::after(seconds, dispatch::main(), std::move(fn));
}

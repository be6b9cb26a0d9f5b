#pragma once
// A data-source drag out of a GL editor view: the node a curve or track publishes to, as one
// receiver's snapshot ({"wantsEnbl": true, "src": the node's address}) under
// "com.tallok.DataSourceDrag", for a control to take as its receiver. The drag allows every
// operation (the drop side decides what it does) and shows no image: the shared drag-arrow
// window follows the pointer from the press instead. While a drag runs (the
// window system's drag returns at the drop) the owner ignores its other mouse actions. Main
// thread.

#include <atomic>
#include <string>

#include "platform/foundation/Hook.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/View.h"

class KXSpriteHost;

class DataSourceDragOut {
public:
    // "FloatNodeReceiver" (or "ColorNodeReceiver", "BoolNodeReceiver") with src: the payload.
    static Value payloadFor(const std::string& receiverClass, const std::string& src);
    // Runs a drag of the payload from view, the arrow's tail at pressedAt (view coordinates);
    // false (nothing started) for an empty path, while a drag runs, or when the payload cannot
    // be written.
    bool begin(ui::View& view, const std::string& receiverClass, const std::string& src, gfx::Point pressedAt);
    // Where the gesture's sprite was pressed, in the host's view points ((0, 0) without one).
    static gfx::Point pressedPointIn(const KXSpriteHost& host);
    bool active() const { return active_.load(std::memory_order_acquire); }

    // Tests: the drag's pasteboard goes here in place of the window system's drag.
    static Hook<void(ui::View& view, const Ref<ui::Pasteboard>& pasteboard)> starting;

private:
    std::atomic<bool> active_{false};
};

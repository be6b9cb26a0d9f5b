#pragma once
// The built-in data source: publishes the mouse position as "/Mouse/X" and "/Mouse/Y" in the
// main address space, once per evaluation pass (the numeric-effects manager calls
// builtInDSProc). X is divided by the main display's width - 1 and Y by its height, with the
// bounds read once, at creation or at the first pass after the window system tells them;
// values are not clamped. Nothing is published while a preset
// loads, or when no display bounds are known.
//
// The class also owns the serial queue "DSProc" on which the control tick runs.

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Hook.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/osc/OSCAddressSpace.h"

class BuiltInDS : public Object {
    friend struct ::ObjectFactory;

public:
    // Global screen coordinates in points: origin at the lower left of the main display, y up.
    struct Rect {
        double x = 0, y = 0, width = 0, height = 0;
    };
    struct Point {
        double x = 0, y = 0;
    };

    static Ref<BuiltInDS> make();
    // The queue "DSProc" (made at the class's first use).
    static Ref<dispatch::Queue> dsProcQueue();

    // Where the main display's bounds and the mouse position come from (the window system
    // installs them; without them nothing is published). Never destroyed: "DSProc" asks them
    // until the process ends.
    static Hook<std::optional<Rect>()>& displayBounds;
    static Hook<std::optional<Point>()>& mouseLocation;

    void prepareToBeDeleted() override;
    void builtInDSProc();

    std::optional<Rect> displayRect() const {
        std::lock_guard guard(displayLock_);
        return displayRect_;
    }
    bool restoringPreset() const { return restoringPreset_.load(std::memory_order_acquire); }
    Ref<OSCNode> xPointNode() const { return xPointNode_.lock(); }
    Ref<OSCNode> yPointNode() const { return yPointNode_.lock(); }

protected:
    BuiltInDS();

private:
    static void classInit();

    Ref<OSCAddressSpace> addressSpace_;
    mutable std::mutex displayLock_;
    std::optional<Rect> displayRect_;
    WeakRef<OSCNode> xPointNode_, yPointNode_;
    std::atomic<bool> restoringPreset_{false};
    NotificationToken presetStart_, presetDone_;
};

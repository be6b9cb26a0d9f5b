#pragma once
// One output window: where it sits on its display, which tap it shows, which region of the
// canvas and how that region is fitted into it, how display points map back to canvas points,
// and whether the user may move and resize it. The display opens and closes it, calls it once
// per refresh on its link thread and copies it with the display. The window itself comes from
// the interface "CanvasWindowPtr" (installed by the output windows through windowLoader).
//
// Values from outside (snapshots, layout files, table edits) pass through the checks below
// before they reach the model: finite numbers, sizes in [1, kMaxWindowDimension] (a source
// rectangle may also be all zero, "not set"), origins within kMaxWindowCoordinate.

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "app/foundation/ground/KXSnapshotProtocol.h"
#include "app/render/services/CanvasWindowProtocol.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Hook.h"
#include "platform/foundation/LockedValue.h"
#include "platform/foundation/Object.h"

class CanvasDisplayPtr;

class CanvasWindowPtr : public Object, public KXSnapshotProtocol {
    friend struct ::ObjectFactory;

public:
    static constexpr double kMaxWindowDimension = 16384;
    static constexpr double kMaxWindowCoordinate = 1e6;
    static constexpr const char* kMainOutputName = "Main Output";

    // Loads the window for a model (nullptr when none can be made); the output windows
    // install it while their library loads. Answers an object that is a CanvasWindowProtocol.
    // The one hook reached through a function: it is installed from another library's static
    // initialisation, which may touch no other file's global (a function's static is safe).
    static Hook<Ref<Object>(const Ref<CanvasWindowPtr>&)>& windowLoader();

    static Ref<CanvasWindowPtr> create();

    // A window frame from outside: finite, origin within bounds, size in [1, limit].
    static bool isUsableWindowFrame(const gfx::Rect& frame);
    // A canvas region from outside: the zero rectangle, or finite with a size in [1, limit].
    static bool isUsableSourceRect(const gfx::Rect& rect);
    static bool isUsableSizingMode(int64_t mode) { return mode >= -1 && mode <= 3; }

    virtual void openWindow();
    virtual void closeWindow();
    // Draws the window's view for this refresh; true when a frame was drawn.
    virtual bool displayLinkCallback();
    // The window's level while it is open (25 status, 3 floating, 1000 full screen).
    virtual void setWindowLevel(int level);
    virtual void updateTrackingArea();
    virtual Ref<CanvasWindowPtr> copyWindow() const;
    virtual void setParentDisplay(const Ref<CanvasDisplayPtr>& display);
    Ref<CanvasDisplayPtr> parentDisplay() const;

    Value createSnapshot() override;
    // Keys that are missing, or hold values the checks refuse, leave the field as it is;
    // "source" is always applied (missing clears it).
    void loadSnapshot(const Value& snap) override;

    std::optional<std::string> source() const;
    void setSource(const std::optional<std::string>& source);
    // The tap the view shows: the source, or "Main Output" without one.
    std::string sourceOrMainOutput() const;

    gfx::Rect displayFrame() const { return displayFrame_.get(); }
    // Does not move an open window.
    void setDisplayFrame(const gfx::Rect& frame) { displayFrame_.set(frame); }
    gfx::Rect sourceRect() const { return sourceRect_.get(); }
    void setSourceRect(const gfx::Rect& rect) { sourceRect_.set(rect); }
    gfx::Rect windowDstRect() const { return windowDstRect_.get(); }
    void setWindowDstRect(const gfx::Rect& rect) { windowDstRect_.set(rect); }
    int64_t canvasSizingMode() const { return canvasSizingMode_.load(); }
    void setCanvasSizingMode(int64_t mode) { canvasSizingMode_.store(mode); }
    bool userResizable() const { return userResizable_.load(); }
    void setUserResizable(bool flag) { userResizable_.store(flag); }
    std::optional<gfx::AffineTransform> displayToCanvasTransform() const { return transform_.get(); }
    void setDisplayToCanvasTransform(const std::optional<gfx::AffineTransform>& t) { transform_.set(t); }

    // Where the view draws the source region inside a view of the given bounds: the
    // destination rectangle with mode -1, else the region fitted by the sizing mode.
    gfx::Rect destinationRectInBounds(const gfx::Rect& bounds) const;

    // The loaded window (nullptr before openWindow or without a loader).
    Ref<Object> window() const;
    bool deleted() const { return objectDeleted(); }

    std::string description() const override;

protected:
    CanvasWindowPtr() = default;

private:
    LockedValue<gfx::Rect> displayFrame_{gfx::Rect(320, 240, 320, 240)};
    WeakRef<CanvasDisplayPtr> parentDisplay_;
    std::atomic<bool> userResizable_{false};
    mutable std::mutex sourceLock_;
    std::optional<std::string> source_;
    LockedValue<gfx::Rect> sourceRect_;
    LockedValue<gfx::Rect> windowDstRect_;
    std::atomic<int64_t> canvasSizingMode_{0};
    LockedValue<std::optional<gfx::AffineTransform>> transform_;
    mutable std::mutex windowLock_;
    Ref<Object> window_;  // kept until the model goes, like the interface's objects
};

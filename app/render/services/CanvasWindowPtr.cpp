/*
 * Models an output window and passes its settings on to the real one, which windowLoader supplies
 * at the first open. That window is held as a plain Object and cast to CanvasWindowProtocol at
 * each use, so calls made before opening, or on an object without the protocol, do nothing to it.
 * Methods copy the reference out under windowLock_ and call the window after releasing it.
 * Settings also travel through copyWindow and through snapshots, which are checked on loading.
 */
#include "app/render/services/CanvasWindowPtr.h"

#include <cmath>
#include <cstdio>

#include "app/foundation/windows/WindowGeometry.h"
#include "app/render/services/CanvasDisplayPtr.h"
#include "platform/bufferpool/KXSizingTool.h"
#include "platform/foundation/Log.h"

namespace {
constexpr int kScreenSaverWindowLevel = 1000;

bool finite(const gfx::Rect& r) {
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}
bool boundedOrigin(const gfx::Rect& r) {
    return std::abs(r.x()) <= CanvasWindowPtr::kMaxWindowCoordinate &&
           std::abs(r.y()) <= CanvasWindowPtr::kMaxWindowCoordinate;
}
bool usableSize(double v) { return v >= 1 && v <= CanvasWindowPtr::kMaxWindowDimension; }

// A rectangle text of a snapshot, when it holds one.
std::optional<gfx::Rect> rectOf(const Value& value) {
    if (!value.isString()) return std::nullopt;
    return windowgeom::rectFromString(value.asString());
}
}  // namespace

Hook<Ref<Object>(const Ref<CanvasWindowPtr>&)>& CanvasWindowPtr::windowLoader() {
    static auto* hook = new Hook<Ref<Object>(const Ref<CanvasWindowPtr>&)>("CanvasWindowPtr::windowLoader", nullptr);
    return *hook;  // never destroyed: windows may still be asked for while statics go
}

Ref<CanvasWindowPtr> CanvasWindowPtr::create() { return makeObject<CanvasWindowPtr>(); }

bool CanvasWindowPtr::isUsableWindowFrame(const gfx::Rect& frame) {
    return finite(frame) && boundedOrigin(frame) && usableSize(frame.width()) && usableSize(frame.height());
}

bool CanvasWindowPtr::isUsableSourceRect(const gfx::Rect& rect) {
    // The default rectangle passes before the size test; any other one must be at least 1 wide and
    // high.
    if (rect == gfx::Rect()) return true;
    return finite(rect) && boundedOrigin(rect) && usableSize(rect.width()) && usableSize(rect.height());
}

Ref<Object> CanvasWindowPtr::window() const {
    std::lock_guard lock(windowLock_);
    return window_;
}

void CanvasWindowPtr::openWindow() {
    Ref<Object> loaded;
    {
        std::lock_guard lock(windowLock_);
        // Loading under the lock lets two simultaneous openers share one window. If the loader
        // gives null, the next open asks it again.
        if (!window_) window_ = windowLoader()(selfRef<CanvasWindowPtr>());
        loaded = window_;
    }
    auto* window = dynamic_cast<CanvasWindowProtocol*>(loaded.get());
    if (!window) return;
    const gfx::Rect frame = displayFrame();
    // Frame and level are set before ordering front, so the window appears in its place.
    window->setWindowFrame(frame);
    Ref<CanvasDisplayPtr> display = parentDisplay();
    const bool fullscreen = display && display->fullscreenFlag();
    if (fullscreen) window->setWindowLevel(kScreenSaverWindowLevel);
    // fullscreen is true only with a display, so the dereference needs no test of its own. Just
    // screen 0 makes its window key.
    window->orderWindowFront(fullscreen && display->screenNumber() == 0);
    // The window may end up with another frame than requested. The difference is only logged; the
    // model keeps the requested frame.
    const gfx::Rect actual = window->windowFrame();
    if (actual != frame)
        KXLog("\t\tERR: %s, frame should be %s but is %s", "-[CanvasWindowPtr openWindow]",
              windowgeom::stringFromRect(frame).c_str(), windowgeom::stringFromRect(actual).c_str());
    // A source set before the window existed was only stored, so it is passed on now.
    window->setViewSourceName(sourceOrMainOutput());
}

void CanvasWindowPtr::closeWindow() {
    Ref<Object> keep = window();
    auto* window = dynamic_cast<CanvasWindowProtocol*>(keep.get());
    if (!window) return;
    // Detached first, so the view has let go of the model before the window leaves the screen.
    // window_ keeps its reference.
    window->detachView();
    window->orderWindowOut();
}

bool CanvasWindowPtr::displayLinkCallback() {
    // A deleted model counts as not drawn, which can make the display skip the canvas upkeep.
    if (deleted()) return false;
    Ref<Object> keep = window();
    auto* window = dynamic_cast<CanvasWindowProtocol*>(keep.get());
    return window && window->drawView();
}

void CanvasWindowPtr::setWindowLevel(int level) {
    Ref<Object> keep = window();
    if (auto* window = dynamic_cast<CanvasWindowProtocol*>(keep.get())) window->setWindowLevel(level);
}

void CanvasWindowPtr::updateTrackingArea() {
    Ref<Object> keep = window();
    if (auto* window = dynamic_cast<CanvasWindowProtocol*>(keep.get())) window->updateViewTrackingArea();
}

// Copies the settings but neither the window nor the parent display, so the copy loads a window of
// its own when opened.
Ref<CanvasWindowPtr> CanvasWindowPtr::copyWindow() const {
    auto copy = create();
    copy->setDisplayFrame(displayFrame());
    copy->setUserResizable(userResizable());
    copy->setSource(source());
    copy->setSourceRect(sourceRect());
    copy->setWindowDstRect(windowDstRect());
    copy->setCanvasSizingMode(canvasSizingMode());
    copy->setDisplayToCanvasTransform(displayToCanvasTransform());
    return copy;
}

void CanvasWindowPtr::setParentDisplay(const Ref<CanvasDisplayPtr>& display) {
    std::lock_guard lock(windowLock_);
    parentDisplay_ = display;
}

Ref<CanvasDisplayPtr> CanvasWindowPtr::parentDisplay() const {
    std::lock_guard lock(windowLock_);
    return parentDisplay_.lock();
}

Value CanvasWindowPtr::createSnapshot() {
    Value snap = Value::dictionary();
    snap.set("dispFrame", windowgeom::stringFromRect(displayFrame()));
    snap.set("resizable", userResizable());
    // The key is left out when no source is set, and loadSnapshot turns its absence back into
    // nullopt.
    if (auto name = source()) snap.set("source", *name);
    snap.set("canvSrc", windowgeom::stringFromRect(sourceRect()));
    snap.set("canvSizeMode", static_cast<int64_t>(static_cast<int32_t>(canvasSizingMode())));
    return snap;
}

// Each key is checked by itself: a missing or unusable frame, flag, rectangle or mode leaves the
// present value. The source is the exception, as a missing or non-text one resets it to the main
// output.
void CanvasWindowPtr::loadSnapshot(const Value& snap) {
    if (auto frame = rectOf(snap["dispFrame"]); frame && isUsableWindowFrame(*frame)) setDisplayFrame(*frame);
    if (snap["resizable"].isNumber()) setUserResizable(snap["resizable"].toBool());
    if (auto rect = rectOf(snap["canvSrc"]); rect && isUsableSourceRect(*rect)) setSourceRect(*rect);
    // Finiteness is tested before toInt, since NaN and infinity have no integer value.
    if (const Value& mode = snap["canvSizeMode"]; mode.isNumber() && std::isfinite(mode.toDouble())) {
        if (isUsableSizingMode(mode.toInt())) setCanvasSizingMode(mode.toInt());
    }
    const Value& name = snap["source"];
    setSource(name.isString() ? std::optional<std::string>(name.asString()) : std::nullopt);
}

std::optional<std::string> CanvasWindowPtr::source() const {
    std::lock_guard lock(sourceLock_);
    return source_;
}

void CanvasWindowPtr::setSource(const std::optional<std::string>& source) {
    {
        // sourceLock_ is released before window() takes windowLock_, so the two are never held
        // together here.
        std::lock_guard lock(sourceLock_);
        source_ = source;
    }
    Ref<Object> keep = window();
    if (auto* window = dynamic_cast<CanvasWindowProtocol*>(keep.get()); window && !deleted())
        window->setViewSourceName(source.value_or(kMainOutputName));
}

std::string CanvasWindowPtr::sourceOrMainOutput() const { return source().value_or(kMainOutputName); }

gfx::Rect CanvasWindowPtr::destinationRectInBounds(const gfx::Rect& bounds) const {
    const int64_t mode = canvasSizingMode();
    // Mode -1 uses the stored rectangle and ignores the bounds; other modes fit sourceRect into
    // them.
    if (mode == -1) return windowDstRect();
    return KXSizingTool::rectThatFitsRect(sourceRect(), bounds, mode);
}

std::string CanvasWindowPtr::description() const {
    const gfx::Rect f = displayFrame();
    char text[160];
    // snprintf cuts the text at 159 characters rather than writing past the buffer.
    std::snprintf(text, sizeof text, "<Wind (%f, %f) %f x %f>", f.x(), f.y(), f.width(), f.height());
    return text;
}

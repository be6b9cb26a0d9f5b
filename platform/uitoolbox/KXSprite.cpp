/*
 * Keeps a sprite's shape, callbacks and last mouse action, and answers hit tests on the shape. One
 * mutex guards this state; callbacks are copied out under it and run after it is released, so they
 * can use the sprite's own accessors. receivedEvent records an event before it runs the action
 * callback, which reads the details back from the sprite. The delegate is locked for each call,
 * and without one neither callback runs.
 */
#include "platform/uitoolbox/KXSprite.h"

#include <cstdio>

#include "platform/uitoolbox/KXSpriteManager.h"

namespace {
bool isPress(int type) {
    // A double click counts as a press, so it too sets a new starting point for the drag delta.
    return type == kKXSpriteMouseDown || type == kKXSpriteDoubleClick || type == kKXSpriteRightMouseDown;
}
bool isRelease(int type) { return type == kKXSpriteMouseUp || type == kKXSpriteRightMouseUp; }

// Closed-interval overlap, so rects of zero width or height still meet what they touch.
bool meets(const gfx::Rect& a, const gfx::Rect& b) {
    return a.minX() <= b.maxX() && b.minX() <= a.maxX() && a.minY() <= b.maxY() && b.minY() <= a.maxY();
}

bool segmentsCross(gfx::Point a, gfx::Point b, gfx::Point c, gfx::Point d) {
    auto cross = [](gfx::Point o, gfx::Point p, gfx::Point q) {
        return (p.x - o.x) * (q.y - o.y) - (p.y - o.y) * (q.x - o.x);
    };
    // Each sign tells on which side of one segment an end of the other lies; both pairs must
    // differ. For (0,0)-(2,2) and (0,2)-(2,0) the values are -4, 4, 4, -4, so they cross. A zero,
    // from an end on the line or parallel overlap, does not count.
    double d1 = cross(c, d, a), d2 = cross(c, d, b), d3 = cross(a, b, c), d4 = cross(a, b, d);
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// Whether a filled path and a rectangle share area or an edge.
bool pathTouchesRect(const gfx::Path& path, const gfx::Rect& r) {
    // A cheap rejection: the box includes curve control points, so it may be too large but does
    // not leave out part of the path.
    if (!meets(path.boundingBox(), r)) return false;
    gfx::Point corners[4] = {{r.minX(), r.minY()}, {r.maxX(), r.minY()}, {r.maxX(), r.maxY()}, {r.minX(), r.maxY()}};
    // A corner inside the path catches a rectangle that lies wholly within it, where no edges
    // cross.
    for (const gfx::Point& c : corners)
        if (path.containsPoint(c)) return true;
    for (const auto& poly : path.flatten()) {
        for (size_t i = 0; i < poly.size(); ++i) {
            // The modulo joins the last point to the first, so open sub-paths are tested as
            // closed, as containsPoint does.
            gfx::Point a = poly[i], b = poly[(i + 1) % poly.size()];
            // A vertex in the rectangle catches a path wholly inside it; the crossing test is left
            // for shapes that pass through with no vertex or corner inside the other.
            if (a.x >= r.minX() && a.x <= r.maxX() && a.y >= r.minY() && a.y <= r.maxY()) return true;
            for (int k = 0; k < 4; ++k)
                if (segmentsCross(a, b, corners[k], corners[(k + 1) % 4])) return true;
        }
    }
    return false;
}
}  // namespace

KXSprite::KXSprite(const WeakRef<KXSpriteManager>& manager, const gfx::Rect& rect) : manager_(manager), rect_(rect) {}

gfx::Rect KXSprite::rect() const {
    std::lock_guard<std::mutex> g(lock_);
    return rect_;
}

void KXSprite::setRect(const gfx::Rect& r) {
    std::lock_guard<std::mutex> g(lock_);
    rect_ = r;
}

void KXSprite::setBezierPath(std::optional<gfx::Path> path) {
    std::lock_guard<std::mutex> g(lock_);
    path_ = std::move(path);
}

std::optional<gfx::Path> KXSprite::copyBezierPath() const {
    std::lock_guard<std::mutex> g(lock_);
    return path_;
}

// The caller must hold lock_. Once a path is set it alone decides hits, and rect_ no longer
// counts.
bool KXSprite::hitLocked(gfx::Point p) const { return path_ ? path_->containsPoint(p) : rect_.containsPoint(p); }

bool KXSprite::checkPoint(gfx::Point p) const {
    std::lock_guard<std::mutex> g(lock_);
    return hitLocked(p);
}

bool KXSprite::checkRect(const gfx::Rect& r) const {
    std::lock_guard<std::mutex> g(lock_);
    return path_ ? pathTouchesRect(*path_, r) : meets(rect_, r);
}

void KXSprite::setDelegate(const Ref<Object>& delegate) {
    std::lock_guard<std::mutex> g(lock_);
    delegate_ = delegate;
}

Ref<Object> KXSprite::delegate() const {
    std::lock_guard<std::mutex> g(lock_);
    return delegate_.lock();
}

void KXSprite::setDrawCallback(Callback cb) {
    std::lock_guard<std::mutex> g(lock_);
    drawCallback_ = std::move(cb);
}

void KXSprite::setActionCallback(Callback cb) {
    std::lock_guard<std::mutex> g(lock_);
    actionCallback_ = std::move(cb);
}

bool KXSprite::hasActionCallback() const {
    std::lock_guard<std::mutex> g(lock_);
    return bool(actionCallback_);
}

Value KXSprite::userInfo() const {
    std::lock_guard<std::mutex> g(lock_);
    return userInfo_;
}

void KXSprite::setUserInfo(const Value& info) {
    Value old;  // released outside the lock
    std::lock_guard<std::mutex> g(lock_);
    // Locals are destroyed in reverse order, so the guard unlocks before old drops the previous
    // value.
    old = std::exchange(userInfo_, info);
}

Ref<Object> KXSprite::NRUserInfo() const {
    std::lock_guard<std::mutex> g(lock_);
    return nrUserInfo_.lock();
}

void KXSprite::setNRUserInfo(const Ref<Object>& obj) {
    std::lock_guard<std::mutex> g(lock_);
    nrUserInfo_ = obj;
}

void KXSprite::bringToFront() {
    if (Ref<KXSpriteManager> m = manager_.lock()) m->bringSpriteToFront(this);
}

void KXSprite::sendToBack() {
    if (Ref<KXSpriteManager> m = manager_.lock()) m->sendSpriteToBack(this);
}

int KXSprite::lastActionType() const {
    std::lock_guard<std::mutex> g(lock_);
    return lastActionType_;
}

gfx::Point KXSprite::lastActionCoords() const {
    std::lock_guard<std::mutex> g(lock_);
    return lastActionCoords_;
}

bool KXSprite::lastActionInBounds() const {
    std::lock_guard<std::mutex> g(lock_);
    return lastActionInBounds_;
}

gfx::Point KXSprite::mouseDownCoords() const {
    std::lock_guard<std::mutex> g(lock_);
    return mouseDownCoords_;
}

uint32_t KXSprite::mouseDownModifierFlags() const {
    std::lock_guard<std::mutex> g(lock_);
    return mouseDownModifierFlags_;
}

gfx::Point KXSprite::mouseDownDelta() const {
    std::lock_guard<std::mutex> g(lock_);
    return mouseDownDelta_;
}

bool KXSprite::trackingFlag() const {
    std::lock_guard<std::mutex> g(lock_);
    return tracking_;
}

void KXSprite::receivedEvent(int type, gfx::Point point, uint32_t modifierFlags) {
    if (objectDeleted()) return;
    Callback action;
    Ref<Object> target;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (isPress(type)) {
            mouseDownCoords_ = point;
            // Kept so that the delta can leave out the sprite's own movement since the press.
            pressRectOrigin_ = rect_.origin;
            mouseDownModifierFlags_ = modifierFlags;
            tracking_ = true;
        }
        // Pointer travel less sprite travel. Press at x 10 and drag to 30: the delta is 20. If the
        // callback moves the sprite by 20, an event at 35 gives 5, so a callback can add each
        // delta to the current rectangle without counting movement twice.
        mouseDownDelta_ = {(point.x - mouseDownCoords_.x) - (rect_.origin.x - pressRectOrigin_.x),
                           (point.y - mouseDownCoords_.y) - (rect_.origin.y - pressRectOrigin_.y)};
        lastActionType_ = type;
        lastActionCoords_ = point;
        lastActionInBounds_ = hitLocked(point);
        // Cleared before the callback runs, so trackingFlag() is already false while a release is
        // handled.
        if (isRelease(type)) tracking_ = false;
        action = actionCallback_;
        // The strong reference keeps the delegate alive until the callback returns.
        target = delegate_.lock();
    }
    if (action && target) action(*target, selfRef<KXSprite>());
}

void KXSprite::cancelTracking() {
    std::lock_guard<std::mutex> g(lock_);
    tracking_ = false;
}

void KXSprite::draw() {
    if (objectDeleted() || hidden()) return;
    Callback cb;
    Ref<Object> target;
    {
        std::lock_guard<std::mutex> g(lock_);
        cb = drawCallback_;
        target = delegate_.lock();
    }
    if (cb && target) cb(*target, selfRef<KXSprite>());
}

void KXSprite::prepareToBeDeleted() {
    if (objectDeleted()) return;
    Callback draw, action;
    {
        std::lock_guard<std::mutex> g(lock_);
        // Moved into locals that outlive the guard, so whatever the callbacks captured is released
        // with the mutex free. Later events and draws then find no callback.
        draw = std::move(drawCallback_);
        action = std::move(actionCallback_);
        tracking_ = false;
    }
    Object::prepareToBeDeleted();
}

std::string KXSprite::description() const {
    gfx::Rect r = rect();
    char buf[160];
    // snprintf cuts a text that is too long at the buffer's size and still terminates it.
    std::snprintf(buf, sizeof buf, "<KXSprite (%g, %g, %g, %g)%s%s>", r.x(), r.y(), r.width(), r.height(),
                  hidden() ? " hidden" : "", locked() ? " locked" : "");
    return buf;
}

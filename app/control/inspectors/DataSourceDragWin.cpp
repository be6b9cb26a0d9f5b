/*
 * Shows a drag as an arrow in a small window that is refitted on every movement. Each step of
 * followPointerFrom reads the pointer and calls dragMovedTo, which has frameForDrag compute a
 * frame and a corner code; setFrame hands the code to the view and the frame to the window. The
 * view then draws between opposite corners of its bounds. Frame and code together are the only
 * record of the tail once the window shows, so hide has to come before a drag that starts
 * elsewhere.
 */
#include "app/control/inspectors/DataSourceDragWin.h"

#include <cmath>

#include "platform/foundation/Dispatch.h"
#include "platform/ui/Event.h"
#include "platform/ui/gfx/Context.h"

namespace {
// The margin must be the same in arrowEnds, frameForDrag and tailCoords, or the tail drifts with
// each movement. It also leaves room for the barbs, which reach 12 back from the tip.
constexpr double kInset = 12;
// In radians, 30 degrees to each side of the shaft.
constexpr double kBarbAngle = 0.523598775;
constexpr double kBarbLength = 12;
}  // namespace

Ref<DataSourceDragView> DataSourceDragView::initWithFrame(const gfx::Rect& frame) {
    return makeObject<DataSourceDragView>(frame);
}

DataSourceDragView::DataSourceDragView(const gfx::Rect& frame) : ui::View(frame) {}

void DataSourceDragView::setOrigin(int64_t origin) {
    if (origin_ == origin) return;
    origin_ = origin;
    setNeedsDisplay(true);
}

void DataSourceDragView::setArrowColor(const ui::Color& c) {
    arrowColor_ = c;
    setNeedsDisplay(true);
}

std::optional<std::pair<gfx::Point, gfx::Point>> DataSourceDragView::arrowEnds(const gfx::Rect& bounds,
                                                                               int64_t origin) {
    // For bounds of 75 by 45 at zero, the inset leaves x 12 to 63 and y 12 to 33, so code 2 runs
    // from (12, 33) to (63, 12).
    const gfx::Rect r = bounds.insetBy(kInset, kInset);
    const double minX = r.minX(), maxX = r.maxX(), minY = r.minY(), maxY = r.maxY();
    switch (origin) {
        case 0: return std::pair{gfx::Point{minX, minY}, gfx::Point{maxX, maxY}};
        case 1: return std::pair{gfx::Point{maxX, minY}, gfx::Point{minX, maxY}};
        case 2: return std::pair{gfx::Point{minX, maxY}, gfx::Point{maxX, minY}};
        case 3: return std::pair{gfx::Point{maxX, maxY}, gfx::Point{minX, minY}};
        default: return std::nullopt;
    }
}

void DataSourceDragView::drawRect(const gfx::Rect&, gfx::Context& ctx) {
    if (auto ends = arrowEnds(bounds(), origin_)) drawArrowFromTail(ends->first, ends->second, ctx);
}

void DataSourceDragView::drawArrowFromTail(gfx::Point tail, gfx::Point tip, gfx::Context& ctx) {
    const double a = std::atan2(tip.y - tail.y, tip.x - tail.x);
    ctx.beginPath();
    ctx.moveTo(tail.x, tail.y);
    ctx.lineTo(tip.x, tip.y);
    // Each barb goes back from the tip along the shaft's angle turned by 30 degrees. With the tip
    // at (100, 0) and the tail at (0, 0), the barbs end near (89.6, -6) and (89.6, 6).
    ctx.moveTo(tip.x - kBarbLength * std::cos(a + kBarbAngle), tip.y - kBarbLength * std::sin(a + kBarbAngle));
    ctx.lineTo(tip.x, tip.y);
    ctx.lineTo(tip.x - kBarbLength * std::cos(a - kBarbAngle), tip.y - kBarbLength * std::sin(a - kBarbAngle));
    // Kept so that the same outline can be stroked twice: white at 4, then the arrow colour at
    // 2.5, which leaves a white edge of 0.75 on each side.
    const gfx::Path path = ctx.currentPath();
    ctx.setLineJoin(gfx::LineJoin::Round);
    ctx.setLineWidth(4);
    ctx.setStrokeColor(ui::Color::whiteColor());
    ctx.strokePath();
    ctx.beginPath();
    ctx.addPath(path);
    ctx.setLineWidth(2.5);
    ctx.setStrokeColor(arrowColor_);
    ctx.strokePath();
}

Ref<DataSourceDragWin> DataSourceDragWin::initWithContentRect(const gfx::Rect& rect, unsigned) {
    auto w = makeObject<DataSourceDragWin>(rect, ui::kBorderlessWindowMask);
    w->setHasShadow(false);
    w->setOpaque(false);
    w->setBackgroundColor(ui::Color::clearColor());
    w->setLevel(ui::kPopUpMenuWindowLevel);
    // The pointer lies inside this window during a drag, so the mouse has to reach the controls
    // beneath.
    w->setIgnoresMouseEvents(true);
    w->setHidesOnDeactivate(true);
    w->setContentView(DataSourceDragView::initWithFrame(gfx::Rect(gfx::Point{0, 0}, rect.size)));
    return w;
}

Ref<DataSourceDragWin> DataSourceDragWin::mainDataSourceDragWin() {
    static Ref<DataSourceDragWin> shared = initWithContentRect(gfx::Rect(0, 0, 64, 64), ui::kBorderlessWindowMask);
    return shared;
}

void DataSourceDragWin::setFrame(const gfx::Rect& frame, int64_t origin) {
    // The code goes first, and redraws the view even when the frame stays the same.
    if (auto view = std::dynamic_pointer_cast<DataSourceDragView>(contentView())) view->setOrigin(origin);
    if (!(ui::Window::frame() == frame)) ui::Window::setFrame(frame, true);
    if (!isVisible()) orderFront();
}

gfx::Point DataSourceDragWin::tailCoords() const {
    // Undoes frameForDrag. The box covers a one-point square at the tail, so a maximum edge lies
    // one past it: frame x 88 to 163, y 68 to 113 with code 2 gives (100, 101 - 1), which is (100,
    // 100).
    const gfx::Rect r = frame().insetBy(kInset, kInset).integral();
    auto view = std::dynamic_pointer_cast<DataSourceDragView>(contentView());
    switch (view ? view->origin() : 0) {
        case 0: return {r.minX(), r.minY()};
        case 1: return {r.maxX() - 1, r.minY()};
        case 2: return {r.minX(), r.maxY() - 1};
        case 3: return {r.maxX() - 1, r.maxY() - 1};
        default: return {0, 0};
    }
}

std::pair<gfx::Rect, int64_t> DataSourceDragWin::frameForDrag(gfx::Point tail, gfx::Point pointer) {
    // The one-point squares keep the frame from being empty when tail and pointer coincide. Tail
    // (100, 100) and pointer (150, 80) give x 88 to 163, y 68 to 113 and code 2.
    const gfx::Rect frame =
        gfx::Rect(tail, {1, 1}).unionWith(gfx::Rect(pointer, {1, 1})).insetBy(-kInset, -kInset).integral();
    int64_t origin = 0;
    if (pointer.y < tail.y) origin += 2;
    if (pointer.x < tail.x) origin += 1;
    return {frame, origin};
}

void DataSourceDragWin::dragMovedTo(gfx::Point pointer, gfx::Point startInScreen) {
    const gfx::Point tail = isVisible() ? tailCoords() : startInScreen;
    auto [frame, origin] = frameForDrag(tail, pointer);
    setFrame(frame, origin);
}

void DataSourceDragWin::hide() {
    // A step still waiting in the queue carries the older number and ends itself when it runs.
    ++followGeneration_;
    following_.store(false);
    orderOut();
}

void DataSourceDragWin::followPointerFrom(gfx::Point startInScreen) {
    following_.store(true);
    followStep(++followGeneration_, startInScreen);
}

void DataSourceDragWin::followStep(uint64_t generation, gfx::Point startInScreen) {
    if (generation != followGeneration_.load()) return;
    // Without a pointer position this step moves nothing, but the next one is still scheduled.
    if (std::optional<gfx::Point> pointer = ui::Event::mouseLocation()) dragMovedTo(*pointer, startInScreen);
    // The waiting step holds no strong reference, so it does not keep the window alive.
    WeakRef<DataSourceDragWin> weak = weakSelf<DataSourceDragWin>();
    dispatch::after(0.03, dispatch::main(), [weak, generation, startInScreen] {
        if (Ref<DataSourceDragWin> w = weak.lock()) w->followStep(generation, startInScreen);
    });
}

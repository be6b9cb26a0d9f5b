#pragma once
// The QPainter behind a gfx::Context (private to platform/ui).

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/ui/gfx/Context.h"

namespace gfx {
struct PixelSnapshot {
    QImage pixels;
};
// The image premultiplied in the format contexts paint, for draws that only move and scale it,
// and as it is for the others (turned ones filter straight pixels to other values).
struct PreparedImage {
    QImage premultiplied;
    QImage straight;
};

// The coverage a fill of a path gives each pixel of an image of one size under one transform,
// as the list of the pixels it touches (row-major index, coverage 1..255).
struct PathCoverage {
    QTransform transform;
    QSize size;
    bool antialiased = true;
    std::vector<std::pair<uint32_t, uint8_t>> pixels;
};

// The coverage a clip to a path gives each pixel of an image of one size under one transform
// (row-major, 0..255, as the engine's own clip lets a fill through), with what sets the clip
// for real.
struct ClipCoverage {
    QPainterPath path;
    QTransform transform;
    QSize size;
    bool antialiased = true;
    std::vector<uint8_t> pixels;
    QRect bounds;                            // the pixels it lets through at all
    std::vector<std::pair<int, int>> whole;  // per row, the longest run [from, to) of 255
};

struct PreparedPath {
    QPainterPath path;
    // A fill that meets the transform and size of the last fill again fills from the coverage
    // of that one (made on the repeat), which gives the same bytes without rasterising.
    mutable std::mutex coverageLock;
    mutable std::optional<std::pair<QTransform, QSize>> lastFill;
    mutable std::shared_ptr<const PathCoverage> coverage;
    // The same for clipping to the path.
    mutable std::optional<std::pair<QTransform, QSize>> lastClip;
    mutable std::shared_ptr<const ClipCoverage> clipCoverage;
};

class ContextPrivate {
public:
    // Paints with `painter` (not owned). `height` is the view's height; unflipped contexts put
    // y up from its bottom edge. boundsOrigin is the view's bounds origin.
    ContextPrivate(QPainter* painter, bool flipped, double height, Point boundsOrigin = {});
    // Paints into `image` (owned here).
    ContextPrivate(std::unique_ptr<QImage> image, Ref<ui::Image> target);
    // Paints into `surface` (not owned; it outlives the context).
    ContextPrivate(QImage* surface, Ref<ui::Image> target);
    ~ContextPrivate();

    QPainter* painter;
    bool flipped;
    QTransform base;  // view coordinates → device

    struct State {
        ui::Color fill = ui::Color::blackColor();
        ui::Color stroke = ui::Color::blackColor();
        double lineWidth = 1;
        LineCap cap = LineCap::Butt;
        LineJoin join = LineJoin::Miter;
        double miterLimit = 10;
        double dashPhase = 0;
        std::vector<double> dashes;
        ui::Font font;
        // A clip to a prepared path kept as its coverage: fills in normal blending go through
        // it; any other drawing sets it on the painter first (realizeClip).
        std::shared_ptr<const ClipCoverage> keptClip;
    };
    State state;
    std::vector<State> stack;
    Path path;

    std::unique_ptr<QImage> ownedImage;
    QImage* drawn = nullptr;  // ownedImage or the surface
    std::unique_ptr<QPainter> ownedPainter;
    Ref<ui::Image> target;
    void flushToTarget();
    // Draws the source rectangle of q (top-down pixels) upright into rect, its alpha times
    // `fraction`.
    void drawQImage(const QImage& q, const Rect& rect, const QRectF& src, double fraction);

    QPen pen() const;
    // Sets a kept clip on the painter, as clipping to its path would have.
    void realizeClip();
};
}  // namespace gfx

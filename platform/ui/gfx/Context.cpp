/*
 * Draws paths, rectangles, gradients, images and text through a QPainter, in coordinates that
 * start at the bottom left unless the context is flipped. The drawing state has two halves, saved
 * and restored together: the painter holds the transform, opacity, blend mode, antialiasing and
 * clip, and `state` the colours, line style, font and a clip kept back as coverage. That kept clip
 * is not on the painter, so painting that must respect it either blends through its coverage or
 * first puts it there with realizeClip. Prepared paths met again with the same transform and size
 * are painted from stored coverage, straight into the image's pixels, matching the raster engine's
 * arithmetic. An image context draws on a premultiplied copy, whose pixels reach the target as
 * straight RGBA on flush or destruction.
 */
#include "platform/ui/gfx/Context.h"

#include <QLinearGradient>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/ui/Image.h"
#include "platform/ui/private/ContextPrivate.h"
#include "platform/ui/private/QtBridge.h"

namespace gfx {
using namespace ui::detail;

namespace {
// Also the largest device coordinate fillThroughKeptClip accepts, so that its bounds convert to
// integers within range.
constexpr double kFar = 1e5;  // "everywhere" for gradient areas, in points

// Normal has to map to SourceOver, the mode the coverage routes test for before they write pixels
// themselves. Copy replaces the destination with its alpha instead of blending over it. A value
// outside the enum falls through to SourceOver.
QPainter::CompositionMode compositionMode(BlendMode m) {
    switch (m) {
        case BlendMode::Normal: return QPainter::CompositionMode_SourceOver;
        case BlendMode::Multiply: return QPainter::CompositionMode_Multiply;
        case BlendMode::Screen: return QPainter::CompositionMode_Screen;
        case BlendMode::Overlay: return QPainter::CompositionMode_Overlay;
        case BlendMode::Darken: return QPainter::CompositionMode_Darken;
        case BlendMode::Lighten: return QPainter::CompositionMode_Lighten;
        case BlendMode::Difference: return QPainter::CompositionMode_Difference;
        case BlendMode::Plus: return QPainter::CompositionMode_Plus;
        case BlendMode::Copy: return QPainter::CompositionMode_Source;
        case BlendMode::Clear: return QPainter::CompositionMode_Clear;
        case BlendMode::SourceIn: return QPainter::CompositionMode_SourceIn;
        case BlendMode::DestinationOut: return QPainter::CompositionMode_DestinationOut;
        case BlendMode::SourceAtop: return QPainter::CompositionMode_SourceAtop;
        case BlendMode::DestinationIn: return QPainter::CompositionMode_DestinationIn;
    }
    return QPainter::CompositionMode_SourceOver;
}

// The straight-alpha value of each premultiplied (value, alpha) pair with value <= alpha, as
// the image conversion makes it (read from one conversion of every pair).
using UnpremultiplyTable = std::array<std::array<uint8_t, 256>, 256>;
const UnpremultiplyTable& unpremultiplyTable() {
    // Built once, on first use (the initialisation of a local static is thread-safe), and never
    // freed, so it stays valid until the process ends.
    static const UnpremultiplyTable* table = [] {
        auto* t = new UnpremultiplyTable{};
        QImage pairs(256, 256, QImage::Format_RGBA8888_Premultiplied);
        for (int a = 0; a < 256; ++a) {
            uchar* row = pairs.scanLine(a);
            for (int c = 0; c < 256; ++c) {
                // A premultiplied value may not exceed its alpha, so the columns past `a` repeat
                // the pair (a, a). unpremultiplyInto refuses such pixels before it looks them up.
                const uchar v = uchar(std::min(c, a));
                row[4 * c] = row[4 * c + 1] = row[4 * c + 2] = v;
                row[4 * c + 3] = uchar(a);
            }
        }
        const QImage straight = pairs.convertToFormat(QImage::Format_RGBA8888);
        // Indexed by alpha first, then value. The three colour channels were given the same value,
        // so reading the first one is enough.
        for (int a = 0; a < 256; ++a)
            for (int c = 0; c < 256; ++c) (*t)[size_t(a)][size_t(c)] = straight.constScanLine(a)[4 * c];
        return t;
    }();
    return *table;
}

// Writes the premultiplied image's pixels into `out` (rows of `row` bytes) as straight RGBA,
// the same as the image conversion does. `Swap` reads the pixels of a native ARGB32 image
// (bytes B, G, R, A), else of an RGBA8888 one. False, with `out` partly written, for a pixel
// that is not premultiplied (a value above its alpha).
constexpr uint32_t swapRedAndBlue(uint32_t v) { return (v & 0xff00ff00u) | ((v >> 16) & 0xffu) | ((v & 0xffu) << 16); }

// Each turn of the inner loop copies a run of opaque pixels, then converts at most one other pixel
// through the table. The block loops stop at the first block with a pixel that is not opaque, and
// the narrower loops after them take the opaque pixels at its start. Source and target rows have
// their own strides, `line` and `row`.
template <bool Swap>
bool unpremultiplyInto(const QImage& image, uint8_t* out, size_t row) {
    // The byte offsets of red and blue in a source pixel; green and alpha sit at 1 and 3 in both
    // layouts.
    constexpr int kR = Swap ? 2 : 0, kB = Swap ? 0 : 2;
    const UnpremultiplyTable& table = unpremultiplyTable();
    const int w = image.width(), h = image.height();
    const uchar* bits = image.constBits();
    const size_t line = size_t(image.bytesPerLine());
    constexpr uint64_t kTwoAlphas = 0xff000000ff000000ull;  // two pixels' alpha bytes
    for (int y = 0; y < h; ++y) {
        const uchar* p = bits + size_t(y) * line;
        uint8_t* o = out + size_t(y) * row;
        int x = 0;
        while (x < w) {
            if constexpr (Swap) {
#if defined(__SSE2__)
                // Opaque pixels four at a time in one register.
                const __m128i alphas = _mm_set1_epi32(int(0xff000000u)), greens = _mm_set1_epi32(0x0000ff00);
                for (; x + 4 <= w; x += 4) {
                    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * x));
                    // The comparison fills all 16 bytes with ones when the four alphas are 255,
                    // which gives the mask 0xffff; any other mask means a pixel that needs the
                    // table.
                    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(v, alphas), alphas)) != 0xffff) break;
                    const __m128i ag = _mm_and_si128(v, _mm_or_si128(alphas, greens));
                    // What is left of each pixel is 0x00RR00BB. Shifted right by 16 it gives
                    // 0x000000RR and shifted left 0x00BB0000 (the red falls off the top), so the
                    // two together are the pair swapped.
                    const __m128i rb = _mm_andnot_si128(_mm_or_si128(alphas, greens), v);
                    const __m128i swapped =
                        _mm_or_si128(ag, _mm_or_si128(_mm_srli_epi32(rb, 16), _mm_slli_epi32(rb, 16)));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 4 * x), swapped);
                }
#else
                // Opaque pixels eight at a time, their channels swapped in one go.
                for (uint32_t block[8]; x + 8 <= w; x += 8) {
                    std::memcpy(block, p + 4 * x, sizeof block);
                    // The AND of the eight pixels keeps 255 in the alpha byte just when each of
                    // them is opaque.
                    uint32_t all = ~0u;
                    for (uint32_t v : block) all &= v;
                    if ((all & 0xff000000u) != 0xff000000u) break;
                    for (uint32_t& v : block) v = swapRedAndBlue(v);
                    std::memcpy(o + 4 * x, block, sizeof block);
                }
#endif
                // The block loop can end exactly at the row's end. Without this exit the code
                // below would read a pixel past it.
                if (x == w) break;
            }
            // A run of opaque pixels reads the same either way: copied as it is.
            int end = x;
            // Two pixels at a time, read with memcpy because the address need not be aligned for
            // eight bytes. The loop after it takes a last single opaque pixel.
            for (uint64_t two; end + 1 < w; end += 2) {
                std::memcpy(&two, p + 4 * end, 8);
                if ((two & kTwoAlphas) != kTwoAlphas) break;
            }
            while (end < w && p[4 * end + 3] == 255) ++end;
            if (end > x) {
                if constexpr (Swap) {
                    // The pixels the block loop left: fewer than a block at the row's end, or
                    // those before the first pixel that is not opaque.
                    for (int i = x; i < end; ++i) {
                        uint32_t v;
                        std::memcpy(&v, p + 4 * i, 4);
                        v = swapRedAndBlue(v);
                        std::memcpy(o + 4 * i, &v, 4);
                    }
                } else {
                    std::memcpy(o + 4 * x, p + 4 * x, size_t(end - x) * 4);
                }
                x = end;
                // Back to the loop's test, since the run may have reached the end of the row.
                continue;
            }
            const uchar* px = p + 4 * x;
            uint8_t* ox = o + 4 * x;
            const uchar a = px[3];
            // The table has no true entry for a value above its alpha, so the caller is told to
            // use the image conversion, which writes every row again.
            if (px[0] > a || px[1] > a || px[2] > a) return false;
            const std::array<uint8_t, 256>& t = table[a];
            ox[0] = t[px[kR]];
            ox[1] = t[px[1]];
            ox[2] = t[px[kB]];
            ox[3] = a;
            ++x;
        }
    }
    return true;
}

// Locations are clamped because QGradient takes positions from 0 to 1: a stop at 1.2 lands on 1.
// They are then sorted, as it expects them in rising order, and equal locations stay in the order
// given.
void setStops(QGradient& qg, const Gradient& g) {
    QGradientStops stops;
    for (const auto& s : g.stops) stops.push_back({std::clamp(s.location, 0.0, 1.0), qcolor(s.color)});
    std::stable_sort(stops.begin(), stops.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    qg.setStops(stops);
    // Past its ends the gradient goes on in the end colours. The options that draw before the
    // start and after the end rely on this.
    qg.setSpread(QGradient::PadSpread);
}
}  // namespace

// For a painter that someone else owns. A point first has the bounds origin taken off, is then
// mirrored when unflipped (with height 100, y = 10 becomes 90), and last goes through the
// transform the painter already had.
ContextPrivate::ContextPrivate(QPainter* p, bool isFlipped, double height, Point boundsOrigin)
    : painter(p), flipped(isFlipped) {
    if (!flipped) base = QTransform(1, 0, 0, -1, 0, height);
    base = QTransform::fromTranslate(-boundsOrigin.x, -boundsOrigin.y) * base;
    painter->setWorldTransform(base, true);
    // Read back with the painter's earlier transform included, so that ctm() can take all of it
    // out again.
    base = painter->worldTransform();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->setRenderHint(QPainter::TextAntialiasing, true);
}

// The delegated constructor gets the plain pointer while `image` still owns the surface; the
// ownership moves into the member afterwards. The surface therefore exists before the painter
// opens on it.
ContextPrivate::ContextPrivate(std::unique_ptr<QImage> image, Ref<ui::Image> t)
    : ContextPrivate(image.get(), std::move(t)) {
    ownedImage = std::move(image);
}

// Draws on a surface the context does not own, with a painter it does. The surface has to outlive
// the context, whose destructor still reads it for the target.
ContextPrivate::ContextPrivate(QImage* surface, Ref<ui::Image> t)
    : painter(nullptr), flipped(false), drawn(surface), target(std::move(t)) {
    ownedPainter = std::make_unique<QPainter>(drawn);
    painter = ownedPainter.get();
    base = QTransform(1, 0, 0, -1, 0, drawn->height());
    painter->setWorldTransform(base);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->setRenderHint(QPainter::TextAntialiasing, true);
}

// The painter ends before the pixels are copied and before the members that it draws on are
// destroyed. A borrowed painter is neither ended nor flushed.
ContextPrivate::~ContextPrivate() {
    if (ownedPainter) {
        ownedPainter->end();
        flushToTarget();
    }
}

// Copies the drawn pixels into the target as straight RGBA. Without a target or a surface, or when
// their sizes differ, the target stays as it is. The table routes come first; one that fails
// halfway does no harm, because the conversion below writes all the rows again.
void ContextPrivate::flushToTarget() {
    if (!target || !drawn || drawn->isNull()) return;
    if (drawn->width() != target->width() || drawn->height() != target->height()) return;
    const size_t row = target->bytesPerRow();
    uint8_t* out = target->mutablePixels().data();
    if (drawn->format() == QImage::Format_RGBA8888_Premultiplied && unpremultiplyInto<false>(*drawn, out, row)) return;
    // A native 32-bit ARGB pixel has the bytes B, G, R, A in memory on little-endian machines,
    // which the swapping route counts on.
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN)
        if (drawn->format() == QImage::Format_ARGB32_Premultiplied && unpremultiplyInto<true>(*drawn, out, row)) return;
    // One conversion, then the rows go straight into the target.
    const QImage straight = drawn->convertToFormat(QImage::Format_RGBA8888);
    for (int y = 0; y < straight.height(); ++y) std::memcpy(out + size_t(y) * row, straight.constScanLine(y), row);
}

// Built anew from the state for each stroke, so the setters can be called in any order. With line
// width 2, dashes of 6 and 4 become 3 and 2 pen widths.
QPen ContextPrivate::pen() const {
    QPen p(qcolor(state.stroke));
    double w = state.lineWidth;
    p.setWidthF(w);
    p.setCapStyle(state.cap == LineCap::Round    ? Qt::RoundCap
                  : state.cap == LineCap::Square ? Qt::SquareCap
                                                 : Qt::FlatCap);
    p.setJoinStyle(state.join == LineJoin::Round   ? Qt::RoundJoin
                   : state.join == LineJoin::Bevel ? Qt::BevelJoin
                                                   : Qt::SvgMiterJoin);
    p.setMiterLimit(state.miterLimit);
    if (!state.dashes.empty()) {
        // Qt measures dashes in pen widths.
        double unit = w > 0 ? w : 1;
        QList<qreal> pattern;
        for (double len : state.dashes) pattern.push_back(std::max(len, 0.0) / unit);
        // Qt wants pairs of dash and gap. An odd pattern is written twice, which keeps its cycle:
        // {3} becomes {3, 3}, and {1, 2, 3} becomes {1, 2, 3, 1, 2, 3}.
        if (pattern.size() % 2) pattern += pattern;
        p.setDashPattern(pattern);
        p.setDashOffset(state.dashPhase / unit);
    }
    return p;
}

// Moves the clip kept as coverage onto the painter, for drawing that cannot blend through it. It
// does nothing when there is none, so callers may call it freely. Saved states keep their own
// pointer to the clip: after a restore the painter has lost the clip set here, and the outer state
// holds it as coverage again.
void ContextPrivate::realizeClip() {
    if (!state.keptClip) return;
    const std::shared_ptr<const ClipCoverage> kept = std::move(state.keptClip);
    state.keptClip = nullptr;
    // Under the transform and antialiasing of the clip call.
    const QTransform transform = painter->worldTransform();
    const bool antialiased = painter->testRenderHint(QPainter::Antialiasing);
    // The path is in the coordinates of the clip call, and the transform may have changed since.
    // The current transform and antialiasing are put back below, so the caller sees just the clip
    // change.
    painter->setWorldTransform(kept->transform);
    painter->setRenderHint(QPainter::Antialiasing, kept->antialiased);
    painter->setClipPath(kept->path, Qt::IntersectClip);
    painter->setRenderHint(QPainter::Antialiasing, antialiased);
    painter->setWorldTransform(transform);
}

// Draws on a premultiplied copy of the image, in the one format that the coverage routes accept.
// The image itself changes on flush() or when the context is destroyed; the context holds a
// reference to it until then. Null for a null image.
std::unique_ptr<Context> Context::forImage(const Ref<ui::Image>& image) {
    if (!image) return nullptr;
    // The target's rows are read in place and converted once.
    const QImage rows(image->pixels().data(), image->width(), image->height(), qsizetype(image->bytesPerRow()),
                      QImage::Format_RGBA8888);
    auto qimg = std::make_unique<QImage>(rows.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    return std::make_unique<Context>(std::make_unique<ContextPrivate>(std::move(qimg), image));
}

Context::Context(std::unique_ptr<ContextPrivate> d) : d_(std::move(d)) {}
Context::~Context() = default;

bool Context::isFlipped() const { return d_->flipped; }

std::shared_ptr<const PixelSnapshot> Context::snapshotPixels() const {
    // The raster engine paints immediately: the device holds everything drawn so far.
    auto* image = dynamic_cast<QImage*>(d_->painter->device());
    if (!image) return nullptr;
    // A deep copy, so later drawing on the device does not reach the snapshot.
    return std::make_shared<const PixelSnapshot>(PixelSnapshot{image->copy()});
}

// Puts a snapshot back pixel for pixel. Source mode replaces alpha as well as colour, and clip,
// transform and opacity are set aside so that they cannot alter the result. A kept clip is not on
// the painter and needs no care here. A device of another size gives false, with nothing drawn.
bool Context::restorePixels(const PixelSnapshot& snapshot) {
    QPaintDevice* device = d_->painter->device();
    if (!device || device->width() != snapshot.pixels.width() || device->height() != snapshot.pixels.height())
        return false;
    QPainter* p = d_->painter;
    p->save();
    p->resetTransform();
    p->setClipping(false);
    p->setOpacity(1);
    p->setCompositionMode(QPainter::CompositionMode_Source);
    p->drawImage(QPoint(0, 0), snapshot.pixels);
    p->restore();
    return true;
}

void Context::flush() {
    // The raster engine paints immediately, so the image is readable while the painter is active.
    d_->flushToTarget();
}

// The painter's state and `state` are pushed together and must stay in step. The current path
// belongs to neither, so it survives a save and restore.
void Context::saveGState() {
    d_->painter->save();
    d_->stack.push_back(d_->state);
}

void Context::restoreGState() {
    // The stack's depth counts the saves made through this context, so a restore too many is
    // ignored and does not undo a state saved by the painter's owner.
    if (d_->stack.empty()) return;
    d_->painter->restore();
    d_->state = d_->stack.back();
    d_->stack.pop_back();
}

void Context::translate(double tx, double ty) { d_->painter->translate(tx, ty); }
void Context::scale(double sx, double sy) { d_->painter->scale(sx, sy); }
// QPainter takes degrees: pi / 2 becomes 90.
void Context::rotate(double radians) { d_->painter->rotate(radians * 180.0 / std::numbers::pi); }

void Context::concat(const AffineTransform& t) {
    // Combined with the current transform, not set in its place: points go through `t` first, then
    // through what was there.
    d_->painter->setWorldTransform(QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty), true);
}

AffineTransform Context::ctm() const {
    // The world transform is the user's part followed by `base`, so multiplying by the inverse of
    // `base` leaves the user's part. A new context gives the identity, and translate(10, 20) then
    // gives tx = 10, ty = 20, whichever way up the context is.
    QTransform rel = d_->painter->worldTransform() * d_->base.inverted();
    return {rel.m11(), rel.m12(), rel.m21(), rel.m22(), rel.dx(), rel.dy()};
}

void Context::setFillColor(const ui::Color& c) { d_->state.fill = c; }
const ui::Color& Context::fillColor() const { return d_->state.fill; }
void Context::setStrokeColor(const ui::Color& c) { d_->state.stroke = c; }
// A negative width becomes 0, for which the stroke calls draw nothing.
void Context::setLineWidth(double w) { d_->state.lineWidth = std::max(0.0, w); }
void Context::setLineCap(LineCap cap) { d_->state.cap = cap; }
void Context::setLineJoin(LineJoin join) { d_->state.join = join; }
void Context::setMiterLimit(double limit) { d_->state.miterLimit = std::max(1.0, limit); }

// Lengths stay in user units until pen() divides them by the line width of that moment, so a later
// setLineWidth leaves the dashes as long as they were. Negative lengths count as 0, here and in
// pen().
void Context::setLineDash(double phase, const std::vector<double>& lengths) {
    d_->state.dashPhase = phase;
    d_->state.dashes.clear();
    double total = 0;
    for (double l : lengths) total += std::max(l, 0.0);
    if (total > 0) d_->state.dashes = lengths;  // an all-zero pattern draws solid lines
}

// Opacity, blend mode and antialiasing live in the painter alone. An alpha below 1 or a mode other
// than Normal sends fills past the coverage routes to the painter.
void Context::setAlpha(double alpha) { d_->painter->setOpacity(std::clamp(alpha, 0.0, 1.0)); }
void Context::setBlendMode(BlendMode mode) { d_->painter->setCompositionMode(compositionMode(mode)); }
void Context::setShouldAntialias(bool on) { d_->painter->setRenderHint(QPainter::Antialiasing, on); }
void Context::setFont(const ui::Font& font) { d_->state.font = font; }

// Path points are stored as given and meet the transform when the path is filled, stroked or used
// as a clip. A transform changed in between therefore moves the whole path.
void Context::beginPath() { d_->path = Path(); }
void Context::moveTo(double x, double y) { d_->path.moveTo({x, y}); }
void Context::lineTo(double x, double y) { d_->path.lineTo({x, y}); }
void Context::curveTo(double c1x, double c1y, double c2x, double c2y, double x, double y) {
    d_->path.curveTo({c1x, c1y}, {c2x, c2y}, {x, y});
}
void Context::arc(double cx, double cy, double radius, double startAngle, double endAngle, bool clockwise) {
    d_->path.arc({cx, cy}, radius, startAngle, endAngle, clockwise);
}
void Context::addRect(const Rect& r) { d_->path.rect(r); }
void Context::addRoundedRect(const Rect& r, double xr, double yr) { d_->path.roundedRect(r, xr, yr); }
void Context::addEllipse(const Rect& r) { d_->path.ellipse(r); }
void Context::addPath(const Path& p) { d_->path.append(p); }
void Context::closePath() { d_->path.closePath(); }
const Path& Context::currentPath() const { return d_->path; }

// Painting uses up the current path, as strokePath and clip do; the calls that take a path, a
// rectangle or points leave it alone.
void Context::fillPath(FillRule rule) {
    fill(d_->path, rule);
    beginPath();
}

void Context::strokePath() {
    stroke(d_->path);
    beginPath();
}

// The stroke goes on top of the fill, so the inner half of the line covers the fill's edge. The
// path is cleared after both have used it.
void Context::fillAndStrokePath(FillRule rule) {
    fill(d_->path, rule);
    stroke(d_->path);
    beginPath();
}

void Context::clip(FillRule rule) {
    // An earlier clip kept as coverage must be on the painter first, or the intersection would be
    // with no clip at all.
    d_->realizeClip();
    d_->painter->setClipPath(qpath(d_->path, rule), Qt::IntersectClip);
    beginPath();
}

void Context::clipToRect(const Rect& r) {
    d_->realizeClip();
    d_->painter->setClipRect(qrect(r), Qt::IntersectClip);
}

// In current user coordinates: the painter's clip, or the whole device mapped back through the
// transform when there is none. Although const, it moves a kept clip to the painter, so fills
// after it no longer use that clip's coverage until a restore brings it back.
Rect Context::clipBoundingBox() const {
    d_->realizeClip();
    if (d_->painter->hasClipping()) {
        QRectF r = d_->painter->clipBoundingRect();
        return grect(r);
    }
    QRectF device = QRectF(QPointF(0, 0), QSizeF(d_->painter->device()->width(), d_->painter->device()->height()));
    return grect(d_->painter->worldTransform().inverted().mapRect(device));
}

void Context::stroke(const Path& p) {
    // Qt draws a pen of width 0 as a thin line of one pixel, hence the test for the width.
    if (p.isEmpty() || d_->state.lineWidth <= 0) return;
    d_->realizeClip();
    d_->painter->strokePath(qpath(p, FillRule::NonZero), d_->pen());
}

// Converts the path once for many uses. Its coverage starts out empty and is filled in by later
// fill and clip calls.
std::shared_ptr<const PreparedPath> Context::preparePath(const Path& p, FillRule rule) {
    auto prepared = std::make_shared<PreparedPath>();
    prepared->path = qpath(p, rule);
    return prepared;
}

namespace {
// The premultiplied pixel value the raster engine blends for a solid colour: read back from a
// pixel it fills completely in source mode.
uint32_t blendedColor(const QColor& colour) {
    // One map per thread, so that no lock is needed. Its order compares the colours as plain
    // 64-bit numbers.
    thread_local std::map<QRgba64, uint32_t, bool (*)(QRgba64, QRgba64)> values(
        [](QRgba64 a, QRgba64 b) { return quint64(a) < quint64(b); });
    const QRgba64 key = colour.rgba64();
    if (auto it = values.find(key); it != values.end()) return it->second;
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    pixel.fill(Qt::transparent);
    {
        QPainter p(&pixel);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.setRenderHint(QPainter::Antialiasing, true);
        // The long side runs along x + y = 8, and the pixel's far corner (1, 1) is well inside it,
        // so the pixel is covered completely.
        QPainterPath cover;  // a triangle (not a rectangle, which takes another route) over the pixel
        cover.moveTo(-4, -4);
        cover.lineTo(12, -4);
        cover.lineTo(-4, 12);
        cover.closeSubpath();
        p.fillPath(cover, QBrush(colour));
    }
    // Read after the block above has ended the painter.
    const uint32_t value = reinterpret_cast<const uint32_t*>(pixel.constBits())[0];
    // Bounds the memory when colours keep changing, as in a fade: the whole map is dropped and
    // fills up again.
    if (values.size() >= 256) values.clear();
    values.emplace(key, value);
    return value;
}

// The raster engine's (x * a) / 255 of each 8-bit channel, rounded as it rounds.
[[gnu::always_inline]] inline uint32_t byteMul(uint32_t x, uint32_t a) {
    uint32_t t = (x & 0xff00ff) * a;
    t = ((t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    // These two channels belong in the high bytes of their halves, so the result is masked where
    // it stands instead of being shifted down.
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return x | t;
}

// An image of the size, clear but for what `paint` paints in opaque white under the transform
// (at coverage c, c in every channel); null when the image cannot be made.
template <typename Paint>
QImage coverageMask(QSize size, const QTransform& transform, bool antialiased, Paint&& paint) {
    QImage mask(size, QImage::Format_ARGB32_Premultiplied);
    if (mask.isNull()) return mask;
    mask.fill(Qt::transparent);
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing, antialiased);
    p.setWorldTransform(transform);
    paint(p);
    // Ended by hand, so that no painter is open on the image when it is returned.
    p.end();
    return mask;
}

std::shared_ptr<const PathCoverage> makeCoverage(const QPainterPath& path, const QTransform& transform, QSize size,
                                                 bool antialiased) {
    const QImage mask =
        coverageMask(size, transform, antialiased, [&](QPainter& p) { p.fillPath(path, QBrush(Qt::white)); });
    if (mask.isNull()) return nullptr;
    auto coverage = std::make_shared<PathCoverage>();
    coverage->transform = transform;
    coverage->size = size;
    coverage->antialiased = antialiased;
    const auto* px = reinterpret_cast<const uint32_t*>(mask.constBits());
    const uint32_t count = uint32_t(size.width()) * uint32_t(size.height());
    // Keeps just the pixels the path touches, each as its index y * width + x with its coverage:
    // in an image 100 wide, pixel (5, 2) is 205. The fill that uses them walks this list and
    // nothing else.
    for (uint32_t i = 0; i < count; ++i)
        if (const uint32_t c = px[i] >> 24) coverage->pixels.emplace_back(i, uint8_t(c));
    return coverage;
}

// The engine's own clip read back: opaque white filling the whole image through it.
std::shared_ptr<const ClipCoverage> makeClipCoverage(const QPainterPath& path, const QTransform& transform, QSize size,
                                                     bool antialiased) {
    const QImage mask = coverageMask(size, transform, antialiased, [&](QPainter& p) {
        p.setClipPath(path, Qt::IntersectClip);
        // The clip was set under the path's transform and stays where it is on the device. The
        // reset lets the rectangle below cover the whole image in device pixels.
        p.resetTransform();
        p.fillRect(QRect(QPoint(0, 0), size), QColor(Qt::white));
    });
    if (mask.isNull()) return nullptr;
    auto coverage = std::make_shared<ClipCoverage>();
    coverage->path = path;
    coverage->transform = transform;
    coverage->size = size;
    coverage->antialiased = antialiased;
    const auto* px = reinterpret_cast<const uint32_t*>(mask.constBits());
    // One byte for each pixel, zeros included, since fills look the clip up at whatever pixel they
    // reach.
    coverage->pixels.resize(size_t(size.width()) * size_t(size.height()));
    for (size_t i = 0; i < coverage->pixels.size(); ++i) coverage->pixels[i] = uint8_t(px[i] >> 24);
    // The limits start crossed. A clip that lets nothing through leaves maxX at -1 and the bounds
    // empty, which fillRectThroughKeptClip tests for.
    int minX = size.width(), maxX = -1, minY = size.height(), maxY = -1;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            if (coverage->pixels[size_t(y) * size_t(size.width()) + size_t(x)]) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = y;
            }
    if (maxX >= 0) coverage->bounds = QRect(QPoint(minX, minY), QPoint(maxX, maxY));
    // Each row's longest run of pixels it lets through whole.
    coverage->whole.resize(size_t(size.height()));
    for (int y = 0; y < size.height(); ++y) {
        const uint8_t* row = coverage->pixels.data() + size_t(y) * size_t(size.width());
        // A half-open range: pixels 3 to 9 give {3, 10}, and a row without a whole pixel keeps the
        // empty {0, 0}.
        std::pair<int, int>& longest = coverage->whole[size_t(y)];
        for (int x = 0; x < size.width();) {
            int end = x;
            while (end < size.width() && row[end] == 255) ++end;
            if (end - x > longest.second - longest.first) longest = {x, end};
            // The pixel at `end` is either not whole or past the row, so the search goes on after
            // it.
            x = end + 1;
        }
    }
    return coverage;
}

// A clear image with a painter on it, per thread and image size (the last few), into which
// fills paint opaque white through a clip to give their coverage under it; the pixels read are
// cleared again. The painter keeps the last clip set on it (controls of one shape share it).
struct CoverageScratch {
    QImage image;
    // Declared after the image, so it is destroyed before the image it paints on.
    std::unique_ptr<QPainter> painter;
    std::optional<QPainterPath> clipPath;
    QTransform clipTransform;
};

// An exact comparison: a path that differs slightly could cover its edge pixels differently, so it
// has to be set as a clip of its own.
bool sameElements(const QPainterPath& a, const QPainterPath& b) {
    if (a.fillRule() != b.fillRule() || a.elementCount() != b.elementCount()) return false;
    for (int i = 0; i < a.elementCount(); ++i) {
        const QPainterPath::Element &x = a.elementAt(i), &y = b.elementAt(i);
        if (x.type != y.type || x.x != y.x || x.y != y.y) return false;
    }
    return true;
}

// Finds or makes this thread's scratch image of the size. Between fills its pixels are all clear,
// which each fill must restore. Entries sit on the heap because the painter points at the image,
// which must not move when the vector grows. Null when the image cannot be made or its rows are
// padded.
CoverageScratch* coverageScratch(QSize size) {
    thread_local std::vector<std::unique_ptr<CoverageScratch>> kept;
    for (const auto& s : kept)
        if (s->image.size() == size) return s.get();
    auto scratch = std::make_unique<CoverageScratch>();
    scratch->image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    if (scratch->image.isNull() || scratch->image.bytesPerLine() != size.width() * 4) return nullptr;
    scratch->image.fill(Qt::transparent);
    scratch->painter = std::make_unique<QPainter>(&scratch->image);
    // Drops the entry made first, whether or not it was used lately. A pointer returned earlier
    // may be the one dropped, so it serves for the current fill and is not stored.
    if (kept.size() >= 4) kept.erase(kept.begin());
    kept.push_back(std::move(scratch));
    return kept.back().get();
}

// Whether coverage routes can paint the image: the engine's pixel format, rows without padding.
bool paintsCoverage(const QImage* image) {
    return image && image->format() == QImage::Format_ARGB32_Premultiplied &&
           image->bytesPerLine() == image->width() * 4;
}

// A prepared path's coverage for this transform, size and antialiasing: the one it keeps when
// that matches, one made now when its last use met them too, else none (this use noted).
template <typename Coverage, typename Make>
std::shared_ptr<const Coverage> coverageMetAgain(const PreparedPath& p,
                                                 std::optional<std::pair<QTransform, QSize>>& last,
                                                 std::shared_ptr<const Coverage>& kept, const QTransform& transform,
                                                 QSize size, bool antialiased, Make&& make) {
    // Guards both `last` and `kept`, and is held while the coverage is made, so threads sharing
    // the path do not make it twice. The caller gets a shared pointer, which keeps its coverage
    // alive if another replaces it in the path.
    std::lock_guard g(p.coverageLock);
    const auto key = std::pair{transform, size};
    if (kept && kept->transform == transform && kept->size == size && kept->antialiased == antialiased) return kept;
    // The first use under a transform notes it, the second makes the coverage and the third finds
    // it made. A path that moves on each draw so never pays for coverage. Kept coverage stays
    // through uses under other transforms: after A, A, B, a further A still finds its own.
    if (last == key) return kept = make();
    last = key;
    return nullptr;
}

// The engine's (a * b) / 255, rounded as it rounds.
inline uint32_t div255(uint32_t x) { return (x + (x >> 8) + 0x80) >> 8; }

// The kept clip a fill can go through now, or nullptr where it cannot serve (a blend mode or
// alpha of its own, no antialiasing: the engine clips those otherwise).
const ClipCoverage* keptClipForFill(const ContextPrivate& d) {
    const ClipCoverage* clip = d.state.keptClip.get();
    const QPainter* painter = d.painter;
    // The sizes must agree because one index, y * width + x, serves for both the clip's coverage
    // and the image's pixels.
    if (!clip || !d.drawn || d.drawn->size() != clip->size ||
        painter->compositionMode() != QPainter::CompositionMode_SourceOver || painter->opacity() != 1.0 ||
        !painter->testRenderHint(QPainter::Antialiasing))
        return nullptr;
    return clip;
}

// Blends the premultiplied `color` into a pixel the fill covers by `f` and the clip by `c`.
[[gnu::always_inline]] inline void blendThrough(uint32_t& px, uint32_t f, uint32_t c, uint32_t color) {
    // The AND of the three bytes is 255 just when all are: full fill, full clip and an opaque
    // colour, so the pixel is replaced.
    if ((f & c & (color >> 24)) == 255) {
        px = color;
        return;
    }
    const uint32_t coverage = (f & c) == 255 ? 255 : div255(f * c);
    const uint32_t source = coverage == 255 ? color : byteMul(color, coverage);
    // Source-over for premultiplied colours: the inverted alpha byte is 255 - alpha, so a source
    // of alpha 200 keeps 55/255 of the old pixel. Each sum stays within its channel, because a
    // premultiplied value does not exceed its alpha.
    px = source + byteMul(px, (~source) >> 24);
}

// A fill in the fill colour through the kept clip, blended as the engine blends it with the
// coverage the engine gives the same fill through the same clip (read from the scratch image).
// `paint` fills the shape (inside `bounds`, in the context's coordinates) in opaque white.
// False, with nothing drawn, where the kept clip cannot serve.
template <typename Paint>
bool fillThroughKeptClip(ContextPrivate& d, const QRectF& bounds, Paint&& paint) {
    const ClipCoverage* clip = keptClipForFill(d);
    if (!clip) return false;
    const QTransform& transform = d.painter->worldTransform();
    const QRectF mapped = transform.mapRect(bounds);
    // Tested before the conversion to integers below. NaN and infinite values fail isfinite, and
    // far coordinates are left to the painter.
    if (!std::isfinite(mapped.left()) || !std::isfinite(mapped.top()) || !std::isfinite(mapped.right()) ||
        !std::isfinite(mapped.bottom()) || std::abs(mapped.left()) > kFar || std::abs(mapped.top()) > kFar ||
        std::abs(mapped.right()) > kFar || std::abs(mapped.bottom()) > kFar)
        return false;
    const uint32_t color = blendedColor(qcolor(d.state.fill));
    if (color == 0) return true;  // a clear colour leaves every pixel as it was
    // Antialiased edges reach into the pixels around the shape's bounds.
    const QRect area = mapped.toAlignedRect().adjusted(-1, -1, 1, 1) & QRect(QPoint(0, 0), clip->size);
    if (area.isEmpty()) return true;
    CoverageScratch* scratch = coverageScratch(clip->size);
    if (!scratch) return false;
    QPainter& s = *scratch->painter;
    s.setRenderHint(QPainter::Antialiasing, true);
    // Setting a clip means rasterising it, so it is skipped while the scratch painter still has
    // the same path under the same transform.
    if (!scratch->clipPath || scratch->clipTransform != clip->transform ||
        !sameElements(*scratch->clipPath, clip->path)) {
        s.setWorldTransform(clip->transform);
        s.setClipPath(clip->path, Qt::ReplaceClip);
        scratch->clipPath = clip->path;
        scratch->clipTransform = clip->transform;
    }
    // The clip stays put on the device when the transform changes, so the shape can be painted
    // under the context's own transform.
    s.setWorldTransform(transform);
    paint(s);
    const int w = clip->size.width();
    auto* px = reinterpret_cast<uint32_t*>(d.drawn->bits());
    auto* covered = reinterpret_cast<uint32_t*>(scratch->image.bits());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const int row = y * w;
        for (int i = row + area.left(), end = row + area.right() + 1; i < end; ++i) {
            if (const uint32_t f = covered[i] >> 24) {
                // Clears the scratch pixel for the next fill. Its coverage already includes the
                // clip, so blendThrough gets 255 for the clip's part.
                covered[i] = 0;
                blendThrough(px[i], f, 255, color);
            }
        }
    }
    return true;
}

// The rasteriser's antialiased rectangle, for a rectangle that is neither turned nor unevenly
// scaled and lies across `bounds` (the device pixels the clip reaches, which the rasteriser
// keeps to): the engine draws it as a thick line, each row in up to three spans (left edge,
// inside, right edge) of its 16.16 fixed-point coverage. Calls span(y, x, length, coverage)
// for each; false (nothing called) for the other cases.
using Fixed = int32_t;  // 16.16
// Cuts off what is finer than 1/65536 and holds values out of range at the ends: 2.5 becomes
// 163840.
inline Fixed toFixed(double x) {
    const double scaled = x * 65536.0;
    if (scaled > double(INT32_MAX)) return INT32_MAX;
    if (scaled < double(INT32_MIN)) return -INT32_MAX;
    return Fixed(scaled);
}
// True when the two lie less than 1/64 apart: a gap of 0.01 counts as none, one of 0.02 does not.
inline bool sameIn26Dot6(double a, double b) { return int((b - a) * 64.0) == 0; }

template <typename Span>
bool rectangleSpans(const QRectF& rect, const QTransform& transform, const QRect& bounds, Span&& span) {
    // Scales have to be equal in size but may differ in sign, so the mirrored base of an unflipped
    // context passes.
    if (transform.type() > QTransform::TxScale || std::abs(transform.m11()) != std::abs(transform.m22())) return false;
    const QRectF r = rect.normalized();
    // An empty rectangle counts as handled: true, with no spans.
    if (r.isEmpty()) return true;
    // The middles of the left and right sides on the device: the rectangle seen as a horizontal
    // line between them, with `width` its thickness as a share of its length.
    const QPointF a = transform.map((r.topLeft() + r.bottomLeft()) * 0.5f);
    const QPointF b = transform.map((r.topRight() + r.bottomRight()) * 0.5f);
    double width = r.height() / r.width();
    if (a == b || !(width > 0.0)) return true;
    // Lines reaching past the bounds are cut first, which this does not follow.
    const QPointF offset = QPointF(std::abs(b.y() - a.y()), std::abs(b.x() - a.x())) * width * 0.5;
    const QRectF within(QPointF(bounds.topLeft()) - offset, QPointF(bounds.bottomRight() + QPoint(1, 1)) + offset);
    if (!within.contains(a) || !within.contains(b) || !sameIn26Dot6(a.y(), b.y())) return false;
    // Turned into a vertical line of the rectangle's width.
    const double mid = (a.x() + b.x()) * 0.5f, half = std::abs(b.x() - a.x()) * 0.5f;
    // For a rectangle at (10, 20), 30 wide and 10 high, without a transform: a = (10, 25), b =
    // (40, 25) and width = 1/3. The line becomes (25, 20) to (25, 30) and width 3, so halfWidth is
    // 0.5 * 3 * 10 = 15 and the sides are at 10 and 40.
    QPointF pa(mid, a.y() - width * half), pb(mid, a.y() + width * half);
    width = 1 / width;
    if (!sameIn26Dot6(pa.x(), pb.x())) return false;
    if (pa.y() > pb.y()) std::swap(pa, pb);
    const double halfWidth = 0.5f * width * (pb.y() - pa.y());
    const double minX = bounds.left(), maxX = bounds.right() + 1, minY = bounds.top(), maxY = bounds.bottom() + 1;
    const double left = std::clamp(pa.x() - halfWidth, minX, maxX), right = std::clamp(pa.x() + halfWidth, minX, maxX);
    const double top = std::clamp(pa.y(), minY, maxY), bottom = std::clamp(pb.y(), minY, maxY);
    if (sameIn26Dot6(left, right) || sameIn26Dot6(top, bottom)) return true;
    constexpr Fixed kOne = 1 << 16;
    const int iLeft = int(left), iRight = int(right);
    // How much of the first and the last pixel column is covered. For left = 10.25 and right =
    // 13.5 these are 0.75 and 0.5: column 10 gets coverage 191.25, columns 11 and 12 get 255, and
    // column 13 gets 127.5.
    const Fixed leftWidth = (iLeft + 1) * kOne - toFixed(left), rightWidth = toFixed(right) - iRight * kOne;
    Fixed coverage[3];
    int x[3], length[3], n = 1;
    x[0] = iLeft;
    length[0] = 1;
    if (iLeft == iRight) {
        // Both sides fall in one column, where the two parts overlap by a whole pixel: 10.25 to
        // 10.75 gives 0.75 + 0.75 - 1 = 0.5.
        coverage[0] = (leftWidth + rightWidth - kOne) * 255;
    } else {
        coverage[0] = leftWidth * 255;
        // A left side on a pixel border needs no edge span, so the first span takes in all the
        // whole columns.
        if (leftWidth == kOne) {
            length[0] = iRight - iLeft;
        } else if (iRight - iLeft > 1) {
            coverage[1] = 255 * kOne;
            x[1] = iLeft + 1;
            length[1] = iRight - iLeft - 1;
            ++n;
        }
        // Zero when the right side lies on a pixel border: column iRight then has nothing to
        // cover.
        if (rightWidth) {
            coverage[n] = rightWidth * 255;
            x[n] = iRight;
            length[n] = 1;
            ++n;
        }
    }
    const Fixed topFixed = toFixed(top), bottomFixed = toFixed(bottom);
    for (Fixed row = int(top) * kOne; row <= int(bottom) * kOne; row += kOne) {
        const int y = row / kOne;
        // `bottom` may lie on the far border of the bounds, whose row is already outside them.
        if (y > bounds.bottom()) break;
        // The part of this pixel row that is covered. For 5.25 to 7, row 5 gets 0.75, row 6 gets 1
        // and row 7 gets 0, which yields no span.
        const Fixed rowHeight = std::min(row + kOne, bottomFixed) - std::max(row, topFixed);
        for (int i = 0; i < n; ++i) {
            // Two 16.16 numbers multiplied need 64 bits. The first shift returns to 16.16 and the
            // second cuts off the fraction: 0.75 of 127.5 gives 95.
            const int c = int((int64_t(rowHeight) * coverage[i]) >> 16) >> 16;
            // The clamp of left and right can put iRight one column past the bounds, so spans are
            // cut to them before a pixel is touched.
            const int from = std::max(x[i], bounds.left()), to = std::min(x[i] + length[i], bounds.right() + 1);
            if (c > 0 && from < to) span(y, from, to - from, uint32_t(std::min(c, 255)));
        }
    }
    return true;
}

// fillRect through the kept clip from the rectangle's spans; false where they do not serve.
bool fillRectThroughKeptClip(ContextPrivate& d, const QRectF& rect) {
    const ClipCoverage* clip = keptClipForFill(d);
    if (!clip) return false;
    const uint32_t color = blendedColor(qcolor(d.state.fill));
    auto* px = reinterpret_cast<uint32_t*>(d.drawn->bits());
    const uint8_t* clipped = clip->pixels.data();
    const int w = clip->size.width();
    if (clip->bounds.isEmpty()) return true;  // the clip lets nothing through
    // A clear colour changes no pixel, so the spans are asked for their answer alone: false still
    // sends the caller on to the general route.
    if (color == 0)
        return rectangleSpans(rect, d.painter->worldTransform(), clip->bounds, [](int, int, int, uint32_t) {});
    const bool opaque = (color >> 24) == 255;
    return rectangleSpans(rect, d.painter->worldTransform(), clip->bounds, [&](int y, int x, int length, uint32_t f) {
        const int row = y * w;
        auto blend = [&](int from, int to) {
            for (int i = row + from; i < row + to; ++i)
                if (const uint32_t c = clipped[i]) blendThrough(px[i], f, c, color);
        };
        // Where the clip lets the whole pixel through, the span blends one source throughout.
        const auto [wholeFrom, wholeTo] = clip->whole[size_t(y)];
        // Splits the span around the row's whole run, all ranges half-open: a span over 5 to 20
        // with a run of 8 to 15 blends 5 to 8 and 15 to 20 pixel by pixel, and 8 to 15 with one
        // source. An empty run {0, 0} makes from >= to, so the whole span goes pixel by pixel.
        const int from = std::max(x, wholeFrom), to = std::min(x + length, wholeTo);
        if (from >= to) return blend(x, x + length);
        blend(x, from);
        if (f == 255 && opaque) {
            std::fill(px + row + from, px + row + to, color);
        } else {
            // The same blending as blendThrough at clip coverage 255, with the source and the
            // share to keep worked out once for the span.
            const uint32_t source = f == 255 ? color : byteMul(color, f), keep = (~source) >> 24;
            for (int i = row + from; i < row + to; ++i) px[i] = source + byteMul(px[i], keep);
        }
        blend(to, x + length);
    });
}
}  // namespace

void Context::fill(const Path& p, FillRule rule) {
    if (p.isEmpty()) return;
    const QPainterPath path = qpath(p, rule);
    if (d_->state.keptClip) {
        // The control point rectangle holds the whole path, curves included, and costs less than
        // the exact bounds. It may be larger than the shape, which just means more scratch pixels
        // to look at.
        if (fillThroughKeptClip(*d_, path.controlPointRect(),
                                [&](QPainter& s) { s.fillPath(path, QBrush(Qt::white)); }))
            return;
        d_->realizeClip();
    }
    d_->painter->fillPath(path, QBrush(qcolor(d_->state.fill)));
}

// Tries three routes in turn: through the kept clip, from the path's own stored coverage, and
// through the painter. The first use under a new transform normally goes to the painter, since the
// coverage is made on the repeat.
void Context::fill(const PreparedPath& p) {
    if (p.path.elementCount() == 0) return;
    if (d_->state.keptClip) {
        if (fillThroughKeptClip(*d_, p.path.controlPointRect(),
                                [&](QPainter& s) { s.fillPath(p.path, QBrush(Qt::white)); }))
            return;
        d_->realizeClip();
    }
    QPainter* painter = d_->painter;
    const QColor colour = qcolor(d_->state.fill);
    // The coverage route: an image of the engine's pixel format painted in normal blending,
    // unclipped and fully opaque, each pixel blended as the engine blends a solid colour.
    QImage* image = d_->drawn;
    // A kept clip has been used or put on the painter by now, so hasClipping tells the truth here.
    // Stored coverage knows nothing of a clip, an alpha or another blend mode, so each of these
    // rules the route out.
    const bool plain = paintsCoverage(image) && !painter->hasClipping() &&
                       painter->compositionMode() == QPainter::CompositionMode_SourceOver && painter->opacity() == 1.0;
    if (plain) {
        const QTransform transform = painter->worldTransform();
        const QSize size = image->size();
        const bool antialiased = painter->testRenderHint(QPainter::Antialiasing);
        const std::shared_ptr<const PathCoverage> coverage =
            coverageMetAgain(p, p.lastFill, p.coverage, transform, size, antialiased,
                             [&] { return makeCoverage(p.path, transform, size, antialiased); });
        if (coverage) {
            const uint32_t color = blendedColor(colour);
            auto* px = reinterpret_cast<uint32_t*>(image->bits());
            for (const auto& [at, c] : coverage->pixels) {
                uint32_t source = color;
                // Full coverage with an opaque colour replaces the pixel; nothing of the old one
                // would remain.
                if ((c & (color >> 24)) == 255) {
                    px[at] = color;
                    continue;
                }
                if (c != 255) source = byteMul(color, c);
                px[at] = source + byteMul(px[at], (~source) >> 24);
            }
            return;
        }
    }
    painter->fillPath(p.path, QBrush(colour));
}

// Strokes go through the painter each time: the stored coverage is that of the filled path and
// does not fit a line.
void Context::stroke(const PreparedPath& p) {
    if (p.path.elementCount() == 0 || d_->state.lineWidth <= 0) return;
    d_->realizeClip();
    d_->painter->strokePath(p.path, d_->pen());
}

void Context::clip(const PreparedPath& p) {
    // An antialiased clip met again under the same transform and size is kept as its coverage
    // (made on the repeat): the fills under it need not rasterise it.
    QPainter* painter = d_->painter;
    QImage* image = d_->drawn;
    // A kept clip must stand for the whole clip, so it is taken when there is no other, kept or on
    // the painter.
    if (!d_->state.keptClip && paintsCoverage(image) && !painter->hasClipping() &&
        painter->testRenderHint(QPainter::Antialiasing)) {
        const QTransform transform = painter->worldTransform();
        const QSize size = image->size();
        std::shared_ptr<const ClipCoverage> coverage =
            coverageMetAgain(p, p.lastClip, p.clipCoverage, transform, size, true,
                             [&] { return makeClipCoverage(p.path, transform, size, true); });
        if (coverage) {
            // From here the clip is in force though the painter reports none. Code that asks the
            // painter about clipping has to deal with `keptClip` first.
            d_->state.keptClip = std::move(coverage);
            return;
        }
    }
    d_->realizeClip();
    painter->setClipPath(p.path, Qt::IntersectClip);
}

// Under a kept clip the span route comes first, as it needs no scratch image. The general route
// takes what that refuses, such as a turned rectangle, and the painter the rest.
void Context::fillRect(const Rect& r) {
    const QRectF rect = qrect(r);
    if (d_->state.keptClip) {
        if (fillRectThroughKeptClip(*d_, rect) ||
            fillThroughKeptClip(*d_, rect.normalized(), [&](QPainter& s) { s.fillRect(rect, QColor(Qt::white)); }))
            return;
        d_->realizeClip();
    }
    d_->painter->fillRect(rect, qcolor(d_->state.fill));
}
void Context::strokeRect(const Rect& r) { stroke(Path::withRect(r)); }

// Makes the pixels transparent whatever the blend mode, within the clip. The mode is put back by
// hand, as no state is saved here.
void Context::clearRect(const Rect& r) {
    d_->realizeClip();
    QPainter::CompositionMode old = d_->painter->compositionMode();
    d_->painter->setCompositionMode(QPainter::CompositionMode_Clear);
    d_->painter->fillRect(qrect(r), Qt::transparent);
    d_->painter->setCompositionMode(old);
}

void Context::fillEllipse(const Rect& r) { fill(Path::withEllipse(r)); }
void Context::strokeEllipse(const Rect& r) { stroke(Path::withEllipse(r)); }

void Context::strokeLine(Point from, Point to) {
    Path p;
    p.moveTo(from);
    p.lineTo(to);
    stroke(p);
}

void Context::drawLinearGradient(const Gradient& g, Point start, Point end, unsigned options) {
    if (g.stops.empty()) return;
    d_->realizeClip();
    QLinearGradient qg(qpt(start), qpt(end));
    setStops(qg, g);
    double dx = end.x - start.x, dy = end.y - start.y, len = std::hypot(dx, dy);
    // Without a distance there is no direction to draw along, and the division below needs a
    // length above zero.
    if (len < 1e-9) return;
    // (ux, uy) points along the gradient and (nx, ny) across it. From (0, 0) to (10, 0) the band
    // covers x from 0 to 10 and y up to kFar either way; with kGradientDrawsAfterEnd it reaches on
    // to x = 100010.
    double ux = dx / len, uy = dy / len, nx = -uy * kFar, ny = ux * kFar;
    // The band between the start and end lines, widened past them as the options ask.
    double before = (options & kGradientDrawsBeforeStart) ? kFar : 0;
    double after = (options & kGradientDrawsAfterEnd) ? kFar : 0;
    QPointF s(start.x - ux * before, start.y - uy * before), e(end.x + ux * after, end.y + uy * after);
    QPainterPath band;
    band.moveTo(s.x() + nx, s.y() + ny);
    band.lineTo(e.x() + nx, e.y() + ny);
    band.lineTo(e.x() - nx, e.y() - ny);
    band.lineTo(s.x() - nx, s.y() - ny);
    band.closeSubpath();
    d_->painter->fillPath(band, QBrush(qg));
}

void Context::drawRadialGradient(const Gradient& g, Point startCenter, double startRadius, Point endCenter,
                                 double endRadius, unsigned options) {
    // The radii are tested in the negated form so that NaN is turned away along with negative
    // values.
    if (g.stops.empty() || !(endRadius >= 0) || !(startRadius >= 0)) return;
    d_->realizeClip();
    // Qt's centre circle is the end of the gradient and its focal circle the start, so the end is
    // passed first.
    QRadialGradient qg(qpt(endCenter), endRadius, qpt(startCenter), startRadius);
    setStops(qg, g);
    QPainterPath area;
    if (options & kGradientDrawsAfterEnd) {
        area.addRect(QRectF(-kFar, -kFar, 2 * kFar, 2 * kFar));
    } else {
        area.addEllipse(qpt(endCenter), endRadius, endRadius);
    }
    // Without the option the inside of the start circle stays unpainted, so it is cut out; a start
    // radius of 0 leaves nothing to cut.
    if (!(options & kGradientDrawsBeforeStart) && startRadius > 0) {
        QPainterPath inner;
        inner.addEllipse(qpt(startCenter), startRadius, startRadius);
        area = area.subtracted(inner);
    }
    d_->painter->fillPath(area, QBrush(qg));
}

void Context::drawImage(const ui::Image& image, const Rect& rect, double fraction) {
    drawImage(image, rect, Rect(0, 0, image.width(), image.height()), fraction);
}

void Context::drawImage(const ui::Image& image, const Rect& rect, const Rect& source, double fraction) {
    if (image.width() <= 0 || rect.isEmpty()) return;
    // Read in place: the painter only reads the pixels while this call runs.
    const QImage q(image.pixels().data(), image.width(), image.height(), qsizetype(image.bytesPerRow()),
                   QImage::Format_RGBA8888);
    // Source rectangles are unflipped (origin at the image's bottom left).
    QRectF src(source.minX(), image.height() - source.maxY(), source.maxX() - source.minX(),
               source.maxY() - source.minY());
    d_->drawQImage(q, rect, src, fraction);
}

std::shared_ptr<const PreparedImage> Context::prepareImage(const ui::Image& image) {
    if (image.width() <= 0 || image.height() <= 0) return nullptr;
    const QImage rows(image.pixels().data(), image.width(), image.height(), qsizetype(image.bytesPerRow()),
                      QImage::Format_RGBA8888);
    // Both forms own their pixels, so the prepared image does not follow later changes to `image`
    // or depend on its lifetime.
    QImage straight = rows.copy();
    QImage premultiplied = straight.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return std::make_shared<const PreparedImage>(PreparedImage{std::move(premultiplied), std::move(straight)});
}

void Context::drawPreparedImage(const PreparedImage& prepared, const Rect& rect) {
    // The mirrored base of an unflipped context counts as a scale, so the premultiplied form
    // serves until the transform turns or shears.
    const bool movedOrScaled = d_->painter->worldTransform().type() <= QTransform::TxScale;
    const QImage& q = movedOrScaled ? prepared.premultiplied : prepared.straight;
    if (q.isNull() || rect.isEmpty()) return;
    d_->drawQImage(q, rect, QRectF(0, 0, q.width(), q.height()), 1.0);
}

void ContextPrivate::drawQImage(const QImage& q, const Rect& rect, const QRectF& src, double fraction) {
    realizeClip();
    QPainter* p = painter;
    // Only the opacity and the transform change: set back by hand, cheaper than a saved state.
    const double opacity = p->opacity();
    const QTransform transform = p->worldTransform();
    // Multiplied with the context's alpha: 0.5 of an alpha of 0.5 draws at 0.25.
    p->setOpacity(opacity * std::clamp(fraction, 0.0, 1.0));
    if (flipped) {
        p->drawImage(qrect(rect), q, src);
    } else {
        // In an unflipped context the image would stand on its head. The origin moves to the
        // rectangle's top edge and y is mirrored: for a rectangle from y = 10 to 30 it sits at 30,
        // and the image runs 20 down from there.
        p->translate(rect.minX(), rect.maxY());
        p->scale(1, -1);
        p->drawImage(QRectF(0, 0, rect.maxX() - rect.minX(), rect.maxY() - rect.minY()), q, src);
    }
    p->setWorldTransform(transform);
    p->setOpacity(opacity);
}

void Context::drawText(const std::string& text, Point point) {
    if (text.empty()) return;
    // Must come before save(). A clip put on the painter after it would be dropped by restore(),
    // while the state no longer holds it either.
    d_->realizeClip();
    QPainter* p = d_->painter;
    p->save();
    p->translate(point.x, point.y);
    // Undoes the mirroring of the unflipped base, which would turn the letters upside down. The
    // point is the left end of the baseline.
    if (!d_->flipped) p->scale(1, -1);
    p->setFont(qfont(d_->state.font));
    p->setPen(qcolor(d_->state.fill));
    p->drawText(QPointF(0, 0), qs(text));
    p->restore();
}

void Context::drawTextInRect(const std::string& text, const Rect& rect, TextAlignment alignment) {
    if (text.empty() || rect.isEmpty()) return;
    d_->realizeClip();
    int flags = Qt::TextWordWrap | Qt::AlignTop |
                (alignment == TextAlignment::Center  ? Qt::AlignHCenter
                 : alignment == TextAlignment::Right ? Qt::AlignRight
                                                     : Qt::AlignLeft);
    QPainter* p = d_->painter;
    p->save();
    p->setFont(qfont(d_->state.font));
    p->setPen(qcolor(d_->state.fill));
    // The box starts at (0, 0), which the translation below puts at the rectangle's top left in
    // both orientations, so alignment and wrapping need no cases of their own.
    QRectF box(0, 0, rect.maxX() - rect.minX(), rect.maxY() - rect.minY());
    if (d_->flipped) {
        p->translate(rect.minX(), rect.minY());
    } else {
        p->translate(rect.minX(), rect.maxY());
        p->scale(1, -1);
    }
    // Text that does not fit is cut off at the rectangle. The restore below lifts this clip again.
    p->setClipRect(box, Qt::IntersectClip);
    p->drawText(box, flags, qs(text));
    p->restore();
}

// Measured from the font alone, so neither the transform nor the painter's state changes the
// result.
Size Context::measureText(const std::string& text) const { return measureText(text, d_->state.font); }

Size Context::measureText(const std::string& text, const ui::Font& font) const { return font.sizeOfString(text); }
}  // namespace gfx

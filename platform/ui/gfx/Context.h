#pragma once
// The drawing context views draw into: a graphics state stack (transform, clip, colours,
// line style, alpha, blend mode), a current path, fills, strokes, gradients, images and text.
// Coordinates are those of the view (unflipped unless the view is flipped); text and images
// are drawn upright either way.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/gfx/Path.h"

namespace ui {
class Image;
}

namespace gfx {
enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };
enum class BlendMode {
    Normal,
    Multiply,
    Screen,
    Overlay,
    Darken,
    Lighten,
    Difference,
    Plus,
    Copy,
    Clear,
    SourceIn,
    DestinationOut,
    SourceAtop,
    DestinationIn
};
enum class TextAlignment { Left, Center, Right };

struct Gradient {
    struct Stop {
        double location;  // 0..1
        ui::Color color;
    };
    std::vector<Stop> stops;

    Gradient() = default;
    Gradient(const ui::Color& start, const ui::Color& end) : stops{{0, start}, {1, end}} {}
    explicit Gradient(std::vector<Stop> s) : stops(std::move(s)) {}
};

// Whether a gradient also fills before its start and after its end.
enum GradientDrawingOptions : unsigned { kGradientDrawsBeforeStart = 1, kGradientDrawsAfterEnd = 2 };

class ContextPrivate;
// The pixels of a context's whole target at one moment (opaque; any thread may hold it).
struct PixelSnapshot;
// An image ready for drawing (opaque; any thread may hold it).
struct PreparedImage;
// A path ready for drawing with its fill rule (opaque; any thread may hold it, one context at a
// time draws with it).
struct PreparedPath;

class Context {
public:
    // A context drawing into an image (unflipped: y up from the image's bottom row). The image
    // must outlive the context; pixels are written when the context is destroyed or flush()ed.
    static std::unique_ptr<Context> forImage(const Ref<ui::Image>& image);

    explicit Context(std::unique_ptr<ContextPrivate> d);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    bool isFlipped() const;
    void flush();

    // Graphics state.
    void saveGState();
    void restoreGState();
    void translate(double tx, double ty);
    void scale(double sx, double sy);
    void rotate(double radians);
    void concat(const AffineTransform& t);
    AffineTransform ctm() const;  // relative to the view's coordinates
    void setFillColor(const ui::Color& c);
    const ui::Color& fillColor() const;
    void setStrokeColor(const ui::Color& c);
    void setLineWidth(double w);
    void setLineCap(LineCap cap);
    void setLineJoin(LineJoin join);
    void setMiterLimit(double limit);
    // Dash lengths in points, starting `phase` into the pattern; empty for solid lines.
    void setLineDash(double phase, const std::vector<double>& lengths);
    void setAlpha(double alpha);
    void setBlendMode(BlendMode mode);
    void setShouldAntialias(bool on);
    void setFont(const ui::Font& font);

    // The current path.
    void beginPath();
    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void curveTo(double c1x, double c1y, double c2x, double c2y, double x, double y);
    void arc(double cx, double cy, double radius, double startAngle, double endAngle, bool clockwise);
    void addRect(const Rect& r);
    void addRoundedRect(const Rect& r, double xRadius, double yRadius);
    void addEllipse(const Rect& r);
    void addPath(const Path& p);
    void closePath();
    const Path& currentPath() const;

    // Painting the current path consumes it.
    void fillPath(FillRule rule = FillRule::NonZero);
    void strokePath();
    void fillAndStrokePath(FillRule rule = FillRule::NonZero);
    // Intersects the clip with the current path.
    void clip(FillRule rule = FillRule::NonZero);
    void clipToRect(const Rect& r);
    Rect clipBoundingBox() const;

    // Shortcuts that leave the current path alone.
    void fillRect(const Rect& r);
    void strokeRect(const Rect& r);
    void clearRect(const Rect& r);
    void fillEllipse(const Rect& r);
    void strokeEllipse(const Rect& r);
    void fill(const Path& p, FillRule rule = FillRule::NonZero);
    void stroke(const Path& p);
    void strokeLine(Point from, Point to);
    // A path converted once into the form contexts paint: filling,
    // stroking or clipping to it gives the pixels of the same call with the path.
    static std::shared_ptr<const PreparedPath> preparePath(const Path& p, FillRule rule = FillRule::NonZero);
    void fill(const PreparedPath& p);
    void stroke(const PreparedPath& p);
    // Intersects the clip with the path; the current path stays.
    void clip(const PreparedPath& p);

    // Gradients fill the current clip.
    void drawLinearGradient(const Gradient& g, Point start, Point end, unsigned options = 0);
    void drawRadialGradient(const Gradient& g, Point startCenter, double startRadius, Point endCenter, double endRadius,
                            unsigned options = 0);

    // The image fills rect, upright; `fraction` multiplies the alpha.
    void drawImage(const ui::Image& image, const Rect& rect, double fraction = 1.0);
    void drawImage(const ui::Image& image, const Rect& rect, const Rect& sourceRect, double fraction = 1.0);
    // An image converted once into the pixels contexts paint (nullptr for an empty one): drawn
    // with drawPreparedImage it gives drawImage's pixels without converting it at every draw.
    static std::shared_ptr<const PreparedImage> prepareImage(const ui::Image& image);
    void drawPreparedImage(const PreparedImage& prepared, const Rect& rect);

    // Text in the fill colour and current font, with its baseline starting at `point`.
    void drawText(const std::string& text, Point point);
    // Text laid out inside rect (wrapping at words), from the rect's top.
    void drawTextInRect(const std::string& text, const Rect& rect, TextAlignment alignment = TextAlignment::Left);
    Size measureText(const std::string& text) const;
    Size measureText(const std::string& text, const ui::Font& font) const;

    // The pixels drawn so far over the whole target (a copy), and putting them back: every
    // pixel of a target of the same size becomes the snapshot's, whatever the transform,
    // clip, alpha or blend mode (left as they were). False for another size.
    std::shared_ptr<const PixelSnapshot> snapshotPixels() const;
    bool restorePixels(const PixelSnapshot& snapshot);

    ContextPrivate* impl() const { return d_.get(); }

private:
    std::unique_ptr<ContextPrivate> d_;
};
}  // namespace gfx

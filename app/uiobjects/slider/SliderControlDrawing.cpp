/*
 * Paints a slider into a graphics context from a precomputed layout and one colour set.
 * Colors::forSlider picks the set and Outline::update converts the paths; the draw functions then
 * run from background to overlays. drawBackground may save the graphics state and clip to the
 * outline, and drawRightEnv ends that clip, so the head and envelope parts must be drawn between
 * the two. Fonts, text sizes, rendered text images and colour sets are cached per thread, which
 * lets render threads work without a lock on these caches.
 */
#include "app/uiobjects/slider/SliderControlDrawing.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <tuple>

#include "app/foundation/additions/DrawingAdditions.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/uiobjects/slider/SliderBadges.h"
#include "app/uiobjects/slider/SliderColorTheme.h"
#include "app/uiobjects/slider/SliderUIObject.h"

namespace sliderdraw {
namespace {
using sliderlayout::Layout;
using sliderlayout::radiansForNormVal;
using sliderlayout::rotaryPointForNormVal;

gfx::Point centreOf(const Layout& l) { return {l.bg.midX(), l.bg.midY()}; }
gfx::Point rim(const Layout& l, double v) { return rotaryPointForNormVal(l.bg, v, false); }

bool fillWith(gfx::Context& ctx, const std::optional<ui::Color>& color) {
    if (!color) return false;
    ctx.setFillColor(*color);
    return true;
}

void banded(gfx::Context& ctx, const gfx::Rect& r, const std::optional<ui::Color>& color) {
    if (!color) return;
    bezierpaths::drawThreePieceGradientInRect(ctx, r, {color->red, color->green, color->blue, color->alpha});
}

// The wedge from the centre along the rim from the angle of `from` to the angle of `to`.
void fillWedge(gfx::Context& ctx, const Layout& l, double from, double to, bool clockwise) {
    // Angles fall as values rise, so a wedge growing from 0 upwards passes clockwise as true and
    // one running from 1 downwards passes false. The wedge reaches the centre; the outline clip is
    // what cuts it to the ring.
    const gfx::Point K = centreOf(l);
    ctx.beginPath();
    ctx.moveTo(K.x, K.y);
    const gfx::Point start = rim(l, from);
    ctx.lineTo(start.x, start.y);
    ctx.arc(K.x, K.y, l.bg.width() / 2, radiansForNormVal(from), radiansForNormVal(to), clockwise);
    ctx.closePath();
    ctx.fillPath();
}

void fillHandle(gfx::Context& ctx, const Layout& l, const gfx::Rect& handle, const Colors& c) {
    if (!fillWith(ctx, c.envHandle)) return;
    // A bar handle is cut to the bar because it is centred on its value: at an envelope minimum of
    // 0 it spans 8 points either side of the left edge, and just the right half is painted. The
    // dial handle is drawn whole.
    if (l.rotary)
        ctx.fillEllipse(handle);
    else if (gfx::Rect r = l.bg.intersection(handle); !r.isEmpty())
        ctx.fillRect(r);
}

// Looking fonts up and measuring text are the costly parts of a render: both are kept per
// thread (a render thread draws many sliders with few fonts and recurring texts).
constexpr size_t kMaxCached = 4096;

ui::Font fontOf(const Value& attribs) {
    const Value& marker = attribs["NSFont"];
    const std::string name = marker["$fontName"].isString() ? marker["$fontName"].asString() : std::string();
    const double size = marker["$fontSize"].toDouble(10);
    thread_local std::map<std::pair<std::string, double>, ui::Font> fonts;
    auto it = fonts.find({name, size});
    if (it != fonts.end()) return it->second;
    ui::Font font;
    // A marker that gives no font falls back to the system font at the requested size if that lies
    // between 0 and 200, else at 10. The fallback is cached too, so a bad marker is not looked up
    // again on each draw.
    if (auto f = keyedarchive::fontFromValue(marker))
        font = *f;
    else
        font = ui::Font::systemFont(std::isfinite(size) && size > 0 && size < 200 ? size : 10);
    // A full cache is emptied whole rather than trimmed entry by entry. The font is returned by
    // value, so clearing does not affect fonts handed out earlier.
    if (fonts.size() >= kMaxCached) fonts.clear();
    fonts.emplace(std::pair{name, size}, font);
    return font;
}

double descenderOf(const ui::Font& font) {
    thread_local std::map<std::tuple<std::string, double, bool, bool>, double> descenders;
    auto key = std::tuple{font.familyName(), font.pointSize(), font.bold(), font.italic()};
    auto it = descenders.find(key);
    if (it != descenders.end()) return it->second;
    const double d = font.descender();
    if (descenders.size() >= kMaxCached) descenders.clear();
    descenders.emplace(std::move(key), d);
    return d;
}

// A text's font and colour as its attributes give them, with the font's key parts read once.
struct TextStyle {
    ui::Font font;
    // These repeat what the font can answer, so that building the cache keys in measured() and
    // drawTextInStyle() does not ask the font again for each text.
    std::string family;
    double pointSize = 0;
    bool bold = false, italic = false;
    ui::Color color;
};

TextStyle styleFrom(const Value& attribs) {
    TextStyle s;
    s.font = fontOf(attribs);
    s.family = s.font.familyName();
    s.pointSize = s.font.pointSize();
    s.bold = s.font.bold();
    s.italic = s.font.italic();
    s.color = keyedarchive::colorFromValue(attribs["NSColor"]).value_or(ui::Color::blackColor());
    return s;
}

// The style of a text's shared attributes, worked out once per thread and attribute set (the
// entry holds the set, so its address is not reused while the entry lasts). The answer stays
// valid when a later call starts the cache afresh.
std::shared_ptr<const TextStyle> styleOf(const std::shared_ptr<const Value>& attribs) {
    struct Entry {
        std::shared_ptr<const Value> attribs;
        std::shared_ptr<const TextStyle> style;
    };
    thread_local std::map<const Value*, Entry> styles;
    // Stands in for a null attribute pointer, which is cached under the null key like any other
    // set.
    static const Value kNone;
    auto it = styles.find(attribs.get());
    if (it != styles.end()) return it->second.style;
    if (styles.size() >= kMaxCached) styles.clear();
    auto style = std::make_shared<const TextStyle>(styleFrom(attribs ? *attribs : kNone));
    styles.emplace(attribs.get(), Entry{attribs, style});
    return style;
}

gfx::Size measured(const TextStyle& style, const std::string& text) {
    thread_local std::map<std::tuple<std::string, double, bool, bool, std::string>, gfx::Size> sizes;
    // The colour is left out because it does not change the size, so texts that differ only in
    // colour share an entry. Sizes are in points, independent of the context's scale.
    auto key = std::tuple{style.family, style.pointSize, style.bold, style.italic, text};
    auto it = sizes.find(key);
    if (it != sizes.end()) return it->second;
    const gfx::Size size = style.font.sizeOfString(text);
    if (sizes.size() >= kMaxCached) sizes.clear();
    sizes.emplace(std::move(key), size);
    return size;
}

// Draws a non-empty text in its style, as drawText does.
void drawTextInStyle(gfx::Context& ctx, const std::string& text, const TextStyle& style, gfx::Point p);
}  // namespace

Colors Colors::fromDict(const Value& set) {
    auto c = [&](const char* key) { return keyedarchive::colorFromValue(set[key]); };
    const double radius = set["radius"].toDouble(0);
    // The values are matched to the fields by position, so this list must keep the order in which
    // Colors declares them. A key that holds no colour leaves its field empty, and the draw
    // functions then skip that part.
    Colors colors{c("SliderColorBG"),     c("SliderColorStroke"),      c("SliderColorFill"),
                  c("SliderColorSlider"), c("SliderColorEnv"),         c("SliderColorEnvHandle"),
                  c("SliderColorIPs"),    c("SliderColorUnlockedIPs"), c("SliderColorPresetFill")};
    colors.radius = std::isfinite(radius) ? radius : 0;
    return colors;
}

std::optional<Colors> Colors::forSlider(const SliderUIObject& slider) {
    struct Cache {
        // Holding the theme keeps its address from being reused, so comparing pointers is enough
        // to notice a newly published one.
        slidercolors::Theme theme;
        std::optional<Colors> sets[2][2];
    };
    thread_local Cache cache;
    slidercolors::Theme theme = slidercolors::current();
    if (cache.theme != theme) {
        cache.theme = theme;
        for (bool selected : {false, true})
            for (bool sync : {false, true}) {
                const Value& set = (*theme)[selected ? "selected" : "unselected"][sync ? "sync" : "unsync"];
                cache.sets[selected][sync] = set.isDictionary() ? std::optional(fromDict(set)) : std::nullopt;
            }
    }
    // The bools index as [selected][sync], the same order as the loops above. The set is returned
    // as a copy, so a render keeps its colours even if this thread's cache is refilled later.
    return cache.sets[slider.inspected()][slider.usingAReceiver()];
}

namespace {
bool samePath(const std::shared_ptr<const gfx::Path>& a, const std::shared_ptr<const gfx::Path>& b) {
    if (a == b) return true;
    if (!a || !b) return false;
    // Both ranges are given with their ends, so paths with different element counts compare as
    // unequal instead of reading past the shorter one.
    return std::equal(a->elements().begin(), a->elements().end(), b->elements().begin(), b->elements().end(),
                      [](const gfx::Path::Element& x, const gfx::Path::Element& y) {
                          return x.type == y.type && std::equal(std::begin(x.points), std::end(x.points), y.points);
                      });
}
}  // namespace

void Outline::update(const std::shared_ptr<const gfx::Path>& outline,
                     const std::shared_ptr<const gfx::Path>& bandPath) {
    // The second test compares presence: if an outline exists but has no converted path, it is
    // converted again even though the path itself is unchanged.
    if (!samePath(outline, bgPath) || !clip != !outline) clip = outline ? gfx::Context::preparePath(*outline) : nullptr;
    // The new pointer is stored even when the contents matched, so the next update with the same
    // shared path ends at the pointer test in samePath().
    bgPath = outline;
    // The band holds an outer and an inner outline. The even-odd rule leaves the area inside both
    // unpainted, so filling it gives a thin frame and not a solid bar.
    if (!samePath(bandPath, barBand) || !band != !bandPath)
        band = bandPath ? gfx::Context::preparePath(*bandPath, gfx::FillRule::EvenOdd) : nullptr;
    barBand = bandPath;
}

bool clipToOutline(gfx::Context& ctx, const Outline& outline) {
    if (!outline.clip) return false;
    // The state is saved before clipping because a clip can only be narrowed; restoring is the way
    // to remove it. A caller that gets true owes one restoreGState().
    ctx.saveGState();
    ctx.beginPath();
    ctx.clip(*outline.clip);
    return true;
}

bool drawBackground(gfx::Context& ctx, const Layout& l, const std::optional<Colors>& colors, const Outline& outline,
                    const std::optional<ui::Color>& clearColor) {
    // This path returns false because nothing was saved. Passing true on to drawRightEnv here
    // would restore a state that belongs to someone else.
    if (!colors) {
        if (fillWith(ctx, clearColor)) ctx.fillRect(l.bg);
        return false;
    }
    const bool saved = clipToOutline(ctx, outline);
    if (l.rotary) {
        // The fill covers the whole dial rectangle, and the clip set just above limits it to the
        // ring.
        if (fillWith(ctx, colors->bg)) ctx.fillRect(l.bg);
    } else {
        banded(ctx, l.bg, colors->bg);
    }
    return saved;
}

void drawHead(gfx::Context& ctx, const Layout& l, const Colors& c, double value, double fillValue) {
    const gfx::Rect& b = l.bg;
    if (!l.rotary) {
        // A strip one point wide marks the fill origin, and its union with the head covers the
        // span in either direction. With a bar 100 wide from x 0, origin 0.5 and value 0.8, the
        // strip is 50 to 51, the head 77.5 to 82.5 and the fill 50 to 82.5. At value 0.2 the fill
        // runs from 17.5 to 51.
        const gfx::Rect origin(b.x() + b.width() * fillValue, b.y(), 1, b.height());
        banded(ctx, origin.unionWith(l.head), c.fill);
        if (fillWith(ctx, c.slider)) ctx.fillRect(l.head);
        return;
    }
    // Equal values would give an empty wedge, so they are skipped. Otherwise the last arc argument
    // follows the sign of the change, so the arc takes the short way from origin to value and not
    // the way round through the gap.
    if (value != fillValue && fillWith(ctx, c.fill)) {
        const gfx::Point K = centreOf(l), start = rim(l, fillValue);
        ctx.beginPath();
        ctx.moveTo(start.x, start.y);
        ctx.arc(K.x, K.y, b.width() / 2, radiansForNormVal(fillValue), radiansForNormVal(value), value > fillValue);
        ctx.lineTo(K.x, K.y);
        ctx.closePath();
        ctx.fillPath();
    }
    if (fillWith(ctx, c.slider)) ctx.fillEllipse(l.head);
}

void drawLeftEnv(gfx::Context& ctx, const Layout& l, const Colors& c, double minEnv, bool inspected) {
    const gfx::Rect& b = l.bg;
    // On the bar the handle's middle sits at the envelope minimum, so its distance from the left
    // edge is the width to shade: 50 points for a minimum of 0.25 on a bar 200 wide. At 0 nothing
    // is shaded.
    if (fillWith(ctx, c.env)) {
        if (l.rotary)
            fillWedge(ctx, l, 0, minEnv, true);
        else if (double w = l.leftEnv.midX() - b.x(); w > 0)
            ctx.fillRect(gfx::Rect(b.x(), b.y(), w, b.height()));
    }
    if (inspected) fillHandle(ctx, l, l.leftEnv, c);
}

void drawRightEnv(gfx::Context& ctx, const Layout& l, const Colors& c, double maxEnv, bool inspected,
                  bool restoreClip) {
    const gfx::Rect& b = l.bg;
    // Mirrors the left side. With a maximum of 0.75 on a bar 200 wide, the shade starts 150 points
    // in and is 50 wide.
    if (fillWith(ctx, c.env)) {
        if (l.rotary)
            fillWedge(ctx, l, 1, maxEnv, false);
        else if (double w = (1 - maxEnv) * b.width(); w > 0)
            ctx.fillRect(gfx::Rect(l.rightEnv.midX(), b.y(), w, b.height()));
    }
    if (inspected) fillHandle(ctx, l, l.rightEnv, c);
    // Runs whatever the colours or handles did, since it balances the save made by drawBackground.
    // What is drawn afterwards, such as marks and presets, is no longer clipped to the outline.
    if (restoreClip) ctx.restoreGState();
}

void drawMark(gfx::Context& ctx, const Layout& l, const gfx::Rect& r, const Colors& c, bool marksLocked,
              const gfx::Rect& bounds) {
    const std::optional<ui::Color>& color = marksLocked ? c.ips : c.unlockedIPs;
    if (!color) return;
    ctx.setFillColor(*color);
    ctx.setStrokeColor(*color);
    const gfx::Point mid(r.midX(), r.midY());
    if (!l.rotary) {
        // Truncating x puts the one-point line on a whole point, so it stays sharp while the mark
        // moves by fractions.
        ctx.fillRect(gfx::Rect(std::trunc(mid.x), bounds.minY(), 1, bounds.height()));
        if (!marksLocked) ctx.fillRect(r);
        return;
    }
    const gfx::Point K = centreOf(l);
    // Halving twice gives the quarter point. For a mark 40 points from the centre, half lies at 20
    // and the line ends at 30, so it is 10 points long.
    const gfx::Point half((K.x + mid.x) / 2, (K.y + mid.y) / 2);
    ctx.setLineWidth(1);
    ctx.strokeLine(mid, gfx::Point((half.x + mid.x) / 2, (half.y + mid.y) / 2));
    if (!marksLocked) ctx.fillEllipse(r);
}

void drawPreset(gfx::Context& ctx, const gfx::Rect& rect, const Colors& c, int index, int count,
                const std::string& label, const Value& labelAttribs) {
    if (fillWith(ctx, c.presetFill)) {
        if (index != 0 && count != index + 1) {
            ctx.fillRect(rect);
        } else {
            // Index 0 is tested first, so a lone preset is rounded on the left and square on the
            // right.
            const unsigned corners = index == 0 ? bezierpaths::kCornerMinXMaxY | bezierpaths::kCornerMinXMinY
                                                : bezierpaths::kCornerMaxXMaxY | bezierpaths::kCornerMaxXMinY;
            ctx.fill(bezierpaths::roundRectPathInRect(rect, 5, corners));
        }
    }
    // The label does not depend on the fill: without a preset fill colour the text is still drawn,
    // centred in the button.
    if (label.empty()) return;
    const TextStyle style = styleFrom(labelAttribs);
    const gfx::Size s = measured(style, label);
    drawTextInStyle(ctx, label, style, gfx::Point(rect.midX() - s.width / 2, rect.midY() - s.height / 2));
}

gfx::Size textSize(const std::string& text, const Value& attribs) { return measured(styleFrom(attribs), text); }

void drawText(gfx::Context& ctx, const std::string& text, const Value& attribs, gfx::Point p) {
    if (!text.empty()) drawTextInStyle(ctx, text, styleFrom(attribs), p);
}

namespace {
void drawTextInStyle(gfx::Context& ctx, const std::string& text, const TextStyle& style, gfx::Point p) {
    const ui::Font& font = style.font;
    const ui::Color& color = style.color;
    const gfx::AffineTransform m = ctx.ctm();
    // The scale is the length of the transformed x unit, so rotation does not alter it. The lower
    // bound keeps the divisions by scale below finite when the transform collapses to zero.
    const double scale = std::max(std::hypot(m.a, m.b), 1e-3);
    // Kept in the form contexts paint, so a draw converts nothing.
    struct TextImage {
        std::shared_ptr<const gfx::PreparedImage> prepared;
        int width, height;
    };
    thread_local std::map<std::tuple<std::string, double, bool, bool, uint32_t, double, std::string>, TextImage> images;
    auto key = std::tuple{style.family, style.pointSize, style.bold, style.italic, color.rgba8(), scale, text};
    auto it = images.find(key);
    if (it == images.end()) {
        const gfx::Size size = measured(style, text);
        // The two extra pixels leave a one-pixel margin on each side for glyph edges that spill
        // over the measured box. At scale 2, a text of 30 by 12 points gets an image of 62 by 26
        // pixels.
        Ref<ui::Image> image =
            ui::Image::make(int(std::ceil(size.width * scale)) + 2, int(std::ceil(size.height * scale)) + 2);
        if (!image) return;
        {
            // The inner block ends the context's life before the image is converted for painting.
            std::unique_ptr<gfx::Context> c = gfx::Context::forImage(image);
            c->scale(scale, scale);
            c->setFont(font);
            c->setFillColor(color);
            // The offset of 1 / scale is one pixel, the margin. Subtracting the descender places
            // the text by the bottom of its box instead of by its baseline.
            c->drawText(text, gfx::Point(1 / scale, 1 / scale - descenderOf(font)));
            c->flush();
        }
        std::shared_ptr<const gfx::PreparedImage> prepared = gfx::Context::prepareImage(*image);
        if (!prepared) return;
        // Images take more memory than sizes or fonts, so this cache is emptied at 1024 entries, a
        // quarter of the others' limit.
        if (images.size() >= kMaxCached / 4) images.clear();
        it = images.emplace(std::move(key), TextImage{std::move(prepared), image->width(), image->height()}).first;
    }
    const TextImage& image = it->second;
    // Rounding to whole points keeps a cached image from being resampled at fractional offsets,
    // and the margin is then taken off again. At scale 2, x 10.4 becomes 10 and the image starts
    // at 9.5.
    const gfx::Point at(std::round(p.x) - 1 / scale, std::round(p.y) - 1 / scale);
    ctx.drawPreparedImage(*image.prepared, gfx::Rect(at.x, at.y, image.width / scale, image.height / scale));
}
}  // namespace

TextPlacement placeTexts(const gfx::Rect& B, gfx::Size v, gfx::Size n) {
    TextPlacement t{
        gfx::Rect(B.x() + B.width() - v.width - 2, B.y() + B.height() / 2 - v.height / 2, v.width, v.height),
        gfx::Rect(B.x() + 2, B.y() + B.height() / 2 - n.height / 2, n.width, n.height)};
    // Texts that collide are moved to opposite edges, the name to the high y edge and the value to
    // the low one. In a 100 by 30 box, a value 60 wide spans 38 to 98 and a name 50 wide spans 2
    // to 52, so with heights of 12 they move from y 9 to y 18 and y 0.
    if (t.value.intersects(t.name)) {
        t.name.origin.y = B.y() + B.height() - n.height;
        t.value.origin.y = B.y();
    }
    return t;
}

void drawDecorations(gfx::Context& ctx, const Layout& l, const Colors& c, const Outline& outline,
                     const SliderUIObject& slider) {
    // The band gives the bar its frame as a fill. A dial layout has no band, so its ring outline
    // is stroked instead.
    if (c.stroke && outline.band) {
        ctx.setFillColor(*c.stroke);
        ctx.fill(*outline.band);
    } else if (outline.clip && c.stroke) {
        ctx.setStrokeColor(*c.stroke);
        ctx.setLineWidth(1);
        ctx.stroke(*outline.clip);
    }
    const Ref<UIObjectText>& valueText = slider.valueText();
    const Ref<UIObjectText>& nameText = slider.sliderNameText();
    if (valueText && nameText) {
        const std::string value = valueText->string(), name = nameText->string();
        const std::shared_ptr<const TextStyle> valueStyle = styleOf(valueText->sharedFontAttributes());
        const std::shared_ptr<const TextStyle> nameStyle = styleOf(nameText->sharedFontAttributes());
        const TextPlacement t = placeTexts(l.bg, measured(*valueStyle, value), measured(*nameStyle, name));
        if (!value.empty()) drawTextInStyle(ctx, value, *valueStyle, t.value.origin);
        if (!name.empty()) drawTextInStyle(ctx, name, *nameStyle, t.name.origin);
        const std::vector<Ref<ui::Image>> badges = SliderBadges::stateBadgesToDraw(slider);
        if (!badges.empty()) {
            ctx.saveGState();
            // This mode paints where the image already has coverage and keeps its alpha, so a
            // badge cannot spill outside the slider's shape.
            ctx.setBlendMode(gfx::BlendMode::SourceAtop);
            double x = t.value.x();
            const double size = SliderBadges::kBadgeSize;
            for (const auto& image : badges) {
                // Stepping before drawing leaves a gap next to the value text as well. With the
                // value at x 60, three badges land at 45, 30 and 15.
                x -= size + SliderBadges::kBadgeSpacing;
                ctx.drawImage(*image, gfx::Rect(x, l.bg.height() / 2 - 6.5, size, size), gfx::Rect(0, 0, size, size));
            }
            ctx.restoreGState();
        }
    }
    if (slider.lockUIFlag())
        if (auto lock = SliderBadges::lockIcon()) ctx.drawImage(*lock, l.lockIcon);
}

void drawOverlays(gfx::Context& ctx, const Layout& l, const Overlay& o) {
    ctx.saveGState();
    if (!o.enabled) {
        if (o.clearColor) {
            // The veil fades what is already drawn towards the clear colour and leaves transparent
            // pixels transparent. The clear colour's own alpha is replaced by 0.65.
            ctx.setBlendMode(gfx::BlendMode::SourceAtop);
            ctx.setFillColor(ui::Color{o.clearColor->red, o.clearColor->green, o.clearColor->blue, 0.65});
            ctx.fillRect(o.bounds);
        }
    } else if (!o.preventClickInspect) {
        // Adding light keeps the slider readable beneath the tint, and the learn tint and drop
        // highlight can build up on each other.
        ctx.setBlendMode(gfx::BlendMode::Plus);
        if (o.hardwareLearn) {
            ctx.setFillColor(o.hlmColor);
            ctx.fillRect(l.bg);
        }
        if (o.dataSourceDrop || o.oscSendDrop) {
            // When both drop flags are set, the data source wins and the highlight is red.
            ctx.setFillColor(o.dataSourceDrop ? ui::Color::redColor() : ui::Color::greenColor());
            ctx.fillRect(o.bounds);
        }
    }
    ctx.restoreGState();
}

}  // namespace sliderdraw

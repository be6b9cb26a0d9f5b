/*
 * Turns a string and its style into packed vertex bytes and plays them back with fixed-function GL
 * calls. Setters store a new value under propLock_ and raise needsNewVBO_ for a change; the next
 * draw, or labelSize(), then runs _updateVBOMem. That step asks the font's atlas for glyph
 * rectangles and writes background fans, background quads, text quads and outline, in that order.
 * drawInContext walks the same order with a running byte offset, so the counts, the layout and the
 * draw loops must change together.
 */
#include "kits/glkit/text/FontAtlasLabel.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstring>

#include "kits/glkit/text/FontAtlas.h"
#include "kits/glkit/text/GlyphRasterizer.h"
#include "kits/glkit/text/KXGLDynamicTextLabel.h"
#include "platform/bufferpool/KXBuffer.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/Log.h"
#include "platform/gl/ContextLock.h"

namespace {
constexpr double kPi = 3.14159265358979323846;

// "Family", "Family-Bold", "Family-Italic" or "Family-BoldItalic" as a font of that size.
std::optional<gfx::FontDescription> fontNamed(const std::string& name, double size) {
    struct Suffix {
        const char* text;
        bool bold, italic;
    };
    static const Suffix suffixes[] = {{"-BoldItalic", true, true}, {"-Bold", true, false}, {"-Italic", false, true}};
    std::string family = name;
    bool bold = false, italic = false;
    for (const Suffix& s : suffixes) {
        const size_t n = std::strlen(s.text);
        // The strict size test leaves a name that is nothing but a suffix, such as "-Bold", whole.
        // "Foo-Bold" becomes family "Foo" with bold set.
        if (family.size() > n && family.compare(family.size() - n, n, s.text) == 0) {
            family.resize(family.size() - n);
            bold = s.bold;
            italic = s.italic;
            break;
        }
    }
    // Written as a negated comparison so that a NaN size is refused as well as zero and negative
    // ones.
    if (!(size > 0) || !glyphs::familyExists(family)) return std::nullopt;
    return gfx::FontDescription{family, size, bold, italic};
}

gfx::ColorValue colorOf(const uint8_t* c) { return gfx::ColorValue::fromRGBA8(c[0], c[1], c[2], c[3]); }
constexpr gfx::ColorValue kWhite{1, 1, 1, 1}, kClear{0, 0, 0, 0};
}  // namespace

gfx::FontDescription FontAtlasLabel::defaultFont() { return gfx::FontDescription::systemFont(12); }

FontAtlasLabel::FontAtlasLabel() = default;

FontAtlasLabel::~FontAtlasLabel() = default;

// Sets only the font; the other properties keep the initial values given in the class. Each
// factory ends up here before it stores its own arguments.
void FontAtlasLabel::generalInit() { font_ = defaultFont(); }

Ref<FontAtlasLabel> FontAtlasLabel::initWithString(const std::string& string, double backingMultiplier,
                                                   bool antialias) {
    Ref<FontAtlasLabel> label = makeObject<FontAtlasLabel>();
    label->generalInit();
    label->string_ = string;
    // Same rule as setBackingMultiplier: the rebuild divides by this value, so it must stay above
    // zero.
    label->backingMultiplier_ = backingMultiplier > 0 ? backingMultiplier : 1.0;
    label->antialias_ = antialias;
    return label;
}

Ref<FontAtlasLabel> FontAtlasLabel::initWithString(const std::string& string, double backingMultiplier) {
    return initWithString(string, backingMultiplier, true);
}

Ref<FontAtlasLabel> FontAtlasLabel::initWithString(const std::string& string, const std::string& fontName,
                                                   double fontSize) {
    return initWithString(string, fontNamed(fontName, fontSize));
}

Ref<FontAtlasLabel> FontAtlasLabel::initWithString(const std::string& string,
                                                   const std::optional<gfx::FontDescription>& font) {
    Ref<FontAtlasLabel> label = initWithString(string);
    label->setFont(font);
    return label;
}

Ref<FontAtlasLabel> FontAtlasLabel::initWithString(const std::string& string) {
    Ref<FontAtlasLabel> label = makeObject<FontAtlasLabel>();
    label->generalInit();
    label->string_ = string;
    return label;
}

void FontAtlasLabel::prepareToBeDeleted() {
    // The token is moved out under the lock but invalidated after the lock is released, so
    // propLock_ is not held while the notification center removes the observer.
    NotificationToken observer;
    {
        std::lock_guard guard(propLock_);
        vbo_.reset();
        vboMem_.clear();
        atlasBuffer_.reset();
        observer = std::move(atlasObserver_);
    }
    if (observer) observer->invalidate();
    Object::prepareToBeDeleted();
}

std::string FontAtlasLabel::string() const {
    std::lock_guard guard(propLock_);
    return string_;
}

void FontAtlasLabel::setString(const std::optional<std::string>& string) {
    std::lock_guard guard(propLock_);
    // An equal string keeps the built vertices. nullopt skips this test and marks them stale even
    // if the string is already empty.
    if (string && *string == string_) return;
    string_ = string.value_or("");
    needsNewVBO_ = true;
}

gfx::FontDescription FontAtlasLabel::font() const {
    std::lock_guard guard(propLock_);
    return font_;
}

void FontAtlasLabel::setFont(const std::optional<gfx::FontDescription>& font) {
    std::lock_guard guard(propLock_);
    const gfx::FontDescription next = font.value_or(defaultFont());
    // The comparison has to come before the assignment below, or it would compare the new font
    // with itself.
    markChangedIf(!(next == font_));
    font_ = next;
}

double FontAtlasLabel::backingMultiplier() const { return lockedGet(backingMultiplier_); }

void FontAtlasLabel::setBackingMultiplier(double multiplier) {
    std::lock_guard guard(propLock_);
    const double next = multiplier > 0 ? multiplier : 1.0;
    markChangedIf(next != backingMultiplier_);
    backingMultiplier_ = next;
}

bool FontAtlasLabel::antialias() const { return lockedGet(antialias_); }

void FontAtlasLabel::setAntialias(bool antialias) { lockedSet(antialias_, antialias); }

void FontAtlasLabel::setChannels(uint8_t* target, double r, double g, double b, double a) {
    // The stored form is four bytes, so two inputs that round down to the same bytes count as no
    // change and cause no rebuild.
    const uint8_t next[4] = {glkitcolor::channelByte(r), glkitcolor::channelByte(g), glkitcolor::channelByte(b),
                             glkitcolor::channelByte(a)};
    std::lock_guard guard(propLock_);
    markChangedIf(std::memcmp(target, next, 4) != 0);
    std::memcpy(target, next, 4);
}

void FontAtlasLabel::setColorFrom(uint8_t* target, const std::optional<KXSpacedColor>& color,
                                  const gfx::ColorValue& fallback) {
    // Starts as the fallback, which is used as it is when no colour is given; a successful
    // conversion overwrites it.
    double c[4] = {fallback.red, fallback.green, fallback.blue, fallback.alpha};
    if (color && !glkitcolor::getDevRGBComponents(*color, c)) {
        // Leaving before setChannels keeps the old bytes and the built vertices.
        KXLog("\t\terr: colour not convertible to device RGB, %s", __func__);
        return;
    }
    setChannels(target, c[0], c[1], c[2], c[3]);
}

gfx::ColorValue FontAtlasLabel::fgColor() const {
    std::lock_guard guard(propLock_);
    return colorOf(fgColors_);
}
void FontAtlasLabel::setFGColor(const std::optional<KXSpacedColor>& color) { setColorFrom(fgColors_, color, kWhite); }
gfx::ColorValue FontAtlasLabel::bgColor() const {
    std::lock_guard guard(propLock_);
    return colorOf(bgColors_);
}
void FontAtlasLabel::setBGColor(const std::optional<KXSpacedColor>& color) { setColorFrom(bgColors_, color, kClear); }
gfx::ColorValue FontAtlasLabel::strokeColor() const {
    std::lock_guard guard(propLock_);
    return colorOf(strokeColors_);
}
void FontAtlasLabel::setStrokeColor(const std::optional<KXSpacedColor>& color) {
    setColorFrom(strokeColors_, color, kClear);
}
void FontAtlasLabel::setTextColor(double r, double g, double b, double a) { setChannels(fgColors_, r, g, b, a); }
void FontAtlasLabel::setBGColor(double r, double g, double b, double a) { setChannels(bgColors_, r, g, b, a); }
void FontAtlasLabel::setStrokeColor(double r, double g, double b, double a) { setChannels(strokeColors_, r, g, b, a); }

gfx::Size FontAtlasLabel::padding() const { return lockedGet(padding_); }
void FontAtlasLabel::setPadding(gfx::Size padding) { lockedSet(padding_, padding); }
gfx::Point FontAtlasLabel::drawOrigin() const { return lockedGet(drawOrigin_); }
void FontAtlasLabel::setDrawOrigin(gfx::Point origin) { lockedSet(drawOrigin_, origin); }
uint64_t FontAtlasLabel::roundFlag() const { return lockedGet(roundFlag_); }
void FontAtlasLabel::setRoundFlag(uint64_t mask) { lockedSet(roundFlag_, mask); }
double FontAtlasLabel::roundAmount() const { return lockedGet(roundAmount_); }
void FontAtlasLabel::setRoundAmount(double radius) { lockedSet(roundAmount_, radius); }
bool FontAtlasLabel::cacheAsVBO() const { return lockedGet(cacheAsVBO_); }
void FontAtlasLabel::setCacheAsVBO(bool cache) { lockedSet(cacheAsVBO_, cache); }

void FontAtlasLabel::setFontAttributes(const std::optional<KXFontAttributes>& attributes) {
    // Missing attributes, and missing members of given ones, leave the matching property alone
    // instead of resetting it. Each setter locks for itself, because propLock_ is not recursive
    // and cannot be held around them.
    if (!attributes) return;
    if (attributes->font) setFont(attributes->font);
    if (attributes->foregroundColor) setFGColor(attributes->foregroundColor);
    if (attributes->backgroundColor) setBGColor(attributes->backgroundColor);
}

void FontAtlasLabel::setFontName(const std::string& name) {
    // Keeps the current size and changes only the face. An unknown family gives no font, and the
    // label keeps the one it has.
    std::optional<gfx::FontDescription> named = fontNamed(name, fontSize());
    if (named) setFont(named);
}

void FontAtlasLabel::setFontSize(double size) {
    const gfx::FontDescription current = font();
    // Zero, negative and NaN sizes are ignored.
    if (size > 0 && size != current.pointSize) setFont(current.withSize(size));
}

double FontAtlasLabel::fontSize() const {
    std::lock_guard guard(propLock_);
    return font_.pointSize;
}

void FontAtlasLabel::drawAtPoint(gfx::Point point, const Ref<gl::Context>& ctx, double maxWidth,
                                 double sizeMultiplier) {
    // The origin is baked into the vertices, so drawing at a new point triggers a rebuild, while
    // drawing again at the same point reuses them. Each setter releases the lock before
    // drawInContext takes it.
    setDrawOrigin(point);
    if (sizeMultiplier > 0) setLocalToBackingBoundsMultiplier(sizeMultiplier);
    drawInContext(ctx, int32_t(maxWidth));
}

void FontAtlasLabel::drawAtPoint(gfx::Point point, const Ref<gl::Context>& ctx, double maxWidth) {
    setDrawOrigin(point);
    drawInContext(ctx, int32_t(maxWidth));
}

void FontAtlasLabel::drawAtPoint(gfx::Point point, const Ref<gl::Context>& ctx) {
    setDrawOrigin(point);
    drawInContext(ctx, -1);
}

void FontAtlasLabel::drawInContext(const Ref<gl::Context>& ctx) {
    // A null context is dropped silently here; the overload with a width logs it.
    if (ctx) drawInContext(ctx, -1);
}

void FontAtlasLabel::updateVBOMem() {
    std::lock_guard guard(propLock_);
    _updateVBOMem();
}

// Only the atomic flag is touched; the rebuild itself waits for the next draw or labelSize().
void FontAtlasLabel::fontAtlasUpdateNotification(const Notification&) { needsNewVBO_ = true; }

gfx::Size FontAtlasLabel::labelSize() {
    std::lock_guard guard(propLock_);
    // Calls the underscore version, since updateVBOMem() would try to take the lock already held
    // here.
    if (needsNewVBO_) _updateVBOMem();
    return labelBoundingSize_;
}

FontAtlasLabel::Counts FontAtlasLabel::counts() const {
    std::lock_guard guard(propLock_);
    return {bgTriFanCount_, bgTriStripVertCount_, charVertCount_, strokeVertCount_, uint64_t(vboMem_.size())};
}

std::vector<uint8_t> FontAtlasLabel::copyVertexData() const {
    std::lock_guard guard(propLock_);
    return vboMem_;
}

Ref<KXBuffer> FontAtlasLabel::vbo() const {
    std::lock_guard guard(propLock_);
    return vbo_;
}

// The caller must hold propLock_. Counts are settled first, then sizes, then one buffer is filled
// front to back through a pointer that moves along with each write.
void FontAtlasLabel::_updateVBOMem() {
    vbo_.reset();
    vboMem_.clear();
    const double m = backingMultiplier_;
    const double r = roundAmount_;
    // Rounding needs both a corner bit and a positive radius; otherwise the background is one quad
    // and the outline four points.
    const bool rounded = roundFlag_ != 0 && r > 0;
    auto cornerRounded = [&](uint64_t bit) { return rounded && (roundFlag_ & bit) != 0; };
    if (rounded) {
        bgTriFanCount_ = 0;
        strokeVertCount_ = 0;
        for (uint64_t bit : {uint64_t(1), uint64_t(2), uint64_t(4), uint64_t(8)}) {
            // One fan per rounded corner. In the outline a rounded corner takes the five points of
            // a four-step arc and a square one takes a single point: mask 5 gives 2 fans and 5 + 1
            // + 5 + 1 = 12 outline points.
            bgTriFanCount_ += cornerRounded(bit) ? 1 : 0;
            strokeVertCount_ += cornerRounded(bit) ? 5 : 1;
        }
        // Five separate quads of four vertices: the centre and four side strips.
        bgTriStripVertCount_ = 20;
    } else {
        bgTriFanCount_ = 0;
        bgTriStripVertCount_ = 4;
        strokeVertCount_ = 4;
    }
    // Fully transparent parts get no vertices at all, so neither the buffer nor the draw loops
    // spend anything on them.
    if (bgColors_[3] == 0) bgTriFanCount_ = bgTriStripVertCount_ = 0;
    if (strokeColors_[3] == 0) strokeVertCount_ = 0;
    charVertCount_ = 0;

    Ref<FontAtlas> atlas = FontAtlas::fontAtlasForFont(font_);
    // Registers again only when the font now leads to another atlas or no observer exists yet. The
    // old token is invalidated first, so the label stops hearing from an atlas it no longer uses.
    if (atlas != observedAtlas_.lock() || !atlasObserver_) {
        if (atlasObserver_) atlasObserver_->invalidate();
        // The handler holds a weak reference, so the registration does not keep the label alive; a
        // notice that arrives after the label is gone does nothing.
        WeakRef<FontAtlasLabel> weakSelf = std::static_pointer_cast<FontAtlasLabel>(shared_from_this());
        atlasObserver_ = FontAtlas::notificationCenter().addObserver(FontAtlas::kFontAtlasBufferRefreshNotification,
                                                                     atlas, [weakSelf](const Notification& note) {
                                                                         if (Ref<FontAtlasLabel> self = weakSelf.lock())
                                                                             self->fontAtlasUpdateNotification(note);
                                                                     });
        observedAtlas_ = atlas;
    }
    // Leaves needsNewVBO_ set, so the next draw or labelSize() tries again.
    if (!atlas) return;
    atlasBuffer_ = atlas->atlasBuffer();
    const std::vector<Ref<FontAtlasGlyphInfo>> infos = atlas->glyphInfoForString(string_, m, antialias_);

    // Counted from the infos and not from the string, because units without a glyph are left out
    // of the list.
    charVertCount_ = 4 * infos.size();
    double textW = 0, textH = 0;
    for (const Ref<FontAtlasGlyphInfo>& info : infos) {
        // Glyph sizes are backing pixels already. The width is the plain sum of glyph widths and
        // the height that of the tallest glyph.
        textW += info->orientedSize().width;
        textH = std::max(textH, info->orientedSize().height);
    }
    // Padding is in points, hence the factor m, once for each side. With m = 2, glyphs 37 wide in
    // total and padding 1, wl is 37 + 4 = 41, and the label reports round(20.5) = 21 points.
    const double wl = textW + 2 * padding_.width * m;
    const double hl = textH + 2 * padding_.height * m;
    labelBoundingSize_ = gfx::Size{std::round(wl / m), std::round(hl / m)};

    // The size must match exactly what is written below. A fan is 6 vertices of 16 bytes,
    // background and outline vertices take 16 bytes each and text vertices 24. A square opaque
    // background with three glyphs and no outline needs 4 x 16 + 12 x 24 = 352 bytes.
    vboMem_.assign(bgTriFanCount_ * 96 + bgTriStripVertCount_ * 16 + charVertCount_ * 24 + strokeVertCount_ * 16, 0);
    const gfx::Point o{drawOrigin_.x * m, drawOrigin_.y * m};
    const gfx::Rect b(o.x, o.y, wl, hl);
    // Inset by half a line width on each side, as the outline is drawn m pixels wide and centred
    // on its path. With m = 2 and a left edge at 10, the path runs at 11 and the line covers 10 to
    // 12.
    const gfx::Rect bi(b.origin.x + m / 2, b.origin.y + m / 2, b.size.width - m, b.size.height - m);

    VCVertex* vc = reinterpret_cast<VCVertex*>(vboMem_.data());
    struct Corner {
        uint64_t bit;
        gfx::Point centre;
        double from, to;
    };
    // Listed counterclockwise from the bottom left, with y up. Each arc starts at the side where
    // the one before it ended, so the arcs can be chained into one closed outline. The angles are
    // in radians.
    const Corner corners[4] = {
        {4, {bi.minX() + r, bi.minY() + r}, kPi, 3 * kPi / 2},
        {8, {bi.maxX() - r, bi.minY() + r}, 3 * kPi / 2, 2 * kPi},
        {2, {bi.maxX() - r, bi.maxY() - r}, 0, kPi / 2},
        {1, {bi.minX() + r, bi.maxY() - r}, kPi / 2, kPi},
    };
    if (bgTriFanCount_ > 0) {
        for (const Corner& c : corners) {
            if (!cornerRounded(c.bit)) continue;
            // The centre is the fan's hub and must come first; the five arc points after it
            // complete the 6 vertices that the draw loop expects.
            PopulateVCVertexWithPointAndColor(&vc, c.centre, bgColors_);
            PopulateVCVerticesWithArc(&vc, c.centre, 4, r, c.from, c.to, bgColors_);
        }
    }
    if (bgTriStripVertCount_ == 4) {
        PopulateVCVerticesWithRectAndColor(&vc, b, bgColors_);
    } else if (bgTriStripVertCount_ == 20) {
        // k is the centre quad, and the four strips around it are r thick. A square corner is
        // filled by lengthening exactly one strip into it, so two quads never cover the same
        // corner and blend a translucent colour twice. For a 100 x 40 box at 0,0 with r = 5, the
        // top strip is 90 wide from x = 5; a square top left corner makes it 95 wide from x = 0.
        const gfx::Rect k(b.origin.x + r, b.origin.y + r, b.size.width - 2 * r, b.size.height - 2 * r);
        gfx::Rect top(k.minX(), k.maxY(), k.size.width, r);
        if (!cornerRounded(1)) top = gfx::Rect(top.origin.x - r, top.origin.y, top.size.width + r, r);
        gfx::Rect bottom(k.minX(), k.minY() - r, k.size.width, r);
        if (!cornerRounded(8)) bottom.size.width += r;
        gfx::Rect left(k.minX() - r, k.minY(), r, k.size.height);
        if (!cornerRounded(4)) left = gfx::Rect(left.origin.x, left.origin.y - r, r, left.size.height + r);
        gfx::Rect right(k.maxX(), k.minY(), r, k.size.height);
        if (!cornerRounded(2)) right.size.height += r;
        for (const gfx::Rect& quad : {k, top, bottom, left, right})
            PopulateVCVerticesWithRectAndColor(&vc, quad, bgColors_);
    }

    // Text vertices are larger because they carry texture coordinates, so writing goes on from the
    // same address through another vertex type.
    VTCVertex* vt = reinterpret_cast<VTCVertex*>(vc);
    // The pen is relative to the label; the origin is added when a vertex is stored.
    gfx::Point pen{padding_.width * m, padding_.height * m};
    for (const Ref<FontAtlasGlyphInfo>& info : infos) {
        const gfx::Rect& g = info->rect();
        const gfx::Size size = info->orientedSize();
        const gfx::Rect q(pen.x, pen.y, size.width, size.height);
        // The next glyph starts where this one ends, with no kerning or extra spacing.
        pen.x = q.maxX();
        // Bottom left, bottom right, top left, top right: the order a four-vertex triangle strip
        // needs. The texture corners below have to follow it.
        const gfx::Point pos[4] = {
            {q.minX(), q.minY()}, {q.maxX(), q.minY()}, {q.minX(), q.maxY()}, {q.maxX(), q.maxY()}};
        for (int i = 0; i < 4; ++i) {
            gfx::Point t;
            if (info->rot()) {
                // A turned glyph is read back upright: going right in the label moves up the atlas
                // y axis, and going up moves from maxX to minX. For a stored rectangle at 100,50
                // of size 20 x 10, the bottom left vertex gets 120,50, the bottom right 120,60 and
                // the top left 100,50.
                static const int xs[4] = {1, 1, 0, 0}, ys[4] = {0, 1, 0, 1};
                t = {xs[i] ? g.maxX() : g.minX(), ys[i] ? g.maxY() : g.minY()};
            } else {
                t = {i % 2 ? g.maxX() : g.minX(), i >= 2 ? g.maxY() : g.minY()};
            }
            vt->x = float(pos[i].x + o.x);
            vt->y = float(pos[i].y + o.y);
            vt->z = 0;
            // Coordinates stay in atlas pixels and are not divided by the texture's side.
            vt->s = float(t.x);
            vt->t = float(t.y);
            // Copies all four channels at once, which relies on r, g, b and a lying next to each
            // other as bytes.
            std::memcpy(&vt->r, fgColors_, 4);
            ++vt;
        }
    }

    vc = reinterpret_cast<VCVertex*>(vt);
    if (strokeVertCount_ > 0) {
        // Must keep the order of the corners table, as the points are joined in the order they are
        // written; another order would make the outline cross itself.
        for (uint64_t bit : {uint64_t(4), uint64_t(8), uint64_t(2), uint64_t(1)}) {
            const Corner* c = nullptr;
            for (const Corner& candidate : corners)
                if (candidate.bit == bit) c = &candidate;
            if (cornerRounded(bit)) {
                PopulateVCVerticesWithArc(&vc, c->centre, 4, r, c->from, c->to, strokeColors_);
            } else {
                // A square corner is just the matching corner of the inset rectangle.
                const gfx::Point p{bit == 8 || bit == 2 ? bi.maxX() : bi.minX(),
                                   bit == 2 || bit == 1 ? bi.maxY() : bi.minY()};
                PopulateVCVertexWithPointAndColor(&vc, p, strokeColors_);
            }
        }
    }

    if (cacheAsVBO_) {
        // A label with nothing visible has no bytes and gets no buffer. The bytes are kept after
        // the upload, where copyVertexData() and counts() read them.
        if (Ref<KXBufferPool> pool = textLabelBufferPool(); pool && !vboMem_.empty())
            vbo_ = pool->allocVBOWithBytes(vboMem_.data(), vboMem_.size(), GL_STATIC_DRAW);
    }
    needsNewVBO_ = false;
}

void FontAtlasLabel::drawInContext(const Ref<gl::Context>& ctx, int32_t /*maxWidth*/) {
    if (!ctx) {
        KXLog("\t\terr: bailing, context nil, %s", __func__);
        return;
    }
    // The context's lock first, as the views that draw labels already hold it.
    gl::ContextLock lock(ctx);
    if (!lock) return;
    std::lock_guard guard(propLock_);
    // Runs with the property lock held and keeps it until the draw ends, so no setter can change
    // counts or buffers between the GL calls.
    if (needsNewVBO_) _updateVBOMem();
    // Each mode checks its own source: the buffer object, or the bytes in memory. An empty label
    // with clear background and outline also ends here.
    if ((cacheAsVBO_ && !vbo_) || (!cacheAsVBO_ && vboMem_.empty())) {
        KXLog("\t\terr: vbo nil, bailing %s", __func__);
        return;
    }
    // Modulating multiplies each atlas texel by the vertex colour; as the texels are white, the
    // glyph takes the text colour and its coverage scales the alpha.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_BLEND);
    // Blending for straight alpha, which is what the atlas and the colour bytes hold.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Stays null with a bound buffer object, because GL then reads the pointer arguments as byte
    // offsets into that buffer. Without one they are real addresses.
    const uint8_t* base = nullptr;
    if (cacheAsVBO_)
        glBindBuffer(GL_ARRAY_BUFFER, vbo_->name());
    else
        base = vboMem_.data();
    size_t offset = 0;
    // Captures offset by reference, so each call uses the current position in the loops below.
    auto at = [&](size_t extra) {
        return reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(base) + offset + extra);
    };

    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    // Background vertices have no texture coordinates, so that array must be off until the text is
    // drawn.
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    for (uint64_t i = 0; i < bgTriFanCount_; ++i, offset += 96) {
        glVertexPointer(3, GL_FLOAT, 16, at(0));
        // The colour follows three 4-byte floats, hence 12.
        glColorPointer(4, GL_UNSIGNED_BYTE, 16, at(12));
        glDrawArrays(GL_TRIANGLE_FAN, 0, 6);
    }
    // One draw call per quad, since a single strip over all 20 vertices would add triangles
    // between the quads.
    for (uint64_t i = 0; i < bgTriStripVertCount_ / 4; ++i, offset += 64) {
        glVertexPointer(3, GL_FLOAT, 16, at(0));
        glColorPointer(4, GL_UNSIGNED_BYTE, 16, at(12));
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    if (charVertCount_ > 0 && atlasBuffer_) {
        const GLenum target = atlasBuffer_->target();
        glActiveTexture(GL_TEXTURE0);
        glEnable(target);
        glBindTexture(target, atlasBuffer_->name());
        // Each quad has the glyph's own size in backing pixels, so sampling takes the nearest
        // texel and does not mix in neighbours.
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        // A quad is 4 x 24 = 96 bytes; position at 0, texture coordinates at 12, colour at 20.
        for (uint64_t i = 0; i < charVertCount_ / 4; ++i, offset += 96) {
            glVertexPointer(3, GL_FLOAT, 24, at(0));
            glTexCoordPointer(2, GL_FLOAT, 24, at(12));
            glColorPointer(4, GL_UNSIGNED_BYTE, 24, at(20));
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        // Texturing has to be off again before the outline, which is drawn in plain vertex colour.
        glBindTexture(target, 0);
        glDisable(target);
    } else {
        // Text that is not drawn still takes up space in the buffer; skipping its bytes keeps
        // offset at the start of the outline.
        offset += charVertCount_ * 24;
    }
    if (strokeVertCount_ > 0) {
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glVertexPointer(3, GL_FLOAT, 16, at(0));
        glColorPointer(4, GL_UNSIGNED_BYTE, 16, at(12));
        // m backing pixels, which is one point, and the width the inset was made for.
        glLineWidth(GLfloat(backingMultiplier_));
        // The loop joins the last point to the first, so no closing vertex is stored.
        glDrawArrays(GL_LINE_LOOP, 0, GLsizei(strokeVertCount_));
    }
    // Unbinding matters to whoever draws next: with a buffer still bound, ordinary memory pointers
    // would be taken as offsets into it.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
}

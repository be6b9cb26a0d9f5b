/*
 * Draws a set of curves over a grid with a strip of level bars at the left, and turns mouse
 * gestures on them into edits, inspection, menus and drags. Setters and gestures change the curves
 * or the view's settings and flag the sprites for update; updateSprites then calls rebuild, which
 * lays out the sprites and samples the curves into drawn_. The draw callbacks read that result,
 * while the action callbacks edit the curves and raise the flag again. Curves, grid counts, drawn_
 * and the label text are shared between threads under lock_, which is held just long enough to
 * copy or swap them. Node positions run from 0 to 1 on both axes and are mapped to backing pixels
 * through plotRect.
 */
#include "app/uiviews/curves/KXWaveformGLView.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "app/foundation/ground/AppServices.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/uiviews/curves/KXWaveformInspector.h"
#include "app/uiviews/curves/WaveformColors.h"
#include "kits/glkit/text/FontAtlasLabel.h"
#include "platform/foundation/Log.h"
#include "platform/gl/Context.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/uitoolbox/KXSpriteManager.h"

namespace {
void setColor(const ui::Color& c) { glColor4d(c.red, c.green, c.blue, c.alpha); }

void diamond(double x, double y, double r) {
    glBegin(GL_QUADS);
    glVertex2d(x - r, y);
    glVertex2d(x, y + r);
    glVertex2d(x + r, y);
    glVertex2d(x, y - r);
    glEnd();
}

// Insets the loop by half a pixel so that one-pixel lines run through pixel centres. A rectangle
// from 0 to 10 is traced from 0.5 to 9.5 and so covers pixels 0 and 9, inside its own edges.
void outline(const gfx::Rect& r) {
    glBegin(GL_LINE_LOOP);
    glVertex2d(r.minX() + 0.5, r.minY() + 0.5);
    glVertex2d(r.maxX() - 0.5, r.minY() + 0.5);
    glVertex2d(r.maxX() - 0.5, r.maxY() - 0.5);
    glVertex2d(r.minX() + 0.5, r.maxY() - 0.5);
    glEnd();
}

// Non-finite input gives 0, since std::clamp would pass NaN through. So 1.7 becomes 1, but
// infinity becomes 0.
double clamp01(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

// Rounds halves away from zero.
double roundAway(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }
}  // namespace

Ref<KXWaveformGLView> KXWaveformGLView::initWithFrame(const gfx::Rect& frame) {
    return makeView<KXWaveformGLView>(frame);
}

void KXWaveformGLView::generalInit() {
    ThreadedCallbackSpriteGLView::generalInit();
    drawingPause_.noteSize(frame().size);  // the size it starts at is no resize
    setFenceMode(2);
    label_ = FontAtlasLabel::initWithString(" ", "Helvetica", 10);
    label_->setTextColor(1, 1, 1, 1);
    label_->setBGColor(0, 0, 0, 0.1);
    label_->setPadding(gfx::Size{1, 1});
    applyColors();
    // The observer holds the view weakly, so waiting for colour changes does not keep it alive; a
    // notification that arrives after it has gone does nothing.
    WeakRef<KXWaveformGLView> weak = selfRef<KXWaveformGLView>();
    colorsChanged_ = NotificationCenter::defaultCenter().addObserver(KXRedrawWaveformNotification, nullptr,
                                                                     [weak](const Notification&) {
                                                                         if (auto v = weak.lock()) v->applyColors();
                                                                     });
    auto self = selfRef<Object>();
    // The one-pixel rectangles here are placeholders; rebuild gives each sprite its real place.
    grid_ = spriteManager()->makeNewSpriteAtBottomForRect(gfx::Rect(0, 0, 1, 1));
    grid_->setDelegate(self);
    grid_->setDrawCallback(&KXWaveformGLView::drawGrid);
    grid_->setActionCallback(&KXWaveformGLView::actionBgSprite);
    curveSprite_ = spriteManager()->makeNewSpriteAtTopForRect(gfx::Rect());
    curveSprite_->setDelegate(self);
    curveSprite_->setDrawCallback(&KXWaveformGLView::drawCurves);
    // The curve sprite covers the whole plot. Locking it leaves presses there to the grid sprite,
    // whose action does the hit test against the curves.
    curveSprite_->setLocked(true);
    levelSprite_ = spriteManager()->makeNewSpriteAtTopForRect(gfx::Rect(0, 0, 1, 1));
    levelSprite_->setDelegate(self);
    levelSprite_->setDrawCallback(&KXWaveformGLView::drawLevels);
    levelSprite_->setActionCallback(&KXWaveformGLView::actionLevelSprite);
    textSprite_ = spriteManager()->makeNewSpriteAtBottomForRect(gfx::Rect());
    textSprite_->setDelegate(self);
    textSprite_->setDrawCallback(&KXWaveformGLView::drawText);
    textSprite_->setHidden(true);
    registerForDraggedTypes({kDragType});
}

void KXWaveformGLView::applyColors() {
    setClearColor(waveformcolors::color("background", ui::Color{0.412274, 0.412398, 0.412213, 1}));
    setSpritesNeedUpdate(true);
}

// Drops the colour observer first, then empties the curve lists under lock_ because the draw
// thread copies from them. The base class goes last.
void KXWaveformGLView::prepareToBeDeleted() {
    colorsChanged_ = NotificationToken();
    {
        std::lock_guard lk(lock_);
        curves_.clear();
        drawn_.clear();
    }
    contextMenu_ = nullptr;
    ThreadedCallbackSpriteGLView::prepareToBeDeleted();
}

void KXWaveformGLView::setWaveforms(const std::vector<Ref<KXWaveform>>& curves) {
    {
        std::lock_guard lk(lock_);
        curves_ = curves;
    }
    setSpritesNeedUpdate(true);
}

// Hands out a copy, so callers can walk the curves and call into them without holding lock_, even
// if setWaveforms replaces the list meanwhile.
std::vector<Ref<KXWaveform>> KXWaveformGLView::waveforms() const {
    std::lock_guard lk(lock_);
    return curves_;
}

void KXWaveformGLView::setGrid(int divisions, int subdivisions, int rows) {
    {
        std::lock_guard lk(lock_);
        // The lower bound of 1 keeps the divisions in drawGrid and snapPointToGrid away from zero.
        // The upper bound keeps divisions times subdivisions at 1,048,576 or less, which fits an
        // int.
        gridCounts_ =
            Grid{std::clamp(divisions, 1, 1024), std::clamp(subdivisions, 1, 1024), std::clamp(rows, 1, 1024)};
    }
    setSpritesNeedUpdate(true);
}

void KXWaveformGLView::setDataSource(const Ref<Object>& dataSource) {
    dataSource_ = dataSource;
    setSpritesNeedUpdate(true);
}

WaveformViewDataSourceProtocol* KXWaveformGLView::dataSource() const {
    // Callers hold the object alive through dataSourceObject() for the call.
    return dynamic_cast<WaveformViewDataSourceProtocol*>(dataSourceObject().get());
}

void KXWaveformGLView::setWaveformContextualMenu(const Ref<ui::Menu>& menu) { contextMenu_ = menu; }

Ref<ui::Menu> KXWaveformGLView::waveformContextualMenu() const { return contextMenu_; }

// Gives -1 when there is no data source or its time is not finite. Callers that evaluate a curve
// clamp this to 0 first, while drawGrid uses it unclamped for the time line.
double KXWaveformGLView::currentTime() {
    // Holds the data source alive until the call through the raw protocol pointer has returned.
    Ref<Object> keep = dataSourceObject();
    auto* ds = dynamic_cast<WaveformViewDataSourceProtocol*>(keep.get());
    const double t = ds ? ds->timeForWaveform(*this) : -1;
    return std::isfinite(t) ? t : -1;
}

std::string KXWaveformGLView::labelText() const {
    std::lock_guard lk(lock_);
    return labelText_;
}

// The strip has a fixed width in points, scaled to backing pixels, and is cut to the view's width
// when the view is narrower than that.
gfx::Rect KXWaveformGLView::levelRect() const {
    const gfx::Rect b = backingBounds();
    return gfx::Rect(0, 0, std::min(b.width(), kLevelsWidth * localToBackingBoundsMultiplier()), b.height());
}

// The area right of the level strip. Its width turns zero or negative when the view is no wider
// than the strip, so callers must check or clamp it before dividing by it or using it as a size.
gfx::Rect KXWaveformGLView::plotRect() const {
    const gfx::Rect b = backingBounds();
    const double L = kLevelsWidth * localToBackingBoundsMultiplier();
    return gfx::Rect(L, 0, b.width() - L, b.height());
}

// Maps a node's unit coordinates to backing pixels, with y = 0 at the bottom. In a plot that
// starts at x = 40 and is 400 wide, a node at 0.25 lands at 140.
gfx::Point KXWaveformGLView::pointForNode(double x, double y) const {
    const gfx::Rect p = plotRect();
    return gfx::Point{p.x() + x * p.width(), p.y() + y * p.height()};
}

// Snaps each axis on its own, and just when the nearest grid line is closer than half a node's
// size. With a width of 400 and 4 divisions of 4 subdivisions, lines lie 25 pixels apart: at a
// tolerance of 3, an offset of 52 moves to 50, while 54 stays. An empty rectangle returns the
// point unchanged, which also avoids dividing by zero.
gfx::Point KXWaveformGLView::snapPointToGrid(gfx::Point p, const gfx::Rect& r) const {
    if (deleted() || !(r.width() > 0) || !(r.height() > 0)) return p;
    Grid g;
    {
        std::lock_guard lk(lock_);
        g = gridCounts_;
    }
    const double columns = double(g.divisions) * g.subdivisions, rows = g.rows;
    const double tolerance = kNodeSize / 2 * localToBackingBoundsMultiplier();
    const double sx = r.x() + roundAway((p.x - r.x()) * columns / r.width()) * r.width() / columns;
    const double sy = r.y() + roundAway((p.y - r.y()) * rows / r.height()) * r.height() / rows;
    if (std::abs(sx - p.x) < tolerance) p.x = sx;
    if (std::abs(sy - p.y) < tolerance) p.y = sy;
    return p;
}

// Returns the first visible, unlocked curve in list order that passes near the point, or null.
// Locked curves are skipped, so a click cannot pick them here.
Ref<KXWaveform> KXWaveformGLView::curveHitAtPoint(gfx::Point p) const {
    const gfx::Rect a = plotRect();
    const double t0 = a.width() > 0 ? (p.x - a.x()) / a.width() : 0;
    const int h = int(5 * localToBackingBoundsMultiplier());
    for (const Ref<KXWaveform>& c : waveforms()) {
        if (!c || !c->visible() || c->locked()) continue;
        // Samples the curve a little to both sides of the point, so steep stretches can be hit
        // too. At a multiplier of 1, h is 5 and o runs from -50 to 55 in steps of 5; divided by
        // 21, that is 22 samples from about 2.4 pixels left to 2.6 pixels right. A sample counts
        // when its height is within h pixels of the point.
        for (int o = -10 * h; o <= 11 * h; o += std::max(1, h)) {
            const double t = std::clamp(t0 + (a.width() > 0 ? o / (21 * a.width()) : 0), 0.0, 1.0);
            const double y = a.y() + a.height() * c->evaluateAtTime(t, true);
            if (std::abs(y - p.y) <= h) return c;
        }
    }
    return nullptr;
}

Ref<KXWaveform> KXWaveformGLView::inspectedCurve() const {
    for (const Ref<KXWaveform>& c : waveforms())
        if (c && c->inspected()) return c;
    return nullptr;
}

void KXWaveformGLView::inspect(const Ref<KXWaveform>& curve, long row, bool uninspectFirst) {
    if (!curve) return;
    // The row is handed over before the curve is inspected, so the inspector already has it when
    // it takes the curve. A negative row becomes 0.
    KXWaveformInspector::instance()->setLatentNodeIndexSelection(int(std::max(0L, row)));
    // Callers that pass false either cleared the inspection themselves, as actionBgSprite does, or
    // leave what is inspected to the inspector.
    if (uninspectFirst) appservices::uninspectLowLevelUIItems();
    KXWaveformInspector::instance()->inspectThisObject(curve);
    setSpritesNeedUpdate(true);
}

void KXWaveformGLView::resumeDrawing() {
    drawingPause_.resume();
    setSpritesNeedUpdate(true);
}

bool KXWaveformGLView::performDrawing(const gfx::Rect& r) {
    // Runs the base class's drawing through the pause, which decides whether the frame is drawn
    // while a resize is going on.
    return drawingPause_.drawIfDrawing([&] { return ThreadedCallbackSpriteGLView::performDrawing(r); });
}

void KXWaveformGLView::sizeChanged() {
    ThreadedCallbackSpriteGLView::sizeChanged();
    if (deleted()) return;
    // noteSize gives a nonzero number for a real size change, and that number tells endLater which
    // resize it is to end. The view is passed weakly, and once the pause ends the sprites are
    // flagged so that the layout matches the new size.
    if (const uint64_t resize = drawingPause_.noteSize(frame().size))
        drawingPause_.endLater(resize, weakSelf<KXWaveformGLView>(),
                               [](KXWaveformGLView& v) { v.setSpritesNeedUpdate(true); });
}

void KXWaveformGLView::updateSprites() {
    // Laid out once drawing resumes (the flag stays set).
    if (deleted() || !drawingPause_.drawing()) return;
    rebuild();
    ThreadedCallbackSpriteGLView::updateSprites();
}

// Lays the sprites out afresh and samples every curve into new vertices.
void KXWaveformGLView::rebuild() {
    // Everything below is in backing pixels. The plot's width can be negative in a narrow view,
    // hence the clamps to zero where it is used as a size.
    const gfx::Rect plot = plotRect(), levels = levelRect(), b = backingBounds();
    const double m = localToBackingBoundsMultiplier(), side = kNodeSize * m;
    auto square = [side](gfx::Point c) { return gfx::Rect(c.x - side / 2, c.y - side / 2, side, side); };
    grid_->setRect(gfx::Rect(std::floor(plot.x()), std::floor(plot.y()), std::floor(std::max(0.0, plot.width())),
                             std::floor(plot.height())));
    grid_->sendToBack();
    curveSprite_->setRect(plot);
    std::vector<Ref<KXWaveform>> curves = waveforms();
    std::vector<Drawn> next;
    // Starts with the sprites of the last layout. Each node found again below takes its sprites
    // out of this list, and whatever is left at the end belongs to nodes that are gone or to
    // curves no longer shown.
    std::vector<NodeSprites> unused;
    {
        std::lock_guard lk(lock_);
        for (Drawn& d : drawn_) unused.insert(unused.end(), d.nodes.begin(), d.nodes.end());
    }
    auto self = selfRef<Object>();
    for (const Ref<KXWaveform>& curve : curves) {
        // A curve skipped here leaves its nodes' sprites in the unused list, so they are removed
        // below and made anew if the curve is shown again.
        if (!curve || curve->deleted() || !curve->visible()) continue;
        Drawn d;
        d.curve = curve;
        d.vertices = curve->makeCurveVertices(plot.x(), plot.y(), std::max(0.0, plot.width()), plot.height());
        const bool inspected = curve->inspected();
        for (const Ref<KXWaveformNode>& node : curve->nodes()) {
            // Each node keeps its sprites, so a gesture in progress stays on its node.
            NodeSprites s;
            auto kept =
                std::find_if(unused.begin(), unused.end(), [&](const NodeSprites& k) { return k.node == node; });
            // Erasing the entry means one pair of sprites cannot be given to two nodes.
            if (kept != unused.end()) {
                s = *kept;
                unused.erase(kept);
            } else {
                s.node = node;
                s.point = spriteManager()->makeNewSpriteAtTopForRect(gfx::Rect());
                s.point->setDelegate(self);
                s.point->setDrawCallback(&KXWaveformGLView::drawNode);
                // The node travels with its sprites, which is how the draw and action callbacks
                // find out what they are dealing with.
                s.point->setNRUserInfo(node);
                s.control = spriteManager()->makeNewSpriteAtTopForRect(gfx::Rect());
                s.control->setDelegate(self);
                s.control->setDrawCallback(&KXWaveformGLView::drawControlPoint);
                s.control->setActionCallback(&KXWaveformGLView::actionControlPointSprite);
                s.control->setNRUserInfo(node);
                s.control->setUserInfo(Value(kControlPointSprite));
            }
            // A locked curve's nodes take no presses.
            s.point->setActionCallback(curve->locked() ? KXSprite::Callback()
                                                       : KXSprite::method(&KXWaveformGLView::actionNodeSprite));
            const double px = node->x(), py = node->y();
            s.point->setRect(square(pointForNode(px, py)));
            // Only the inspected curve's nodes show and take presses.
            s.point->setHidden(!inspected);
            s.point->setLocked(!inspected);
            const bool cp = node->useControlPoint() && inspected;
            s.control->setHidden(!cp);
            s.control->setLocked(!cp);
            // A control point is stored as an offset from its node: a node at (0.2, 0.5) with the
            // offset (0.1, -0.2) shows its handle at (0.3, 0.3).
            if (cp) s.control->setRect(square(pointForNode(px + node->controlX(), py + node->controlY())));
            if (inspected) {
                // The node comes forward after its control point and so lies above it. This
                // matters when the offset is zero and both sprites have the same rectangle.
                s.control->bringToFront();
                s.point->bringToFront();
            } else {
                s.control->sendToBack();
                s.point->sendToBack();
            }
            d.nodes.push_back(s);
        }
        next.push_back(std::move(d));
    }
    std::vector<Ref<KXSprite>> gone;
    for (NodeSprites& s : unused) {
        gone.push_back(s.point);
        gone.push_back(s.control);
    }
    spriteManager()->removeSpritesFromArray(gone);
    // The nodes of curves that are not inspected were sent to the back above, so the grid has to
    // be sent there again to end up below them.
    grid_->sendToBack();
    levelSprite_->setRect(
        gfx::Rect(0, 0, std::floor(std::max(0.0, levels.width())), std::floor(std::max(0.0, levels.height()))));
    levelSprite_->bringToFront();

    // The label: the data source's text at the top left of the curve area.
    std::optional<std::string> text;
    {
        Ref<Object> keep = dataSourceObject();
        if (auto* ds = dynamic_cast<WaveformViewDataSourceProtocol*>(keep.get())) text = ds->labelString();
    }
    // Set before labelSize is asked for below, so the label knows the scale it will be drawn at.
    label_->setBackingMultiplier(m);
    if (text) {
        label_->setString(*text);
        // The font and colour of the colour family's "textAttribs".
        if (auto attributes = waveformcolors::dict()->valueAt({"textAttribs"}); attributes.isDictionary()) {
            if (auto c = keyedarchive::colorFromValue(attributes["NSColor"]))
                label_->setTextColor(c->red, c->green, c->blue, c->alpha);
            const Value& font = attributes["NSFont"];
            const std::string name = font["$fontName"].toString();
            const double size = font["$fontSize"].toDouble(0);
            // The font is set just when its name or size differs from the last one applied, so a
            // rebuild with the same attributes leaves it alone. An empty name or a size of zero
            // keeps the current font.
            if (!name.empty() && size > 0 && (name != labelFont_.first || size != labelFont_.second)) {
                label_->setFontName(name);
                label_->setFontSize(size);
                labelFont_ = {name, size};
            }
        }
        const gfx::Size size = label_->labelSize();
        // The label's size is in points and is scaled to pixels; its width is cut to the room
        // right of the level strip. With a view 400 pixels high and a label 28 high, the sprite's
        // bottom is at 372.
        const double w = std::min(size.width * m, std::max(0.0, b.width() - plot.x())), h = size.height * m;
        textSprite_->setRect(
            gfx::Rect(std::floor(plot.x() + 2), std::floor(b.height() - h), std::floor(w), std::floor(h)));
        textSprite_->setHidden(false);
        textSprite_->bringToFront();
    } else {
        // A single space stands for no text, both here and in labelText_, and the sprite is
        // hidden.
        label_->setString(std::string(" "));
        textSprite_->setHidden(true);
        textSprite_->sendToBack();
    }
    // The finished layout is swapped in under the lock in one step, so the draw thread sees either
    // the old set or the new one and not a half-built list.
    std::lock_guard lk(lock_);
    drawn_ = std::move(next);
    labelText_ = text ? *text : std::string(" ");
}

// ---- drawing (the draw thread)

void KXWaveformGLView::drawGrid(const Ref<KXSprite>& sprite) {
    const gfx::Rect r = plotRect();
    (void)sprite;
    Grid g;
    std::vector<Ref<KXWaveform>> curves;
    {
        std::lock_guard lk(lock_);
        g = gridCounts_;
        // Copies the references and lets the lock go, so that the curves are evaluated below
        // without holding it.
        for (const Drawn& d : drawn_) curves.push_back(d.curve);
    }
    const double m = localToBackingBoundsMultiplier();
    glLineWidth(1);
    setColor(waveformcolors::color("division", ui::Color{1, 1, 0, 1}));
    glBegin(GL_LINES);
    const int columns = g.divisions * g.subdivisions;
    for (int i = 0; i < g.divisions; ++i)
        for (int j = 0; j < g.subdivisions; ++j) {
            // Flooring and adding a half puts each line on a pixel centre. With a width of 400 and
            // 4 by 4 columns, i = 1 and j = 2 is column 6, which is 150.5 from a plot edge at 0.
            const double x = std::floor(r.x() + (i * g.subdivisions + j) * r.width() / columns) + 0.5;
            glVertex2d(x, r.minY());
            // The first line of a division spans the full height; the others are ticks a third of
            // a row high. At a height of 300 with 4 rows, a tick is 25 pixels.
            glVertex2d(x, r.minY() + (j == 0 ? r.height() : r.height() / g.rows / 3));
        }
    for (int k = 0; k < g.rows; ++k) {
        const double y = std::floor(r.y() + k * r.height() / g.rows) + 0.5;
        glVertex2d(r.minX(), y);
        glVertex2d(r.maxX(), y);
    }
    glEnd();
    // The current time and every curve's value there.
    const double t = currentTime();
    // A time of -1, meaning no time is known, puts this line and the diamonds one plot width left
    // of the plot's left edge.
    const double x = std::floor(r.x() + r.width() * t) + 0.5;
    setColor(waveformcolors::color("currentTime", ui::Color{0, 1, 0, 1}));
    glBegin(GL_LINES);
    glVertex2d(x, r.minY());
    glVertex2d(x, r.maxY());
    glEnd();
    for (const Ref<KXWaveform>& c : curves)
        if (c && c->visible() && !c->recording())
            diamond(x, r.y() + r.height() * c->evaluateAtTime(clamp01(t), true), 4);
    if (acceptingDrop_.load()) {
        glColor4d(1, 0, 0, 1);
        glLineWidth(float(4 * m));
        outline(r);
        glLineWidth(1);
    }
}

// Draws one bar for each entry of waveforms(), hidden curves included. The order matches the index
// that actionLevelSprite works out from a click, so the two must change together.
void KXWaveformGLView::drawLevels(const Ref<KXSprite>& sprite) {
    const gfx::Rect r = sprite->rect();
    setColor(waveformcolors::color("background", ui::Color{0, 0, 0, 0}));
    glRectd(r.minX(), r.minY(), r.maxX(), r.maxY());
    const std::vector<Ref<KXWaveform>> curves = waveforms();
    const long n = long(curves.size());
    if (n == 0) return;
    const double t = clamp01(currentTime());
    // Leaves one pixel before, between and after the bars. A strip 40 wide with 3 curves gives
    // floor((40 - 4) / 3) = 12, with bars at 1, 14 and 27, the last ending at 39.
    const double B = std::floor((r.width() - double(n + 1)) / double(n));
    const ui::Color time = waveformcolors::color("currentTime", ui::Color{0, 1, 0, 1}),
                    division = waveformcolors::color("division", ui::Color{1, 1, 0, 1}),
                    inspected = waveformcolors::color("inspectedCurve", ui::Color{1, 1, 1, 1});
    for (long i = 0; i < n; ++i) {
        // A null entry keeps its slot but stays blank. When there are so many curves that no whole
        // pixel is left for a bar, nothing is drawn.
        if (!curves[size_t(i)] || !(B > 0)) continue;
        const double x = r.x() + 1 + double(i) * (B + 1);
        const double v = clamp01(curves[size_t(i)]->evaluateAtTime(t, true));
        const bool on = curves[size_t(i)]->inspected();
        setColor(on ? time : division);
        glRectd(x, r.y(), x + B, r.y() + std::floor((r.height() - 1) * v));
        setColor(on ? inspected : division);
        outline(gfx::Rect(x, r.y(), B, r.height()));
    }
}

void KXWaveformGLView::drawCurves(const Ref<KXSprite>&) {
    // Holds its own references, so the vertices stay alive while they are drawn even if rebuild
    // replaces drawn_ in the meantime.
    struct Line {
        Ref<KXGLVertexArray> vertices;
        Ref<KXWaveform> curve;
    };
    std::vector<Line> lines;
    {
        std::lock_guard lk(lock_);
        for (const Drawn& d : drawn_) lines.push_back({d.vertices, d.curve});
    }
    const double m = localToBackingBoundsMultiplier();
    const gfx::Rect r = plotRect();
    const ui::Color plain = waveformcolors::color("curve", ui::Color{0.8, 0.75, 0.75, 0.75}),
                    recordingColor = waveformcolors::color("recordingStroke", ui::Color{1, 0, 0, 1}),
                    overlay = waveformcolors::color("inspectedCurve", ui::Color{1, 1, 1, 1});
    auto strokeArray = [](const KXGLVertexArray& a) {
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, a.vertexArray());
        // vertexCount counts floats, three to a vertex, while glDrawArrays wants vertices.
        // GL_LINES takes them in pairs, so 12 floats are 4 vertices and 2 segments.
        glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(a.vertexCount() / 3));
        glDisableClientState(GL_VERTEX_ARRAY);
    };
    for (const Line& l : lines) {
        if (!l.vertices || !l.vertices->vertexArray()) continue;
        const bool recording = l.curve->recording(), inspected = l.curve->inspected();
        const ui::Color& c = recording ? recordingColor : plain;
        setColor(c);
        glLineWidth(float((inspected ? 5 : 1) * m));
        strokeArray(*l.vertices);
        // An inspected curve is stroked twice: a wide line in its own colour, then a thin one on
        // top in the overlay colour. The colour is set back afterwards because the recording
        // diamond below uses it.
        if (inspected) {
            setColor(overlay);
            glLineWidth(1);
            strokeArray(*l.vertices);
            setColor(c);
        }
        if (recording) {
            const double rt = clamp01(l.curve->recordTime());
            diamond(r.x() + r.width() * rt, r.y() + r.height() * l.curve->evaluateAtTime(rt, true), 4);
        }
    }
    glLineWidth(1);
}

void KXWaveformGLView::drawNode(const Ref<KXSprite>& sprite) {
    auto node = std::dynamic_pointer_cast<KXWaveformNode>(sprite->NRUserInfo());
    auto curve = node ? node->waveform() : nullptr;
    const gfx::Rect r = sprite->rect();
    // The inspected curve's nodes in the handle colour, the others in the curve colour.
    const ui::Color fill = curve && curve->inspected()
                               ? waveformcolors::color("handleFill", ui::Color{0.956481, 0.705699, 0.173892, 1})
                               : waveformcolors::color("curve", ui::Color{0.8, 0.75, 0.75, 0.75});
    setColor(fill);
    glRectd(r.minX(), r.minY(), r.maxX(), r.maxY());
    // Without a stroke colour of its own, the border falls back to the fill colour.
    setColor(waveformcolors::color("handleStroke", fill));
    outline(r);
}

void KXWaveformGLView::drawControlPoint(const Ref<KXSprite>& sprite) {
    auto node = std::dynamic_pointer_cast<KXWaveformNode>(sprite->NRUserInfo());
    if (!node || !node->useControlPoint()) return;
    auto curve = node->waveform();
    const gfx::Rect r = sprite->rect();
    // The connecting line starts at the node's stored position and ends at the centre of the
    // control point's sprite.
    const gfx::Point from = pointForNode(node->x(), node->y());
    setColor(curve && curve->inspected() ? waveformcolors::color("controlPointFill", ui::Color{0.17, 0.71, 0.96, 1})
                                         : waveformcolors::color("curve", ui::Color{0.8, 0.75, 0.75, 0.75}));
    glBegin(GL_LINES);
    glVertex2d(from.x, from.y);
    glVertex2d(r.midX(), r.midY());
    glEnd();
    diamond(r.midX(), r.midY(), r.width() / 2);
    setColor(waveformcolors::color("handleStroke", ui::Color{0, 0, 0, 1}));
    glBegin(GL_LINE_LOOP);
    glVertex2d(r.minX(), r.midY());
    glVertex2d(r.midX(), r.maxY());
    glVertex2d(r.maxX(), r.midY());
    glVertex2d(r.midX(), r.minY());
    glEnd();
}

void KXWaveformGLView::drawText(const Ref<KXSprite>& sprite) {
    Ref<gl::Context> ctx = gl::Context::current();
    if (!ctx || sprite->hidden()) return;
    const double m = localToBackingBoundsMultiplier();
    const gfx::Rect r = sprite->rect();
    // The label is placed in points, so the sprite's pixel origin is divided by the multiplier: 84
    // pixels at a multiplier of 2 is 42 points. The width limit stays in pixels.
    label_->drawAtPoint(gfx::Point{r.x() / m, r.y() / m}, ctx, r.width(), m);
    glEnableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

// ---- the mouse (main thread)

bool KXWaveformGLView::rightGesture(const KXSprite& sprite) const {
    const int type = sprite.lastActionType();
    return type == kKXSpriteRightMouseDown || type == kKXSpriteRightMouseUp ||
           (type == kKXSpriteMouseDragged && mouseDownEventType() == kKXSpriteRightMouseDown);
}

void KXWaveformGLView::popUpMenu() {
    // Not at the end of a gesture that dragged out.
    if (draggedOut_) return;
    Ref<ui::Menu> menu = contextMenu_;
    if (menu) menu->popUpContextMenu(lastMouseEvent(), this);
}

void KXWaveformGLView::dragOut(const Ref<KXWaveform>& curve) {
    // One drag a gesture: the window system's drag ends the gesture.
    if (!curve || draggedOut_) return;
    // Set before the drag begins and left set afterwards, so later drag events start no second
    // drag and the closing mouse-up opens no menu. noteAction clears it at the next press.
    draggedOut_ = true;
    dragOut_.begin(*this, "FloatNodeReceiver", curve->wavePath(), DataSourceDragOut::pressedPointIn(*this));
}

// Each action method calls this before its early returns, so a new press clears the flag even when
// the rest of the method does nothing.
void KXWaveformGLView::noteAction(const KXSprite& sprite) {
    const int type = sprite.lastActionType();
    if (type == kKXSpriteRightMouseDown || type == kKXSpriteMouseDown || type == kKXSpriteDoubleClick)
        draggedOut_ = false;
}

void KXWaveformGLView::actionBgSprite(const Ref<KXSprite>& sprite) {
    noteAction(*sprite);
    if (deleted() || dragOut_.active()) return;
    const int type = sprite->lastActionType();
    // A press is judged by where it went down, other events by where they happened last.
    const gfx::Point p = type == kKXSpriteMouseDown ? sprite->mouseDownCoords() : sprite->lastActionCoords();
    const bool right = rightGesture(*sprite);
    if (!right && type != kKXSpriteMouseDown && type != kKXSpriteDoubleClick) return;
    Ref<KXWaveform> hit = curveHitAtPoint(p);
    const std::vector<Ref<KXWaveform>> curves = waveforms();
    if (right) {
        // A right press alone does nothing yet: what follows decides between dragging the curve
        // out and opening the menu.
        if (type == kKXSpriteRightMouseDown) return;
        if (hit) inspect(hit, 0);
        if (type == kKXSpriteMouseDragged) {
            // Away from any curve, the drag takes the inspected one, or the sole curve if there is
            // just one. Otherwise c stays null and dragOut ignores it.
            Ref<KXWaveform> c = hit ? hit : inspectedCurve();
            if (!c && curves.size() == 1) c = curves.front();
            dragOut(c);
        } else {
            popUpMenu();
        }
        return;
    }
    const uint32_t mods = sprite->mouseDownModifierFlags();
    // Alt-click adds a node. The inspected curve comes before the one under the pointer, so a node
    // can be added to it where another curve runs close by.
    if (mods & ui::kAlternateKeyMask) {
        const gfx::Rect a = plotRect();
        if (!(a.width() > 0) || !(a.height() > 0)) return;
        Ref<KXWaveform> c = inspectedCurve();
        if (!c) c = hit;
        if (!c && curves.size() == 1) c = curves.front();
        if (!c) return;
        const double x = clamp01((p.x - a.x()) / a.width()), y = clamp01((p.y - a.y()) / a.height());
        Ref<KXWaveformNode> node = c->addNodeAtPoint(x, y, c->defaultNodeType());
        // Sorting can change the new node's index, so it has to come before indexOfNode.
        c->sortPointsArray();
        inspect(c, node ? c->indexOfNode(node.get()) : 0);
        return;
    }
    if (mods & ui::kCommandKeyMask) return;
    selectedNode_.reset();
    appservices::uninspectLowLevelUIItems();
    // The inspection was cleared just above, so inspect is told not to do it again. A click that
    // hits no curve thus leaves nothing inspected.
    if (hit) inspect(hit, 0, false);
    setSpritesNeedUpdate(true);
}

void KXWaveformGLView::actionLevelSprite(const Ref<KXSprite>& sprite) {
    noteAction(*sprite);
    if (deleted() || dragOut_.active()) return;
    const std::vector<Ref<KXWaveform>> curves = waveforms();
    if (curves.empty()) return;
    const gfx::Rect r = sprite->rect();
    const int type = sprite->lastActionType();
    const double xa = (type == kKXSpriteMouseDown ? sprite->mouseDownCoords() : sprite->lastActionCoords()).x;
    const long n = long(curves.size());
    // Splits the strip into n equal parts: at a width of 40 with 3 curves, a click at 14 gives
    // floor(1.05) = 1, the second bar. The clamp keeps a drag that has left the strip on the first
    // or last curve.
    const long i = r.width() > 0 ? std::clamp(long(std::floor((xa - r.x()) * double(n) / r.width())), 0L, n - 1) : 0;
    const Ref<KXWaveform>& c = curves[size_t(i)];
    if (type == kKXSpriteMouseDown || type == kKXSpriteDoubleClick) {
        inspect(c, 0, false);
    } else if (rightGesture(*sprite) && type == kKXSpriteMouseDragged) {
        dragOut(c);
        inspect(c, 0, false);
    } else if (type == kKXSpriteRightMouseUp) {
        inspect(c, 0, false);
        popUpMenu();
    }
}

// Moves the sprite on drag events and leaves it in place on a press. The centre returned is
// snapped to the grid, but the rectangle set here is not; the next rebuild puts the sprite where
// its node is.
gfx::Point KXWaveformGLView::movedSpriteCentre(KXSprite& sprite) {
    gfx::Rect r = sprite.rect();
    const gfx::Point d = sprite.mouseDownDelta();
    if (sprite.lastActionType() == kKXSpriteMouseDragged) {
        r.origin.x += d.x;
        r.origin.y += d.y;
        sprite.setRect(r);
    }
    return snapPointToGrid(gfx::Point{r.midX(), r.midY()}, plotRect());
}

void KXWaveformGLView::actionNodeSprite(const Ref<KXSprite>& sprite) {
    noteAction(*sprite);
    if (deleted() || dragOut_.active() || sprite->hidden()) return;
    auto node = std::dynamic_pointer_cast<KXWaveformNode>(sprite->NRUserInfo());
    Ref<KXWaveform> curve = node ? node->waveform() : nullptr;
    if (!curve) return;
    const int type = sprite->lastActionType();
    if (rightGesture(*sprite)) {
        selectedNode_ = node;
        if (type == kKXSpriteMouseDragged)
            dragOut(curve);
        else if (type == kKXSpriteRightMouseUp)
            popUpMenu();
        return;
    }
    if (curve->locked() || type == kKXSpriteMouseUp) {
        // The end of a gesture sorts the nodes once more and lays the sprites out again, so that
        // they sit at the stored positions.
        if (type == kKXSpriteMouseUp) curve->sortPointsArray();
        setSpritesNeedUpdate(true);
        return;
    }
    const gfx::Rect a = plotRect();
    // No room to place a node in.
    if (!(a.width() > 0) || !(a.height() > 0)) return;
    selectedNode_ = node;
    const gfx::Point c = movedSpriteCentre(*sprite);
    const double nx = (c.x - a.x()) / a.width(), ny = clamp01((c.y - a.y()) / a.height());
    // A curve that spaces its nodes itself keeps their x, so a drag changes just the height.
    const double x = curve->autospace() ? node->x() : clamp01(nx);
    if (type == kKXSpriteMouseDown || type == kKXSpriteDoubleClick) {
        inspect(curve, curve->indexOfNode(node.get()));
        const uint32_t mods = sprite->mouseDownModifierFlags();
        if (mods & ui::kAlternateKeyMask) {
            // The last node cannot be removed, so a curve keeps at least one.
            if (curve->nodes().size() > 1) {
                curve->removeNode(node);
                selectedNode_.reset();
            }
        } else if (mods & ui::kCommandKeyMask) {
            if (!node->useControlPoint()) {
                // The new control point takes the press, so the same gesture drags it.
                node->setUseControlPoint(true);
                node->setControlPoint(0, 0);
                // The reference is copied out so that lock_ is free again before receivedEvent
                // runs the control point's action, which takes the same lock in snapPointToGrid.
                Ref<KXSprite> control;
                {
                    std::lock_guard lk(lock_);
                    for (const Drawn& d : drawn_)
                        for (const NodeSprites& s : d.nodes)
                            if (s.node == node) control = s.control;
                }
                if (control) {
                    // A new control point has a zero offset, so it starts on the node's own
                    // rectangle. It is shown and unlocked by hand because the next rebuild would
                    // come too late for this press.
                    control->setRect(sprite->rect());
                    control->setHidden(false);
                    control->setLocked(false);
                    // The node's sprite has to give up the gesture before the control point's
                    // sprite is made the one in use. The press is then replayed there, so the
                    // drags that follow go to the control point.
                    sprite->cancelTracking();
                    spriteManager()->setSpriteInUse(control);
                    control->receivedEvent(kKXSpriteMouseDown, sprite->mouseDownCoords(), mods);
                }
            } else {
                node->setUseControlPoint(false);
            }
        }
    } else {
        node->setPoint(x, ny);
        // Moving the node carries its control point along, so the offset is shortened where the
        // handle would leave the unit square. A node dragged to x = 0.9 with an offset of 0.3 ends
        // with 0.1.
        if (node->useControlPoint()) {
            double cx = node->controlX(), cy = node->controlY();
            if (x + cx > 1) cx = 1 - x;
            if (ny + cy > 1) cy = 1 - ny;
            if (ny + cy < 0) cy = -ny;
            node->setControlPoint(cx, cy);
        }
    }
    curve->sortPointsArray();
    setSpritesNeedUpdate(true);
}

void KXWaveformGLView::actionControlPointSprite(const Ref<KXSprite>& sprite) {
    noteAction(*sprite);
    if (deleted() || sprite->hidden()) return;
    auto node = std::dynamic_pointer_cast<KXWaveformNode>(sprite->NRUserInfo());
    Ref<KXWaveform> curve = node ? node->waveform() : nullptr;
    if (!curve) return;
    const int type = sprite->lastActionType();
    if (rightGesture(*sprite)) {
        if (dragOut_.active()) return;
        selectedNode_ = node;
        if (type == kKXSpriteMouseDragged)
            dragOut(curve);
        else if (type == kKXSpriteRightMouseUp)
            popUpMenu();
        return;
    }
    // Nothing is left to do on mouse-up, since each drag step has already stored the offset and
    // sorted the curve.
    if (curve->locked() || !node->useControlPoint() || type == kKXSpriteMouseUp) return;
    const gfx::Rect a = plotRect();
    if (!(a.width() > 0) || !(a.height() > 0)) return;
    selectedNode_ = node;
    const gfx::Point c = movedSpriteCentre(*sprite);
    if (type == kKXSpriteMouseDown || type == kKXSpriteDoubleClick) {
        inspect(curve, curve->indexOfNode(node.get()));
        if (sprite->mouseDownModifierFlags() & ui::kAlternateKeyMask) {
            node->setUseControlPoint(false);
            curve->sortPointsArray();
        }
    } else {
        // Never left of its node, never outside the unit square.
        const double cx = clamp01((std::min(c.x, a.maxX()) - a.x()) / a.width() - node->x());
        const double cy = clamp01((c.y - a.y()) / a.height()) - node->y();
        node->setControlPoint(cx, cy);
        curve->sortPointsArray();
    }
    setSpritesNeedUpdate(true);
}

// ---- drops

std::optional<Value> KXWaveformGLView::decodeTrackDrop(const Value::Data& data) {
    std::optional<Value> payload = keyedarchive::unarchive(data);
    if (!payload || !payload->isArray() || payload->empty()) return std::nullopt;
    for (size_t i = 0; i < payload->size(); ++i)
        if (!payload->at(i).isDictionary()) return std::nullopt;
    return payload;
}

unsigned KXWaveformGLView::draggingEntered(const ui::DraggingInfo&) {
    // drawGrid reads this flag to draw a red frame around the plot. It is atomic because the drag
    // callbacks and the draw thread both use it.
    acceptingDrop_.store(true);
    return ui::kDragOperationNone;
}

unsigned KXWaveformGLView::draggingUpdated(const ui::DraggingInfo& info) { return info.sourceOperationMask; }

void KXWaveformGLView::draggingExited() { acceptingDrop_.store(false); }

// The frame is also cleared here because a drag that ends in a drop need not report leaving the
// view.
void KXWaveformGLView::concludeDragOperation(const ui::DraggingInfo&) { acceptingDrop_.store(false); }

bool KXWaveformGLView::performDragOperation(const ui::DraggingInfo& info) {
    std::optional<Value::Data> data = info.pasteboard ? info.pasteboard->dataForType(kDragType) : std::nullopt;
    return data && acceptTrackDrop(*data);
}

bool KXWaveformGLView::acceptTrackDrop(const Value::Data& data) {
    std::optional<Value> payload = decodeTrackDrop(data);
    if (!payload) {
        KXLog("\t\terr: refusing a track drop that is no list of tracks, %s", __PRETTY_FUNCTION__);
        return false;
    }
    Ref<Object> keep = dataSourceObject();
    auto* ds = dynamic_cast<WaveformViewDataSourceProtocol*>(keep.get());
    bool added = false;
    // Tracks are offered one by one and a refused one does not stop the rest. The result is true
    // if at least one was added, and false without a data source.
    for (size_t i = 0; ds && i < payload->size(); ++i)
        if (ds->addWaveformFromSnapshot(payload->at(i))) added = true;
    setSpritesNeedUpdate(true);
    return added;
}

/*
 * Draws the spectrum, a peak frequency strip, a level strip and the filters as a stack of sprites,
 * and turns clicks and drags on them into selections and filter settings. updateSprites rebuilds
 * the stack from the plug-in's filter list and ties each curve and handle to its filter object.
 * The draw callbacks read that filter's levels on the draw thread, while the action callbacks
 * change it on the main thread and ask for a new layout. performDrawing compares the plug-in's
 * layout generation with the one last laid out, so changes made elsewhere also lead to a rebuild.
 * Colours come from one dictionary shared by all views.
 */
#include "app/plugins/audioanalysis/AAFFTGLView.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/plugins/audioanalysis/AudioAnalysisPlugin.h"
#include "kits/glkit/text/KXGLStaticTextLabel.h"
#include "platform/foundation/Dispatch.h"
#include "platform/gl/Context.h"
#include "platform/uitoolbox/KXSpriteManager.h"

namespace {
constexpr double kLog40 = 1.6020599913279623;   // log10 40
constexpr double kLog500 = 2.6989700043360187;  // log10 (20000 / 40)

using keyedarchive::colorValue;

Value rgba(double r, double g, double b, double a) { return colorValue(ui::Color::deviceRGB(r, g, b, a)); }

struct AAFamily {
    Ref<ColorDict> dict;
    Ref<ThemeColorManager> manager;
};

// The static is set up by the first caller, on whichever thread, and other callers wait for it;
// after that they all share the one pair.
AAFamily& family() {
    // Never destroyed: the editor's views must not outlive the window system at exit.
    static AAFamily* f = [] {
        auto* fam = new AAFamily;
        fam->dict = colorfamily::makeFamilyDict(AAFFTGLView::defaultAAColors(), "aaColorDict");
        ThemeColorManager::Layout layout;
        layout.interfaceName = "AAColorManager";
        layout.familyNotification = KXRedrawAANotification;
        // Each path has to lead to a key of defaultAAColors, the same keys the draw callbacks look
        // up: "inspectedFilterCurve" stands for filterCurve inside the inspectedFilter dictionary.
        layout.wells = {{"waveBG", {"waveBG"}, ""},
                        {"waveColor", {"waveColor"}, ""},
                        {"waveOutline", {"waveOutline"}, ""},
                        {"peakBG", {"peakBG"}, ""},
                        {"peakColor", {"peakColor"}, ""},
                        {"textColor", {"textAttribs", "NSColor"}, ""},
                        {"textBgColor", {"textAttribs", "BGColor"}, ""},
                        {"filterHandle", {"filter", "filterHandle"}, ""},
                        {"filterCurve", {"filter", "filterCurve"}, ""},
                        {"filterOutline", {"filter", "filterOutline"}, ""},
                        {"inspectedFilterHandle", {"inspectedFilter", "filterHandle"}, ""},
                        {"inspectedFilterCurve", {"inspectedFilter", "filterCurve"}, ""},
                        {"inspectedFilterOutline", {"inspectedFilter", "filterOutline"}, ""}};
        layout.fonts = {{"textFont", "textFontSize", "textFontSizeLabel", {"textAttribs"}, ""}};
        layout.wellTitles = {{"waveBG", "Background"},
                             {"waveColor", "Spectrum"},
                             {"waveOutline", "Spectrum outline"},
                             {"peakBG", "Strips"},
                             {"peakColor", "Peak and levels"},
                             {"textColor", "Label text"},
                             {"textBgColor", "Label background"},
                             {"filterHandle", "Filter handle"},
                             {"filterCurve", "Filter curve"},
                             {"filterOutline", "Filter outline"},
                             {"inspectedFilterHandle", "Selected handle"},
                             {"inspectedFilterCurve", "Selected curve"},
                             {"inspectedFilterOutline", "Selected outline"}};
        fam->manager = ThemeColorManager::initWithLayout(std::move(layout), fam->dict);
        return fam;
    }();
    return *f;
}

void setColor(const std::optional<ui::Color>& c) {
    // A colour missing from the dictionary is drawn black and does not inherit the previous GL
    // colour.
    const ui::Color k = c.value_or(ui::Color::blackColor());
    glColor4f(GLfloat(k.red), GLfloat(k.green), GLfloat(k.blue), GLfloat(k.alpha));
}

void fillRect(const gfx::Rect& r) {
    // The vertices can live on the stack, since glDrawArrays reads client arrays before it
    // returns. The vertex array must already be enabled, which prepareGL does.
    const GLfloat v[12] = {GLfloat(r.minX()), GLfloat(r.minY()), 0, GLfloat(r.maxX()), GLfloat(r.minY()), 0,
                           GLfloat(r.maxX()), GLfloat(r.maxY()), 0, GLfloat(r.minX()), GLfloat(r.maxY()), 0};
    glVertexPointer(3, GL_FLOAT, 0, v);
    glDrawArrays(GL_QUADS, 0, 4);
}

void drawArrays(const std::vector<GLfloat>& v, GLenum mode) {
    if (v.empty()) return;
    glVertexPointer(3, GL_FLOAT, 0, v.data());
    glDrawArrays(mode, 0, GLsizei(v.size() / 3));
}

// Sets the state that fillRect and drawArrays rely on. Callbacks that draw shapes run it first,
// directly or through fillStrip, so they don't depend on what was drawn before them; a texture
// coordinate array left enabled would be read by glDrawArrays too.
void prepareGL() {
    glEnableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// The bell of a filter in the unit square: two cubic halves through (0,0) (1/6,0) (1/3,1) (1/2,1)
// and (1/2,1) (2/3,1) (5/6,0) (1,0).
std::pair<double, double> bell(double v) {
    auto cubic = [](double a, double b, double c, double d, double t) {
        const double u = 1 - t;
        return u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d;
    };
    const bool first = v <= 0.5;
    std::pair<double, double> p{0, 0};
    // Walks the curve in steps of 0.005 and takes the first point whose x reaches v, so the cubic
    // need not be inverted. A v of 0.25 stops near t = 0.5 with a height near 0.5; a v beyond 1
    // runs to the end and returns the last point.
    for (double t = 0; t <= 1.0; t += 0.005) {
        p = first ? std::pair{cubic(0, 1.0 / 6, 1.0 / 3, 0.5, t), cubic(0, 0, 1, 1, t)}
                  : std::pair{cubic(0.5, 2.0 / 3, 5.0 / 6, 1, t), cubic(1, 1, 0, 0, t)};
        if (p.first >= v) break;
    }
    return p;
}
}  // namespace

Value AAFFTGLView::defaultAAColors() {
    // Both sets have the same keys, so the drawing code switches between them by the name of the
    // outer dictionary alone.
    auto filterSet = [](Value curve, Value outline) {
        return Value::dictionary({{"filterCurve", curve},
                                  {"filterHandle", rgba(0.164706, 0.164706, 0.164706, 1)},
                                  {"filterOutline", outline}});
    };
    Value text = colorfamily::textAttribs(ui::Color::deviceRGB(0, 0, 0, 1), "Bitstream Vera Sans", 10);
    text.set("BGColor", rgba(0, 0, 0, 0));
    return Value::dictionary({{"filter", filterSet(rgba(1, 1, 1, 0.5), rgba(1, 1, 1, 1))},
                              {"inspectedFilter", filterSet(rgba(1, 0.909075, 0, 0.5), rgba(1, 0.866688, 0, 1))},
                              {"peakBG", rgba(0.164706, 0.164706, 0.164706, 1)},
                              {"peakColor", rgba(1, 0, 0, 1)},
                              {"textAttribs", text},
                              {"waveBG", rgba(0.554348, 0.554348, 0.554348, 1)},
                              {"waveColor", rgba(0, 0.536265, 1, 0.5)},
                              {"waveOutline", rgba(0, 0, 0, 0.5)}});
}

Ref<ColorDict> AAFFTGLView::_aaColorDict() { return family().dict; }
Ref<ThemeColorManager> AAFFTGLView::_aaColorManager() { return family().manager; }

Ref<AAFFTGLView> AAFFTGLView::initWithFrame(const gfx::Rect& frame) { return makeView<AAFFTGLView>(frame); }

void AAFFTGLView::generalInit() {
    ThreadedCallbackSpriteGLView::generalInit();
    setFlushMode(0);
    setFenceMode(2);
    // The view holds the observer, so a strong reference in the callback would keep the view
    // alive. The inner block is weak too, as the view may be gone before the main thread runs it.
    WeakRef<AAFFTGLView> weak = selfRef<AAFFTGLView>();
    redrawObserver_ =
        NotificationCenter::defaultCenter().addObserver(KXRedrawAANotification, nullptr, [weak](const Notification&) {
            dispatch::asyncMainOrNow([weak] {
                if (auto v = weak.lock()) v->setSpritesNeedUpdate(true);
            });
        });
}

void AAFFTGLView::prepareToBeDeleted() {
    if (deleted()) return;
    // Dropped before the base class tears down, so that a colour change no longer asks this view
    // for a layout.
    redrawObserver_ = NotificationToken();
    ThreadedCallbackSpriteGLView::prepareToBeDeleted();
}

void AAFFTGLView::setPlugin(const Ref<AudioAnalysisPlugin>& plugin) {
    plugin_ = plugin;
    setSpritesNeedUpdate(true);
}

void AAFFTGLView::pauseDrawing() {
    // Cleared before the lock is taken: a draw that starts later sees the flag and returns false,
    // and one already running is waited for. In the other order a new draw could slip in between.
    doDrawing_.store(false);
    std::lock_guard wait(glLock());  // a draw in progress ends first
}

double AAFFTGLView::xForFrequency(double f, double width) {
    // Also catches NaN. A frequency of 40 gives 0 and lower ones a negative x; 400 Hz on a width
    // of 1000 gives about 370.5.
    if (!(f > 0)) return 0;
    return (std::log10(f) - kLog40) / kLog500 * width;
}

double AAFFTGLView::frequencyForX(double x, double width) {
    if (!(width > 0)) return 40;
    // The inverse of xForFrequency. An x outside 0 to width gives a frequency outside 40 to 20000,
    // so the drag code clamps the result.
    return std::pow(10.0, x / width * kLog500 + kLog40);
}

gfx::Rect AAFFTGLView::spectrumRect() const {
    const gfx::Size b = spriteBoundsSize();
    const double m = multiplier();
    // Leaves a strip at the left for the level bar and one at the bottom for the peak frequency.
    // With a multiplier of 2 and bounds of 400 by 200, the plot starts at (20, 8) and is 380 by
    // 192.
    return gfx::Rect(std::round(10 * m), std::round(4 * m), std::round(b.width - 10 * m), std::round(b.height - 4 * m));
}

gfx::Rect AAFFTGLView::handleRectForFilter(int index) const {
    auto p = plugin();
    auto f = p ? p->filterAtIndex(index) : nullptr;
    if (!f) return {};
    const gfx::Rect plot = spectrumRect();
    const double m = multiplier();
    // A centre of 100 at multiplier 2 gives a handle from 93 to 107.
    const double c = plot.minX() + xForFrequency(f->frequency(), plot.width());
    return gfx::Rect(std::round(c - 3.5 * m), plot.minY(), std::round(7 * m), plot.height());
}

void AAFFTGLView::updateSprites() {
    if (deleted()) return;
    auto manager = spriteManager();
    if (!manager) return;
    // The whole stack is rebuilt, and the order of creation below sets what covers what, from the
    // background at the bottom to the handles on top.
    manager->removeAllSprites();
    const gfx::Size b = spriteBoundsSize();
    const double m = multiplier();
    const gfx::Rect plot = spectrumRect();
    auto self = selfRef<Object>();
    auto make = [&](const gfx::Rect& r, bool top) {
        auto s = top ? manager->makeNewSpriteAtTopForRect(r) : manager->makeNewSpriteAtBottomForRect(r);
        if (s) s->setDelegate(self);
        return s;
    };
    bgSprite_ = make(gfx::Rect(0, 0, b.width, b.height), false);
    if (bgSprite_) {
        bgSprite_->setDrawCallback(&AAFFTGLView::drawBgSprite);
        bgSprite_->setActionCallback(&AAFFTGLView::actionBgSprite);
    }
    peakSprite_ = make(gfx::Rect(plot.minX(), 0, plot.width(), std::round(4 * m)), true);
    if (peakSprite_) peakSprite_->setDrawCallback(&AAFFTGLView::drawPeakFrequencySprite);
    energySprite_ = make(gfx::Rect(0, plot.minY(), plot.minX(), plot.height()), true);
    if (energySprite_) energySprite_->setDrawCallback(&AAFFTGLView::drawTotalEnergySprite);
    resultsSprite_ = make(plot, true);
    if (resultsSprite_) {
        resultsSprite_->setDrawCallback(&AAFFTGLView::drawResultsSprite);
        resultsSprite_->setLocked(true);
    }
    if (auto p = plugin()) {
        // Stored before the filters are copied: if the list changes in between, the stored number
        // is the older one and performDrawing asks for another layout. The reverse order could
        // miss the change.
        laidOutGeneration_.store(p->layoutGeneration());
        auto filters = p->filtersArray()->lockCreateArrayCopy();
        for (size_t i = 0; i < filters.size(); ++i) {
            const auto& f = filters[i];
            const double c = plot.minX() + xForFrequency(f->frequency(), plot.width());
            // The bell spans the frequency divided and multiplied by 2^width. Width 0.5 at 1000 Hz
            // covers about 707 to 1414 Hz, or some 112 units of a plot 1000 wide; on the log axis
            // that is the same at other frequencies. It is never narrower than the handle.
            const double spread = std::pow(2.0, double(f->width()));
            const double cw = std::max(7 * m, xForFrequency(f->frequency() * spread, plot.width()) -
                                                  xForFrequency(f->frequency() / spread, plot.width()));
            auto curve = make(gfx::Rect(std::round(c - cw / 2), plot.minY(), std::round(cw), plot.height()), true);
            if (curve) {
                curve->setDrawCallback(&AAFFTGLView::drawBiquadSprite);
                // A click on a curve counts as one on the background and clears the selection;
                // only handles select.
                curve->setActionCallback(&AAFFTGLView::actionBgSprite);
                curve->setNRUserInfo(f);
            }
        }
        // A second loop, so that every handle lies above every curve, including those of later
        // filters.
        for (size_t i = 0; i < filters.size(); ++i) {
            auto handle = make(handleRectForFilter(int(i)), true);
            if (handle) {
                handle->setDrawCallback(&AAFFTGLView::drawBiquadHandleSprite);
                handle->setActionCallback(&AAFFTGLView::actionBiquadHandle);
                handle->setNRUserInfo(filters[i]);
            }
        }
    }
}

bool AAFFTGLView::performDrawing(const gfx::Rect& r) {
    if (deleted() || !doDrawing_.load()) return false;
    // The request is repeated on each draw until updateSprites has stored the new generation. It
    // is passed to the main thread, and this pass still goes on to draw.
    if (auto p = plugin(); p && p->layoutGeneration() != laidOutGeneration_.load()) {
        WeakRef<AAFFTGLView> weak = selfRef<AAFFTGLView>();
        dispatch::asyncMainOrNow([weak] {
            if (auto v = weak.lock()) v->setSpritesNeedUpdate(true);
        });
    }
    return ThreadedCallbackSpriteGLView::performDrawing(r);
}

int AAFFTGLView::filterIndexOfSprite(const Ref<KXSprite>& s) const {
    auto p = plugin();
    auto f = s ? std::dynamic_pointer_cast<AABiquadDS>(s->NRUserInfo()) : nullptr;
    if (!p || !f) return -1;
    // Looked up anew on each call, since the sprite keeps the filter itself and the filter's place
    // in the list can change after the layout.
    return int(p->filtersArray()->lockIndexOfIdenticalPtr(f));
}

// ---- drawing (draw thread)

void AAFFTGLView::drawBgSprite(const Ref<KXSprite>&) {
    const auto c = _aaColorDict()->colorAt({"waveBG"}).value_or(ui::Color::white(0.55));
    glClearColor(GLfloat(c.red), GLfloat(c.green), GLfloat(c.blue), GLfloat(c.alpha));
    // The clear paints over whatever was drawn before it, so the background has to stay the bottom
    // sprite.
    glClear(GL_COLOR_BUFFER_BIT);
    prepareGL();
}

void AAFFTGLView::drawResultsSprite(const Ref<KXSprite>& s) {
    const gfx::Rect r = s->rect();
    prepareGL();
    glLineWidth(GLfloat(std::max(1.0, std::round(multiplier()))));
    std::vector<GLfloat> grid;
    auto line = [&](double f) {
        const auto x = GLfloat(r.minX() + xForFrequency(f, r.width()));
        grid.insert(grid.end(), {x, GLfloat(r.minY()), 0, x, GLfloat(r.maxY()), 0});
    };
    // Grid lines at 50, every 100 up to 1000, every 1000 up to 10000, and 20000 at the right edge;
    // this first loop runs once.
    for (double f = 50; f < 100; f += 50) line(f);
    for (double f = 100; f <= 1000; f += 100) line(f);
    for (double f = 2000; f <= 10000; f += 1000) line(f);
    line(20000);
    glColor4f(1, 1, 1, 0.2f);
    drawArrays(grid, GL_LINES);
    auto p = plugin();
    auto points = p ? p->displayResults() : nullptr;
    if (points && !points->empty()) {
        std::vector<GLfloat> quads, lines;
        // Starts in the bottom left corner, so the first quad rises from the baseline and each
        // next one shares an edge with the one before.
        double px = r.minX(), py = r.minY();
        for (const FFTPoint& pt : *points) {
            const double level = std::isfinite(pt.y) ? std::clamp(double(pt.y), 0.0, 1.0) : 0.0;
            const double x = r.minX() + xForFrequency(pt.x, r.width());
            const double y = r.minY() + level * r.height();
            // Previous top, previous bottom, new bottom, new top: GL_QUADS needs the corners in
            // order round the shape.
            quads.insert(quads.end(), {GLfloat(px), GLfloat(py), 0, GLfloat(px), GLfloat(r.minY()), 0, GLfloat(x),
                                       GLfloat(r.minY()), 0, GLfloat(x), GLfloat(y), 0});
            lines.insert(lines.end(), {GLfloat(px), GLfloat(py), 0, GLfloat(x), GLfloat(y), 0});
            px = x;
            py = y;
        }
        setColor(_aaColorDict()->colorAt({"waveColor"}));
        drawArrays(quads, GL_QUADS);
        setColor(_aaColorDict()->colorAt({"waveOutline"}));
        drawArrays(lines, GL_LINES);
    }
    if (p) p->resetDisplayValues();
}

// The common start of both strips: paints the background and returns the plug-in's latest results,
// nullptr without a plug-in, with the GL state ready for plain shapes.
Ref<KXFFTResults> AAFFTGLView::fillStrip(const gfx::Rect& r) const {
    prepareGL();
    setColor(_aaColorDict()->colorAt({"peakBG"}));
    fillRect(r);
    auto p = plugin();
    return p ? p->results() : nullptr;
}

void AAFFTGLView::drawPeakFrequencySprite(const Ref<KXSprite>& s) {
    const gfx::Rect r = s->rect();
    auto results = fillStrip(r);
    double f = 0, nyquist = 22050;
    if (results) {
        f = results->peakFrequency();
        nyquist = results->sampleRate() * 0.5;
    }
    f = std::clamp(f, 0.0, nyquist);
    const double m = std::max(1.0, multiplier());
    // Below 40 Hz, and without results, the marker stays at the left edge of the strip.
    const double x = r.minX() + std::max(0.0, xForFrequency(f, r.width()));
    setColor(_aaColorDict()->colorAt({"peakColor"}));
    fillRect(gfx::Rect(std::round(x - m / 2), r.minY(), std::round(m), r.height()));
}

void AAFFTGLView::drawTotalEnergySprite(const Ref<KXSprite>& s) {
    const gfx::Rect r = s->rect();
    auto results = fillStrip(r);
    // The bar's height is the magnitude at the peak frequency: 0.25 on a strip 192 high gives 48.
    // At 0 only the strip's background is drawn.
    double v = results ? results->peakFrequencyMagnitude() : 0.0;
    v = std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
    if (v <= 0) return;
    const gfx::Rect bar(r.minX(), r.minY(), r.width(), std::round(v * r.height()));
    setColor(_aaColorDict()->colorAt({"peakColor"}));
    fillRect(bar);
    glColor4f(0, 0, 0, 1);
    const GLfloat x0 = GLfloat(bar.minX() + 0.5), x1 = GLfloat(bar.maxX() - 0.5), y0 = GLfloat(bar.minY() + 0.5),
                  y1 = GLfloat(bar.maxY() - 0.5);
    drawArrays({x0, y0, 0, x1, y0, 0, x1, y1, 0, x0, y1, 0}, GL_LINE_LOOP);
}

void AAFFTGLView::drawBiquadSprite(const Ref<KXSprite>& s) {
    const gfx::Rect r = s->rect();
    auto p = plugin();
    const int index = filterIndexOfSprite(s);
    // The index test keeps a filter that is no longer listed from matching a selected index of -1,
    // which stands for no selection.
    const std::string set = p && index >= 0 && index == p->selectedFilterIndex() ? "inspectedFilter" : "filter";
    // About one segment per 3 units of width, at least 5 and at most 102: a sprite 112 wide gets
    // 37, one 14 wide gets 5.
    int q = int(r.width() / 3);
    q = std::clamp(q < 6 ? 5 : q, 5, 102);
    std::vector<GLfloat> fill, stroke;
    double px = std::max(10.0, r.minX()), py = r.minY();
    for (int k = 1; k <= q; ++k) {
        // The argument reaches 1 at k = q - 1; the last step goes past it and gets the end of the
        // curve again.
        auto [bx, by] = bell(double(k) / double(q - 1));
        const double x = std::max(10.0, r.minX() + bx * r.width()), y = r.minY() + by * r.height();
        stroke.insert(stroke.end(), {GLfloat(px), GLfloat(py), 0, GLfloat(x), GLfloat(y), 0});
        fill.insert(fill.end(), {GLfloat(px), GLfloat(py), 0, GLfloat(px), GLfloat(r.minY()), 0, GLfloat(x),
                                 GLfloat(r.minY()), 0, GLfloat(x), GLfloat(y), 0});
        px = x;
        py = y;
    }
    prepareGL();
    setColor(_aaColorDict()->colorAt({set, "filterCurve"}));
    drawArrays(fill, GL_QUADS);
    setColor(_aaColorDict()->colorAt({set, "filterOutline"}));
    drawArrays(stroke, GL_LINES);
}

void AAFFTGLView::drawBiquadHandleSprite(const Ref<KXSprite>& s) {
    const gfx::Rect h = s->rect();
    auto f = std::dynamic_pointer_cast<AABiquadDS>(s->NRUserInfo());
    auto p = plugin();
    const int index = filterIndexOfSprite(s);
    const std::string set = p && index >= 0 && index == p->selectedFilterIndex() ? "inspectedFilter" : "filter";
    prepareGL();
    setColor(_aaColorDict()->colorAt({set, "filterHandle"}));
    fillRect(h);
    if (!f) return;
    setColor(_aaColorDict()->colorAt({"peakColor"}));
    const double peak = std::clamp(double(f->peak()), 0.0, 1.0);
    const double held = std::clamp(double(f->displayPeak()), 0.0, 1.0);
    if (peak > 0) fillRect(gfx::Rect(h.minX(), h.minY(), h.width(), std::round(peak * h.height())));
    fillRect(gfx::Rect(h.minX(), std::round(h.minY() + held * h.height() - 1), h.width(), 3));
    drawLabel(*f, h, index);
    // Has to follow the drawing of the mark above, which shows the highest level since the
    // previous draw; from here the held level starts again at the current peak.
    f->resetDisplayPeak();
}

void AAFFTGLView::drawLabel(AABiquadDS& f, const gfx::Rect& h, int index) {
    auto label = f.label();
    auto ctx = gl::Context::current();
    if (!label || !ctx || label->string().empty()) return;
    if (auto attribs = _aaColorDict()->textAttribsAt({"textAttribs"})) {
        if (attribs->color)
            label->setTextColor(attribs->color->red, attribs->color->green, attribs->color->blue,
                                attribs->color->alpha);
        if (attribs->font) label->setFont(attribs->font->fontDescription());
    }
    if (auto bg = _aaColorDict()->colorAt({"textAttribs", "BGColor"}))
        label->setBGColor(bg->red, bg->green, bg->blue, bg->alpha);
    // The 0.5 goes with the backing multiplier of 2 that AABiquadDS::createWithNode gives the
    // label. At multiplier 1 a label of 80 by 20 is drawn 40 by 10.
    const double m = multiplier(), scale = m * 0.5;
    const gfx::Size size = label->labelSize();
    const double w = size.width * scale, lh = size.height * scale;
    // Centred on the handle, kept inside the spectrum; each next filter's label one step lower.
    const double right = resultsSprite_ ? resultsSprite_->rect().maxX() : h.maxX() + w;
    const double x = std::min(h.midX() - w / 2, right - w);
    // With a drawn height of 10, filter 0's label starts 11 below the top and filter 1's 22 below,
    // so labels of neighbouring filters do not cover each other.
    const double y = h.maxY() - (lh + 1) * double(index + 1);
    glEnable(GL_TEXTURE_RECTANGLE_ARB);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glColor4f(1, 1, 1, 1);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    label->drawAtPoint({std::round(x), std::round(y)}, ctx, -1, scale);
    // Puts back the state set by prepareGL, so that plain shapes drawn next are not textured.
    glDisable(GL_TEXTURE_RECTANGLE_ARB);
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
}

// ---- clicks and drags (main thread)

void AAFFTGLView::actionBgSprite(const Ref<KXSprite>& s) {
    if (s->lastActionType() == kKXSpriteRightMouseDown) return;
    auto p = plugin();
    if (!p) return;
    // The plug-in and its options controller are each given the index, so the two calls belong
    // together, here and in actionBiquadHandle.
    p->setSelectedFilterIndex(-1);
    p->optionsController()->setLatentFilterIndex(-1);
    setSpritesNeedUpdate(true);
}

void AAFFTGLView::actionBiquadHandle(const Ref<KXSprite>& s) {
    auto p = plugin();
    auto f = std::dynamic_pointer_cast<AABiquadDS>(s->NRUserInfo());
    if (!p || !f) return;
    const int index = filterIndexOfSprite(s);
    if (s->lastActionType() == kKXSpriteMouseDown || s->lastActionType() == kKXSpriteDoubleClick) {
        p->setSelectedFilterIndex(index);
        p->optionsController()->setLatentFilterIndex(index);
        // Kept for the drag, whose vertical movement is measured from the press and not from the
        // last event.
        pressWidth_ = f->width();
    } else if (s->lastActionType() == kKXSpriteMouseDragged) {
        const gfx::Rect plot = spectrumRect();
        auto results = p->results();
        const double nyquist = results ? results->sampleRate() * 0.5 : 22050;
        const gfx::Point at = s->lastActionCoords();
        const double freq = frequencyForX(at.x - plot.minX(), plot.width());
        // Vertical movement since the press widens (up) or narrows the band: +100 adds 1.
        const double dy = s->mouseDownDelta().y;
        // From a press at width 0.5, moving up 100 gives 1.5, and moving down 60 gives -0.1, which
        // is held at 0.05.
        const double width = std::clamp(pressWidth_ + dy * 0.01, 0.05, 4.0);
        // The pointer can leave the plot during a drag; the clamp keeps the filter between the
        // left end of the axis and half the sample rate.
        f->setFrequency(float(std::clamp(freq, 40.0, nyquist)));
        f->setWidth(float(width));
    }
    // Lays the sprites out again, so that the handle and curve follow the filter's new values.
    setSpritesNeedUpdate(true);
}

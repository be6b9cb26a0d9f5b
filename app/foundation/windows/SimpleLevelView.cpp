/*
 * Draws a number as an OpenGL bar and keeps its colours in one shared family, which the level
 * colour editor changes. A new value is stored atomically and then leads to a redraw request on
 * the main thread; the redraw notification ends in the same request, so a colour edit reaches the
 * observing views. Each draw reads the value and the colours afresh. Views have to come from
 * makeLevelView, because the constructor alone does not subscribe them to the notification.
 */
#include "app/foundation/windows/SimpleLevelView.h"

#include <GL/gl.h>

#include "app/foundation/controls/ThemeObservers.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/foundation/windows/ModularWindowContentView.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/ColorWell.h"
#include "platform/ui/Window.h"

namespace {
using keyedarchive::colorValue;

// These two keys are also spelled out in the manager's wells and in the drawing code; a key that
// stops matching there makes colorOrBlack fall back to black without any error.
Value levelSet(double background, const ui::Color& level) {
    return Value::dictionary(
        {{"backgroundColor", colorValue(ui::Color::white(background))}, {"levelColor", colorValue(level)}});
}

struct LevelFamily {
    Ref<ColorDict> dict;
    Ref<LevelViewColorManager> manager;
};

// The first caller builds the family and the language makes other threads wait for it. The
// defaults must not call back into this function, as re-entering the initialisation of a static is
// undefined.
LevelFamily& levelFamily() {
    // Never destroyed: the editor's views must not outlive the window system at exit.
    static LevelFamily* family = [] {
        auto* f = new LevelFamily;
        f->dict = colorfamily::makeFamilyDict(SimpleLevelView::defaultLevelViewColors(), "levelViewColorDict");
        f->manager = LevelViewColorManager::make(f->dict);
        return f;
    }();
    return *family;
}

ui::Color colorOrBlack(const char* set, const char* key) {
    return SimpleLevelView::_levelViewColorDict()->colorAt({set, key}).value_or(ui::Color::blackColor());
}
}  // namespace

Value SimpleLevelView::defaultLevelViewColors() {
    const ui::Color level = ui::Color::deviceRGB(0.601572, 0.081865, 0.085191);
    return Value::dictionary(
        {{"simpleLevelView", levelSet(0.076768, level)}, {"titleBarLevelView", levelSet(0.072831, level)}});
}

Ref<ColorDict> SimpleLevelView::_levelViewColorDict() { return levelFamily().dict; }
Ref<LevelViewColorManager> SimpleLevelView::_levelViewColorManager() { return levelFamily().manager; }

Ref<LevelViewColorManager> LevelViewColorManager::make(const Ref<ColorDict>& dict) {
    Layout layout;
    layout.interfaceName = "LevelViewColorManager";
    // This is the name observeRedraws listens for, which is what ties an edit in a well to the
    // views.
    layout.familyNotification = kRedrawLevelsNotification;
    layout.notifyForOtherSenders = true;
    layout.wells = {{"simpleBG", {"simpleLevelView", "backgroundColor"}, ""},
                    {"simpleLevel", {"simpleLevelView", "levelColor"}, ""},
                    {"titleBG", {"titleBarLevelView", "backgroundColor"}, ""},
                    {"titleLevel", {"titleBarLevelView", "levelColor"}, ""}};
    return makeObject<LevelViewColorManager>(std::move(layout), dict);
}

void LevelViewColorManager::setWell(const std::string& outlet, const Ref<ui::ColorWell>& well) {
    wells_[outlet] = well;
}

Ref<ui::ColorWell> LevelViewColorManager::well(const std::string& outlet) const {
    auto it = wells_.find(outlet);
    return it == wells_.end() ? nullptr : it->second;
}

Ref<ui::View> LevelViewColorManager::view() {
    // Off the main thread this does not load the interface, so the result stays null until a
    // main-thread call has made the view.
    if (!view_ && dispatch::isMainThread()) loadInterface();
    return view_;
}

void LevelViewColorManager::pushColorsToUI() {
    ThemeColorManager::pushColorsToUI();
    for (auto& [outlet, w] : wells_)
        if (auto c = keyedarchive::colorFromValue(shownValue(outlet))) w->setColor(*c);
}

void LevelViewColorManager::wellChanged(const std::string& outlet, const ui::Color& color) {
    // The new value goes in before the change is announced, so that whoever reacts to the
    // announcement finds it.
    setShownValue(outlet, keyedarchive::colorValue(color));
    colorAttributeChanged(outlet);
}

Ref<SimpleLevelView> SimpleLevelView::initWithFrame(const gfx::Rect& frame) {
    return makeLevelView<SimpleLevelView>(frame);
}
Ref<TitleBarLevelView> TitleBarLevelView::initWithFrame(const gfx::Rect& frame) {
    return makeLevelView<TitleBarLevelView>(frame);
}
Ref<TitleBarOnlyExpandedLevelView> TitleBarOnlyExpandedLevelView::initWithFrame(const gfx::Rect& frame) {
    return makeLevelView<TitleBarOnlyExpandedLevelView>(frame);
}
Ref<TitleBarOnlyCollapsedLevelView> TitleBarOnlyCollapsedLevelView::initWithFrame(const gfx::Rect& frame) {
    return makeLevelView<TitleBarOnlyCollapsedLevelView>(frame);
}

SimpleLevelView::SimpleLevelView(const gfx::Rect& frame) : ui::GLView(frame) {}

// Runs after construction, so a notification cannot arrive while a subclass is still being built
// and its overrides are not yet in effect.
void SimpleLevelView::observeRedraws() {
    redrawObserver_ = themeobservers::observe(kRedrawLevelsNotification, selfRef<SimpleLevelView>(),
                                              &SimpleLevelView::forceRedrawNotification);
}

void SimpleLevelView::prepareToBeDeleted() {
    if (objectDeleted()) return;
    themeobservers::stop(redrawObserver_);
    ui::GLView::prepareToBeDeleted();
}

void SimpleLevelView::setVal(double v) {
    // Stored before the redraw is requested, so the draw that follows sees this value or a later
    // one.
    val_.store(v, std::memory_order_release);
    forceRedrawNotification();
}

void SimpleLevelView::forceRedrawNotification() {
    if (dispatch::isMainThread()) {
        setNeedsDisplay(true);
        return;
    }
    // The queued block holds the view weakly: a pending redraw does not prolong its life, and a
    // view that is gone by then is skipped.
    WeakRef<SimpleLevelView> weak = weakSelf<SimpleLevelView>();
    dispatch::async(dispatch::main(), [weak] {
        if (auto self = weak.lock()) self->setNeedsDisplay(true);
    });
}

// For bounds 102 by 12 at the origin and val 0.25, the inset leaves 100 by 10 and the bar runs
// from x 1 to 26. For 12 by 102 the height becomes 25, and y is 102 - 1 - 25 = 76, so the bar ends
// at 101, just inside the bottom edge; hanging from the top it keeps y 1. A square counts as
// horizontal, and a val of 1.5 runs past the bounds.
gfx::Rect SimpleLevelView::barRect(const gfx::Rect& bounds, double val, bool hangsFromTop) {
    gfx::Rect r = bounds.insetBy(1, 1);
    if (r.width() >= r.height()) {
        r.size.width *= val;
    } else {
        r.size.height *= val;
        if (!hangsFromTop) r.origin.y = bounds.maxY() - 1 - r.height();
    }
    return r;
}

void SimpleLevelView::clearWith(const ui::Color& c) {
    glClearColor(GLfloat(c.red), GLfloat(c.green), GLfloat(c.blue), GLfloat(c.alpha));
    glClear(GL_COLOR_BUFFER_BIT);
}

void SimpleLevelView::drawLevel(int pixelWidth, int pixelHeight) {
    const gfx::Rect b = bounds();
    glViewport(0, 0, pixelWidth, pixelHeight);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The projection is in view units while the viewport is in pixels, so barRect's result can be
    // used directly at whatever backing scale.
    glOrtho(b.minX(), b.maxX(), b.maxY(), b.minY(), 1.0, -1.0);  // y runs downwards
    glDisable(GL_DEPTH_TEST);
    glEnableClientState(GL_VERTEX_ARRAY);
    clearWith(colorOrBlack(colorSetName(), "backgroundColor"));

    const gfx::Rect r = barRect(b, val(), barHangsFromTop());
    glPushAttrib(GL_POLYGON_BIT);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glLineWidth(1);
    ui::Color level = colorOrBlack(colorSetName(), "levelColor");
    glColor4d(level.red, level.green, level.blue, level.alpha);
    const GLfloat quad[] = {GLfloat(r.x()),    GLfloat(r.y()),    0, GLfloat(r.x()),    GLfloat(r.maxY()), 0,
                            GLfloat(r.maxX()), GLfloat(r.maxY()), 0, GLfloat(r.maxX()), GLfloat(r.y()),    0};
    // OpenGL keeps only a pointer to this local array, so the draw call must come before the
    // function returns; the vertex array is switched off afterwards so that later draws do not
    // read through it.
    glVertexPointer(3, GL_FLOAT, 0, quad);
    glDrawArrays(GL_QUADS, 0, 4);
    glPopAttrib();
    glDisableClientState(GL_VERTEX_ARRAY);
    glFlush();
}

void SimpleLevelView::drawGL(int pixelWidth, int pixelHeight) {
    if (!hasContext()) return;
    drawLevel(pixelWidth, pixelHeight);
}

void TitleBarOnlyExpandedLevelView::setActive(bool active) {
    // exchange returns the previous state, so setting the same state again costs no redraw, and of
    // two threads making the same change just one requests it.
    if (active_.exchange(active) != active) forceRedrawNotification();
}

ui::Color TitleBarOnlyExpandedLevelView::inactiveColor() const {
    ui::Window* w = window();
    // A missing window, a content view of another type and an unset title-bar colour all end at
    // the fallback below.
    if (auto* content = w ? dynamic_cast<ModularWindowContentView*>(w->contentView().get()) : nullptr)
        if (auto c = content->titleBarColor()) return *c;
    return colorOrBlack("titleBarLevelView", "backgroundColor");
}

void TitleBarOnlyExpandedLevelView::drawGL(int pixelWidth, int pixelHeight) {
    if (!hasContext()) return;
    if (active()) {
        drawLevel(pixelWidth, pixelHeight);
        return;
    }
    // A clear uses no geometry, so the inactive path needs neither the projection nor the bar.
    glViewport(0, 0, pixelWidth, pixelHeight);
    clearWith(inactiveColor());
    glFlush();
}

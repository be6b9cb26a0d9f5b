#include "app/uiviews/curves/KXWaveformGLView.h"

#include <GL/gl.h>

#include <algorithm>

#include "app/uiviews/curves/KXWaveformInspector.h"
#include "app/uiviews/curves/WaveformColors.h"
#include "platform/uitoolbox/KXSpriteManager.h"

Ref<KXWaveformGLView> KXWaveformGLView::initWithFrame(const gfx::Rect& frame) {
    return makeView<KXWaveformGLView>(frame);
}

void KXWaveformGLView::generalInit() {
    ThreadedCallbackSpriteGLView::generalInit();
    applyColors();
    WeakRef<KXWaveformGLView> weak = selfRef<KXWaveformGLView>();
    colorsChanged_ = NotificationCenter::defaultCenter().addObserver(KXRedrawWaveformNotification, nullptr,
                                                                     [weak](const Notification&) {
                                                                         if (auto v = weak.lock()) v->applyColors();
                                                                     });
    grid_ = spriteManager()->makeNewSpriteAtBottomForRect(gfx::Rect());
    grid_->setDelegate(selfRef<Object>());
    grid_->setDrawCallback(&KXWaveformGLView::drawGrid);
    curveSprite_ = spriteManager()->makeNewSpriteAtTopForRect(gfx::Rect());
    curveSprite_->setDelegate(selfRef<Object>());
    curveSprite_->setDrawCallback(&KXWaveformGLView::drawCurves);
}

void KXWaveformGLView::applyColors() {
    setClearColor(waveformcolors::color("background", ui::Color{0.12, 0.12, 0.12, 1}));
    setSpritesNeedUpdate(true);
}

void KXWaveformGLView::prepareToBeDeleted() {
    colorsChanged_ = NotificationToken();
    {
        std::lock_guard lk(lock_);
        curves_.clear();
        drawn_.clear();
    }
    ThreadedCallbackSpriteGLView::prepareToBeDeleted();
}

void KXWaveformGLView::setWaveforms(const std::vector<Ref<KXWaveform>>& curves) {
    {
        std::lock_guard lk(lock_);
        curves_ = curves;
    }
    setSpritesNeedUpdate(true);
}

std::vector<Ref<KXWaveform>> KXWaveformGLView::waveforms() const {
    std::lock_guard lk(lock_);
    return curves_;
}

void KXWaveformGLView::setDivisions(int divisions, int rows) {
    {
        std::lock_guard lk(lock_);
        divisions_ = std::clamp(divisions, 0, 1024);
        rows_ = std::clamp(rows, 0, 1024);
    }
    setSpritesNeedUpdate(true);
}

gfx::Rect KXWaveformGLView::plotRect() const {
    const gfx::Rect b = backingBounds();
    return gfx::Rect(b.x() + kInset, b.y() + kInset, std::max(0.0, b.width() - 2 * kInset),
                     std::max(0.0, b.height() - 2 * kInset));
}

gfx::Point KXWaveformGLView::pointForNode(double x, double y) const {
    const gfx::Rect p = plotRect();
    return gfx::Point{p.x() + x * p.width(), p.y() + y * p.height()};
}

void KXWaveformGLView::updateSprites() {
    rebuild();
    ThreadedCallbackSpriteGLView::updateSprites();
}

// Lays the node sprites out afresh and samples every curve into new vertices.
void KXWaveformGLView::rebuild() {
    const gfx::Rect plot = plotRect();
    grid_->setRect(plot);
    curveSprite_->setRect(plot);
    std::vector<Ref<KXWaveform>> curves = waveforms();
    std::vector<Drawn> next;
    std::vector<Ref<KXSprite>> unused;
    {
        std::lock_guard lk(lock_);
        for (Drawn& d : drawn_) unused.insert(unused.end(), d.nodeSprites.begin(), d.nodeSprites.end());
    }
    for (const Ref<KXWaveform>& curve : curves) {
        if (!curve || curve->deleted() || !curve->visible()) continue;
        Drawn d;
        d.curve = curve;
        d.vertices = curve->makeCurveVertices(plot.x(), plot.y(), plot.width(), plot.height());
        for (const Ref<KXWaveformNode>& node : curve->nodes()) {
            // Each node keeps its sprite, so a gesture in progress stays on its node.
            Ref<KXSprite> s;
            auto kept = std::find_if(unused.begin(), unused.end(),
                                     [&](const Ref<KXSprite>& k) { return k->NRUserInfo() == node; });
            if (kept != unused.end()) {
                s = *kept;
                unused.erase(kept);
            } else {
                s = spriteManager()->makeNewSpriteAtTopForRect(gfx::Rect());
                s->setDelegate(selfRef<Object>());
                s->setDrawCallback(&KXWaveformGLView::drawNode);
                s->setActionCallback(&KXWaveformGLView::nodeAction);
            }
            const gfx::Point c = pointForNode(node->x(), node->y());
            s->setRect(gfx::Rect(c.x - kNodeSize / 2, c.y - kNodeSize / 2, kNodeSize, kNodeSize));
            s->setNRUserInfo(node);
            s->setHidden(false);
            d.nodeSprites.push_back(s);
        }
        next.push_back(std::move(d));
    }
    spriteManager()->removeSpritesFromArray(unused);
    std::lock_guard lk(lock_);
    drawn_ = std::move(next);
}

void KXWaveformGLView::drawGrid(const Ref<KXSprite>& sprite) {
    const gfx::Rect r = sprite->rect();
    int divisions, rows;
    {
        std::lock_guard lk(lock_);
        divisions = divisions_;
        rows = rows_;
    }
    const ui::Color grid = waveformcolors::color("division", ui::Color{0.3, 0.3, 0.3, 1});
    glColor4d(grid.red, grid.green, grid.blue, grid.alpha);
    glBegin(GL_LINES);
    for (int i = 0; i <= divisions && divisions > 0; ++i) {
        const double x = r.x() + r.width() * i / divisions;
        glVertex2d(x, r.minY());
        glVertex2d(x, r.maxY());
    }
    for (int j = 0; j <= rows && rows > 0; ++j) {
        const double y = r.y() + r.height() * j / rows;
        glVertex2d(r.minX(), y);
        glVertex2d(r.maxX(), y);
    }
    glEnd();
}

void KXWaveformGLView::drawCurves(const Ref<KXSprite>&) {
    std::vector<std::pair<Ref<KXGLVertexArray>, bool>> arrays;
    {
        std::lock_guard lk(lock_);
        for (const Drawn& d : drawn_) arrays.emplace_back(d.vertices, d.curve->inspected());
    }
    const ui::Color plain = waveformcolors::color("curve", ui::Color{0.95, 0.75, 0.2, 1}),
                    inspected = waveformcolors::color("inspectedCurve", ui::Color{1, 1, 1, 1});
    glLineWidth(2);
    for (const auto& [a, isInspected] : arrays) {
        if (!a || !a->vertexArray()) continue;
        const ui::Color& c = isInspected ? inspected : plain;
        glColor4d(c.red, c.green, c.blue, c.alpha);
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, a->vertexArray());
        glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(a->vertexCount() / 3));
        glDisableClientState(GL_VERTEX_ARRAY);
    }
    glLineWidth(1);
}

void KXWaveformGLView::drawNode(const Ref<KXSprite>& sprite) {
    const gfx::Rect r = sprite->rect();
    glColor4d(0.2, 0.8, 1.0, 1);
    glRectd(r.minX(), r.minY(), r.maxX(), r.maxY());
}

void KXWaveformGLView::nodeAction(const Ref<KXSprite>& sprite) {
    auto node = std::dynamic_pointer_cast<KXWaveformNode>(sprite->NRUserInfo());
    if (!node) return;
    const gfx::Rect plot = plotRect();
    const int type = sprite->lastActionType();
    if (type == kKXSpriteMouseDragged) {
        if (!(plot.width() > 0) || !(plot.height() > 0)) return;  // no room to place a node in
        const gfx::Point p = sprite->lastActionCoords();
        const double x = std::clamp((p.x - plot.x()) / plot.width(), 0.0, 1.0);
        const double y = std::clamp((p.y - plot.y()) / plot.height(), 0.0, 1.0);
        node->setPoint(x, y);
        const gfx::Point c = pointForNode(x, y);
        sprite->setRect(gfx::Rect(c.x - kNodeSize / 2, c.y - kNodeSize / 2, kNodeSize, kNodeSize));
    } else if (type == kKXSpriteMouseDown) {
        // A press on a node shows its curve in the curve inspector, on that node's row.
        if (Ref<KXWaveform> curve = node->waveform()) {
            KXWaveformInspector::instance()->setLatentNodeIndexSelection(int(curve->indexOfNode(node.get())));
            KXWaveformInspector::instance()->inspectThisObject(curve);
        }
    } else if (type == kKXSpriteMouseUp) {
        if (Ref<KXWaveform> curve = node->waveform()) curve->sortPointsArray();
    }
    setSpritesNeedUpdate(true);
}

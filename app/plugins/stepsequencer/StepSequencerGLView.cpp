#include "app/plugins/stepsequencer/StepSequencerGLView.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "app/uiviews/curves/WaveformColors.h"
#include "platform/ui/Event.h"
#include "platform/uitoolbox/KXSpriteManager.h"

namespace {

void fill(const gfx::Rect& r, const ui::Color& c) {
    glColor4d(c.red, c.green, c.blue, c.alpha);
    glRectd(r.minX(), r.minY(), r.maxX(), r.maxY());
}
}  // namespace

StepSequencerTrack::DrawColors StepSequencerGLView::drawColors() {
    return {waveformcolors::color("handleFill", ui::Color{0.96, 0.71, 0.17, 1}),
            waveformcolors::color("division", ui::Color{0.24, 0.24, 0.24, 1})};
}

void StepSequencerGLView::applyColors() {
    setClearColor(waveformcolors::color("background", ui::Color{0.41, 0.41, 0.41, 1}));
    for (auto& t : trackCopy()) t->setVertexArrayNeedsUpdate(true);
    setSpritesNeedUpdate(true);
}

Ref<StepSequencerGLView> StepSequencerGLView::initWithFrame(const gfx::Rect& frame) {
    return makeView<StepSequencerGLView>(frame);
}

void StepSequencerGLView::generalInit() {
    ThreadedCallbackSpriteGLView::generalInit();
    applyColors();
    WeakRef<StepSequencerGLView> weak = selfRef<StepSequencerGLView>();
    colorsChanged_ = NotificationCenter::defaultCenter().addObserver(KXRedrawStepSeqNotification, nullptr,
                                                                     [weak](const Notification&) {
                                                                         if (auto v = weak.lock()) v->applyColors();
                                                                     });
    auto self = selfRef<Object>();
    drawModeSprite_ = spriteManager()->makeNewSpriteAtBottomForRect(gfx::Rect());
    drawModeSprite_->setDelegate(self);
    drawModeSprite_->setDrawCallback(&StepSequencerGLView::drawDrawModeSprite);
    drawModeSprite_->setActionCallback(&StepSequencerGLView::actionDrawModeSprite);
    bgSprite_ = spriteManager()->makeNewSpriteAtBottomForRect(gfx::Rect());
    bgSprite_->setDelegate(self);
    bgSprite_->setActionCallback(&StepSequencerGLView::actionBGSprite);
    timeSprite_ = spriteManager()->makeNewSpriteAtTopForRect(gfx::Rect());
    timeSprite_->setDelegate(self);
    timeSprite_->setDrawCallback(&StepSequencerGLView::drawTimeSprite);
}

void StepSequencerGLView::prepareToBeDeleted() {
    colorsChanged_ = NotificationToken();
    {
        std::lock_guard lk(lock_);
        tracks_.clear();
        cells_.clear();
    }
    ThreadedCallbackSpriteGLView::prepareToBeDeleted();
}

void StepSequencerGLView::setDatasource(const Ref<StepSequencerController>& controller) {
    datasource_ = controller;
    setSpritesNeedUpdate(true);
}

void StepSequencerGLView::setViewedTrack(int t) {
    viewedTrack_.store(t < 0 ? -1 : t);
    if (auto c = datasource()) c->setViewedTrackTag(t);
    setSpritesNeedUpdate(true);
}

int StepSequencerGLView::viewedTrack() const {
    auto c = datasource();
    return c ? int(c->viewedTrackTag()) : viewedTrack_.load();
}

std::vector<Ref<StepSequencerTrack>> StepSequencerGLView::trackCopy() const {
    std::lock_guard lk(lock_);
    return tracks_;
}

int StepSequencerGLView::rowCount(const std::vector<Ref<StepSequencerTrack>>& tracks) const {
    const int v = viewedTrack();
    if (v < 0) return int(tracks.size());
    return size_t(v) < tracks.size() ? tracks[size_t(v)]->numberOfRows() : 0;
}

double StepSequencerGLView::infoWidth() const { return 28 * localToBackingBoundsMultiplier(); }

gfx::Rect StepSequencerGLView::stepAreaRect() const {
    const gfx::Rect b = backingBounds();
    const double I = infoWidth();
    return gfx::Rect(I + 1, b.y(), std::max(0.0, b.width() - I - 1), std::max(0.0, b.height() - 1));
}

gfx::Point StepSequencerGLView::pointForStep(int track, int step, double f) const {
    const gfx::Rect a = stepAreaRect();
    auto c = datasource();
    const int S = c ? c->numberOfSteps() : 0;
    const int N = std::max(1, viewedTrack() < 0 ? int(c ? c->tracks().size() : 1) : 1);
    const double rowH = a.height() / N;
    const int fromBottom = viewedTrack() < 0 ? N - 1 - track : 0;
    return gfx::Point{a.x() + (step + 0.5) * a.width() / std::max(1, S), a.y() + (fromBottom + f) * rowH};
}

void StepSequencerGLView::updateSprites() {
    if (objectDeleted()) return;
    const gfx::Rect b = backingBounds();
    auto c = datasource();
    std::vector<Ref<StepSequencerTrack>> tracks = c ? c->tracks() : std::vector<Ref<StepSequencerTrack>>{};
    const int S = c ? c->numberOfSteps() : 0;
    std::vector<Ref<KXSprite>> old;
    {
        std::lock_guard lk(lock_);
        old.swap(cells_);
        tracks_ = tracks;
    }
    spriteManager()->removeSpritesFromArray(old);
    const double I = infoWidth();
    const int R = rowCount(tracks);
    std::vector<Ref<KXSprite>> cells;
    auto self = selfRef<Object>();
    auto trackSprite = [&](const gfx::Rect& r, int index) {
        tracks[size_t(index)]->updateVertexArrayTextureForRect(r, drawColors());
        auto s = spriteManager()->makeNewSpriteAtTopForRect(r);
        s->setDelegate(self);
        s->setDrawCallback(&StepSequencerGLView::drawTrackSprite);
        s->setUserInfo(Value(int64_t(index)));
        cells.push_back(s);
    };
    const int viewed = viewedTrack();
    if (viewed < 0 && R > 0) {
        const double width = S > 0 ? std::floor(b.width() - I - 1) : 0, H = b.height() / R;
        for (int k = 0; k < R; ++k) trackSprite(gfx::Rect(I + 1, std::floor(b.y() + k * H) + 0.5, width, H), R - 1 - k);
    } else if (viewed >= 0 && size_t(viewed) < tracks.size()) {
        trackSprite(gfx::Rect(I + 1, b.y(), b.width() - I - 1, b.height() - 1), viewed);
    }
    const double Hi = R > 0 ? (b.height() - 1) / R : 0;
    for (int i = 0; i < R; ++i) {
        auto s = spriteManager()->makeNewSpriteAtTopForRect(gfx::Rect(0, std::floor(Hi * i) + b.y() + 0.5, I, Hi));
        s->sendToBack();
        s->setDelegate(self);
        s->setDrawCallback(&StepSequencerGLView::drawTrackInfoSprite);
        s->setActionCallback(&StepSequencerGLView::actionTrackInfoSprite);
        s->setUserInfo(Value(int64_t(viewed < 0 ? R - 1 - i : i)));
        cells.push_back(s);
    }
    drawModeSprite_->setRect(stepAreaRect());
    bgSprite_->setRect(b);
    bgSprite_->sendToBack();
    timeSprite_->setRect(stepAreaRect());
    timeSprite_->bringToFront();
    {
        std::lock_guard lk(lock_);
        cells_ = std::move(cells);
    }
    ThreadedCallbackSpriteGLView::updateSprites();
}

// ---- drawing (the draw thread)

void StepSequencerGLView::drawTrackSprite(const Ref<KXSprite>& sprite) {
    const auto tracks = trackCopy();
    const int64_t t = sprite->userInfo().toInt(-1);
    if (t < 0 || size_t(t) >= tracks.size()) return;
    const auto& track = tracks[size_t(t)];
    if (track->vertexArrayNeedsUpdate()) track->updateVertexArrayTextureForRect(sprite->rect(), drawColors());
    Ref<KXGLVertexArray> v = track->trackVertexArray(), c = track->colorVertexArray();
    if (!v || !c || !v->vertexArray() || !c->vertexArray()) return;
    glColor4d(1, 1, 1, 1);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, v->vertexArray());
    glColorPointer(3, GL_FLOAT, 0, c->vertexArray());
    glDrawArrays(GL_QUADS, 0, GLsizei(std::min(v->vertexCount(), c->vertexCount()) / 3));
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

void StepSequencerGLView::drawTrackInfoSprite(const Ref<KXSprite>& sprite) {
    const auto tracks = trackCopy();
    const gfx::Rect r = sprite->rect();
    const auto colors = drawColors();
    const int64_t n = sprite->userInfo().toInt(-1);
    const int viewed = viewedTrack();
    if (viewed >= 0) {
        if (size_t(viewed) >= tracks.size()) return;
        const auto& track = tracks[size_t(viewed)];
        auto c = datasource();
        const double V = track->valueForStepAtIndex(c ? c->currentStep() : 0);
        const bool on = track->trackType() == kSSTrackBoolean ? V > 0 : int64_t(std::floor(V)) == n;
        fill(r, on ? colors.filled : colors.empty);
        return;
    }
    fill(r, colors.empty);
    if (n < 0 || size_t(n) >= tracks.size()) return;
    const auto& track = tracks[size_t(n)];
    const double P = track->lastPublishedValue();
    if (track->trackType() == kSSTrackColor) {
        if (auto c = track->lastPublishedColor()) fill(r, *c);
    } else if (track->trackType() == kSSTrackNumber) {
        const double R = std::max(1, track->numberOfRows());
        const double f = std::clamp(track->publishNormalizedValues() ? P : P / R, 0.0, 1.0);
        fill(gfx::Rect(r.x(), r.y(), r.width(), r.height() * f), colors.filled);
    } else if (P > 0) {
        fill(r, colors.filled);
    }
}

void StepSequencerGLView::drawDrawModeSprite(const Ref<KXSprite>& sprite) {
    const gfx::Rect r = sprite->rect();
    const auto tracks = trackCopy();
    auto c = datasource();
    const int S = c ? c->numberOfSteps() : 0, R = rowCount(tracks);
    const double rowH = R > 0 ? r.height() / R : 1, colW = S > 0 ? r.width() / S : 1;
    const auto d = drawColors().empty;
    glColor4d(d.red, d.green, d.blue, 1);
    glBegin(GL_LINES);
    glVertex2d(0.5, 0);
    glVertex2d(0.5, r.height());
    for (int i = 0; i <= S; ++i) {
        const double x = std::floor(r.x() + i * colW) - 0.5;
        glVertex2d(x, r.y());
        glVertex2d(x, r.maxY());
    }
    for (int i = 0; i <= R; ++i) {
        const double y = std::floor(r.y() + i * rowH) + 0.5;
        glVertex2d(0, y);
        glVertex2d(r.maxX(), y);
    }
    glEnd();
}

void StepSequencerGLView::drawTimeSprite(const Ref<KXSprite>& sprite) {
    const gfx::Rect r = sprite->rect();
    auto c = datasource();
    const int S = c ? c->numberOfSteps() : 0;
    const double w = S > 0 ? r.width() / S : 4;
    const int k = c ? c->currentStep() : 0;
    const double L = std::floor(r.x() + k * w) - 0.5, Rt = L + std::floor(w);
    const double B = std::floor(r.y()) + 0.5, T = std::floor(r.y()) + std::floor(r.height()) + 0.5;
    const ui::Color now = waveformcolors::color("currentTime", ui::Color{0, 1, 0, 1});
    glColor4d(now.red, now.green, now.blue, 1);
    glBegin(GL_LINE_LOOP);
    glVertex2d(L, B);
    glVertex2d(Rt, B);
    glVertex2d(Rt, T);
    glVertex2d(L, T);
    glEnd();
}

// ---- the mouse (main thread)

void StepSequencerGLView::actionBGSprite(const Ref<KXSprite>&) { lastClickedTrack_.store(-1); }

void StepSequencerGLView::actionTrackInfoSprite(const Ref<KXSprite>& sprite) {
    const int64_t n = sprite->userInfo().toInt(-1);
    const int viewed = viewedTrack();
    lastClickedTrack_.store(viewed < 0 ? int(n) : viewed);
    if (sprite->lastActionType() == kKXSpriteDoubleClick && viewed < 0) setViewedTrack(int(n));
}

void StepSequencerGLView::actionDrawModeSprite(const Ref<KXSprite>& sprite) {
    const int type = sprite->lastActionType();
    if (type == kKXSpriteMouseUp) {
        lastClickedTrack_.store(-1);
        return;
    }
    const gfx::Rect a = sprite->rect();
    if (!(a.width() > 0) || !(a.height() > 0)) return;
    const gfx::Point p = sprite->lastActionCoords();
    const auto tracks = trackCopy();
    double f = (p.y - a.y()) / a.height();
    int under = viewedTrack();
    if (under < 0) {
        const int N = int(tracks.size());
        if (N == 0) return;
        const int r = int(std::floor(f * N));
        under = N - 1 - r;
        f = f * N - r;
    }
    if (lastClickedTrack_.load() < 0) lastClickedTrack_.store(under);
    const int t = lastClickedTrack_.load();
    const double v = under == t ? f : under < t ? 1.0 : 0.0;
    if (type == kKXSpriteRightMouseDown || type == kKXSpriteRightMouseUp) return;
    if (t < 0 || size_t(t) >= tracks.size()) return;
    const auto& track = tracks[size_t(t)];
    const auto steps = track->steps()->lockCreateArrayCopy();
    const int S = int(steps.size());
    if (S == 0) return;
    const bool down = type == kKXSpriteMouseDown || type == kKXSpriteDoubleClick;
    // The step under the pointer, kept on the track even when the pointer leaves it sideways.
    const int q = std::clamp(int(std::floor((p.x - a.x()) * S / a.width())), 0, S - 1);
    if (down) lastClickedStep_.store(q);
    const int o = drawMode() ? std::clamp(lastClickedStep_.load(), 0, S - 1) : q;
    std::vector<int> covered;
    const int d = draggedRowIndex_.load();
    if (!down && o != d) {
        if (d < o)
            for (int i = d + 1; i <= o; ++i) covered.push_back(i);
        else
            for (int i = o; i < d; ++i) covered.push_back(i);
    }
    const uint32_t mods = sprite->mouseDownModifierFlags();
    auto each = [&](auto&& fn) {
        if (down)
            fn(*steps[size_t(o)]);
        else
            for (int i : covered)
                if (i >= 0 && i < S) fn(*steps[size_t(i)]);
    };
    if (mods & ui::kCommandKeyMask) {
        each([](StepSequencerStep& s) { s.setActive(!s.active()); });
    } else if (mods & ui::kAlternateKeyMask) {
        each([](StepSequencerStep& s) { s.setLocked(!s.locked()); });
    } else if (track->trackType() == kSSTrackBoolean) {
        if (down && !steps[size_t(o)]->locked()) steps[size_t(o)]->setValue(steps[size_t(o)]->value() == 0 ? 1.0 : 0.0);
    } else {
        const double rows = track->trackType() == kSSTrackString ? 0 : track->numberOfRows();
        const double value = rows * std::clamp(v, 0.0, 1.0);
        if (down || o == d) {
            if (!steps[size_t(o)]->locked()) steps[size_t(o)]->setValue(value);
        } else {
            each([&](StepSequencerStep& s) {
                if (!s.locked()) s.setValue(value);
            });
        }
    }
    if (down || o != d) draggedRowIndex_.store(o);
    track->setVertexArrayNeedsUpdate(true);
}

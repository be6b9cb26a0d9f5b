/*
 * Draws one looper track and turns mouse gestures on it into edits. Sprites cover the two strips,
 * the edit area and the warp points, with a draw and an action callback for each. A press stores
 * the session's current edit in gesture_, drags compute a new edit from that stored start, and
 * gestureStep shows it as preview_ until the release hands it to the session. Session, warp
 * sprites, preview and gesture are guarded by stateLock_; session() takes that lock itself, so it
 * must not be called while the lock is held.
 */
#include "app/plugins/looper/DataLooperEditor.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "app/plugins/looper/DataLooperColors.h"
#include "app/plugins/looper/DataLooperTrackDrawing.h"
#include "app/plugins/looper/DataLooperViews.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/uitoolbox/KXSpriteManager.h"
#include "platform/uitoolbox/KXSpriteView.h"

namespace {
// Heights before scaling by m_. The 35 for the controls holds two rows: pop-up and lock between 1
// and 16 below the top edge, slider between 18 and 33.
constexpr double kTopStrip = 12, kBottomStrip = 10, kControls = 35;
// How far up or down a warp line grabbed in the top strip must be dragged before it hides; it is
// compared without scaling by m_.
constexpr double kHideDistance = 100;

void glColor(const ui::Color& c) { glColor4d(c.red, c.green, c.blue, c.alpha); }

// A track whose rounded length is zero counts as length 1, so callers get a positive length to map
// between times and pixels.
double lengthOf(const DataLooperTrackValues& values) {
    const double r = trackediting::roundedLength(values);
    return r > 0 ? r : 1.0;
}
}  // namespace

void DataLooperTrackEditor::initComplete() {
    KXView::initComplete();
    modeLabel_ = KXStaticTextLabel::initWithFrame(gfx::Rect());
    modeLabel_->setStringValue("Editor Mode:");
    addSubview(modeLabel_);
    mode_ = PopUpButtonUIObjectView::initWithFrame(gfx::Rect());
    lock_ = ButtonUIObjectView::initWithFrame(gfx::Rect());
    slider_ = SliderUIObjectView::initWithFrame(gfx::Rect());
    for (const Ref<KXView>& v : std::vector<Ref<KXView>>{mode_, lock_, slider_}) {
        v->setClearColor(ui::Color{0.16, 0.16, 0.16, 1});
        addSubview(v);
    }
    // These sprites go to the bottom and the warp lines are later made at the top, so the lines
    // lie over the areas they cross. The small rectangle is a placeholder until updateSprites sets
    // the real one.
    auto make = [&](void (DataLooperTrackEditor::*draw)(const Ref<KXSprite>&),
                    void (DataLooperTrackEditor::*action)(const Ref<KXSprite>&)) {
        Ref<KXSprite> s = spriteManager()->makeNewSpriteAtBottomForRect(gfx::Rect(-1, -1, 1, 1));
        s->setDelegate(selfRef<Object>());
        s->setDrawCallback(draw);
        s->setActionCallback(action);
        return s;
    };
    topSprite_ = make(&DataLooperTrackEditor::drawTopStrip, &DataLooperTrackEditor::topStripAction);
    bottomSprite_ = make(&DataLooperTrackEditor::drawBottomStrip, &DataLooperTrackEditor::bottomStripAction);
    editSprite_ = make(&DataLooperTrackEditor::drawEditArea, &DataLooperTrackEditor::editAreaAction);
    // Must come after the label and controls are made, because it sets their frames without null
    // checks.
    layoutControls();
}

void DataLooperTrackEditor::prepareToBeDeleted() {
    if (deleted()) return;
    // Done while the control views are still alive, since it unlinks them from the track's models
    // and clears the track's delegate.
    setTrack(nullptr);
    for (const Ref<KXView>& v : std::vector<Ref<KXView>>{modeLabel_, mode_, lock_, slider_})
        if (v) v->prepareToBeDeleted();
    KXView::prepareToBeDeleted();
}

void DataLooperTrackEditor::setFrame(const gfx::Rect& frame) {
    KXView::setFrame(frame);
    // A frame set before initComplete has no controls to place yet; initComplete lays them out
    // itself at its end.
    if (mode_) layoutControls();
}

void DataLooperTrackEditor::layoutControls() {
    const gfx::Rect b = bounds();
    const double top = b.maxY();
    modeLabel_->setFrame(gfx::Rect(b.minX(), top - 17 * m_, 65 * m_, 17 * m_));
    mode_->setFrame(gfx::Rect(b.minX() + 66 * m_, top - 16 * m_, 148 * m_, 15 * m_));
    lock_->setFrame(gfx::Rect(b.minX() + 216 * m_, top - 16 * m_, 15 * m_, 15 * m_));
    slider_->setFrame(gfx::Rect(b.minX() + 1 * m_, top - 33 * m_, std::max(0.0, b.width() - 2 * m_), 15 * m_));
    setSpritesNeedUpdate();
}

// y grows upwards. In a view 200 high with its origin at 0 and m_ = 1, this strip spans 153 to
// 165, the bottom strip 0 to 10, and the edit area the 143 between them.
gfx::Rect DataLooperTrackEditor::topStripRect() const {
    const gfx::Rect b = bounds();
    return {b.minX(), b.maxY() - kControls * m_ - kTopStrip * m_, b.width(), kTopStrip * m_};
}

gfx::Rect DataLooperTrackEditor::bottomStripRect() const {
    const gfx::Rect b = bounds();
    return {b.minX(), b.minY(), b.width(), kBottomStrip * m_};
}

gfx::Rect DataLooperTrackEditor::editAreaRect() const {
    const gfx::Rect b = bounds(), top = topStripRect(), bottom = bottomStripRect();
    // In a view too low for both strips and the controls the height stops at 0 instead of going
    // negative.
    return {b.minX(), bottom.maxY(), b.width(), std::max(0.0, top.minY() - bottom.maxY())};
}

// Positions outside the area clamp to the ends of the track. With an area 400 wide and a length of
// 8, an x 100 from the left edge gives 2; an area without width gives 0.
double DataLooperTrackEditor::timeAt(double x, double length) const {
    const gfx::Rect r = editAreaRect();
    if (!(r.width() > 0)) return 0;
    return std::clamp((x - r.minX()) / r.width(), 0.0, 1.0) * length;
}

double DataLooperTrackEditor::xOf(double t, double length) const {
    return looperdrawing::xForTime(t, length, editAreaRect());
}

void DataLooperTrackEditor::updateSprites() {
    KXView::updateSprites();
    if (topSprite_) topSprite_->setRect(topStripRect());
    if (editSprite_) editSprite_->setRect(editAreaRect());
    if (bottomSprite_) bottomSprite_->setRect(bottomStripRect());
    // During a drag the lines follow the preview, otherwise the session. The preview is copied in
    // its own scope so that the lock is free again when session() takes it below.
    trackediting::Edit shown;
    {
        std::lock_guard guard(stateLock_);
        if (preview_) shown = *preview_;
    }
    if (shown.values.empty() && shown.warps.empty()) shown = session()->current();
    placeWarpLines(shown.warps, lengthOf(shown.values));
}

void DataLooperTrackEditor::placeWarpLines(const DataLooperTrackValues& warps, double length) {
    std::vector<Ref<KXSprite>> sprites;
    {
        std::lock_guard guard(stateLock_);
        sprites = warpSprites_;
    }
    // Sprites and warp points are paired by index, so nothing is placed while their counts differ.
    // editsChanged evens out the counts and then asks for another sprite update.
    if (sprites.size() != warps.size()) return;
    const gfx::Rect area = editAreaRect(), top = topStripRect();
    // Twice the strip's height, which makes the grab area wider than the drawn line: with a strip
    // 12 high, a point at x = 100 can be grabbed from 88 to 112.
    const double w = top.height() * 2;
    for (size_t i = 0; i < warps.size(); ++i) {
        const double x = xOf(warps[i].time, length);
        sprites[i]->setRect(gfx::Rect(x - w / 2, area.minY(), w, area.height() + top.height()));
        // The time identifies the point: warpLineAction reads it back at the press to find the
        // matching warp point.
        sprites[i]->setUserInfo(Value(warps[i].time));
    }
}

// Drops any preview and brings the number of warp sprites in line with the session. With three
// sprites and one warp point, the last two are removed; the survivors are reused and get their new
// places from updateSprites.
void DataLooperTrackEditor::editsChanged() {
    const trackediting::Edit e = session()->current();
    std::vector<Ref<KXSprite>> unused;
    {
        std::lock_guard guard(stateLock_);
        preview_.reset();
        while (warpSprites_.size() > e.warps.size()) {
            unused.push_back(warpSprites_.back());
            warpSprites_.pop_back();
        }
    }
    // The sprite manager is called without stateLock_ held, because sprite callbacks such as
    // drawEditArea take that lock.
    if (!unused.empty()) spriteManager()->removeSpritesFromArray(unused);
    // The count is checked under the lock, but the sprite is made outside it and locked again just
    // for the push.
    for (;;) {
        {
            std::lock_guard guard(stateLock_);
            if (warpSprites_.size() >= e.warps.size()) break;
        }
        Ref<KXSprite> s = spriteManager()->makeNewSpriteAtTopForRect(gfx::Rect(-1, -1, 1, 1));
        s->setDelegate(selfRef<Object>());
        s->setDrawCallback(&DataLooperTrackEditor::drawWarpLine);
        s->setActionCallback(&DataLooperTrackEditor::warpLineAction);
        std::lock_guard guard(stateLock_);
        warpSprites_.push_back(s);
    }
    setSpritesNeedUpdate();
}

size_t DataLooperTrackEditor::warpLineCount() const {
    std::lock_guard guard(stateLock_);
    return warpSprites_.size();
}

// Moves the three control views from the models of the old track to those of the new one. Either
// track may be null: a null new track leaves the views unlinked.
void DataLooperTrackEditor::showControlsOf(const Ref<DataLooperTrack>& old, const Ref<DataLooperTrack>& now) {
    struct Pair {
        Ref<KXUIObjectView> view;
        Ref<KXUIObject> (*model)(const DataLooperTrack&);
    } pairs[] = {
        {mode_, [](const DataLooperTrack& t) -> Ref<KXUIObject> { return t.modePUB(); }},
        {lock_, [](const DataLooperTrack& t) -> Ref<KXUIObject> { return t.lockButton(); }},
        {slider_, [](const DataLooperTrack& t) -> Ref<KXUIObject> { return t.valueSlider(); }},
    };
    // The order matters: each view leaves the old model before it joins the new one, so that it is
    // not linked to both tracks.
    for (const Pair& p : pairs) {
        if (old)
            if (auto model = p.model(*old)) model->removeView(p.view->viewLink());
        p.view->deleteLocalModel();
        if (now)
            if (auto model = p.model(*now)) model->addView(p.view->viewLink());
    }
}

// Returns its own reference, so a caller can go on using the session even if setTrack replaces it
// meanwhile.
Ref<DataLooperEditSession> DataLooperTrackEditor::session() const {
    std::lock_guard guard(stateLock_);
    return session_;
}

void DataLooperTrackEditor::setTrack(const Ref<DataLooperTrack>& track) {
    Ref<DataLooperTrack> old = session()->track();
    // Setting the track already shown changes nothing, so a preview or gesture under way goes on.
    if (old == track) return;
    if (old) old->setTrackDelegate(nullptr);
    Ref<DataLooperEditSession> next = DataLooperEditSession::forTrack(track);
    // The session is loaded before it is published under the lock, so the draw thread doesn't pick
    // it up before its reload.
    next->reload();
    {
        std::lock_guard guard(stateLock_);
        session_ = next;
    }
    if (mode_) showControlsOf(old, track);
    // The delegate pointer shares the ownership count of the view's own reference but points at
    // its DataLooperTrackDelegate base.
    if (track)
        track->setTrackDelegate(std::shared_ptr<DataLooperTrackDelegate>(selfRef<DataLooperTrackEditor>(), this));
    editsChanged();
}

void DataLooperTrackEditor::trackModeChanged(DataLooperTrack& track, int64_t newMode, int64_t oldMode) {
    // The weak reference keeps a queued block from prolonging the editor's life. The track is held
    // strongly, so the comparison in the block is made against a live object.
    WeakRef<DataLooperTrackEditor> weak = selfRef<DataLooperTrackEditor>();
    Ref<DataLooperTrack> shown = track.selfRef<DataLooperTrack>();
    // The undo step and the warp lines belong to the main thread; a wait to stop ends on the tick.
    dispatch::async(dispatch::main(), [weak, shown, newMode, oldMode] {
        auto self = weak.lock();
        if (!self || self->deleted() || self->session()->track() != shown) return;
        // Leaving record mode closes the recording in the session, and entering it, or going from
        // one record mode to another, reloads the working copy. Other changes just refresh the
        // warp lines and the drawing.
        if (DataLooperTrack::isRecordMode(oldMode) && !DataLooperTrack::isRecordMode(newMode))
            self->session()->recordingEnded();
        else if (DataLooperTrack::isRecordMode(newMode))
            self->session()->reload();
        self->editsChanged();
    });
}

void DataLooperTrackEditor::setSnapToWarpPoints(bool snap) {
    std::lock_guard guard(stateLock_);
    snap_ = snap;
}

bool DataLooperTrackEditor::snapToWarpPoints() const {
    std::lock_guard guard(stateLock_);
    return snap_;
}

Value DataLooperTrackEditor::createSnapshot() const { return Value::dictionary({{"snapWarp", snapToWarpPoints()}}); }

// A snapshot without the key turns snapping off.
void DataLooperTrackEditor::loadSnapshot(const Value& snap) { setSnapToWarpPoints(snap["snapWarp"].toBool(false)); }

// ---- drawing

void DataLooperTrackEditor::drawRectInContext(const gfx::Rect& r, const Ref<gl::Context>& ctx) {
    // While the track records the working copy follows it.
    session()->refreshWhileRecording();
    KXView::drawRectInContext(r, ctx);
}

void DataLooperTrackEditor::drawTopStrip(const Ref<KXSprite>& sprite) {
    const gfx::Rect r = sprite->rect();
    glDisable(GL_TEXTURE_2D);
    glColor4d(0.25, 0.25, 0.25, 1);
    glRectd(r.minX() + m_, r.minY() + m_, r.maxX() - m_, r.maxY() - m_);
}

void DataLooperTrackEditor::drawBottomStrip(const Ref<KXSprite>& sprite) {
    const gfx::Rect r = sprite->rect();
    glDisable(GL_TEXTURE_2D);
    glColor4d(0.22, 0.22, 0.22, 1);
    glRectd(r.minX() + m_, r.minY() + m_, r.maxX() - m_, r.maxY() - m_);
    // Chevrons pointing away from the middle: the two ends of the loop.
    glColor4d(0.45, 0.45, 0.45, 1);
    glBegin(GL_LINES);
    // A strip 120 wide with m_ = 1 gets nine chevrons, at 6, 18 and so on up to 102, which keeps
    // them clear of both ends.
    for (double x = r.minX() + 6 * m_; x < r.maxX() - 6 * m_; x += 12 * m_) {
        const double d = x < r.midX() ? -3 * m_ : 3 * m_;
        glVertex2d(x, r.midY() - 3 * m_);
        glVertex2d(x + d, r.midY());
        glVertex2d(x + d, r.midY());
        glVertex2d(x, r.midY() + 3 * m_);
    }
    glEnd();
}

void DataLooperTrackEditor::drawEditArea(const Ref<KXSprite>& sprite) {
    const gfx::Rect r = sprite->rect();
    Ref<DataLooperTrack> t = session()->track();
    const bool recording = t && t->status() == DataLooperTrack::kStatusRecording;
    trackediting::Edit shown;
    bool previewing = false, fromRight = false;
    {
        // The preview and the side it is dragged from are copied under one lock, so the guide
        // lines fit the values drawn with them.
        std::lock_guard guard(stateLock_);
        if (preview_) {
            shown = *preview_;
            previewing = true;
            fromRight = gesture_.loopStart;
        }
    }
    if (!previewing) shown = session()->current();
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    if (recording) {
        glColor4d(0.5, 0, 0, 1);
        glRectd(r.minX(), r.minY(), r.maxX(), r.maxY());
    }
    // Base grey for the shading and guide lines. While recording, 0.4 gives bands of 0.43 and
    // lines of 0.54 over the red; otherwise 0.06 gives 0.09 and 0.20.
    const double bg = recording ? 0.4 : 0.06;
    const double span = looperdrawing::span(shown.values);
    // Without a track or a recorder the shading assumes four beats to the measure.
    const auto recorder = t ? t->recorder() : nullptr;
    glColor4d(bg + 0.03, bg + 0.03, bg + 0.03, 1);
    for (const auto& [x0, x1] :
         looperdrawing::beatShading(span, recorder ? recorder->clockBeatsPerMeasure() : 4, r, fromRight))
        glRectd(x0, r.minY(), x1, r.maxY());
    // Guide lines at a quarter, a half and three quarters of the height.
    glColor4d(bg + 0.14, bg + 0.14, bg + 0.14, 1);
    glEnable(GL_LINE_STIPPLE);
    glLineStipple(1, 0xAAAA);
    glBegin(GL_LINES);
    for (double f : {0.25, 0.5, 0.75}) {
        glVertex2d(r.minX(), r.minY() + f * r.height());
        glVertex2d(r.maxX(), r.minY() + f * r.height());
    }
    glEnd();
    glDisable(GL_LINE_STIPPLE);
    glColor4d(bg + 0.14, bg + 0.14, bg + 0.14, 1);
    glLineWidth(GLfloat(2));
    glBegin(GL_LINES);
    for (float x : looperdrawing::measureLineXs(span, r, fromRight)) {
        glVertex2d(x, r.minY());
        glVertex2d(x, r.maxY());
    }
    glEnd();
    glLineWidth(1);
    // The values as bars from the bottom of the area, one per pixel column at most.
    const std::vector<float> curve = looperdrawing::curveVertices(shown.values, span, r);
    const ui::Color wave = dlcolors::color("waveColor");
    // This blend function expects colour already multiplied by alpha, hence the products below:
    // the default blue of 1 at alpha 0.85 is passed as 0.85. The usual function is restored after
    // the strip, for the play position.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glColor4d(wave.red * wave.alpha, wave.green * wave.alpha, wave.blue * wave.alpha, wave.alpha);
    glBegin(GL_TRIANGLE_STRIP);
    // The curve holds x and y in turn. Each point is paired with one at the same x on the bottom
    // edge, which fills the strip between curve and floor.
    for (size_t i = 0; i + 1 < curve.size(); i += 2) {
        glVertex2d(curve[i], curve[i + 1]);
        glVertex2d(curve[i], r.minY());
    }
    glEnd();
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (t && t->status() == DataLooperTrack::kStatusPlaying) {
        // The last time is wrapped into the loop: at 9 in a span of 8 the line stands at 1.
        // Negative times count as 0.
        const double x = looperdrawing::xForTime(std::fmod(std::max(0.0, t->lastTime()), span), span, r);
        glColor(dlcolors::color("timeColor"));
        glRectd(x - m_, r.minY(), x + m_, r.maxY());
    }
}

void DataLooperTrackEditor::drawWarpLine(const Ref<KXSprite>& sprite) {
    // Hidden while warpLineAction has the line dragged far enough from the strip to be deleted on
    // release.
    if (sprite->hidden()) return;
    const gfx::Rect r = sprite->rect(), top = topStripRect(), area = editAreaRect();
    // Half the strip's height, so the diamond touches the strip's top and bottom and takes up the
    // middle half of the sprite's width.
    const double cx = r.midX(), cy = top.midY(), d = top.height() / 2;
    glDisable(GL_TEXTURE_2D);
    glColor(dlcolors::color("warpColor"));
    glBegin(GL_QUADS);
    glVertex2d(cx - d, cy);
    glVertex2d(cx, cy + d);
    glVertex2d(cx + d, cy);
    glVertex2d(cx, cy - d);
    glEnd();
    glRectd(cx - m_, area.minY(), cx + m_, cy);
}

// ---- gestures

bool DataLooperTrackEditor::guidesFromTheRight() const {
    std::lock_guard guard(stateLock_);
    return preview_ && gesture_.loopStart;
}

// Hands out a copy, so the action methods can compute a whole edit without holding the lock.
DataLooperTrackEditor::Gesture DataLooperTrackEditor::gesture() const {
    std::lock_guard guard(stateLock_);
    return gesture_;
}

void DataLooperTrackEditor::gestureStep(int type, const trackediting::Edit& next) {
    // The preview is cleared before the edit goes to the session. editsChanged runs whatever
    // complete returns, so that lines moved by the preview go back to where the session has them
    // if the edit is not taken.
    if (type == kKXSpriteMouseUp) {
        endGesture();
        session()->complete(next);
        editsChanged();
        return;
    }
    {
        std::lock_guard guard(stateLock_);
        preview_ = next;
    }
    // Moves the lines at once instead of waiting for the next sprite update.
    placeWarpLines(next.warps, lengthOf(next.values));
}

// Also serves to cancel: it drops preview and gesture without touching the session, so the view
// shows the session's edit again.
void DataLooperTrackEditor::endGesture() {
    {
        std::lock_guard guard(stateLock_);
        preview_.reset();
        gesture_ = Gesture{};
    }
    setSpritesNeedUpdate();
}

void DataLooperTrackEditor::topStripAction(const Ref<KXSprite>& sprite) {
    if (deleted() || sprite->lastActionType() != kKXSpriteMouseDown) return;
    // Presses with Control held are left alone here, as in the warp line and bottom strip actions.
    if (sprite->mouseDownModifierFlags() & ui::kControlKeyMask) return;
    const trackediting::Edit e = session()->current();
    if (e.values.empty() || !session()->editable()) return;
    const gfx::Rect r = topStripRect();
    // Fraction of the strip's width, with the divisor held at 1 or more for a strip without width.
    // It is clamped below before it becomes a time.
    const double at = (sprite->lastActionCoords().x - r.minX()) / std::max(1.0, r.width());
    if (session()->addWarpPoint(std::clamp(at, 0.0, 1.0) * e.values.back().time)) editsChanged();
}

void DataLooperTrackEditor::warpLineAction(const Ref<KXSprite>& sprite) {
    if (deleted() || (sprite->mouseDownModifierFlags() & ui::kControlKeyMask)) return;
    const int type = sprite->lastActionType();
    if (type != kKXSpriteMouseDown && type != kKXSpriteMouseDragged && type != kKXSpriteMouseUp) return;
    const trackediting::Edit e = session()->current();
    const double R = lengthOf(e.values);
    const gfx::Rect top = topStripRect(), area = editAreaRect();
    if (type == kKXSpriteMouseDown) {
        const double W = sprite->userInfo().toDouble(0);
        Gesture g;
        g.W = W;
        g.inTopStrip = sprite->lastActionCoords().y >= top.minY();
        g.P = 0;
        g.N = R;
        // Finds the neighbours that bound a stretch, which needs the points sorted by time. With
        // points at 2, 4 and 6 and W = 4, P becomes 2 and N becomes 6; without neighbours they
        // stay at 0 and the track's length.
        for (const auto& w : e.warps) {
            if (w.time < W) g.P = w.time;
            if (w.time > W) {
                g.N = w.time;
                break;
            }
        }
        g.start = e;
        std::lock_guard guard(stateLock_);
        gesture_ = g;
        return;
    }
    const Gesture g = gesture();
    const gfx::Point delta = sprite->mouseDownDelta();
    // The drag is added to the line's own position at the press, so a line grabbed off its centre
    // doesn't jump to the mouse.
    const double x = xOf(g.W, R) + delta.x;
    double t = std::clamp((x - area.minX()) / std::max(1.0, area.width()), 0.0, 1.0) * R;
    // Each step starts from the edit stored at the press, so the drag steps don't add up and
    // dragging back restores the start.
    trackediting::Edit next = g.start;
    if (g.inTopStrip) {
        const bool away = std::abs(delta.y) > kHideDistance;
        // Away from the strip the line vanishes as a sign that a release would delete it; moving
        // back within the distance shows it again.
        sprite->setHidden(away);
        // Three points of screen either way.
        if (snapToWarpPoints())
            t = trackediting::snappedTime(g.start.values, t, 3 * m_ / std::max(1.0, top.width()) * R);
        for (auto& w : next.warps)
            if (w.time == g.W) {
                w.time = t;
                break;
            }
        if (type == kKXSpriteMouseUp && away)
            std::erase_if(next.warps, [&](const DataLooperTrackValue& w) { return w.time == t; });
    } else {
        // The point can't pass its neighbours: between P = 2 and N = 6, a drag to 7 stops at 6.
        // The values are stretched to match, and the warp point moves along with them.
        t = std::max(g.P, std::min(g.N, t));
        next.values = trackediting::warp(g.start.values, g.P, g.W, t, g.N);
        for (auto& w : next.warps)
            if (w.time == g.W) w.time = t;
    }
    // Shown again on release even after a deletion, because editsChanged removes surplus sprites
    // from the end of the list and may reuse this one for another point.
    if (type == kKXSpriteMouseUp) sprite->setHidden(false);
    gestureStep(type, next);
}

// A section needs a warp point on both sides. With points at 2, 4 and 6, a time of 5 gives 4 to 6,
// while 1 and 7 give none.
std::optional<std::pair<double, double>> DataLooperTrackEditor::sectionAt(const trackediting::Edit& e, double t) const {
    const int64_t c = indexOfValueLessThanOrEqualToTime(e.warps, t);
    if (c == kLooperNotFound || size_t(c) + 1 >= e.warps.size()) return std::nullopt;
    return std::make_pair(e.warps[size_t(c)].time, e.warps[size_t(c) + 1].time);
}

void DataLooperTrackEditor::editAreaAction(const Ref<KXSprite>& sprite) {
    if (deleted()) return;
    const int type = sprite->lastActionType();
    if (type == kKXSpriteRightMouseDown || type == kKXSpriteMouseDown) {
        // Remembers which button began the gesture, because the drag events that follow have the
        // same type for both.
        rightGesture_ = type == kKXSpriteRightMouseDown;
        dragged_ = false;
    }
    // A right-button drag drags the track out as a data source; a right click opens the menu.
    if (rightGesture_ && type == kKXSpriteMouseDragged) {
        const gfx::Point d = sprite->mouseDownDelta();
        Ref<DataLooperTrack> t = track();
        // A drag out starts past 8 pixels in either direction. If dragTrackOut returns false, the
        // next drag event tries again, and a release still opens the menu.
        if (t && !dragged_ && (std::abs(d.x) > 8 || std::abs(d.y) > 8)) dragged_ = dragTrackOut(*this, *t);
        return;
    }
    if (type == kKXSpriteRightMouseUp && !dragged_) {
        if (Ref<ui::Menu> menu = contextualMenuAt(sprite->lastActionCoords().x)) {
            Ref<KXSpriteView> container = containerView();
            auto* view = dynamic_cast<ui::View*>(container.get());
            const gfx::Rect inContainer =
                convertRectToContainer(gfx::Rect(sprite->lastActionCoords().x, sprite->lastActionCoords().y, 1, 1));
            // The menu position is divided by m_ to turn the container's backing pixels into the
            // view's units.
            if (view) menu->popUpMenuPositioningItem(nullptr, {inContainer.x() / m_, inContainer.y() / m_}, view);
        }
        return;
    }
    if (type != kKXSpriteMouseDown && type != kKXSpriteMouseDragged && type != kKXSpriteMouseUp) return;
    // If editing becomes impossible in the middle of a drag, this drops the gesture. Its section
    // is then empty, so later drag events do nothing.
    if (!session()->editable()) return endGesture();
    const trackediting::Edit e = session()->current();
    const double R = lengthOf(e.values);
    if (type == kKXSpriteMouseDown) {
        Gesture g;
        // The section is fixed at the press; a press outside any section leaves it empty, and the
        // drag is ignored.
        g.section = sectionAt(e, timeAt(sprite->lastActionCoords().x, R));
        g.copy = sprite->mouseDownModifierFlags() & ui::kAlternateKeyMask;
        g.start = e;
        std::lock_guard guard(stateLock_);
        gesture_ = g;
        return;
    }
    const Gesture g = gesture();
    if (!g.section) return;
    // Drag distance as time: 50 pixels in an area 400 wide, on a track of length 8, move the
    // section by 1.
    const double d = sprite->mouseDownDelta().x / std::max(1.0, editAreaRect().width()) * R;
    const trackediting::Edit next = trackediting::moveSection(g.start, g.section->first, g.section->second, d, g.copy);
    gestureStep(type, next);
}

void DataLooperTrackEditor::bottomStripAction(const Ref<KXSprite>& sprite) {
    if (deleted() || (sprite->mouseDownModifierFlags() & ui::kControlKeyMask)) return;
    const int type = sprite->lastActionType();
    if (type != kKXSpriteMouseDown && type != kKXSpriteMouseDragged && type != kKXSpriteMouseUp) return;
    // The cleared gesture has no start values, so drag events after this return early.
    if (!session()->editable()) return endGesture();
    const gfx::Rect r = bottomStripRect();
    const double W = std::max(1.0, r.width());
    if (type == kKXSpriteMouseDown) {
        trackediting::Edit start = session()->current();  // session() takes stateLock_ itself
        std::lock_guard guard(stateLock_);
        gesture_ = Gesture{};
        gesture_.start = std::move(start);
        // W holds a pixel offset from the strip's left edge here, not a time as it does for warp
        // lines.
        gesture_.W = sprite->lastActionCoords().x - r.minX();
        gesture_.loopStart = gesture_.W < W / 2;
        return;
    }
    const Gesture g = gesture();
    if (g.start.values.empty()) return;
    const double L = g.start.values.back().time;
    // Press and current mouse position as offsets in the strip. The half that was pressed decides
    // which end moves, even if the drag crosses the middle.
    const double x0 = g.W, x1 = x0 + sprite->mouseDownDelta().x;
    const bool atStart = x0 < W / 2;
    // The time under the press stays under the mouse.
    double s = atStart ? (L - x0 / W * L) / std::max(1.0, W - std::min(x1, W - 1)) : (x0 / W * L) / std::max(1.0, x1);
    // s is time per pixel. With W = 400, L = 8 and a press at 300 dragged to 200, the pressed time
    // 6 over 200 pixels gives 0.03, so a length of 12. The cap of 0.05 at m_ = 1 would limit this
    // strip to 20.
    s = std::min(s, 0.05 / m_);
    double len = std::max(1.0, W * s);
    // Whole lengths apply on release only, so the preview moves smoothly; a drag that ends at 11.6
    // gives 12.
    if (type == kKXSpriteMouseUp) len = std::max(1.0, std::round(len));
    const trackediting::Edit next = trackediting::changeLength(g.start, len, atStart);
    gestureStep(type, next);
}

// ---- copy and paste

Ref<ui::Menu> DataLooperTrackEditor::contextualMenuAt(double x) {
    const trackediting::Edit e = session()->current();
    double start = -1, end = -1;
    // Unlike sectionAt, this lets the first and last values stand in for a missing warp point.
    // With values from 0 to 8 and points at 2 and 4, a press at 1 gives 0 to 2, at 3 gives 2 to 4,
    // and at 5 gives 4 to 8. Without values both stay at -1.
    if (!e.values.empty()) {
        const double t = timeAt(x, lengthOf(e.values));
        const int64_t c = indexOfValueLessThanOrEqualToTime(e.warps, t);
        int64_t d = c == kLooperNotFound ? (e.warps.empty() ? -1 : 0) : (size_t(c) + 1 < e.warps.size() ? c + 1 : -1);
        start = c == kLooperNotFound ? e.values.front().time : e.warps[size_t(c)].time;
        end = d >= 0 ? e.warps[size_t(d)].time : e.values.back().time;
    }
    // A menu action may run after the editor is gone or deleted, so each one checks the weak
    // reference first.
    WeakRef<DataLooperTrackEditor> weak = selfRef<DataLooperTrackEditor>();
    auto act = [weak](std::function<void(DataLooperTrackEditor&)> fn) {
        return ui::Action([weak, fn](Object*) {
            if (auto self = weak.lock(); self && !self->deleted()) fn(*self);
        });
    };
    // An empty edit, or one the session doesn't take, leaves the view untouched.
    auto complete = [](DataLooperTrackEditor& ed, const std::optional<trackediting::Edit>& edit) {
        if (edit && ed.session()->complete(*edit)) ed.editsChanged();
    };
    auto menu = ui::Menu::initWithTitle();
    menu->setAutoenablesItems(false);
    menu->addItemWithTitle(
        "Copy This Section", act([start, end](DataLooperTrackEditor& ed) {
            const trackediting::Edit now = ed.session()->current();
            // The section bounds were fixed when the menu was built, but the values are read when
            // the item is chosen. A negative start means there was no section then, so the whole
            // track is used.
            const bool whole = start < 0;
            trackediting::storeBlock(trackediting::blockOfSection(
                now.values, whole ? 0 : start, whole && !now.values.empty() ? now.values.back().time : end));
        }));
    menu->addItemWithTitle("Copy Entire Track", act([](DataLooperTrackEditor& ed) {
                               trackediting::storeBlock(looperdata::encode(ed.session()->current().values));
                           }));
    menu->addSeparatorItem();
    menu->addItemWithTitle("Paste By Inserting", act([complete](DataLooperTrackEditor& ed) {
                               if (auto block = trackediting::storedBlock())
                                   complete(ed, trackediting::pasteByInserting(ed.session()->current(), *block));
                           }));
    menu->addItemWithTitle("Paste By Replacing Section", act([complete, start, end](DataLooperTrackEditor& ed) {
                               const trackediting::Edit now = ed.session()->current();
                               // The same fallback as for copying: without a section the paste
                               // replaces everything from 0 to the last value.
                               const double S = start < 0 ? 0 : start;
                               const double E = start < 0 ? (now.values.empty() ? 0 : now.values.back().time) : end;
                               if (auto block = trackediting::storedBlock())
                                   complete(ed, trackediting::pasteByReplacingSection(now, *block, S, E));
                           }));
    menu->addItemWithTitle("Paste By Replacing Track", act([complete](DataLooperTrackEditor& ed) {
                               if (auto block = trackediting::storedBlock())
                                   complete(ed, trackediting::pasteByReplacingTrack(*block));
                           }));
    menu->addSeparatorItem();
    menu->addItemWithTitle("Duplicate Track")->setEnabled(false);
    menu->addItemWithTitle("Delete Track")->setEnabled(false);
    menu->addSeparatorItem();
    // Undo and redo are enabled from the session's state when the menu is built, and they refresh
    // the view only if the session reports a change.
    menu->addItemWithTitle("Undo Track Edit", act([](DataLooperTrackEditor& ed) {
                               if (ed.session()->undo()) ed.editsChanged();
                           }))
        ->setEnabled(session()->canUndo());
    menu->addItemWithTitle("Redo Track Edit", act([](DataLooperTrackEditor& ed) {
                               if (ed.session()->redo()) ed.editsChanged();
                           }))
        ->setEnabled(session()->canRedo());
    return menu;
}

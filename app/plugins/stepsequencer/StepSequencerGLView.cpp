/*
 * Draws a step sequencer's grid with OpenGL and turns mouse gestures on it into step edits.
 * updateSprites copies the controller's tracks into the view and lays out one sprite per visible
 * track plus a left column of info cells; the draw callbacks then work from that copy, taken under
 * lock_. Tracks run top to bottom while y runs upward, so an index is flipped wherever it meets a
 * position. A mouse edit changes the steps and flags the track, and the next draw rebuilds its
 * vertex arrays. Layout and drawing both hold off while drawingPause_ is in effect after a resize.
 */
#include "app/plugins/stepsequencer/StepSequencerGLView.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/uiviews/curves/WaveformColors.h"
#include "kits/glkit/text/FontAtlasLabel.h"
#include "platform/foundation/Dispatch.h"
#include "platform/gl/Context.h"
#include "platform/ui/ColorWell.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/uitoolbox/KXSpriteManager.h"

namespace {

// Uses immediate-mode GL, so it needs a current context and belongs in the draw callbacks. The
// colour it sets stays current afterwards.
void fill(const gfx::Rect& r, const ui::Color& c) {
    glColor4d(c.red, c.green, c.blue, c.alpha);
    glRectd(r.minX(), r.minY(), r.maxX(), r.maxY());
}
}  // namespace

// Asked for again at every rebuild and draw instead of being kept in the view, so no cached copy
// here has to be refreshed when the colours change.
StepSequencerTrack::DrawColors StepSequencerGLView::drawColors() {
    return {waveformcolors::color("handleFill", ui::Color{0.96, 0.71, 0.17, 1}),
            waveformcolors::color("division", ui::Color{0.24, 0.24, 0.24, 1})};
}

// The tracks' vertex arrays are built with the colours in them, so setting a new clear colour is
// not enough: every track has to be flagged for a rebuild too.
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
    drawingPause_.noteSize(frame().size);  // the size it starts at is no resize
    applyColors();
    // The observer and the colour well's action hold the view weakly. Both are owned by the view,
    // so a strong reference would form a cycle and keep it alive.
    WeakRef<StepSequencerGLView> weak = selfRef<StepSequencerGLView>();
    colorsChanged_ = NotificationCenter::defaultCenter().addObserver(KXRedrawStepSeqNotification, nullptr,
                                                                     [weak](const Notification&) {
                                                                         if (auto v = weak.lock()) v->applyColors();
                                                                     });
    setFenceMode(2);
    // One label serves all text. Its first string is only a placeholder, since each use sets its
    // own string before measuring or drawing.
    label_ = FontAtlasLabel::initWithString("Wobbo", "Helvetica", 8);
    label_->setCacheAsVBO(false);
    label_->setTextColor(1, 1, 1, 1);
    label_->setBGColor(0, 0, 0, 0.25);
    label_->setPadding(gfx::Size{1, 1});
    colorWell_ = ui::ColorWell::initWithFrame(gfx::Rect(0, 0, 44, 23));
    colorWell_->setAction(ui::Action([weak](Object* sender) {
        if (auto v = weak.lock()) v->colorWellUsed(sender);
    }));
    auto self = selfRef<Object>();
    // Creation order sets the stacking: the background is put at the bottom after the draw-mode
    // sprite and so lies beneath it. These three sprites live as long as the view and are only
    // moved by updateSprites; the cells are made anew at each layout.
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
    // Dropping the token first ends the colour notifications before the rest is taken apart.
    colorsChanged_ = NotificationToken();
    trackMenu_ = nullptr;
    // The well closes its panel on the main thread.
    if (Ref<ui::ColorWell> well = std::move(colorWell_)) dispatch::asyncMainOrNow([well] { well->deactivate(); });
    {
        // The draw callbacks copy tracks_ under this lock; after the clear they get an empty list
        // and their index checks make them return.
        std::lock_guard lk(lock_);
        tracks_.clear();
        cells_.clear();
    }
    ThreadedCallbackSpriteGLView::prepareToBeDeleted();
}

bool StepSequencerGLView::drawMode() const {
    auto c = datasource();
    return c && c->drawMode();
}

bool StepSequencerGLView::drawValueLabels() const {
    auto c = datasource();
    return c ? c->drawValueLabels() : true;
}

// Text for one step, or nothing when the step needs no label. A Number or Index track shows its
// value, with "L:" in front when locked; other types show only "L", and only when locked. A value
// that is not finite reads as 0.
std::optional<std::string> StepSequencerGLView::valueLabelText(int64_t type, double value, int rows, bool locked,
                                                               double columnWidth) {
    const std::string prefix = locked ? "L:" : "";
    char text[64];
    if (!std::isfinite(value)) value = 0;
    switch (type) {
        case kSSTrackIndex:
            // A step at full height holds the row count itself, one past the last index, hence the
            // cap: with 8 rows, 5.6 shows 5 and 8.0 shows 7.
            std::snprintf(text, sizeof text, "%s%d", prefix.c_str(), int(std::min(value, double(rows - 1))));
            return std::string(text);
        case kSSTrackNumber:
            std::snprintf(text, sizeof text, columnWidth > (locked ? 18 : 24) ? "%s%.2f" : "%s%.1f", prefix.c_str(),
                          std::min(value, double(rows)));
            return std::string(text);
        default: return locked ? std::optional<std::string>("L") : std::nullopt;
    }
}

void StepSequencerGLView::setDatasource(const Ref<StepSequencerController>& controller) {
    datasource_ = controller;
    setSpritesNeedUpdate(true);
}

// A negative t means all tracks. The view's own copy counts only while there is no controller,
// because viewedTrack asks the controller first.
void StepSequencerGLView::setViewedTrack(int t) {
    viewedTrack_.store(t < 0 ? -1 : t);
    if (auto c = datasource()) c->setViewedTrackTag(t);
    setSpritesNeedUpdate(true);
}

int StepSequencerGLView::viewedTrack() const {
    auto c = datasource();
    return c ? int(c->viewedTrackTag()) : viewedTrack_.load();
}

// Holds the lock just long enough to copy the references. The caller can then draw or edit without
// blocking a layout, and the tracks stay alive even if the layout replaces the list meanwhile.
std::vector<Ref<StepSequencerTrack>> StepSequencerGLView::trackCopy() const {
    std::lock_guard lk(lock_);
    return tracks_;
}

// With all tracks shown a row is a track; with one shown it is one of that track's value rows. A
// viewed index past the end, as after a track was removed, gives 0 and so no info cells.
int StepSequencerGLView::rowCount(const std::vector<Ref<StepSequencerTrack>>& tracks) const {
    const int v = viewedTrack();
    if (v < 0) return int(tracks.size());
    return size_t(v) < tracks.size() ? tracks[size_t(v)]->numberOfRows() : 0;
}

// In backing pixels, like all sprite rects here: 28 points become 56 at a multiplier of 2.
double StepSequencerGLView::infoWidth() const { return 28 * localToBackingBoundsMultiplier(); }

// Starts one pixel right of the info column. The clamps keep the size from going negative when the
// view is narrower than that column.
gfx::Rect StepSequencerGLView::stepAreaRect() const {
    const gfx::Rect b = backingBounds();
    const double I = infoWidth();
    return gfx::Rect(I + 1, b.y(), std::max(0.0, b.width() - I - 1), std::max(0.0, b.height() - 1));
}

// Gives the middle of a step's column at height f of its row, 0 being the row's bottom and 1 its
// top. With 4 tracks, track 0 has 3 rows below it; with 8 steps over 800 pixels, step 2 lies 250
// from the area's left edge. With one track viewed, track is ignored and the row is the whole
// area.
gfx::Point StepSequencerGLView::pointForStep(int track, int step, double f) const {
    const gfx::Rect a = stepAreaRect();
    auto c = datasource();
    const int S = c ? c->numberOfSteps() : 0;
    const int N = std::max(1, viewedTrack() < 0 ? int(c ? c->tracks().size() : 1) : 1);
    const double rowH = a.height() / N;
    const int fromBottom = viewedTrack() < 0 ? N - 1 - track : 0;
    return gfx::Point{a.x() + (step + 0.5) * a.width() / std::max(1, S), a.y() + (fromBottom + f) * rowH};
}

// updateSprites returns early during a pause, so the layout must be asked for again here.
void StepSequencerGLView::resumeDrawing() {
    drawingPause_.resume();
    setSpritesNeedUpdate(true);
}

bool StepSequencerGLView::performDrawing(const gfx::Rect& r) {
    return drawingPause_.drawIfDrawing([&] { return ThreadedCallbackSpriteGLView::performDrawing(r); });
}

void StepSequencerGLView::sizeChanged() {
    ThreadedCallbackSpriteGLView::sizeChanged();
    if (objectDeleted()) return;
    // noteSize gives 0 when the size has not changed, and then no pause has to be ended. The
    // delayed callback gets the view weakly, so a pending one does not keep it alive.
    if (const uint64_t resize = drawingPause_.noteSize(frame().size))
        drawingPause_.endLater(resize, weakSelf<StepSequencerGLView>(),
                               [](StepSequencerGLView& v) { v.setSpritesNeedUpdate(true); });
}

void StepSequencerGLView::updateSprites() {
    // Laid out once drawing resumes (the flag stays set).
    if (objectDeleted() || !drawingPause_.drawing()) return;
    const gfx::Rect b = backingBounds();
    auto c = datasource();
    std::vector<Ref<StepSequencerTrack>> tracks = c ? c->tracks() : std::vector<Ref<StepSequencerTrack>>{};
    const int S = c ? c->numberOfSteps() : 0;
    std::vector<Ref<KXSprite>> old;
    {
        // The old cells and the track list are swapped together under the lock, but the sprite
        // manager is called after it is released, so lock_ is not held while sprites are removed.
        std::lock_guard lk(lock_);
        old.swap(cells_);
        tracks_ = tracks;
    }
    spriteManager()->removeSpritesFromArray(old);
    const double I = infoWidth();
    const int R = rowCount(tracks);
    std::vector<Ref<KXSprite>> cells;
    auto self = selfRef<Object>();
    // Builds the track's vertex array for exactly this rect, then makes the sprite. The sprite
    // carries only the track's index, which drawTrackSprite looks up in the copied list. It gets
    // no action callback: gestures on the steps are handled by the draw-mode sprite.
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
        // k counts from the bottom, the index from the top: with 3 tracks, k = 0 places track 2
        // and k = 2 places track 0.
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
        // The number's meaning depends on the view: a track index counted from the top when all
        // tracks are shown, a value row counted from the bottom when one is. The draw and action
        // callbacks must read it the same way.
        s->setUserInfo(Value(int64_t(viewed < 0 ? R - 1 - i : i)));
        cells.push_back(s);
    }
    drawModeSprite_->setRect(stepAreaRect());
    bgSprite_->setRect(b);
    // Must come after the info cells were sent to the back, or the background would end up above
    // them. In the same way the time sprite has to be raised again, because the new track sprites
    // were put on top of it.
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
    // The index stored in the sprite may come from an earlier layout than this copy, so it is
    // checked before use.
    const auto tracks = trackCopy();
    const int64_t t = sprite->userInfo().toInt(-1);
    if (t < 0 || size_t(t) >= tracks.size()) return;
    const auto& track = tracks[size_t(t)];
    // This is where an edit becomes visible: the mouse code only sets the flag, and the rebuild
    // happens here with the sprite's present rect.
    if (track->vertexArrayNeedsUpdate()) track->updateVertexArrayTextureForRect(sprite->rect(), drawColors());
    Ref<KXGLVertexArray> v = track->trackVertexArray(), c = track->colorVertexArray();
    if (!v || !c || !v->vertexArray() || !c->vertexArray()) return;
    glColor4d(1, 1, 1, 1);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, v->vertexArray());
    glColorPointer(3, GL_FLOAT, 0, c->vertexArray());
    // Both arrays hold three floats per vertex, hence the division: 72 floats are 24 vertices, or
    // 6 quads. Taking the smaller count keeps GL from reading past the end of the shorter array.
    glDrawArrays(GL_QUADS, 0, GLsizei(std::min(v->vertexCount(), c->vertexCount()) / 3));
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    if (drawValueLabels()) drawValueLabelsFor(*track, sprite->rect());
}

// Takes backing pixels and divides by the multiplier, since the label is placed in points.
// Afterwards texturing is switched off again; left on, it would affect the plain-coloured shapes
// drawn next.
void StepSequencerGLView::drawLabel(const std::string& text, double x, double y, double maxWidth) {
    Ref<gl::Context> ctx = gl::Context::current();
    if (!ctx) return;
    const double m = localToBackingBoundsMultiplier();
    label_->setString(text);
    label_->drawAtPoint(gfx::Point{x / m, y / m}, ctx, maxWidth, m);
    glEnableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_TEXTURE_2D);
}

void StepSequencerGLView::drawValueLabelsFor(const StepSequencerTrack& track, const gfx::Rect& r) {
    const auto steps = track.steps()->lockCreateArrayCopy();
    if (steps.empty()) return;
    const double c = r.width() / double(steps.size()), m = localToBackingBoundsMultiplier();
    // Columns under 10 backing pixels get no labels at all.
    if (c < 10) return;
    label_->setBackingMultiplier(m);
    const int rows = track.numberOfRows();
    for (size_t i = 0; i < steps.size(); ++i) {
        if (!steps[i]->active()) continue;
        auto text = valueLabelText(track.trackType(), steps[i]->value(), rows, steps[i]->locked(), c);
        if (!text) continue;
        label_->setString(*text);
        // Ends the loop instead of skipping one step, because every step of the track shares this
        // row height.
        if (!(r.height() > label_->labelSize().height * m)) return;
        drawLabel(*text, std::floor(r.x() + double(i) * c), std::floor(r.y()), c);
    }
}

// Draws one cell of the left column. With one track viewed the cells are its value rows and
// together form a meter; with all tracks shown each cell sums up one track's last published value
// and carries its name.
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
        if (track->trackType() == kSSTrackColor) {
            // The row's colour, the one a press edits.
            const auto rows = track->rowValues();
            if (n >= 0 && size_t(n) < rows.size())
                if (auto color = keyedarchive::colorFromValue(rows[size_t(n)])) fill(r, *color);
            return;
        }
        const double V = track->valueForStepAtIndex(c ? c->currentStep() : 0);
        const int rows = track->numberOfRows();
        double P = track->lastPublishedValue();
        // Brings a normalized value back to the scale of rows: 0.5625 with 4 rows becomes 2.25.
        // Rows 0 and 1 are then full, row 2 is filled for a quarter and row 3 stays empty.
        if (track->publishNormalizedValues() && rows >= 2) P *= rows;
        switch (track->trackType()) {
            case kSSTrackNumber:
                // The published level: full rows below it, a part of the row it lies in.
                if (int64_t(std::floor(P)) == n) {
                    fill(r, colors.empty);
                    fill(gfx::Rect(r.x(), r.y(), r.width(), (P - double(n)) * r.height()), colors.filled);
                } else {
                    fill(r, P > double(n) ? colors.filled : colors.empty);
                }
                break;
            // Index and Boolean rows follow the current step's stored value V, not the published
            // one. For a Boolean track every row lights up together.
            case kSSTrackIndex: fill(r, int64_t(std::floor(V)) == n ? colors.filled : colors.empty); break;
            case kSSTrackBoolean: fill(r, V > 0 ? colors.filled : colors.empty); break;
            default: fill(r, colors.empty);
        }
        return;
    }
    fill(r, colors.empty);
    if (n < 0 || size_t(n) >= tracks.size()) return;
    const auto& track = tracks[size_t(n)];
    const double P = track->lastPublishedValue();
    const int rows = track->numberOfRows();
    const bool normalized = track->publishNormalizedValues();
    switch (track->trackType()) {
        case kSSTrackColor:
            if (auto c = track->lastPublishedColor()) fill(r, *c);
            break;
        case kSSTrackNumber: {
            // The bar's share of the cell: a published 3 with 4 rows fills 0.75. A track with
            // fewer than two rows has no scale to measure against and shows a full bar.
            const double f = rows < 2 ? 1 : std::clamp(normalized ? P : P / rows, 0.0, 1.0);
            fill(gfx::Rect(r.x(), r.y(), r.width(), r.height() * f), colors.filled);
            break;
        }
        case kSSTrackIndex: {
            // A band at the published row.
            if (rows < 2) {
                fill(r, colors.filled);
                break;
            }
            const double band = r.height() / rows;
            // A normalized index spans 0 to 1 over rows - 1 intervals, so with 5 rows 0.5 is row
            // 2. The clamp keeps the band inside the cell.
            const double row = std::clamp(std::floor(normalized ? P * (rows - 1) : P), 0.0, double(rows - 1));
            fill(gfx::Rect(r.x(), r.y() + row * band, r.width(), std::floor(band)), colors.filled);
            break;
        }
        case kSSTrackString: fill(r, colors.filled); break;
        default:
            if (P > 0) fill(r, colors.filled);
    }
    // The track's name across its cell.
    label_->setBackingMultiplier(localToBackingBoundsMultiplier());
    label_->setString(track->trackName());
    const double h = label_->labelSize().height * localToBackingBoundsMultiplier();
    if (r.height() > h) drawLabel(track->trackName(), r.x(), std::floor(r.y() + r.height() / 2 - h / 2), r.width());
}

// Draws the grid: one line more than there are steps and rows, so both outer edges are closed.
// Horizontal lines start at x 0 and so divide the info column as well. The half-pixel offsets put
// lines on pixel centres, which keeps them sharp.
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

// Outlines the current step's column: with 16 steps over 800 pixels, step 3 starts 150 from the
// left edge. Without steps the outline is 4 pixels wide.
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

void StepSequencerGLView::popUpTrackMenu() {
    // The local reference keeps the menu alive while it is up, even if prepareToBeDeleted clears
    // trackMenu_.
    if (Ref<ui::Menu> menu = trackMenu_) menu->popUpContextMenu(lastMouseEvent(), this);
}

void StepSequencerGLView::actionBGSprite(const Ref<KXSprite>& sprite) {
    lastClickedTrack_.store(-1);
    if (sprite->lastActionType() == kKXSpriteRightMouseUp) popUpTrackMenu();
}

void StepSequencerGLView::actionTrackInfoSprite(const Ref<KXSprite>& sprite) {
    if (objectDeleted()) return;
    const int64_t n = sprite->userInfo().toInt(-1);
    const int viewed = viewedTrack();
    const int type = sprite->lastActionType();
    // With one track viewed n is a row, so the viewed track is recorded instead;
    // beginDataSourceDrag relies on this being a track index.
    lastClickedTrack_.store(viewed < 0 ? int(n) : viewed);
    if (type == kKXSpriteRightMouseDown || type == kKXSpriteMouseDown) draggedOut_ = false;
    if (type == kKXSpriteRightMouseUp && !draggedOut_) popUpTrackMenu();
    if (type == kKXSpriteDoubleClick && viewed < 0) setViewedTrack(int(n));
    // One drag a gesture, and no menu after it.
    if (type == kKXSpriteMouseDragged && mouseDownEventType() == kKXSpriteRightMouseDown && !draggedOut_) {
        draggedOut_ = true;
        beginDataSourceDrag();
    }
    if (type == kKXSpriteMouseDown && viewed >= 0) {
        // A row of a Color track shown alone: its colour in the well.
        auto track = datasource() ? datasource()->trackAtIndex(viewed) : nullptr;
        const auto rows = track && track->trackType() == kSSTrackColor ? track->rowValues() : std::vector<Value>{};
        if (n >= 0 && size_t(n) < rows.size() && colorWell_) {
            clickedRowIndex_.store(int(n));
            if (auto color = keyedarchive::colorFromValue(rows[size_t(n)])) colorWell_->setColor(*color);
            colorWell_->activate();
        }
    }
}

// Applies to the viewed track and the row last pressed in the info column. With all tracks shown
// there is no such row and nothing is changed.
void StepSequencerGLView::colorWellUsed(Object*) {
    const int v = viewedTrack();
    auto track = v >= 0 && datasource() ? datasource()->trackAtIndex(v) : nullptr;
    if (track && colorWell_) track->setColorForRow(clickedRowIndex_.load(), colorWell_->color());
}

// Drags out the address of the viewed track's node, or of the last clicked track's when all are
// shown. A track without a node starts no drag, nor does a call during a running one.
void StepSequencerGLView::beginDataSourceDrag() {
    if (objectDeleted() || dragOut_.active()) return;
    const int v = viewedTrack(), k = v >= 0 ? v : lastClickedTrack_.load();
    auto track = k >= 0 && datasource() ? datasource()->trackAtIndex(k) : nullptr;
    auto node = track ? track->trackNode() : nullptr;
    if (!node) return;
    dragOut_.begin(*this, track->trackType() == kSSTrackColor ? "ColorNodeReceiver" : "FloatNodeReceiver",
                   node->fullName(), DataSourceDragOut::pressedPointIn(*this));
}

// Edits steps from the pointer's position. The horizontal place picks the step and the height
// within the track's row sets its value. The track is held in lastClickedTrack_ until mouse-up, so
// a drag that strays into a neighbouring row keeps editing the same track.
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
        // Splits the height into a row and a fraction of it: with 4 tracks and f = 0.8, f * N is
        // 3.2, so r is 3, the track is 0 and f becomes 0.2.
        const int r = int(std::floor(f * N));
        under = N - 1 - r;
        f = f * N - r;
    }
    if (lastClickedTrack_.load() < 0) lastClickedTrack_.store(under);
    const int t = lastClickedTrack_.load();
    // When the pointer has left the held track, a smaller index under it means it is above, which
    // gives the full value; below gives 0.
    const double v = under == t ? f : under < t ? 1.0 : 0.0;
    if (type == kKXSpriteRightMouseDown) {
        popUpTrackMenu();
        return;
    }
    if (type == kKXSpriteRightMouseUp || mouseDownEventType() == kKXSpriteRightMouseDown) return;
    if (t < 0 || size_t(t) >= tracks.size()) return;
    const auto& track = tracks[size_t(t)];
    const auto steps = track->steps()->lockCreateArrayCopy();
    const int S = int(steps.size());
    if (S == 0) return;
    const bool down = type == kKXSpriteMouseDown || type == kKXSpriteDoubleClick;
    // The step under the pointer, kept on the track even when the pointer leaves it sideways.
    const int q = std::clamp(int(std::floor((p.x - a.x()) * S / a.width())), 0, S - 1);
    if (down) lastClickedStep_.store(q);
    // In draw mode every event of the gesture goes to the step first pressed. The clamp covers a
    // step count that has shrunk since then.
    const int o = drawMode() ? std::clamp(lastClickedStep_.load(), 0, S - 1) : q;
    std::vector<int> covered;
    const int d = draggedRowIndex_.load();
    // Collects the steps entered since the last event, so a fast drag leaves no gaps: from 2 to 5
    // covers 3, 4 and 5, from 5 back to 2 covers 4, 3 and 2. The previous step is left out because
    // it was already handled; otherwise the toggles below would flip it back.
    if (!down && o != d) {
        if (d < o)
            for (int i = d + 1; i <= o; ++i) covered.push_back(i);
        else
            for (int i = o; i < d; ++i) covered.push_back(i);
    }
    const uint32_t mods = sprite->mouseDownModifierFlags();
    // Applies fn to the pressed step on a press and to the covered steps on a drag. While the
    // pointer stays within one step the list is empty, so small movements do not toggle again.
    auto each = [&](auto&& fn) {
        if (down)
            fn(*steps[size_t(o)]);
        else
            for (int i : covered)
                if (i >= 0 && i < S) fn(*steps[size_t(i)]);
    };
    // Command switches steps on or off and Option locks or unlocks them. Both work on locked steps
    // too; a lock only guards the value.
    if (mods & ui::kCommandKeyMask) {
        each([](StepSequencerStep& s) { s.setActive(!s.active()); });
    } else if (mods & ui::kAlternateKeyMask) {
        each([](StepSequencerStep& s) { s.setLocked(!s.locked()); });
    } else if (track->trackType() == kSSTrackBoolean) {
        // Flips on a press only, so dragging across a Boolean track changes no further steps.
        if (down && !steps[size_t(o)]->locked()) steps[size_t(o)]->setValue(steps[size_t(o)]->value() == 0 ? 1.0 : 0.0);
    } else {
        const double rows = track->trackType() == kSSTrackString ? 0 : track->numberOfRows();
        // With 8 rows, a height of 0.7 gives 5.6. The fraction is stored as it is, also for an
        // Index track, whose label cuts it to 5. A String track counts as 0 rows here, so its
        // value becomes 0.
        const double value = rows * std::clamp(v, 0.0, 1.0);
        // Within the same step a drag still writes, so moving up or down keeps adjusting the
        // value. On reaching other steps, all those passed get the present value.
        if (down || o == d) {
            if (!steps[size_t(o)]->locked()) steps[size_t(o)]->setValue(value);
        } else {
            each([&](StepSequencerStep& s) {
                if (!s.locked()) s.setValue(value);
            });
        }
    }
    // Despite its name this holds a step, the last one edited. A press sets it as well, so the
    // first drag event measures from the pressed step and not from the previous gesture.
    if (down || o != d) draggedRowIndex_.store(o);
    track->setVertexArrayNeedsUpdate(true);
}

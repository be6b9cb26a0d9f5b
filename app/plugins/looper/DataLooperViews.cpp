/*
 * Builds and runs the looper's panel: a bar with a track picker and a clock picker above an area
 * that shows either a scrolling list of track rows or the editor of one track. A choice in the
 * picker goes to the looper, and refresh reads the looper's state back into rows, picker and area.
 * Each row ties its controls to models owned by the track and adds a preview that draws the curve
 * and handles clicks, drags and a menu. Frames inside the GL view are in backing units, so sizes
 * in points are multiplied by m.
 */
#include "app/plugins/looper/DataLooperViews.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "app/control/inspectors/DragPayloads.h"
#include "app/foundation/ground/AppServices.h"
#include "app/plugins/clocks/ClockPlugin.h"
#include "app/plugins/looper/DataLooperColors.h"
#include "app/plugins/looper/DataLooperTrackDrawing.h"
#include "app/uiobjects/base/KXUIObjectControl.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PUBMenuItem.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "kits/glkit/text/FontAtlasLabel.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Image.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "platform/uitoolbox/KXSpriteManager.h"
#include "platform/uitoolbox/KXSpriteView.h"

namespace {
constexpr const char* kViewAll = "View All";

void glColor(const ui::Color& c) { glColor4d(c.red, c.green, c.blue, c.alpha); }

// The size stops at zero but the origin still moves: a rect 1 wide inset by 2 starts 2 further
// right with width 0.
gfx::Rect inset(const gfx::Rect& r, double d) {
    return {r.x() + d, r.y() + d, std::max(0.0, r.width() - 2 * d), std::max(0.0, r.height() - 2 * d)};
}

// A label drawn with the GL state for texts, leaving the state for lines.
void drawText(FontAtlasLabel& label, gfx::Point pointInPoints, const Ref<gl::Context>& ctx, double m) {
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_BLEND);
    // This blend function takes the source colours as already multiplied by their alpha, unlike
    // the one drawSprite sets for its shapes.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    label.drawAtPoint(pointInPoints, ctx, -1, m);
    // Without this cleanup, rectangles and lines drawn later would still be textured, and the
    // enabled arrays would stay in effect for later array draws.
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
}

// Swaps the view's own model for a shared one, so the view shows the state of the looper or track.
// When either is missing nothing changes and the view keeps its own model.
template <class V>
void showModel(const Ref<V>& view, const Ref<KXUIObject>& model) {
    if (!view || !model) return;
    view->deleteLocalModel();
    model->addView(view->viewLink());
}
}  // namespace

// Starts a drag session that carries the track's data source payload. The answer false means that
// no drag began; the caller then leaves its dragged flag unset and tries again on the next drag
// event. Container, pasteboard and payload are checked before the pasteboard is cleared, so a
// missing one leaves its contents alone.
bool dragTrackOut(KXView& from, const DataLooperTrack& track) {
    Ref<KXSpriteView> container = from.containerView();
    Ref<ui::Pasteboard> pb = ui::Pasteboard::pasteboardWithName(ui::kPasteboardNameDrag);
    const std::optional<Value::Data> data = track.dataSourceDragPayload();
    if (!container || !pb || !data) return false;
    pb->clearContents();
    pb->declareTypes({dragpayloads::kDataSourceDragType});
    if (!pb->setData(*data, dragpayloads::kDataSourceDragType)) {
        KXLog("\t\terr: dragging pb nil in %s", "-[DataLooperTrackPreviewView beginDataSourceDrag]");
        return false;
    }
    container->dragPasteboard(pb, ui::Image::make(1, 1), ui::kDragOperationEvery);
    // The drag has taken over the mouse, so the sprite's own press is ended here instead of
    // waiting for a release.
    if (Ref<KXSpriteManager> manager = from.spriteManager()) manager->terminatePresentMouseSession();
    return true;
}

// ---- container

void DataLooperGLView::generalInit() {
    UIObjectViewContainer::generalInit();
    setClearColor(ui::Color{0.16, 0.16, 0.16, 1});
}

void DataLooperGLView::mouseDown(const ui::Event& e) {
    if (deleted()) return;
    // A count of exactly 2 is a double click; a third quick click counts as a plain press again.
    const int type = e.clickCount == 2 ? kKXSpriteDoubleClick : kKXSpriteMouseDown;
    if (!routeMouseDown(e, type, spritePointForEvent(e), e.modifierFlags)) appservices::uninspectLowLevelUIItems();
}

namespace {
// True while a table has the keyboard focus, so that the key handlers below leave the keys to it.
// A view outside a window answers false.
bool typingInATable(const ui::View& view) {
    ui::Window* w = view.window();
    return w && dynamic_cast<ui::TableView*>(w->firstResponder()) != nullptr;
}
}  // namespace

void DataLooperGLView::keyDown(const ui::Event& e) {
    if (!typingInATable(*this)) KXUIObjectControl::keyPressed(e);
}

// Releases go through the same keyPressed entry as presses and under the same table test, so a key
// typed into a table reaches the controls neither going down nor coming up.
void DataLooperGLView::keyUp(const ui::Event& e) {
    if (!typingInATable(*this)) KXUIObjectControl::keyPressed(e);
}

// ---- preview

void DataLooperTrackPreviewView::generalInit() {
    KXView::generalInit();
    // The sprite starts with an empty rect; updateSprites gives it the bounds of the view.
    sprite_ = spriteManager()->makeNewSpriteAtTopForRect(gfx::Rect());
    sprite_->setDelegate(selfRef<Object>());
    sprite_->setDrawCallback(&DataLooperTrackPreviewView::drawSprite);
    sprite_->setActionCallback(&DataLooperTrackPreviewView::actionSprite);
}

// The label is moved out under the lock and torn down after it is released, so its cleanup does
// not run with lock_ held. With track_ reset, a late draw paints just the background and a late
// mouse action returns at once.
void DataLooperTrackPreviewView::prepareToBeDeleted() {
    if (deleted()) return;
    Ref<FontAtlasLabel> label;
    {
        std::lock_guard guard(lock_);
        label = std::move(label_);
        track_.reset();
    }
    if (label) label->prepareToBeDeleted();
    KXView::prepareToBeDeleted();
}

void DataLooperTrackPreviewView::updateSprites() {
    KXView::updateSprites();
    if (sprite_) sprite_->setRect(bounds());
}

void DataLooperTrackPreviewView::setTrack(const Ref<DataLooperTrack>& track) {
    std::lock_guard guard(lock_);
    track_ = track;
}

// The view holds its track weakly, so the answer is null once the track is gone, and callers must
// test it. The reference returned keeps the track alive while the caller works with it.
Ref<DataLooperTrack> DataLooperTrackPreviewView::track() const {
    std::lock_guard guard(lock_);
    return track_.lock();
}

// One point inside the bounds. Drawing and clicks both use this rect, so a press maps to the same
// horizontal scale as the curve.
gfx::Rect DataLooperTrackPreviewView::plotRect() const { return inset(bounds(), 1 * m_); }

// Paints from back to front: background, measure lines, recording tint, curve, position line and
// label. Without a track it stops after the background and reports zero vertices.
void DataLooperTrackPreviewView::drawSprite(const Ref<KXSprite>&) {
    const gfx::Rect b = bounds(), r = plotRect();
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4d(0.08, 0.08, 0.08, 1);
    glRectd(b.minX(), b.minY(), b.maxX(), b.maxY());
    Ref<DataLooperTrack> t = track();
    if (!t) {
        drawnVertices_.store(0);
        return;
    }
    // Drawn from a copy: the tick appends to the track while this runs.
    const DataLooperTrackValues values = t->values();
    // Measure lines, curve and position line share this one span; with different spans they would
    // not line up.
    const double span = looperdrawing::span(values);
    glColor4d(0.3, 0.3, 0.3, 1);
    glBegin(GL_LINES);
    for (float x : looperdrawing::measureLineXs(span, r)) {
        glVertex2d(x, r.minY());
        glVertex2d(x, r.maxY());
    }
    glEnd();
    // The tint is opaque and hides the measure lines, while the curve drawn after it stays
    // visible.
    if (t->status() == DataLooperTrack::kStatusRecording) {
        glColor4d(0.5, 0, 0, 1);
        glRectd(r.minX(), r.minY(), r.maxX(), r.maxY());
    }
    const std::vector<float> curve = looperdrawing::curveVertices(values, span, r);
    ui::Color wave = dlcolors::color("waveColor");
    // Solo does not play the recording: it is shown dimmed.
    if (t->status() == DataLooperTrack::kStatusSolo) wave = ui::Color{0.3, 0.3, 0.3, 0.25};
    glColor(wave);
    glLineWidth(GLfloat(m_));
    glBegin(GL_LINE_STRIP);
    // The curve is a flat list of x, y pairs, hence the step of 2 and the halved count stored
    // below.
    for (size_t i = 0; i + 1 < curve.size(); i += 2) glVertex2d(curve[i], curve[i + 1]);
    glEnd();
    glLineWidth(1);
    drawnVertices_.store(curve.size() / 2);
    const double pos = t->lastTime();
    // The position runs on past the end of the loop and is wrapped into it: 5.25 in a span of 4 is
    // drawn at 1.25. A negative position is drawn at the start.
    const double x = looperdrawing::xForTime(std::fmod(std::max(0.0, pos), span), span, r);
    glColor(dlcolors::color("timeColor"));
    glRectd(x, r.minY(), x + std::max(1.0, m_), r.maxY());
    Ref<FontAtlasLabel> label;
    const std::string text = t->trackLabel();
    {
        std::lock_guard guard(lock_);
        // Made on the first draw. The local reference keeps the label alive after the lock is
        // released, even if prepareToBeDeleted takes it out of label_ meanwhile.
        if (!label_) label_ = FontAtlasLabel::initWithString(text, m_, true);
        label = label_;
    }
    if (label->string() != text) label->setString(text);
    // drawText takes points, so the backing coordinates are divided by m_.
    if (Ref<gl::Context> ctx = spriteCtx()) drawText(*label, {(r.x() + 3 * m_) / m_, (r.y() + 2 * m_) / m_}, ctx, m_);
}

int64_t DataLooperTrackPreviewView::measureForPress(double p, double maxDuration, double lastTime) {
    const double M = std::ceil(maxDuration), t = M * p, f = lastTime - std::floor(lastTime);
    double best = 9999, winner = -1;
    for (double c : {std::floor(t) - 1 + f, std::floor(t) + f, std::ceil(t) + f}) {
        // The penalty is larger than the starting best of 9999, so a candidate outside the loop
        // cannot win.
        const double score = c < 0 || c > M ? 9999999 : std::abs(t - c);
        // On a tie the earlier candidate stays: with t = 2 and f = 0.5, 1.5 wins over 2.5 and the
        // answer is measure 1.
        if (score < best) {
            best = score;
            winner = c;
        }
    }
    // Subtracting f can land just below a whole number through rounding; the small addition keeps
    // floor from answering one measure too few.
    return winner < 0 ? -1 : int64_t(std::floor(winner - f + 1e-9));
}

// Sorts the sprite's mouse events into four gestures: a double click selects the track in its
// recorder, a right drag carries the track out, a right click opens the menu, and a left press
// during playback jumps to a measure.
void DataLooperTrackPreviewView::actionSprite(const Ref<KXSprite>& sprite) {
    Ref<DataLooperTrack> t = track();
    if (!t || deleted()) return;
    const int type = sprite->lastActionType();
    if (type == kKXSpriteDoubleClick) {
        if (auto r = t->recorder()) r->selectTrackNamed(t->name());
        return;
    }
    if (type == kKXSpriteRightMouseDown || type == kKXSpriteMouseDown) {
        // Drag events have one type for both buttons, so the button is remembered from the press.
        // Every press also clears dragged_, or the release after an earlier drag would keep
        // suppressing the menu.
        rightGesture_ = type == kKXSpriteRightMouseDown;
        dragged_ = false;
    }
    if (type == kKXSpriteMouseDragged && rightGesture_ && !dragged_) {
        const gfx::Point d = sprite->mouseDownDelta();
        // The pointer must move more than 8 along one axis: (9, 0) starts a drag, (8, 8) does not.
        // Until then the release still counts as a click and opens the menu.
        if (std::abs(d.x) > 8 || std::abs(d.y) > 8) dragged_ = dragTrackOut(*this, *t);
        return;
    }
    if (type == kKXSpriteRightMouseUp && dragged_) return;
    if (type == kKXSpriteRightMouseUp) {
        Ref<KXSpriteView> container = containerView();
        auto* view = dynamic_cast<ui::View*>(container.get());
        const gfx::Point at = sprite->lastActionCoords();
        // The menu is placed in the container's coordinates, and these are turned from backing
        // units into points for the call below.
        const gfx::Rect inContainer = convertRectToContainer(gfx::Rect(at.x, at.y, 1, 1));
        if (view)
            contextualMenu()->popUpMenuPositioningItem(nullptr, {inContainer.x() / m_, inContainer.y() / m_}, view);
        return;
    }
    if (type != kKXSpriteMouseDown || t->status() != DataLooperTrack::kStatusPlaying) return;
    // A click during playback jumps to the clicked measure, keeping the place in the measure.
    const gfx::Rect r = plotRect();
    // Guards the division below; a row narrower than its lock button leaves the preview no width.
    if (!(r.width() > 0)) return;
    const int64_t m =
        measureForPress((sprite->lastActionCoords().x - r.x()) / r.width(), t->trackValsMaxDuration(), t->lastTime());
    // An answer of -1 leaves the playback position alone.
    if (m >= 0) t->setIntegralNumberOfMeasures(m);
}

// Builds a new menu for each right click, so the enabled states of undo and redo are those at the
// moment it opens.
Ref<ui::Menu> DataLooperTrackPreviewView::contextualMenu() {
    WeakRef<DataLooperTrackPreviewView> weak = selfRef<DataLooperTrackPreviewView>();
    // Wraps an edit as a menu action. It holds the view weakly and looks up the track when the
    // item is chosen, so nothing happens if view or track has gone while the menu was open.
    auto act = [weak](std::function<void(DataLooperTrack&)> fn) {
        return ui::Action([weak, fn](Object*) {
            auto self = weak.lock();
            Ref<DataLooperTrack> t = self && !self->deleted() ? self->track() : nullptr;
            if (t) fn(*t);
        });
    };
    auto sessionOf = [](DataLooperTrack& t) { return DataLooperEditSession::forTrack(t.selfRef<DataLooperTrack>()); };
    Ref<DataLooperTrack> t = track();
    Ref<DataLooperEditSession> current = t ? DataLooperEditSession::forTrack(t) : nullptr;
    auto menu = ui::Menu::initWithTitle();
    // The enabled states are set by hand below; automatic enabling could override them.
    menu->setAutoenablesItems(false);
    // Has no action and stays disabled: the gestures of the preview mark no section to copy.
    menu->addItemWithTitle("Copy This Section")->setEnabled(false);
    menu->addItemWithTitle("Copy Entire Track", act([](DataLooperTrack& track) {
                               trackediting::storeBlock(looperdata::encode(track.values()));
                           }));
    menu->addSeparatorItem();
    menu->addItemWithTitle("Paste By Inserting")->setEnabled(false);
    menu->addItemWithTitle("Paste By Replacing Section")->setEnabled(false);
    // One undoable edit of the track, like the editor's paste.
    menu->addItemWithTitle("Paste By Replacing Track", act([sessionOf](DataLooperTrack& track) {
                               // With no usable block on the pasteboard both optionals stay empty,
                               // and the track is left untouched.
                               auto block = trackediting::storedBlock();
                               auto edit = block ? trackediting::pasteByReplacingTrack(*block) : std::nullopt;
                               if (!edit) return;
                               Ref<DataLooperEditSession> session = sessionOf(track);
                               // The session's working copy may be older than the track. Reloading
                               // first makes the undo step lead back to the values the track holds
                               // now.
                               session->reload();
                               session->complete(*edit);
                           }));
    menu->addSeparatorItem();
    menu->addItemWithTitle("Duplicate Track", act([](DataLooperTrack& track) {
                               // The recorder may be gone by the time the item is chosen, so it is
                               // tested here and in the delete action.
                               if (auto r = track.recorder()) r->duplicateTrack(track.selfRef<DataLooperTrack>());
                           }));
    menu->addItemWithTitle("Delete Track", act([](DataLooperTrack& track) {
                               if (auto r = track.recorder()) r->deleteTrack(track.selfRef<DataLooperTrack>());
                           }));
    menu->addSeparatorItem();
    menu->addItemWithTitle("Undo Track Edit", act([sessionOf](DataLooperTrack& track) { sessionOf(track)->undo(); }))
        ->setEnabled(current && current->canUndo());
    menu->addItemWithTitle("Redo Track Edit", act([sessionOf](DataLooperTrack& track) { sessionOf(track)->redo(); }))
        ->setEnabled(current && current->canRedo());
    return menu;
}

// ---- row

void DataLooperTrackRow::initComplete() {
    KXView::initComplete();
    mode_ = PopUpButtonUIObjectView::initWithFrame(gfx::Rect());
    slider_ = SliderUIObjectView::initWithFrame(gfx::Rect());
    lock_ = ButtonUIObjectView::initWithFrame(gfx::Rect());
    preview_ = DataLooperTrackPreviewView::initWithFrame(gfx::Rect(), m_);
    // Without a track the controls keep their own models and the preview stays empty.
    if (auto t = track()) {
        showModel(mode_, t->modePUB());
        showModel(slider_, t->valueSlider());
        showModel(lock_, t->lockButton());
        preview_->setTrack(t);
    }
    for (const Ref<KXView>& v : std::vector<Ref<KXView>>{mode_, slider_, lock_, preview_}) {
        v->setClearColor(ui::Color{0.16, 0.16, 0.16, 1});
        addSubview(v);
    }
    // The four views were made with empty frames and get their places here.
    layout();
}

void DataLooperTrackRow::prepareToBeDeleted() {
    if (deleted()) return;
    for (const Ref<KXView>& v : std::vector<Ref<KXView>>{mode_, slider_, lock_, preview_})
        if (v) v->prepareToBeDeleted();
    KXView::prepareToBeDeleted();
}

void DataLooperTrackRow::setFrame(const gfx::Rect& frame) {
    KXView::setFrame(frame);
    // The frame can be set before initComplete has made the subviews; mode_ is the first of them
    // and stands for the group.
    if (mode_) layout();
}

// The upper half holds the mode pop-up, 150 points wide, and the slider after a gap of one point.
// The lower half holds the preview and, at the right end, a square for the lock button. At m_ = 1,
// a row 400 wide and 60 high gives a slider of 249 by 30, a preview of 370 by 30 and a lock button
// of 28 by 28.
void DataLooperTrackRow::layout() {
    const double w = frame().width(), h2 = frame().height() / 2;
    mode_->setFrame(gfx::Rect(0, h2, 150 * m_, h2));
    slider_->setFrame(gfx::Rect(151 * m_, h2, std::max(0.0, w - 151 * m_), h2));
    lock_->setFrame(inset(gfx::Rect(w - h2, 0, h2, h2), m_));
    preview_->setFrame(gfx::Rect(0, 0, std::max(0.0, w - h2), h2));
}

// ---- label

void DataLooperLabelView::drawRectInContext(const gfx::Rect& r, const Ref<gl::Context>& ctx) {
    KXView::drawRectInContext(r, ctx);
    Ref<FontAtlasLabel> label;
    {
        std::lock_guard guard(lock_);
        // Made on the first draw, not in the constructor path, and shared with prepareToBeDeleted
        // under the lock.
        if (!label_) label_ = FontAtlasLabel::initWithString(text_, m_, true);
        label = label_;
    }
    if (ctx) drawText(*label, {2, 3}, ctx, m_);
}

void DataLooperLabelView::prepareToBeDeleted() {
    Ref<FontAtlasLabel> label;
    {
        std::lock_guard guard(lock_);
        label = std::move(label_);
    }
    if (label) label->prepareToBeDeleted();
    KXView::prepareToBeDeleted();
}

// ---- panel

Ref<DataLooperPanel> DataLooperPanel::make(const Ref<DataLooper>& looper, const gfx::Rect& frame) {
    // Assembles the views but makes no rows; those come with the first refresh. The looper must
    // not be null, as its clock pop-up is read here. The panel keeps just a weak reference to it.
    auto p = makeObject<DataLooperPanel>();
    p->looper_ = looper;
    p->glView_ = DataLooperGLView::initWithFrame(frame);
    const double m = p->glView_->localToBackingBoundsMultiplier();
    const gfx::Rect b = p->glView_->backingBounds();
    const double bar = kBarHeight * m, top = b.height() - bar;
    p->picker_ = PopUpButtonUIObjectView::initWithFrame(gfx::Rect(0, top, 75 * m, bar));
    p->newButton_ = ButtonUIObjectView::initWithFrame(gfx::Rect(77 * m, top, 40 * m, bar));
    p->clockLabel_ = DataLooperLabelView::initWithFrame(gfx::Rect(120 * m, top, 52 * m, bar), "Clock:", m);
    p->clockPicker_ = PopUpButtonUIObjectView::initWithFrame(gfx::Rect(172 * m, top, 60 * m, bar));
    for (const Ref<KXView>& v : std::vector<Ref<KXView>>{p->picker_, p->newButton_, p->clockLabel_, p->clockPicker_}) {
        v->setClearColor(ui::Color{0.16, 0.16, 0.16, 1});
        // The free margin is below the control, so the bar stays at the top edge when the view
        // changes height.
        v->setAutoresizingMask(kKXViewMinYMargin);
        p->glView_->addKXSubview(v);
    }
    WeakRef<DataLooperPanel> weak = p;
    p->picker_->setTarget(p);
    // The panel owns the picker, so a strong reference captured in the picker's action would form
    // a cycle and keep both alive.
    p->picker_->setAction([weak](const Ref<Object>&, const Ref<Object>&) {
        if (auto s = weak.lock()) s->pickerUsed();
    });
    // The clock pop-up shows the looper's own picker model (its receivers choose the clock too).
    p->clockPicker_->deleteLocalPopUpButtonUIObject();
    if (const Ref<PopUpButtonUIObject>& model = looper->clockPopUp()) model->addView(p->clockPicker_->viewLink());
    p->scroll_ = KXScrollView::make(inset(p->areaRect(), m));
    p->scroll_->setShowHScroll(false);
    p->scroll_->setShowVScroll(true);
    p->scroll_->setAutoresizingMask(kKXViewWidthSizable | kKXViewHeightSizable);
    // The rows are as wide as the part beside the vertical bar (their lock buttons sat under it).
    p->scroll_->setDocumentView(KXView::initWithFrame(gfx::Rect(0, 0, p->scroll_->contentRect().width(), 0)));
    p->editor_ = DataLooperTrackEditor::initWithFrame(inset(p->areaRect(), m), m);
    p->editor_->setAutoresizingMask(kKXViewWidthSizable | kKXViewHeightSizable);
    // The list is the area's first content. The editor has the same frame but stays out of the
    // view tree until refresh finds a displayed track.
    p->glView_->addKXSubview(p->scroll_);
    return p;
}

// Takes the panel down from the inside out: rows, then the bar, list and editor, and the GL view
// that contained them last. The editor is named explicitly because it may be detached from the GL
// view at this point.
void DataLooperPanel::prepareToBeDeleted() {
    if (objectDeleted()) return;
    for (auto& row : rows_) row->prepareToBeDeleted();
    rows_.clear();
    for (const Ref<KXView>& v :
         std::vector<Ref<KXView>>{picker_, newButton_, clockLabel_, clockPicker_, scroll_, editor_})
        if (v) v->prepareToBeDeleted();
    if (glView_) glView_->prepareToBeDeleted();
    Object::prepareToBeDeleted();
}

// The area below the bar in backing units. y grows upwards, so the bar is taken off the height and
// the origin stays; a view lower than the bar gives height 0.
gfx::Rect DataLooperPanel::areaRect() const {
    const gfx::Rect b = glView_->backingBounds();
    const double bar = kBarHeight * glView_->localToBackingBoundsMultiplier();
    return gfx::Rect(b.x(), b.y(), b.width(), std::max(0.0, b.height() - bar));
}

std::vector<Ref<DataLooperTrackRow>> DataLooperPanel::rows() const { return rows_; }

// Being in the view tree is the state itself: refresh attaches and detaches the editor, and no
// separate flag has to be kept in step.
bool DataLooperPanel::showingEditor() const { return editor_ && editor_->containerView() != nullptr; }

// Brings the panel in line with the looper, and can be called again after any change. While it
// runs, refreshing_ turns away nested calls and makes pickerUsed ignore selections, since
// refilling the picker must not act as a choice by the user.
void DataLooperPanel::refresh() {
    Ref<DataLooper> looper = looper_.lock();
    if (objectDeleted() || !looper || looper->deleted() || refreshing_) return;
    refreshing_ = true;
    // The local model serves as a marker that the looper's button is not connected yet, so that
    // later refreshes do not add the view again.
    if (newButton_->localModel()) showModel(newButton_, looper->newTrackButton());
    editor_->setSnapToWarpPoints(looper->snapToWarpPoints());
    const std::vector<Ref<DataLooperTrack>> tracks = looper->tracks();
    const double m = glView_->localToBackingBoundsMultiplier();
    // Rows are kept when the same track objects come in the same order, so an ordinary refresh
    // does not replace controls in use. An added, removed or moved track rebuilds the whole list.
    bool same = rows_.size() == tracks.size();
    for (size_t i = 0; same && i < tracks.size(); ++i) same = rows_[i]->track() == tracks[i];
    if (!same) {
        for (auto& row : rows_) row->prepareToBeDeleted();
        rows_.clear();
        const Ref<KXView> doc = scroll_->documentView();
        const double width = doc ? doc->frame().width() : scroll_->frame().width();
        // The document is at least as high as the visible part, so a short list sits at the top.
        // If a row took 50 and the scroll view were 300 high, two tracks would be placed at y =
        // 250 and 200.
        const double height =
            std::max(DataLooperTrackRow::kSpacing * m * double(tracks.size()), scroll_->frame().height());
        if (doc) doc->setFrame(gfx::Rect(0, 0, width, height));
        double y = height - DataLooperTrackRow::kSpacing * m;
        for (const auto& t : tracks) {
            auto row = DataLooperTrackRow::initWithFrame(gfx::Rect(0, y, width, DataLooperTrackRow::kHeight * m), t, m);
            if (doc) doc->addSubview(row);
            rows_.push_back(row);
            y -= DataLooperTrackRow::kSpacing * m;
        }
        scroll_->setSpritesNeedUpdate();
    }
    // The picker: "View All", a separator and one item per track.
    Ref<PopUpButtonUIObject> picker = picker_->popUp();
    Ref<DataLooperTrack> shown = looper->displayedTrack();
    if (picker) {
        // Refilled on every refresh, even when the rows are kept, so that a renamed track shows
        // its new name. Without tracks the picker stays empty.
        picker->removeAllItems();
        if (!tracks.empty()) {
            picker->addItemWithTitle(std::string(kViewAll));
            picker->addItem(PUBMenuItem::initSeparator());
        }
        for (const auto& t : tracks) picker->addItemWithTitle(t->name());
        if (shown)
            picker->selectItemWithTitle(shown->name(), false);
        else if (!tracks.empty())
            picker->selectItemAtIndex(0, false);
    }
    // The area: the editor with the shown track, or the list.
    if (shown) {
        // The containerView tests make the swap repeatable: a view is removed only while attached
        // and added only while detached. The editor receives its track before it is attached, and
        // loses it once it is detached.
        if (scroll_->containerView()) scroll_->removeFromSuperview();
        editor_->setTrack(shown);
        if (!editor_->containerView()) glView_->addKXSubview(editor_);
    } else {
        if (editor_->containerView()) editor_->removeFromSuperview();
        editor_->setTrack(nullptr);
        if (!scroll_->containerView()) glView_->addKXSubview(scroll_);
    }
    refreshing_ = false;
}

// Passes the choice on to the looper and leaves the views alone; refresh later follows the
// looper's displayed track. "View All" is sent as an empty name, other titles as they are.
void DataLooperPanel::pickerUsed() {
    Ref<DataLooper> looper = looper_.lock();
    Ref<PopUpButtonUIObject> picker = picker_->popUp();
    if (!looper || !picker || refreshing_) return;
    const std::string title = picker->titleOfSelectedItem();
    looper->selectTrackNamed(title == kViewAll ? std::string() : title);
}

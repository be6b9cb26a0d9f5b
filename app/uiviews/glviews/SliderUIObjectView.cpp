/*
 * Shows a slider model as a horizontal bar or, when the frame is nearly square, as a dial, and
 * turns mouse actions into model changes. Values are handled as fractions from 0 to 1: layout maps
 * them to sprite rects, and the action callbacks map the pointer back. updateSprites() picks the
 * shape, places the head, the two envelope handles and one sprite per mark, and prepares the
 * vertices that the overlay draws later. The mark list and the dial's vertices each have their own
 * lock.
 */
#include "app/uiviews/glviews/SliderUIObjectView.h"

#include <GL/gl.h>

#include <cmath>

#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/uiobjects/slider/SliderBadges.h"
#include "app/uiobjects/slider/SliderUIObjectControl.h"
#include "kits/glkit/text/FontAtlasLabel.h"
#include "platform/ui/Image.h"
#include "platform/uitoolbox/KXSpriteManager.h"

namespace {
constexpr double kPi = 3.14159265358979323846;

void put(std::vector<float>& buf, gfx::Point p) {
    // Three floats per point, which is why vertex counts in this code are size() / 3.
    buf.push_back(float(p.x));
    buf.push_back(float(p.y));
    buf.push_back(0);
}

double clamp01(double v) { return std::max(std::min(v, 1.0), 0.0); }

// The square of side min(w, h) centred in r, made integral.
gfx::Rect fittedSquare(const gfx::Rect& r) {
    // For example, 110 x 100 at the origin becomes a square of side 100 at x 5.
    double s = std::min(r.width(), r.height());
    return gfx::Rect(r.x() + (r.width() - s) / 2, r.y() + (r.height() - s) / 2, s, s).integral();
}

// Soft takeover is armed after a mouse edit of a slider that an enabled receiver drives.
void armSoftTakeoverWhenBound(SliderUIObject& model) {
    // One enabled receiver is enough, and the flag is only set here, never cleared. The release
    // branch of act() makes the same test inline, so a change to the rule belongs in both places.
    bool anyEnabled = false;
    model.receiverArray()->lockForEach([&](const Ref<KXNodeReceiver>& r) { anyEnabled = anyEnabled || r->enabled(); });
    if (anyEnabled) model.setSoftTakeoverFlag(true);
}

gfx::Rect centredRect(gfx::Point c, double side) { return gfx::Rect(c.x - side / 2, c.y - side / 2, side, side); }

void fillEllipse(const gfx::Rect& r, int points, double step, double last) {
    std::vector<float> v;
    put(v, {r.midX(), r.midY()});
    // points counts the centre too. Callers pass a last angle half a step past a full turn, so
    // rounding can't drop the closing point: 12 points with a step of 36 degrees are the centre
    // plus 11 rim points, the last on top of the first.
    for (double a = 0; a <= last && int(v.size() / 3) < points; a += step)
        put(v, {r.midX() + r.width() / 2 * std::cos(a), r.midY() + r.height() / 2 * std::sin(a)});
    KXUIObjectView::drawVertices(GL_TRIANGLE_FAN, v);
}
}  // namespace

gfx::Point RotaryPointForNormValInRect(const gfx::Rect& r, bool inner, double v) {
    if (r.width() == 0 || r.height() == 0) return {0, 0};
    // Runs from 240 degrees at 0 through 90 at 0.5 to -60 at 1, leaving a gap of 60 degrees at the
    // bottom. In a 100 x 100 rect at the origin, 0.5 gives (50, 100) on the outer ring and (50,
    // 62.5) on the inner one, which has a quarter of the radius.
    const double a = 4 * kPi / 3 - v * 5 * kPi / 3;
    const double k = inner ? 0.25 : 1.0;
    return {r.x() + r.width() / 2 + (r.width() / 2 * k) * std::cos(a),
            r.y() + r.height() / 2 + (r.height() / 2 * k) * std::sin(a)};
}

SliderUIObjectView::SliderUIObjectView(const gfx::Rect& frame) : KXUIObjectView(frame) {}

Ref<KXSprite> SliderUIObjectView::makeSprite(void (SliderUIObjectView::*draw)(const Ref<KXSprite>&),
                                             void (SliderUIObjectView::*action)(const Ref<KXSprite>&)) {
    Ref<KXSpriteManager> manager = spriteManager();
    // Starts with an empty rect; updateSprites() or layOutMarks() gives the sprite its place.
    // Without a manager there is no sprite, so callers must expect null.
    Ref<KXSprite> s = manager ? manager->makeNewSpriteAtTopForRect(gfx::Rect()) : nullptr;
    if (!s) return nullptr;
    s->setDelegate(selfRef<SliderUIObjectView>());
    s->setDrawCallback(draw);
    s->setActionCallback(action);
    return s;
}

void SliderUIObjectView::generalInit() {
    KXUIObjectView::generalInit();
    // Each sprite is made on top of the earlier ones, so this order is the stacking order: both
    // envelope handles lie above the head, and marks made during layout above all three.
    head_ = makeSprite(&SliderUIObjectView::drawHeadSprite, &SliderUIObjectView::actionHeadSprite);
    rightEnv_ = makeSprite(&SliderUIObjectView::drawRightEnvSprite, &SliderUIObjectView::actionRightEnvSprite);
    leftEnv_ = makeSprite(&SliderUIObjectView::drawLeftEnvSprite, &SliderUIObjectView::actionLeftEnvSprite);
    double m = localToBackingBoundsMultiplier();
    // Both labels must exist before a model is adopted, because drawTexts() dereferences them
    // without a test as soon as there is a model to draw.
    valueLabel_ = FontAtlasLabel::initWithString("", m, true);
    nameLabel_ = FontAtlasLabel::initWithString("", m, true);
    adoptLocalModel(SliderUIObject::make());
}

Ref<SliderUIObject> SliderUIObjectView::slider() const {
    return deleted() ? nullptr : std::dynamic_pointer_cast<SliderUIObject>(myObject());
}

void SliderUIObjectView::setTarget(const Ref<Object>& target) {
    if (Ref<SliderUIObject> m = slider()) m->setTarget(target);
}

void SliderUIObjectView::setAction(KXUIObject::ActionFn action) {
    if (Ref<SliderUIObject> m = slider()) m->setAction(std::move(action));
}

double SliderUIObjectView::doubleValue() const {
    Ref<SliderUIObject> m = slider();
    return m ? m->doubleValue() : 0;
}

void SliderUIObjectView::setDoubleValue(double v, bool output) {
    if (Ref<SliderUIObject> m = slider()) m->setDoubleValue(v, output);
}

void SliderUIObjectView::setSliderName(const std::string& name) {
    if (Ref<SliderUIObject> m = slider()) m->setSliderName(name);
}

std::string SliderUIObjectView::sliderName() const {
    Ref<SliderUIObject> m = slider();
    return m ? m->sliderName() : std::string();
}

void SliderUIObjectView::setRotaryFlag(bool flag) {
    // updateSprites() calls this on each pass. Leaving early when the flag is unchanged keeps a
    // layout from asking for another one without end.
    if (rotaryFlag_.exchange(flag) == flag) return;
    KXView::setSpritesNeedUpdate(true);
    setNeedsRender();
}

bool SliderUIObjectView::acceptsDataSourceKey(const std::string& key) const { return key == "FloatNodeReceiver"; }

bool SliderUIObjectView::envHandleInUse() const {
    Ref<KXSpriteManager> manager = spriteManager();
    Ref<KXSprite> inUse = manager ? manager->spriteInUse() : nullptr;
    // The test of inUse comes first because a missing handle sprite is null too, and two nulls
    // would compare equal.
    return inUse && (inUse == leftEnvSprite() || inUse == rightEnvSprite());
}

void SliderUIObjectView::inspectModel(Inspect how) { inspectAs<SliderUIObject>(how); }

gfx::Rect SliderUIObjectView::bgRect() const {
    Ref<KXSprite> bg = bgSprite();
    return bg ? bg->rect() : gfx::Rect();
}

// ---- dial mapping

gfx::Point SliderUIObjectView::rotaryPointForNormVal(double v, bool inner) const {
    if (deleted() || !bgSprite()) return {0, 0};
    return RotaryPointForNormValInRect(bgRect(), inner, v);
}

double SliderUIObjectView::rotaryValForPoint(gfx::Point p) const {
    if (deleted() || !bgSprite()) return 0;
    const gfx::Rect B = bgRect();
    const double dx = p.x - (B.x() + B.width() / 2), dy = p.y - (B.y() + B.height() / 2);
    double a = std::atan2(dy, dx);
    // atan2 gives negative angles in the lower left quarter, where the dial begins. A full turn is
    // added there, so -120 degrees becomes 240 and angles run without a jump from the dial's start
    // over the top to the right.
    if (dx < 0 && dy < 0) a = a + 3.14159265 + 3.14159265;
    // Inverse of RotaryPointForNormValInRect: 240 degrees gives 0.8 - 0.8 = 0, and 90 gives 0.5.
    // Only the direction from the centre counts, not the distance. In the bottom gap the result
    // leaves the range, such as 1.1 straight down, so callers clamp it to the nearer end.
    return a * -3 / 15.70796325 + 0.8;
}

// ---- layout

void SliderUIObjectView::updateSprites() {
    KXUIObjectView::updateSprites();
    Ref<SliderUIObject> model = slider();
    if (!model) return;
    const gfx::Rect f = frame();
    // A dial needs a width less than 25% off the height: 120 x 100 is a dial (0.2), 130 x 100 a
    // bar (0.3). A frame of zero height counts as a bar, which also avoids the division.
    setRotaryFlag(f.height() != 0 && std::abs(1 - f.width() / f.height()) < 0.25);
    Ref<KXSprite> bg = bgSprite();
    if (!bg) return;
    const double m = localToBackingBoundsMultiplier();
    if (rotaryFlag() && bg->rect().width() != bg->rect().height()) bg->setRect(fittedSquare(bg->rect()));
    const double value = model->value(), minEnv = model->minEnv(), maxEnv = model->maxEnv();
    // Read after the background may have been made square, since everything below is placed
    // relative to it.
    const gfx::Rect B = bg->rect();
    Ref<KXSprite> head = sliderHeadSprite(), left = leftEnvSprite(), right = rightEnvSprite();
    layOutMarks(model, B, m);
    if (rotaryFlag()) {
        if (head) head->setRect(centredRect(RotaryPointForNormValInRect(B, false, value), 16 * m));
        if (left) left->setRect(centredRect(RotaryPointForNormValInRect(B, true, minEnv), 16 * m));
        if (right) right->setRect(centredRect(RotaryPointForNormValInRect(B, true, maxEnv), 16 * m));
        // Sizes for the 8 steps passed below: 2 * 32 + 1 = 65 stroke vertices and 4 * (8 + 1) = 36
        // corner vertices.
        allocStrokeAndCornerVerts(65, 36);
        {
            // Zeros are enough here, but the buffers must not be empty, or the populate call
            // returns without filling them. That call takes rotaryLock_ itself, so the block ends
            // first.
            std::lock_guard g(rotaryLock_);
            rotaryCenterVerts_.assign(32 * 3, 0.f);
            rotaryBottomVerts_.assign(6 * 3, 0.f);
        }
        populateRotaryStrokeAndCornerVerticesWithCount(8);
        return;
    }
    const double w = B.width(), h = B.height();
    // The head is 5 wide and centred on its value: with m 1, a bar 200 wide at x 0 and value 0.5,
    // it spans 97.5 to 102.5. The envelope handles are 16 wide and stick out by 8 at the ends of
    // the bar.
    if (head) head->setRect(gfx::Rect(value * w - 2.5 * m + B.x(), B.y(), 5 * m, h));
    if (left) left->setRect(gfx::Rect(minEnv * w - 8 * m + B.x(), B.y(), 16 * m, 8 * m));
    if (right) right->setRect(gfx::Rect(maxEnv * w - 8 * m + B.x(), B.y(), 16 * m, 8 * m));
    const Value colors = model->getRelevantColorDict();
    // Without a colour dictionary the outline and corner vertices stay as they were; the sprites
    // have already been moved.
    if (!colors.isDictionary()) return;
    const double r = colors["radius"].isNumber() ? colors["radius"].toDouble() : 0;
    allocStrokeAndCornerVerts(r != 0 ? 25 : 5, r != 0 ? 28 : 0);
    populateStrokeAndCornerVerticesWithRadius(r * m, r != 0 ? 6 : 1);
}

void SliderUIObjectView::layOutMarks(const Ref<SliderUIObject>& model, const gfx::Rect& B, double m) {
    std::vector<Ref<SliderUIObjectMark>> marks = model->markArray()->lockCreateArrayCopy();
    Ref<KXSpriteManager> manager = spriteManager();
    std::vector<MarkSprite> old, now;
    {
        std::lock_guard g(markLock_);
        // Takes the whole list out, so the lock isn't held while sprites are made and moved. Until
        // the new list is stored below, spriteForMark() finds nothing.
        old.swap(marks_);
    }
    for (const Ref<SliderUIObjectMark>& mark : marks) {
        if (!mark) continue;
        // A mark that is still there keeps its sprite, so a drag that moves the mark isn't cut off
        // by the layout it causes. A mark that no longer exists locks to null and matches nothing
        // here.
        auto it = std::find_if(old.begin(), old.end(), [&](const MarkSprite& s) { return s.mark.lock() == mark; });
        Ref<KXSprite> sprite;
        if (it != old.end()) {
            sprite = it->sprite;
            // Removing each match leaves in old just the sprites without a mark, which are taken
            // from the manager at the end.
            old.erase(it);
        } else {
            sprite = makeSprite(&SliderUIObjectView::drawMarkSprite, &SliderUIObjectView::actionMarkSprite);
            if (!sprite) continue;
            // This is how actionMarkSprite() gets from the sprite back to its mark.
            sprite->setNRUserInfo(mark);
        }
        // Marks store values in the slider's own range, so they are converted to a fraction before
        // they are placed.
        const double v = model->convertRangedToVal(mark->markValue());
        if (rotaryFlag())
            sprite->setRect(centredRect(RotaryPointForNormValInRect(B, false, v), 8 * m));
        else
            sprite->setRect(gfx::Rect(v * B.width() - 3 * m + B.x(), B.y() + B.height() - 6 * m, 6 * m, 6 * m));
        sprite->setLocked(mark->spriteLockedForView(viewLink().get()));
        now.push_back(MarkSprite{mark, sprite});
    }
    if (manager)
        for (const MarkSprite& s : old) manager->removeSprite(s.sprite);
    std::lock_guard g(markLock_);
    marks_ = std::move(now);
}

Ref<KXSprite> SliderUIObjectView::spriteForMark(const SliderUIObjectMark* mark) const {
    std::lock_guard g(markLock_);
    for (const MarkSprite& s : marks_)
        if (s.mark.lock().get() == mark) return s.sprite;
    return nullptr;
}

void SliderUIObjectView::populateRotaryStrokeAndCornerVerticesWithCount(int n) {
    // At least two steps are needed because the angles are divided by n - 1.
    if (deleted() || n < 2 || !bgSprite()) return;
    if (strokeVertsCount() == 0 || cornerVertsCount() == 0 || rotaryCenterVertsCount() == 0 ||
        rotaryBottomVertsCount() == 0)
        return;
    const gfx::Rect B = bgRect();
    // The masks use a radius half a unit smaller than the dial, so they reach slightly over its
    // edge.
    const double R0 = B.height() / 2, r0 = B.height() / 2 - 0.5;
    std::vector<float> corner, stroke, centre, bottom;
    struct Fan {
        gfx::Point corner;
        gfx::Point centre;
        double start;
    };
    // Each fan starts at an outer corner and follows a quarter circle clockwise, the first from
    // the left side to the top. On the square background all four centres fall on the same point.
    const Fan fans[4] = {{{B.minX(), B.maxY()}, {B.minX() + R0, B.maxY() - R0}, kPi},
                         {{B.maxX(), B.maxY()}, {B.maxX() - R0, B.maxY() - R0}, kPi / 2},
                         {{B.maxX(), B.minY()}, {B.maxX() - R0, B.minY() + R0}, 2 * kPi},
                         {{B.minX(), B.minY()}, {B.minX() + R0, B.minY() + R0}, 3 * kPi / 2}};
    for (const Fan& f : fans) {
        put(corner, f.corner);
        for (int i = 0; i < n; ++i) {
            double a = f.start - (double(i) / double(n - 1)) * kPi / 2;
            put(corner, {f.centre.x + r0 * std::cos(a), f.centre.y + r0 * std::sin(a)});
        }
    }
    const int k = 4 * n;
    // The outline runs along the outer arc from 0 to 1, then back along the inner arc from 1 to 0.
    // The inner points also form the polygon for the middle.
    for (int i = 0; i < k; ++i) put(stroke, RotaryPointForNormValInRect(B, false, double(i) / (k - 1)));
    for (int i = k - 1; i >= 0; --i) {
        gfx::Point p = RotaryPointForNormValInRect(B, true, double(i) / (k - 1));
        put(stroke, p);
        put(centre, p);
    }
    // Repeats the first vertex to close the outline, the 65th when n is 8.
    for (int j = 0; j < 3; ++j) stroke.push_back(stroke[size_t(j)]);
    const double bottomY = B.height() < 0 ? B.y() + B.height() : B.y();
    gfx::Point o0 = RotaryPointForNormValInRect(B, false, 0), o1 = RotaryPointForNormValInRect(B, false, 1);
    // A quad strip reads its vertices in pairs, so left and right alternate: the inner arc's ends,
    // the outer arc's ends, then the bottom edge. This covers the gap under the dial with two
    // quads.
    put(bottom, RotaryPointForNormValInRect(B, true, 0));
    put(bottom, RotaryPointForNormValInRect(B, true, 1));
    put(bottom, o0);
    put(bottom, o1);
    put(bottom, {o0.x, bottomY});
    put(bottom, {o1.x, bottomY});
    setStrokeAndCornerVerts(std::move(stroke), std::move(corner));
    std::lock_guard g(rotaryLock_);
    rotaryCenterVerts_ = std::move(centre);
    rotaryBottomVerts_ = std::move(bottom);
}

int SliderUIObjectView::rotaryCenterVertsCount() const {
    std::lock_guard g(rotaryLock_);
    return int(rotaryCenterVerts_.size() / 3);
}

int SliderUIObjectView::rotaryBottomVertsCount() const {
    std::lock_guard g(rotaryLock_);
    return int(rotaryBottomVerts_.size() / 3);
}

// ---- sprite drawing

void SliderUIObjectView::drawBgSprite(const Ref<KXSprite>& sprite) {
    Ref<SliderUIObject> model = slider();
    Ref<gl::Context> ctx = spriteCtx();
    if (!model || !ctx || !sprite) return;
    std::optional<ui::Color> c = colorOf(model->getRelevantColorDict(), "SliderColorBG");
    if (!c) return;
    if (rotaryFlag()) {
        setColor(*c, c->alpha);
        fillRect(sprite->rect());
    } else {
        gradientFill(sprite->rect(), *c, ctx);
    }
}

void SliderUIObjectView::drawWedge(double from, double to) {
    const gfx::Rect B = bgRect();
    const double d = to - from;
    // A full dial gets 28 rim points and half of it 14, with never fewer than 3. Callers pass from
    // < to and skip empty wedges.
    const int k = std::max(int(28 * d), 3);
    const double step = d / (k - 1);
    std::vector<float> v;
    put(v, {B.midX(), B.midY()});
    // Half a step of tolerance keeps rounding from losing the last point, and the count stops the
    // fan at k rim points.
    for (double p = from; p <= to + step / 2 && int(v.size() / 3) <= k; p += step)
        put(v, RotaryPointForNormValInRect(B, false, p));
    drawVertices(GL_TRIANGLE_FAN, v);
}

void SliderUIObjectView::drawHeadSprite(const Ref<KXSprite>& sprite) {
    Ref<SliderUIObject> model = slider();
    Ref<gl::Context> ctx = spriteCtx();
    if (!model || !ctx || !sprite) return;
    const Value colors = model->getRelevantColorDict();
    std::optional<ui::Color> fill = colorOf(colors, "SliderColorFill"), head = colorOf(colors, "SliderColorSlider");
    const double f = model->fillValue(), v = model->value();
    const gfx::Rect B = bgRect();
    if (rotaryFlag()) {
        if (!fill) return;
        // The wedge joins the fill value and the current value in either order; when they are
        // equal there is nothing to fill.
        if (v != f) {
            setColor(*fill, fill->alpha);
            drawWedge(std::min(v, f), std::max(v, f));
        }
        if (head) {
            setColor(*head, head->alpha);
            fillEllipse(sprite->rect(), 12, 0.6283185307179586, 6.5973445725385655);
        }
        return;
    }
    if (fill) {
        // Joins a strip of width 1 at the fill value with the head's rect. On a bar 200 wide with
        // m 1, fill value 0.5 and value 0.8, the fill spans 100 to 162.5, and the head is painted
        // over its end.
        gfx::Rect r = gfx::Rect(f * B.width() + B.x(), B.y(), 1, B.height()).unionWith(sprite->rect());
        gradientFill(r, *fill, ctx, fill->alpha);
    }
    if (head) {
        setColor(*head, head->alpha);
        fillRect(sprite->rect());
    }
}

void SliderUIObjectView::drawEnvSprite(const Ref<KXSprite>& sprite, bool right) {
    Ref<SliderUIObject> model = slider();
    Ref<gl::Context> ctx = spriteCtx();
    if (!model || !ctx || !sprite) return;
    const Value colors = model->getRelevantColorDict();
    std::optional<ui::Color> env = colorOf(colors, "SliderColorEnv"), handle = colorOf(colors, "SliderColorEnvHandle");
    const gfx::Rect B = bgRect(), s = sprite->rect();
    const double lo = model->minEnv(), hi = model->maxEnv();
    if (rotaryFlag()) {
        // The shaded part is what lies outside the envelope: from 0 to the minimum on the left,
        // from the maximum to 1 on the right. At 0 or 1 the wedge would be empty.
        if (env && (right ? hi != 1 : lo != 0)) {
            setColor(*env, env->alpha);
            drawWedge(right ? hi : 0, right ? 1 : lo);
        }
        if (handle && model->inspected()) {
            setColor(*handle, handle->alpha);
            fillEllipse(s, 12, 0.6283185307179586, 6.5973445725385655);
        }
        return;
    }
    if (env) {
        setColor(*env, env->alpha);
        // The handle's middle marks the edge of the shade, since layout centres the handle on the
        // envelope value.
        if (right)
            fillRect(gfx::Rect(s.midX(), B.y(), B.maxX() - s.midX(), B.height()));
        else
            fillRect(gfx::Rect(B.x(), B.y(), s.midX() - B.x(), B.height()));
    }
    if (handle && model->inspected()) {
        setColor(*handle, handle->alpha);
        // Cuts off the half of the handle that sticks out when the envelope sits at an end of the
        // bar.
        fillRect(B.intersection(s));
    }
}

void SliderUIObjectView::drawLeftEnvSprite(const Ref<KXSprite>& sprite) { drawEnvSprite(sprite, false); }
void SliderUIObjectView::drawRightEnvSprite(const Ref<KXSprite>& sprite) { drawEnvSprite(sprite, true); }

void SliderUIObjectView::drawMarkSprite(const Ref<KXSprite>& sprite) {
    Ref<SliderUIObject> model = slider();
    if (!model || !sprite || !spriteCtx() || !bgSprite()) return;
    const bool locked = gSliderMarksLocked.load();
    std::optional<ui::Color> c =
        colorOf(model->getRelevantColorDict(), locked ? "SliderColorIPs" : "SliderColorUnlockedIPs");
    if (!c) return;
    setColor(*c, c->alpha);
    const gfx::Rect r = sprite->rect(), B = bgRect();
    const double m = localToBackingBoundsMultiplier();
    if (rotaryFlag()) {
        const gfx::Point a{r.midX(), r.midY()};
        // A quarter of the way from the mark to the centre, which gives a short tick inwards: with
        // the centre at x 50 and the mark at 100, the tick ends at 87.5.
        const gfx::Point b{(B.midX() + 3 * a.x) / 4, (B.midY() + 3 * a.y) / 4};
        glLineWidth(GLfloat(m));
        drawVertices(GL_LINES, {float(a.x), float(a.y), 0, float(b.x), float(b.y), 0});
        if (!locked) fillEllipse(r, 8, kPi / 3, 6.806784082777885);
        return;
    }
    // Truncated so that the line, 1 wide, starts on a whole pixel. The square that can be grabbed
    // is drawn only while marks are unlocked.
    fillRect(gfx::Rect(std::trunc(r.midX()), B.y(), 1, B.height()));
    if (!locked) fillRect(r);
}

void SliderUIObjectView::actionMarkSprite(const Ref<KXSprite>& sprite) {
    Ref<SliderUIObject> model = slider();
    if (!sprite || !model || !model->enabled()) return;
    const int type = beginAction(sprite);
    if (type == kRightRelease && sprite->lastActionInBounds()) openContextualMenu();
    if (type == 0 || type == kRightPress || type == kRightRelease) return;
    if (type == kDrag && rightGesture() && model->canActAsDSDragSource()) {
        beginDataSourceDrag();
        return;
    }
    // Locks stop only the edit; the context menu and the data-source drag above still work.
    if (model->lockUIFlag() || rightGesture() || gSliderMarksLocked.load()) return;
    const gfx::Rect B = bgRect(), r = sprite->rect();
    // On a bar the value comes from the sprite's centre plus the mouse delta: x 97, width 6 and
    // delta 10 on a bar 200 wide at x 0 give 110 / 200 = 0.55. A bar of zero width gives 0.
    double v = rotaryFlag()     ? rotaryValForPoint(sprite->lastActionCoords())
               : B.width() != 0 ? (r.x() + sprite->mouseDownDelta().x + r.width() / 2 - B.x()) / B.width()
                                : 0;
    v = clamp01(v);
    if (auto mark = std::dynamic_pointer_cast<SliderUIObjectMark>(sprite->NRUserInfo()))
        mark->setMarkValue(model->convertValToRanged(v));
}

// ---- overlay

void SliderUIObjectView::drawTexts(const Ref<SliderUIObject>& model, const Ref<gl::Context>& ctx) {
    const Ref<UIObjectText>& value = model->valueGLText();
    const Ref<UIObjectText>& name = model->sliderNameGLText();
    if (!value || !name) return;
    const double m = localToBackingBoundsMultiplier();
    const gfx::Rect B = bgRect();
    struct Text {
        FontAtlasLabel& label;
        const Ref<UIObjectText>& text;
    };
    for (const Text& t : {Text{*valueLabel_, value}, Text{*nameLabel_, name}}) {
        t.label.setString(t.text->string());
        if (auto c = keyedarchive::colorFromValue(t.text->fontAttributes()["NSColor"]))
            t.label.setTextColor(c->red, c->green, c->blue, c->alpha);
        t.label.setBackingMultiplier(m);
    }
    // Measured only after both strings are set. Sizes come in view units and are scaled to match
    // the background rect.
    const gfx::Size vs = valueLabel_->labelSize(), ns = nameLabel_->labelSize();
    const double vw = vs.width * m, vh = vs.height * m, nw = ns.width * m, nh = ns.height * m;
    gfx::Rect vr(B.x() + B.width() - vw - 2, std::ceil(B.y() + B.height() / 2 - vh / 2), vw, vh);
    gfx::Rect nr(B.x() + 2, B.y() + B.height() / 2 - nh / 2, nw, nh);
    // On a narrow slider the texts would overlap, so the name moves to the top and the value to
    // the bottom. At width 100, a value 60 wide starts at 38 while a name 50 wide ends at 52.
    if (vr.intersects(nr)) {
        nr.origin.y = B.y() + B.height() - nh;
        vr.origin.y = B.y();
    }
    drawLabel(*valueLabel_, {vr.x() / m, vr.y() / m}, ctx, m);
    drawLabel(*nameLabel_, {nr.x() / m, nr.y() / m}, ctx, m);

    // Badges right to left from the value text: numeric effects, soft takeover, smoothing.
    const double side = SliderBadges::kBadgeSize * m;
    double x = vr.x();
    const std::pair<bool, SliderBadges::Badge> badges[3] = {{model->hasAtLeastOneEnabledNumFX(), SliderBadges::kNumFX},
                                                            {model->softTakeoverFlag(), SliderBadges::kSoftTakeover},
                                                            {model->sliderMayBeSmoothing(), SliderBadges::kSmoothing}};
    for (const auto& [present, badge] : badges) {
        if (!present) continue;
        // Only badges that are present move x, so absent ones leave no gap. The step is taken
        // before the image is looked up, so a missing image still uses its space.
        x -= side + SliderBadges::kBadgeSpacing * m;
        if (Ref<ui::Image> image = model->getRelevantBadgeImageFromDict(SliderBadges::badgeDict(badge)))
            drawImage(image, gfx::Rect(0, 0, image->width(), image->height()),
                      gfx::Rect(x, B.height() / 2 - side / 2, side, side));
    }
}

void SliderUIObjectView::drawOverlay(const Ref<gl::Context>& ctx) {
    Ref<SliderUIObject> model = slider();
    if (!model) return;
    drawCornerMasks();
    // The dial's wedges are fans from the centre. Painting the middle and the bottom gap in the
    // clear colour turns them into a ring, so this must come before the outline and the texts.
    if (rotaryFlag()) {
        std::lock_guard g(rotaryLock_);
        if (!rotaryCenterVerts_.empty() && !rotaryBottomVerts_.empty()) {
            setColor(clearColor(), clearColor().alpha);
            drawVertices(GL_POLYGON, rotaryCenterVerts_);
            drawVertices(GL_QUAD_STRIP, rotaryBottomVerts_);
        }
    }
    drawOutline(colorOf(model->getRelevantColorDict(), "SliderColorStroke"));
    drawTexts(model, ctx);
    if (Ref<ui::Image> lock = model->lockUIFlag() ? SliderBadges::lockIcon() : nullptr) {
        // A square of the bar's height less 4 (backing pixels), centred, 2 above the bottom.
        const gfx::Rect B = bgRect();
        const double m = localToBackingBoundsMultiplier(), k = rotaryFlag() ? 1 : m;
        const double side = B.height() - 4 * k;
        drawImage(lock, gfx::Rect(0, 0, lock->width(), lock->height()),
                  gfx::Rect(B.x() + B.width() / 2 - side / 2, 2 * k, side, side));
    }
    drawStateVeils(model);
}

// ---- mouse

void SliderUIObjectView::actionBgSprite(const Ref<KXSprite>& sprite) { act(sprite, Part::Background); }
// The sprite callbacks differ only in the part they pass; act() uses it to choose how the pointer
// is read and which value changes.
void SliderUIObjectView::actionHeadSprite(const Ref<KXSprite>& sprite) { act(sprite, Part::Head); }
void SliderUIObjectView::actionLeftEnvSprite(const Ref<KXSprite>& sprite) { act(sprite, Part::LeftEnv); }
void SliderUIObjectView::actionRightEnvSprite(const Ref<KXSprite>& sprite) { act(sprite, Part::RightEnv); }

void SliderUIObjectView::act(const Ref<KXSprite>& sprite, Part part) {
    Ref<SliderUIObject> model = slider();
    if (!sprite || !model || !model->enabled()) return;
    const int type = beginAction(sprite);
    if (type == 0) return;
    if (type == kDrag && rightGesture() && model->canActAsDSDragSource()) {
        beginDataSourceDrag();
        return;
    }
    if (type == kRightRelease && sprite->lastActionInBounds()) openContextualMenu();
    if (type == kRightRelease || type == kRightPress) return;
    // A locked slider still offers its menu and the data-source drag, because those are handled
    // before this test.
    if (model->lockUIFlag() || rightGesture()) return;

    const gfx::Rect B = bgRect();
    double v;
    if (rotaryFlag()) {
        v = rotaryValForPoint(sprite->lastActionCoords());
    } else if (part == Part::Background) {
        // A press on the background takes the pointer's own position, so the value jumps there;
        // the handles below move by the mouse delta instead.
        v = B.width() != 0 ? (sprite->lastActionCoords().x - B.x()) / B.width() : 0;
    } else {
        const gfx::Rect r = sprite->rect();
        v = B.width() != 0 ? (r.x() + sprite->mouseDownDelta().x + r.width() / 2 - B.x()) / B.width() : 0;
    }
    v = clamp01(v);
    // Snapping comes after the clamp, and the mark's value is converted back from the slider's
    // range to a fraction.
    if (Ref<SliderUIObjectMark> mark = model->findMarkToSnapToFromVal(v, viewLink().get()))
        v = model->convertRangedToVal(mark->markValue());

    if (part == Part::LeftEnv) {
        model->setMinEnv(v, true);
        return;
    }
    if (part == Part::RightEnv) {
        model->setMaxEnv(v, true);
        return;
    }
    // The modifiers are those held at mouse down, so letting go of a key during a drag doesn't
    // change which value is edited. Alternate wins when both keys are down.
    const uint32_t flags = sprite->mouseDownModifierFlags();
    // Envelope edits made with a modifier pass output as true from the head and false from the
    // background.
    const bool output = part == Part::Head;
    if (flags & ui::kAlternateKeyMask) {
        model->setMinEnv(v, output);
    } else if (flags & ui::kCommandKeyMask) {
        model->setMaxEnv(v, output);
    } else if (type == kRelease) {
        // With both modes at 0 a release changes nothing, as the press and the drags have already
        // set the value.
        if (gSliderSoftTakeoverMode.load() == 0 && gSliderSoftTakeoverDSMode.load() == 0) return;
        model->setLastReceivedMouseValue(v);
        bool anyEnabled = false;
        model->receiverArray()->lockForEach(
            [&](const Ref<KXNodeReceiver>& r) { anyEnabled = anyEnabled || r->enabled(); });
        if (anyEnabled) model->setSoftTakeoverFlag(true);
    } else {
        model->setLastReceivedMouseValue(v);
    }
}

void SliderUIObjectView::openContextualMenu() {
    if (deleted()) return;
    if (Ref<ui::Menu> menu = SliderUIObjectControl::contextualMenuFor(slider(), menuModels_)) popUpContextualMenu(menu);
}

void SliderUIObjectView::fakeSetValWithMouse(double v, bool skipSmoothing) {
    Ref<SliderUIObject> model = slider();
    if (!model) return;
    // Takes the same model call as a real drag, but v isn't clamped or snapped here, and the
    // enabled and lock states aren't checked. Soft takeover is then armed whatever the two modes
    // say.
    model->setLastReceivedMouseValue(v, skipSmoothing);
    armSoftTakeoverWhenBound(*model);
}

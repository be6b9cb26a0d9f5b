/*
 * Paints the colour wheel and turns presses and drags on it into hue and saturation. mouseDown
 * stores the modifiers and the pressed state in atomics, mouseDragged consults the modifiers, and
 * mouseUp clears the pressed state, which the model reads through the control's link. wheelPoint()
 * brings events into the y-up coordinates that ColorWheel's hit test and marker share, so the
 * marker lands where the user clicked. Drawing takes a copy of the colour and lays the marker,
 * frame and drop tint over a cached picture of the wheel.
 */
#include "app/elements/color/ColorWheelControl.h"

#include <cmath>

#include "app/foundation/additions/ColorAdditions.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "platform/ui/Image.h"

namespace {
// The wheel's link: its model asks it whether a button is down on it.
class ColorWheelControlLink : public KXUIObjectControlLink {
    friend struct ::ObjectFactory;

public:
    static Ref<ColorWheelControlLink> make(const Ref<ColorWheelControl>& control) {
        auto link = makeObject<ColorWheelControlLink>();
        link->setControl(control);
        link->wheel_ = control;
        return link;
    }
    // The control is held weakly, so the link does not keep it alive; once it is gone the button
    // counts as up.
    bool mouseIsDown() const override {
        Ref<ColorWheelControl> c = wheel_.lock();
        return c && c->wheelMouseDown();
    }

protected:
    ColorWheelControlLink() = default;

private:
    WeakRef<ColorWheelControl> wheel_;
};
}  // namespace

// Separate from the swatches' list, so ColorWheel::_renderAllWheels() redraws wheels only.
const Ref<KXSpriteControlRenderList>& ColorWheelControl::controlRenderList() {
    static const auto* list = new Ref<KXSpriteControlRenderList>(KXSpriteControlRenderList::make());
    return *list;
}

Ref<ColorWheelControl> ColorWheelControl::initWithFrame(const gfx::Rect& frame, const Ref<ColorWheel>& wheel) {
    auto control = makeControl<ColorWheelControl>(frame);
    control->setSkipBoundsRotation(true);
    control->showModel(wheel);
    control->setNeedsRender();
    return control;
}

Ref<KXUIObjectControlLink> ColorWheelControl::makeViewLink() {
    return ColorWheelControlLink::make(selfRef<ColorWheelControl>());
}

const Ref<ui::Image>& ColorWheelControl::wheelImage() {
    // Computing 65,536 pixels is too slow for each render, so it is done on the first call; other
    // threads calling meanwhile wait for the result. The picture is only read afterwards.
    static const auto* image = new Ref<ui::Image>([] {
        constexpr int kSide = 256;
        Ref<ui::Image> img = ui::Image::make(kSide, kSide);
        const gfx::Rect bounds(0, 0, kSide, kSide);
        // Sampling at pixel centres puts row 0 at y 255.5 and row 255 at y 0.5. No sample falls on
        // the wheel's exact centre, where hue is undefined.
        for (int row = 0; row < kSide; ++row)
            for (int x = 0; x < kSide; ++x) {
                // Row 0 is the top: y grows upward in the wheel's coordinates.
                const auto [hue, saturation] = ColorWheel::hueAndSaturationAt({x + 0.5, kSide - row - 0.5}, bounds);
                double c[3] = {hue, saturation, 1.0};
                colors::convertHSVtoRGBDouble(c);
                img->setColorAt(x, row, ui::Color{c[0], c[1], c[2], 1});
            }
        return img;
    }());
    return *image;
}

void ColorWheelControl::drawWheel(gfx::Context& ctx, const gfx::Rect& bounds, const ColorWheel::HSVA& hsva,
                                  const std::optional<ui::Color>& frame, bool dataSourceDrop, bool oscSendDrop) {
    const double h = bounds.height();
    const bool flipped = ctx.isFlipped();
    // Mirrors a y-up rectangle for a flipped context. Its height is subtracted too, because the
    // opposite edge becomes the origin: in bounds of height 100 starting at 0, y 80 with height 14
    // becomes y 6.
    auto up = [&](const gfx::Rect& r) {
        return flipped ? gfx::Rect(r.x(), bounds.origin.y + h - (r.y() - bounds.origin.y) - r.height(), r.width(),
                                   r.height())
                       : r;
    };
    ctx.saveGState();
    ctx.setFillColor(ui::Color::blackColor());
    ctx.fillRect(bounds);
    // This inner state confines the clip to the picture. If the clip stayed on, a marker at full
    // saturation, centred near the rim, would be cut off.
    ctx.saveGState();
    ctx.beginPath();
    ctx.addEllipse(gfx::Rect(bounds.x() + 2, bounds.y() + 2, bounds.width() - 4, bounds.height() - 4));
    ctx.clip();
    // Fading over black equals lowering the value: at 0.5, pure red comes out as (0.5, 0, 0). The
    // finite test is needed because clamp would let a NaN through.
    if (const Ref<ui::Image>& image = wheelImage())
        ctx.drawImage(*image, bounds, std::clamp(std::isfinite(hsva[2]) ? hsva[2] : 0.0, 0.0, 1.0));
    ctx.restoreGState();
    // The marker, filled with the colour at full opacity.
    const gfx::Rect local(0, 0, bounds.width(), bounds.height());
    // reticleFor() ignores the bounds' origin, so the marker is found in local coordinates, then
    // moved by the origin and only then mirrored.
    gfx::Rect reticle = ColorWheel::reticleFor(hsva[0], hsva[1], local);
    reticle = up(gfx::Rect(reticle.x() + bounds.x(), reticle.y() + bounds.y(), reticle.width(), reticle.height()));
    // Wraps the hue as the model does when converting to RGB, so the marker shows the colour that
    // is sent. A hue of 1.25 is drawn as 0.25.
    double c[3] = {hsva[0] >= 1 ? hsva[0] - std::floor(hsva[0]) : hsva[0], hsva[1], hsva[2]};
    colors::convertHSVtoRGBDouble(c);
    ctx.setFillColor(ui::Color{c[0], c[1], c[2], 1});
    ctx.setStrokeColor(hsva[2] > 0.5 ? ui::Color::blackColor() : ui::Color::whiteColor());
    ctx.setLineWidth(2);
    ctx.beginPath();
    ctx.addEllipse(reticle);
    ctx.fillAndStrokePath();
    if (frame) {
        ctx.setStrokeColor(*frame);
        ctx.setLineWidth(1);
        ctx.strokeRect(gfx::Rect(bounds.x() + 0.5, bounds.y() + 0.5, bounds.width() - 1, bounds.height() - 1));
    }
    if (dataSourceDrop || oscSendDrop) {
        ctx.setBlendMode(gfx::BlendMode::Plus);
        // On the black corners the added red or green shows at full strength; over the wheel only
        // that channel rises.
        ctx.setFillColor(dataSourceDrop ? ui::Color{1, 0, 0, 1} : ui::Color{0, 1, 0, 1});
        ctx.fillRect(bounds);
    }
    ctx.restoreGState();
}

void ColorWheelControl::drawOffscreen(gfx::Context& ctx, const gfx::Rect& bounds) {
    Ref<ColorWheel> w = wheel();
    if (!w) {
        KXUIObjectControl::drawOffscreen(ctx, bounds);
        return;
    }
    std::optional<ui::Color> frame;
    if (w->inspected()) frame = keyedarchive::colorFromValue(w->getRelevantColorDict()["onStrokeColor"]);
    // rawHSVColors() returns a copy made under the model's lock, so drawing does not hold up
    // threads that set the colour.
    drawWheel(ctx, bounds, w->rawHSVColors(), frame, targetOfDataSourceDrop(), targetOfOSCSendDrop());
}

gfx::Point ColorWheelControl::wheelPoint(const ui::Event& e) const {
    gfx::Point p = convertPointFromView(e.locationInWindow, nullptr);
    // In a flipped view of height 100, a point 30 below the top has y 30 and becomes 70.
    if (isFlipped()) p.y = bounds().height() - p.y;
    return p;
}

void ColorWheelControl::mouseDown(const ui::Event& e) {
    if (deleted()) return;
    // A Control-click leaves before the pressed state is set, so opening the menu this way does
    // not mark the wheel as held.
    if (e.control()) {
        rightMouseDown(e);
        return;
    }
    Ref<ColorWheel> w = wheel();
    if (!w) return;
    downFlags_.store(e.modifierFlags);
    // Set before the colour changes, so that received colours already give way to this click.
    mouseDown_.store(true);
    if (e.shift()) {
        if (preventClickInspect()) return;
        if (w->inspected())
            ColorWheel::uninspectThisObject(w.get());
        else
            ColorWheel::inspectThisObjectToo(w);
        return;
    }
    // Here preventClickInspect() blocks only the inspection; the click still sets the colour.
    if (!w->inspected() && !preventClickInspect()) ColorWheel::inspectThisObject(w);
    // The rectangle starts at 0, 0 because the hit test expects points measured from the corner.
    w->setColorFromClickPoint(wheelPoint(e), gfx::Rect(0, 0, bounds().width(), bounds().height()));
    followLearn(w, -1);
}

void ColorWheelControl::mouseDragged(const ui::Event& e) {
    Ref<ColorWheel> w = wheel();
    // Uses the modifiers from the press, not the current ones, so releasing Shift halfway through
    // a drag does not start changing the colour.
    if (deleted() || !w || (downFlags_.load() & (ui::kShiftKeyMask | ui::kControlKeyMask))) return;
    if (!w->inspected() && !preventClickInspect()) ColorWheel::inspectThisObject(w);
    // Outside the ellipse saturation stays at 1, so a drag beyond the rim goes on steering the
    // hue.
    w->setColorFromClickPoint(wheelPoint(e), gfx::Rect(0, 0, bounds().width(), bounds().height()));
}

void ColorWheelControl::mouseUp(const ui::Event&) { mouseDown_.store(false); }

void ColorWheelControl::rightMouseDown(const ui::Event& e) {
    Ref<ColorWheel> w = wheel();
    if (deleted() || !w) return;
    if (!w->inspected() && !preventClickInspect()) ColorWheel::inspectThisObject(w);
    // A wheel its owner made a drag source waits for the drag or the release.
    if (w->canActAsDSDragSource()) return KXUIObjectControl::rightMouseDown(e);
    ColorUIControl::popUpSourceMenu(w, e, this);
}

void ColorWheelControl::actionBgSprite(const Ref<KXSprite>& sprite) {
    Ref<ColorWheel> w = wheel();
    // Only gestures begun with the right button matter here; left presses and drags are handled by
    // the mouse methods.
    if (deleted() || !w || !sprite || mouseDownEventType() != kKXSpriteRightMouseDown) return;
    const int type = sprite->lastActionType();
    if (type == kKXSpriteMouseDragged && w->canActAsDSDragSource())
        beginDataSourceDrag();
    else if (type == kKXSpriteRightMouseUp && sprite->lastActionInBounds())
        ColorUIControl::popUpSourceMenu(w, lastMouseEvent(), this);
}

/*
 * Draws a clock's position within the measure and lets the user drag that position out as a data
 * source. The setters store the numbers under textLock_ and the positions in atomics and then
 * request a redraw; drawRect() reads them back and compares the last two positions to notice a new
 * measure. A right or Control press is remembered in dragFrom_, and the first move away from it
 * fills the drag pasteboard and starts the drag. actingAsDSDragSource_ bars a second drag until
 * draggingSessionEnded() clears it.
 */
#include "app/plugins/clocks/ClockPluginMeasureDial.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/control/inspectors/DataSourceDragWin.h"
#include "app/control/receivers/BoolNodeReceiver.h"
#include "app/control/receivers/FloatNodeReceiver.h"
#include "app/foundation/ground/FormatSupplier.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/players/fileplayer/ButtonImageResources.h"
#include "app/uiobjects/base/KXUIObjectControl.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Color.h"
#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/gfx/Context.h"

Hook<bool(ClockPluginMeasureDial&, const Ref<ui::Pasteboard>&)> ClockPluginMeasureDial::dragStarting{
    "ClockPluginMeasureDial::dragStarting", false};

Ref<ClockPluginMeasureDial> ClockPluginMeasureDial::initWithFrame(const gfx::Rect& frame) {
    return makeObject<ClockPluginMeasureDial>(frame);
}

void ClockPluginMeasureDial::setCurrentPosition(int64_t measure, int64_t beat, int64_t division, double position) {
    {
        // The three numbers change under one lock, so measuresText() cannot mix the beat of one
        // update with the measure of another.
        std::lock_guard guard(textLock_);
        measure_ = measure;
        beat_ = beat;
        division_ = division;
    }
    // The exchange returns the position being replaced. Going from 0.95 to 0.02 leaves 0.95 as the
    // last position, and this step backwards is how drawRect() recognises a new measure.
    lastPosition_ = currentPosition_.exchange(position);
    setNeedsDisplay(true);
}

void ClockPluginMeasureDial::setSMPTE(int64_t hours, int64_t minutes, int64_t seconds, int64_t frames) {
    {
        std::lock_guard guard(textLock_);
        hours_ = hours, minutes_ = minutes, seconds_ = seconds, frames_ = frames;
    }
    setNeedsDisplay(true);
}

std::string ClockPluginMeasureDial::measuresText() const {
    std::lock_guard guard(textLock_);
    // Large enough for extreme values: a 64-bit number takes at most 20 characters, so three of
    // them with the separators need 66 and the terminator.
    char buf[96];
    std::snprintf(buf, sizeof buf, "%lld : %lld : %lld", (long long)measure_, (long long)beat_, (long long)division_);
    return buf;
}

std::string ClockPluginMeasureDial::timeText() const {
    std::lock_guard guard(textLock_);
    char buf[96];
    // The precision pads to two digits but cuts nothing off: 1, 2, 3 and 4 give "01:02:03.04", and
    // 100 hours appear as "100".
    std::snprintf(buf, sizeof buf, "%.2lld:%.2lld:%.2lld.%.2lld", (long long)hours_, (long long)minutes_,
                  (long long)seconds_, (long long)frames_);
    return buf;
}

// Position 0.5 leaves 15 steps of 12 degrees, so 180; 0.51 leaves 14.7 steps, rounded down to 14,
// so 168. From just past 29/30 of the measure the result is 0 and no sector is drawn. A position
// that is not finite counts as 0, the full 360, because clamping would let NaN through.
double ClockPluginMeasureDial::sectorDegrees(double position) {
    const double p = std::isfinite(position) ? std::clamp(position, 0.0, 1.0) : 0.0;
    return std::floor((1.0 - p) * 360.0 / 12.0) * 12.0;
}

gfx::Rect ClockPluginMeasureDial::dialRect() const {
    // In the panel's 226 by 80 view the square has side 80 and starts at x 146, which leaves the
    // space to its left for the two texts.
    const gfx::Rect b = bounds();
    const double side = std::min(b.height(), b.width());
    return gfx::Rect(b.maxX() - side, b.origin.y, side, side);
}

void ClockPluginMeasureDial::drawRect(const gfx::Rect&, gfx::Context& ctx) {
    const gfx::Rect r = dialRect();
    if (r.width() < 1 || r.height() < 1) return;
    // Taking 2 off the side leaves a margin of one point all round, so a square of 80 has radius
    // 39. The lower bound of 0 covers sides between 1 and 2.
    const double cx = r.midX(), cy = r.midY(), radius = std::max(0.0, (std::min(r.width(), r.height()) - 2) / 2);
    ctx.setFillColor(ui::Color::deviceRGB(0.39, 0.39, 1.0, 1.0));
    ctx.fillEllipse(gfx::Rect(cx - radius, cy - radius, 2 * radius, 2 * radius));

    const double position = currentPosition(), last = lastPosition();
    // Each draw made while the position is still below the last one restarts the count. After the
    // next forward step the count runs on, and the sector turns from red to dark once it reaches
    // 2.
    if (position < last) redrawCount_ = 0;
    const bool flash = redrawCount_.load() <= 1;
    if (flash) ++redrawCount_;
    const double degrees = sectorDegrees(position);
    if (degrees > 0) {
        // From twelve o'clock counter-clockwise over the part of the measure that remains.
        const double up = isFlipped() ? -std::numbers::pi / 2 : std::numbers::pi / 2;
        // In a flipped view y grows downwards, so twelve o'clock lies at minus a quarter turn and
        // counter-clockwise on screen means a falling angle. 180 degrees gives a span of minus pi
        // there and plus pi otherwise; the start, the span and the arc's direction flag must
        // change together.
        const double span = degrees * std::numbers::pi / 180.0 * (isFlipped() ? -1 : 1);
        ctx.beginPath();
        ctx.moveTo(cx, cy);
        ctx.arc(cx, cy, radius, up, up + span, isFlipped());
        ctx.closePath();
        ctx.setFillColor(flash ? ui::Color::deviceRGB(1, 0, 0, 1) : ui::Color::deviceRGB(0.195, 0.195, 0.5, 1.0));
        ctx.setStrokeColor(ui::Color::deviceRGB(0, 0, 0, 1));
        ctx.setLineWidth(1);
        ctx.fillAndStrokePath();
    }
    // Drawn after the sector and before the texts, so the picture covers the disc but not the
    // numbers.
    if (zeroziduz())
        if (Ref<ui::Image> wave = wavesumImage())
            ctx.drawImage(*wave, gfx::Rect(r.minX() + 4, r.minY() + 4, r.width() - 8, r.height() - 8));
    ctx.setFillColor(ui::Color::deviceRGB(0.9, 0.9, 0.9, 1));
    const gfx::Rect b = bounds();
    ctx.drawText(measuresText(), {b.origin.x + 2, isFlipped() ? b.origin.y + 14 : b.maxY() - 14});
    ctx.drawText(timeText(), {b.origin.x + 2, isFlipped() ? b.maxY() - 4 : b.origin.y + 4});
}

Ref<ui::Image> ClockPluginMeasureDial::wavesumImage() {
    // Whatever the first read gives is kept, so a picture that could not be read is not tried
    // again at each draw.
    static const auto* image = new Ref<ui::Image>(buttonimages::readImageResource("wavesum"));  // never torn down
    return *image;
}

// ---- data-source drags

void ClockPluginMeasureDial::setMeasurePositionSource(std::function<std::string()> source) {
    source_ = std::move(source);
}

Value ClockPluginMeasureDial::dataSourceDragDict() const {
    // With no source set, or an empty address from it, the result is a null value, which
    // writeDragToPasteboard() turns into false.
    const std::string src = source_ ? source_() : std::string();
    if (src.empty()) return Value();
    Value asBool = BoolNodeReceiver::createGenericValFromInputSnapshot();
    Value asFloat = FloatNodeReceiver::createGenericSnapshot();
    asBool.set("src", src);
    asFloat.set("src", src);
    return Value::dictionary({{"BoolNodeReceiver", asBool}, {"FloatNodeReceiver", asFloat}});
}

bool ClockPluginMeasureDial::writeDragToPasteboard(ui::Pasteboard& pb) const {
    const Value dict = dataSourceDragDict();
    if (!dict.isDictionary()) return false;
    // Archiving comes before clearContents(), so a failure here leaves the pasteboard as it was.
    std::optional<Value::Data> data = keyedarchive::archive(dict);
    if (!data) return false;
    pb.clearContents();
    pb.declareTypes({kKXDataSourceDragType});
    return pb.setData(*data, kKXDataSourceDragType);
}

void ClockPluginMeasureDial::beginDataSourceDrag() {
    constexpr const char* op = "-[ClockPluginMeasureDial beginDataSourceDrag]";
    // Tests and sets the flag in one step. Mouse moves keep calling this during a drag, and those
    // calls end here. Each failure below has to clear the flag again, or no later drag could
    // start.
    if (actingAsDSDragSource_.exchange(true)) return;
    Ref<ui::Pasteboard> pb = ui::Pasteboard::pasteboardWithName(ui::kPasteboardNameDrag);
    if (!pb) {
        KXLog("\t\terr: dragging pb nil in %s", op);
        actingAsDSDragSource_ = false;
        return;
    }
    if (!writeDragToPasteboard(*pb)) {
        KXLog("\t\tERR: dragItme nil in %s", op);
        actingAsDSDragSource_ = false;
        return;
    }
    // Whoever takes the drag must see that draggingSessionEnded() is called, since the flag stays
    // set on this path.
    if (dragStarting(*this, pb)) return;  // the taker ends it
    if (!window()) {
        KXLog("\t\terr: dragging session nil in %s", op);
        actingAsDSDragSource_ = false;
        return;
    }
    dragPasteboard(pb, ui::Image::make(1, 1), ui::kDragOperationCopy);
}

void ClockPluginMeasureDial::draggingSessionEnded(unsigned) {
    DataSourceDragWin::mainDataSourceDragWin()->hide();
    actingAsDSDragSource_ = false;
    // Forgetting the press means that further moves do nothing until a new right or Control press.
    dragFrom_.reset();
}

void ClockPluginMeasureDial::rightMouseDown(const ui::Event& e) {
    // Stored in the view's coordinates, the same space in which rightMouseDragged() compares the
    // pointer.
    dragFrom_ = convertPointFromView(e.locationInWindow, nullptr);
}

void ClockPluginMeasureDial::mouseDown(const ui::Event& e) {
    if (e.control())
        rightMouseDown(e);
    else
        dragFrom_.reset();
}

void ClockPluginMeasureDial::rightMouseDragged(const ui::Event& e) {
    // A drag needs a remembered press and a pointer that has really left that point.
    if (!dragFrom_ || convertPointFromView(e.locationInWindow, nullptr) == *dragFrom_) return;
    // The drag window is placed before the drag begins, because the window system's drag does not
    // return until the drop.
    if (window())
        if (std::optional<gfx::Point> pointer = ui::Event::mouseLocation())
            DataSourceDragWin::mainDataSourceDragWin()->dragMovedTo(*pointer,
                                                                    views::displayCoordsOfLocalPoint(this, *dragFrom_));
    beginDataSourceDrag();
}

void ClockPluginMeasureDial::mouseDragged(const ui::Event& e) {
    // A Control-drag arrives as a left drag; dragFrom_ is set here only if the press was made with
    // Control.
    if (dragFrom_) rightMouseDragged(e);
}

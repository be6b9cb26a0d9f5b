#include "app/plugins/clocks/ClockPluginMeasureDial.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/ui/Color.h"
#include "platform/ui/gfx/Context.h"

Ref<ClockPluginMeasureDial> ClockPluginMeasureDial::initWithFrame(const gfx::Rect& frame) {
    return makeObject<ClockPluginMeasureDial>(frame);
}

void ClockPluginMeasureDial::setCurrentPosition(int64_t measure, int64_t beat, int64_t division, double position) {
    {
        std::lock_guard guard(textLock_);
        measure_ = measure;
        beat_ = beat;
        division_ = division;
    }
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
    char buf[96];
    std::snprintf(buf, sizeof buf, "%lld : %lld : %lld", (long long)measure_, (long long)beat_, (long long)division_);
    return buf;
}

std::string ClockPluginMeasureDial::timeText() const {
    std::lock_guard guard(textLock_);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%.2lld:%.2lld:%.2lld.%.2lld", (long long)hours_, (long long)minutes_,
                  (long long)seconds_, (long long)frames_);
    return buf;
}

double ClockPluginMeasureDial::sectorDegrees(double position) {
    const double p = std::isfinite(position) ? std::clamp(position, 0.0, 1.0) : 0.0;
    return std::floor((1.0 - p) * 360.0 / 12.0) * 12.0;
}

gfx::Rect ClockPluginMeasureDial::dialRect() const {
    const gfx::Rect b = bounds();
    const double side = std::min(b.height(), b.width());
    return gfx::Rect(b.maxX() - side, b.origin.y, side, side);
}

void ClockPluginMeasureDial::drawRect(const gfx::Rect&, gfx::Context& ctx) {
    const gfx::Rect r = dialRect();
    if (r.width() < 1 || r.height() < 1) return;
    const double cx = r.midX(), cy = r.midY(), radius = std::max(0.0, (std::min(r.width(), r.height()) - 2) / 2);
    ctx.setFillColor(ui::Color::deviceRGB(0.39, 0.39, 1.0, 1.0));
    ctx.fillEllipse(gfx::Rect(cx - radius, cy - radius, 2 * radius, 2 * radius));

    const double position = currentPosition(), last = lastPosition();
    if (position < last) redrawCount_ = 0;
    const bool flash = redrawCount_.load() <= 1;
    if (flash) ++redrawCount_;
    const double degrees = sectorDegrees(position);
    if (degrees > 0) {
        // From twelve o'clock counter-clockwise over the part of the measure that remains.
        const double up = isFlipped() ? -std::numbers::pi / 2 : std::numbers::pi / 2;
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
    ctx.setFillColor(ui::Color::deviceRGB(0.9, 0.9, 0.9, 1));
    const gfx::Rect b = bounds();
    ctx.drawText(measuresText(), {b.origin.x + 2, isFlipped() ? b.origin.y + 14 : b.maxY() - 14});
    ctx.drawText(timeText(), {b.origin.x + 2, isFlipped() ? b.maxY() - 4 : b.origin.y + 4});
}

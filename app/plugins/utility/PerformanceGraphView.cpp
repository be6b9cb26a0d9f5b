/*
 * Turns the timing histories held by the plugin into stacked rows of text and bars. The plugin is
 * held weakly and locked anew by each query that needs it, so a view that outlives it paints only
 * its background and answers with empty rectangles or the bare key. rowKeys fixes the order of the
 * rows and rowTop turns a place in that order into a height; both the queries and drawRect build
 * on them. The bar arithmetic stands in newestBarRect and again in drawRect, so a change to one
 * must be made to the other.
 */
#include "app/plugins/utility/PerformanceGraphView.h"

#include <algorithm>
#include <cstdio>

#include "app/plugins/utility/Performance.h"
#include "platform/ui/Color.h"
#include "platform/ui/gfx/Context.h"

namespace {
// The step from one sample to the next. Bars are drawn one unit narrower, which leaves a gap
// between neighbours.
constexpr double kBarWidth = 4;

double shownTime(const LayerTimingDescriptor::Times& t, Performance::Shown shown) {
    switch (shown) {
        case Performance::Shown::Source: return t.sourceTime;
        case Performance::Shown::Effects: return t.fxTime;
        case Performance::Shown::Total: break;
    }
    return t.totalTime;
}

std::string milliseconds(double seconds) {
    // The negated test also catches NaN, which a plain "seconds < 0" would let through. An input
    // of 0.01667 gives "16.67 ms", and -1 gives "-".
    if (!(seconds >= 0)) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f ms", seconds * 1000);
    return text;
}
}  // namespace

Ref<PerformanceGraphView> PerformanceGraphView::initWithFrame(const gfx::Rect& frame) {
    return makeObject<PerformanceGraphView>(frame);
}

std::vector<std::string> PerformanceGraphView::rowKeys() const {
    Ref<Performance> p = plugin_.lock();
    if (!p) return {};
    std::vector<std::string> keys = p->keys();
    auto canvas = std::find(keys.begin(), keys.end(), "Canvas");
    // Moves the one entry to the front and keeps the others in order: A, B, Canvas, D becomes
    // Canvas, A, B, D.
    if (canvas != keys.end()) std::rotate(keys.begin(), canvas, canvas + 1);
    return keys;
}

// Rows are stacked downwards from the upper edge while y grows upwards. In a view from 0 to 100,
// row 1 has its top at 60 and covers 20 to 60.
double PerformanceGraphView::rowTop(size_t index) const { return bounds().maxY() - double(index) * kRowHeight; }

gfx::Rect PerformanceGraphView::rowRect(const std::string& key) const {
    const std::vector<std::string> keys = rowKeys();
    auto it = std::find(keys.begin(), keys.end(), key);
    if (it == keys.end()) return {};
    const double top = rowTop(size_t(it - keys.begin()));
    return gfx::Rect(bounds().minX(), top - kRowHeight, bounds().width(), kRowHeight);
}

gfx::Rect PerformanceGraphView::newestBarRect(const std::string& key) const {
    Ref<Performance> p = plugin_.lock();
    const gfx::Rect row = rowRect(key);
    if (!p || row.isEmpty()) return {};
    const auto samples = p->historyFor(key);
    if (samples.empty()) return {};
    const LayerTimingDescriptor::Times& t = samples.back();
    const double graphX = row.minX() + kLabelWidth;
    const double x = graphX + double(samples.size() - 1) * kBarWidth;
    // A target of zero or less falls back to a sixtieth of a second, which also keeps the division
    // below from dividing by zero.
    const double target = t.targetTime > 0 ? t.targetTime : 1.0 / 60;
    const double value = std::max(0.0, shownTime(t, p->shown()));
    // Half the target fills half of the 36 usable units, so 18. The minimum of one unit in the
    // result keeps a tiny time visible.
    const double h = std::clamp(value / target, 0.0, 1.0) * (kRowHeight - 4);
    return gfx::Rect(x, row.minY() + 2, kBarWidth - 1, std::max(1.0, h));
}

std::string PerformanceGraphView::rowText(const std::string& key) const {
    Ref<Performance> p = plugin_.lock();
    if (!p) return key;
    const auto samples = p->historyFor(key);
    if (samples.empty()) return key;
    const LayerTimingDescriptor::Times& t = samples.back();
    return milliseconds(shownTime(t, p->shown())) + " / " + milliseconds(t.targetTime);
}

void PerformanceGraphView::drawRect(const gfx::Rect&, gfx::Context& ctx) {
    ctx.setFillColor(ui::Color::deviceRGB(0.16, 0.16, 0.16, 1));
    ctx.fillRect(bounds());
    Ref<Performance> p = plugin_.lock();
    if (!p) return;
    const Performance::Shown shown = p->shown();
    const std::vector<std::string> keys = rowKeys();
    for (size_t i = 0; i < keys.size(); ++i) {
        const double top = rowTop(i);
        const gfx::Rect row(bounds().minX(), top - kRowHeight, bounds().width(), kRowHeight);
        // Later rows lie lower still, so the first one wholly below the view ends the loop.
        if (row.maxY() < bounds().minY()) break;
        ctx.setFillColor(i % 2 ? ui::Color::deviceRGB(0.2, 0.2, 0.2, 1) : ui::Color::deviceRGB(0.24, 0.24, 0.24, 1));
        ctx.fillRect(row);
        ctx.setFillColor(ui::Color::deviceRGB(0.9, 0.9, 0.9, 1));
        ctx.drawText(keys[i], {row.minX() + 4, row.minY() + 22});
        ctx.drawText(rowText(keys[i]), {row.minX() + 4, row.minY() + 6});
        const auto samples = p->historyFor(keys[i]);
        for (size_t s = 0; s < samples.size(); ++s) {
            const LayerTimingDescriptor::Times& t = samples[s];
            const double target = t.targetTime > 0 ? t.targetTime : 1.0 / 60;
            const double value = shownTime(t, shown);
            // A skipped sample leaves a gap, because the x position comes from the index and not
            // from a count of drawn bars.
            if (!(value >= 0)) continue;
            const double h = std::clamp(value / target, 0.0, 1.0) * (kRowHeight - 4);
            // The colour uses the unclamped value: 20 ms against 16.67 ms is cut to the full
            // height but still shows as red.
            ctx.setFillColor(value > target ? ui::Color::deviceRGB(0.9, 0.1, 0.1, 1)
                                            : ui::Color::deviceRGB(0.1, 0.8, 0.2, 1));
            ctx.fillRect(gfx::Rect(row.minX() + kLabelWidth + double(s) * kBarWidth, row.minY() + 2, kBarWidth - 1,
                                   std::max(1.0, h)));
        }
    }
}

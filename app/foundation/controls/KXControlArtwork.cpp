#include "app/foundation/controls/KXControlArtwork.h"

#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <numbers>

namespace controlart {
namespace {
using Painter = std::function<void(gfx::Context&)>;

Ref<ui::Image> paint(int w, int h, const Painter& fn) {
    Ref<ui::Image> image = ui::Image::make(w, h);
    if (!image) return nullptr;
    {
        std::unique_ptr<gfx::Context> ctx = gfx::Context::forImage(image);
        ctx->setFillColor(ui::Color::blackColor());
        ctx->setStrokeColor(ui::Color::blackColor());
        fn(*ctx);
    }
    return image;
}

void triangle(gfx::Context& c, gfx::Point a, gfx::Point b, gfx::Point d) {
    c.beginPath();
    c.moveTo(a.x, a.y);
    c.lineTo(b.x, b.y);
    c.lineTo(d.x, d.y);
    c.closePath();
    c.fillPath();
}

void chevron(gfx::Context& c, bool left) {
    c.setLineWidth(2);
    c.setLineCap(gfx::LineCap::Round);
    c.beginPath();
    double tip = left ? 2.5 : 6.5, back = left ? 6.5 : 2.5;
    c.moveTo(back, 9);
    c.lineTo(tip, 5);
    c.lineTo(back, 1);
    c.strokePath();
}

void gear(gfx::Context& c) {
    const double cx = 7, cy = 7;
    for (int i = 0; i < 8; ++i) {
        double a = i * std::numbers::pi / 4;
        c.saveGState();
        c.translate(cx, cy);
        c.rotate(a);
        c.fillRect(gfx::Rect(-1.25, 3.5, 2.5, 3));
        c.restoreGState();
    }
    c.fillEllipse(gfx::Rect(cx - 4.5, cy - 4.5, 9, 9));
    c.setBlendMode(gfx::BlendMode::Clear);
    c.fillEllipse(gfx::Rect(cx - 1.75, cy - 1.75, 3.5, 3.5));
}

const std::map<std::string, std::function<Ref<ui::Image>()>>& painters() {
    static const std::map<std::string, std::function<Ref<ui::Image>()>> table = {
        {"PlusButton",
         [] {
             return paint(12, 12, [](gfx::Context& c) {
                 c.fillRect(gfx::Rect(5, 1, 2, 10));
                 c.fillRect(gfx::Rect(1, 5, 10, 2));
             });
         }},
        {"MinusButton", [] { return paint(12, 12, [](gfx::Context& c) { c.fillRect(gfx::Rect(1, 5, 10, 2)); }); }},
        {"DisclosureTriangle",
         [] { return paint(7, 5, [](gfx::Context& c) {
                  triangle(c, {0, 5}, {7, 5}, {3.5, 0});
              }); }},
        {"MagnifyingGlass",
         [] {
             return paint(12, 12, [](gfx::Context& c) {
                 c.setLineWidth(1.5);
                 c.strokeEllipse(gfx::Rect(1, 4, 7, 7));
                 c.setLineWidth(2);
                 c.setLineCap(gfx::LineCap::Round);
                 c.strokeLine({7, 5}, {11, 1});
             });
         }},
        {"OutlineViewDisclosureButton_Right",
         [] { return paint(11, 11, [](gfx::Context& c) {
                  triangle(c, {2, 1}, {2, 10}, {10, 5.5});
              }); }},
        {"OutlineViewDisclosureButton_Down",
         [] { return paint(11, 11, [](gfx::Context& c) {
                  triangle(c, {1, 9}, {10, 9}, {5.5, 1});
              }); }},
        {"GoLeftTemplate", [] { return paint(9, 10, [](gfx::Context& c) { chevron(c, true); }); }},
        {"GoRightTemplate", [] { return paint(9, 10, [](gfx::Context& c) { chevron(c, false); }); }},
        {"ActionTemplate", [] { return paint(14, 14, gear); }},
        {"StopProgressTemplate",
         [] {
             return paint(14, 14, [](gfx::Context& c) {
                 c.setLineWidth(2);
                 c.setLineCap(gfx::LineCap::Round);
                 c.strokeLine({3, 3}, {11, 11});
                 c.strokeLine({3, 11}, {11, 3});
             });
         }},
        {"FollowLinkFreestandingTemplate",
         [] {
             return paint(14, 14, [](gfx::Context& c) {
                 c.fillEllipse(gfx::Rect(0, 0, 14, 14));
                 c.setBlendMode(gfx::BlendMode::Clear);
                 c.setLineWidth(1.75);
                 c.setLineCap(gfx::LineCap::Round);
                 c.strokeLine({3.5, 7}, {10, 7});
                 triangle(c, {7.5, 3.5}, {7.5, 10.5}, {11, 7});
             });
         }},
    };
    return table;
}
}  // namespace

Ref<ui::Image> imageNamed(const std::string& name) {
    static std::mutex lock;
    static std::map<std::string, Ref<ui::Image>> made;
    auto painter = painters().find(name);
    if (painter == painters().end()) return nullptr;
    std::lock_guard<std::mutex> g(lock);
    Ref<ui::Image>& image = made[name];
    if (!image) image = painter->second();
    return image;
}

void frameRect(gfx::Context& ctx, const gfx::Rect& r, double width) {
    if (r.isEmpty()) return;
    double w = std::min({width, r.width() / 2, r.height() / 2});
    ctx.fillRect(gfx::Rect(r.minX(), r.minY(), r.width(), w));
    ctx.fillRect(gfx::Rect(r.minX(), r.maxY() - w, r.width(), w));
    ctx.fillRect(gfx::Rect(r.minX(), r.minY() + w, w, r.height() - 2 * w));
    ctx.fillRect(gfx::Rect(r.maxX() - w, r.minY() + w, w, r.height() - 2 * w));
}
}  // namespace controlart

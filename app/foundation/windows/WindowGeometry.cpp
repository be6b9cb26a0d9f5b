#include "app/foundation/windows/WindowGeometry.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"

namespace windowgeom {
namespace {
constexpr double kMaxWithoutScreens = 100000;

std::string num(double v) { return Value(v == 0 ? 0.0 : v).toString(); }

std::vector<double> numbersIn(const std::string& text, size_t wanted) {
    std::vector<double> out;
    const char* p = text.c_str();
    while (*p && out.size() < wanted) {
        if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.') {
            char* end = nullptr;
            double v = std::strtod(p, &end);
            if (end != p) {
                out.push_back(v);
                p = end;
                continue;
            }
        }
        ++p;
    }
    out.resize(wanted, 0);
    return out;
}

bool finite(const gfx::Rect& r) {
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}
}  // namespace

std::string stringFromRect(const gfx::Rect& r) {
    return "{{" + num(r.x()) + ", " + num(r.y()) + "}, {" + num(r.width()) + ", " + num(r.height()) + "}}";
}

std::string stringFromSize(gfx::Size s) { return "{" + num(s.width) + ", " + num(s.height) + "}"; }

gfx::Rect rectFromString(const std::string& text) {
    auto n = numbersIn(text, 4);
    return gfx::Rect(n[0], n[1], n[2], n[3]);
}

gfx::Size sizeFromString(const std::string& text) {
    auto n = numbersIn(text, 2);
    return gfx::Size{n[0], n[1]};
}

gfx::Rect primaryScreenFrame() {
    if (!ui::Application::exists()) return gfx::Rect();
    auto screens = ui::Screen::screens();
    return screens.empty() ? gfx::Rect() : screens.front()->frame();
}

gfx::Rect screensUnion() {
    gfx::Rect all;
    if (!ui::Application::exists()) return all;
    for (const auto& screen : ui::Screen::screens()) all = all.unionWith(screen->frame());
    return all;
}

gfx::Rect topLeftFrame(const gfx::Rect& frame, const gfx::Rect& screenFrame) {
    return gfx::Rect(frame.x(), screenFrame.height() - frame.y(), frame.width(), frame.height());
}

std::optional<gfx::Size> boundedSize(gfx::Size s) {
    if (!std::isfinite(s.width) || !std::isfinite(s.height)) return std::nullopt;
    gfx::Rect all = screensUnion();
    double maxW = all.isEmpty() ? kMaxWithoutScreens : all.width();
    double maxH = all.isEmpty() ? kMaxWithoutScreens : all.height();
    return gfx::Size{std::clamp(s.width, 0.0, maxW), std::clamp(s.height, 0.0, maxH)};
}

std::optional<gfx::Rect> boundedFrame(const gfx::Rect& frame) {
    if (!finite(frame)) return std::nullopt;
    auto size = boundedSize(frame.size);
    gfx::Rect r(frame.origin, *size);
    gfx::Rect all = screensUnion();
    if (all.isEmpty()) {
        r.origin.x = std::clamp(r.x(), -kMaxWithoutScreens, kMaxWithoutScreens);
        r.origin.y = std::clamp(r.y(), -kMaxWithoutScreens, kMaxWithoutScreens);
        return r;
    }
    // At least one point of the frame stays on a screen.
    r.origin.x = std::clamp(r.x(), all.x() - r.width() + 1, all.maxX() - 1);
    r.origin.y = std::clamp(r.y(), all.y() - r.height() + 1, all.maxY() - 1);
    return r;
}
}  // namespace windowgeom

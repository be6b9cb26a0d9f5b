/*
 * Converts rectangles and sizes to snapshot text and back, and fits frames to the screens. The
 * parser accepts loose text and turns out-of-range numbers into infinity; boundedSize and
 * boundedFrame refuse such values and clamp the rest, so parsed frames need to pass through them
 * before use. The screen queries give an empty rectangle while no application exists, which the
 * bounds treat like having no screens. cascadedFrame works from its arguments alone.
 */
#include "app/foundation/windows/WindowGeometry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"

namespace windowgeom {
namespace {
constexpr double kMaxWithoutScreens = 100000;

// Negative zero compares equal to 0, so it is replaced here and gets written without a sign.
std::string num(double v) { return Value(v == 0 ? 0.0 : v).toString(); }

// Read as written, with a point for the decimal mark whatever the process's numeric locale.
std::vector<double> numbersIn(const std::string& text, size_t wanted) {
    std::vector<double> out;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end && out.size() < wanted) {
        if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '.') {
            double v = 0;
            const auto [stop, ec] = std::from_chars(p, end, v);
            // A lone '-' or '.' is no number and leaves stop at p; control then falls through to
            // skip that character, which would otherwise be read again.
            if (stop != p) {
                // Out of range reads as infinite, which callers refuse.
                out.push_back(ec == std::errc() ? v : std::numeric_limits<double>::infinity());
                p = stop;
                continue;
            }
        }
        ++p;
    }
    // Pads with zeros so that callers can index every wanted number: "{5}" read as a rectangle
    // gives 5, 0, 0, 0.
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
    // The height plays no part in the flip: on a screen 900 high, y 200 becomes 700, and 700
    // becomes 200 again.
    return gfx::Rect(frame.x(), screenFrame.height() - frame.y(), frame.width(), frame.height());
}

std::optional<gfx::Size> boundedSize(gfx::Size s) {
    if (!std::isfinite(s.width) || !std::isfinite(s.height)) return std::nullopt;
    gfx::Rect all = screensUnion();
    double maxW = all.isEmpty() ? kMaxWithoutScreens : all.width();
    double maxH = all.isEmpty() ? kMaxWithoutScreens : all.height();
    // Each side is clamped on its own, and a negative one becomes 0: 5000 x 300 on a 1920 x 1080
    // union gives 1920 x 300.
    return gfx::Size{std::clamp(s.width, 0.0, maxW), std::clamp(s.height, 0.0, maxH)};
}

std::optional<gfx::Rect> boundedFrame(const gfx::Rect& frame) {
    if (!finite(frame)) return std::nullopt;
    auto size = boundedSize(frame.size);
    // boundedSize returns nullopt just for non-finite sizes, which the check above has ruled out,
    // so size holds a value here.
    gfx::Rect r(frame.origin, *size);
    gfx::Rect all = screensUnion();
    if (all.isEmpty()) {
        r.origin.x = std::clamp(r.x(), -kMaxWithoutScreens, kMaxWithoutScreens);
        r.origin.y = std::clamp(r.y(), -kMaxWithoutScreens, kMaxWithoutScreens);
        return r;
    }
    // At least one point of the frame stays on a screen.
    r.origin.x = std::clamp(r.x(), all.x() - r.width() + 1, all.maxX() - 1);
    // The limits use the size already clamped above: with a union from y 0 to 1080 and a height of
    // 300, y stays between -299 and 1079.
    r.origin.y = std::clamp(r.y(), all.y() - r.height() + 1, all.maxY() - 1);
    return r;
}

gfx::Rect cascadedFrame(gfx::Size size, const gfx::Rect& area, const std::vector<gfx::Point>& taken) {
    constexpr double kMargin = 8, kStep = 22, kColumn = 160, kNear = 4;
    const double w = std::clamp(size.width, 0.0, std::max(0.0, area.width() - 2 * kMargin));
    const double h = std::clamp(size.height, 0.0, std::max(0.0, area.height() - 2 * kMargin));
    // y grows upward here, so the top edge is maxY and a frame's origin lies h below its top-left
    // corner. The points in `taken` must be top-left corners in the same coordinates.
    const double left = area.x() + kMargin, top = area.maxY() - kMargin;
    const double roomX = area.maxX() - kMargin - w - left, roomY = top - h - (area.y() + kMargin);
    // An area of 1000 x 800 at the origin and a size of 600 x 400 leave 384 of room each way, so
    // 18 rows and 3 columns. Negative room still gives one place.
    const int rows = 1 + int(std::max(0.0, std::floor(roomY / kStep)));
    const int columns = 1 + int(std::max(0.0, std::floor(roomX / kColumn)));
    const auto isTaken = [&](gfx::Point topLeft) {
        return std::any_of(taken.begin(), taken.end(), [&](gfx::Point t) {
            return std::abs(t.x - topLeft.x) < kNear && std::abs(t.y - topLeft.y) < kNear;
        });
    };
    gfx::Point first{};
    for (int k = 0; k < rows * columns; ++k) {
        const int row = k % rows, column = k / rows;
        // Low rows of the last columns would pass the right margin, so x stops at the end of the
        // room: in that example column 2, row 5 gives 392, not 438.
        const double x = std::min(left + column * kColumn + row * kStep, left + std::max(0.0, roomX));
        const gfx::Point topLeft{x, top - row * kStep};
        if (k == 0) first = topLeft;
        if (!isTaken(topLeft)) return gfx::Rect(topLeft.x, topLeft.y - h, w, h);
    }
    return gfx::Rect(first.x, first.y - h, w, h);  // every place is taken: the first again
}
}  // namespace windowgeom

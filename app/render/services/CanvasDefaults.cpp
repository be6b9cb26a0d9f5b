/*
 * Builds the canvas size and rate from the user defaults, starting from the fallbacks and
 * overwriting them only with values that pass validSize or validRate. atStart keeps the result of
 * the first read for the rest of the process, so later changes to the defaults don't reach its
 * callers.
 */
#include "app/render/services/CanvasDefaults.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

namespace {
void logRefused(const char* key, const Value& value) {
    KXLog("\t\terr: %s, refused %s %s, using the fallback", "CanvasDefaults", key, value.debugString().c_str());
}
}  // namespace

bool CanvasDefaults::validRate(double fps) { return std::isfinite(fps) && fps > 0 && fps <= 1000; }

bool CanvasDefaults::validSize(gfx::Size s) {
    return s.width >= 1 && s.height >= 1 && s.width <= 16384 && s.height <= 16384;
}

CanvasDefaults CanvasDefaults::read(UserDefaults& d) {
    CanvasDefaults out;
    const Value w = d.objectForKey("defaultCanvasWidth"), h = d.objectForKey("defaultCanvasHeight");
    if (!w.isNull() || !h.isNull()) {
        // A missing side takes the fallback before the check, so a stored width of 1920 alone
        // gives 1920 x 720.
        const gfx::Size size{w.isNull() ? kFallbackSize.width : double(d.integerForKey("defaultCanvasWidth")),
                             h.isNull() ? kFallbackSize.height : double(d.integerForKey("defaultCanvasHeight"))};
        if (validSize(size)) {
            out.size = size;
        } else {
            // The size is refused as a whole, but only the bad side is logged: 0 x 1080 logs the
            // width and yields 1280 x 720.
            if (!(size.width >= 1 && size.width <= 16384)) logRefused("defaultCanvasWidth", w);
            if (!(size.height >= 1 && size.height <= 16384)) logRefused("defaultCanvasHeight", h);
        }
    }
    const Value fps = d.objectForKey("defaultCanvasFPS");
    if (!fps.isNull()) {
        const double rate = d.doubleForKey("defaultCanvasFPS");
        if (validRate(rate)) {
            out.fps = float(rate);
            // Lets a caller tell a stored 30 from the fallback 30.
            out.fpsGiven = true;
        } else {
            logRefused("defaultCanvasFPS", fps);
        }
    }
    return out;
}

const CanvasDefaults& CanvasDefaults::atStart() {
    static const CanvasDefaults defaults = read(UserDefaults::standard());
    return defaults;
}

/*
 * Keeps the render settings in one process-wide struct of atomics, which the static getters and
 * setters load and store directly. Reading the user defaults overwrites the fields one by one, so
 * a reader on another thread may see some new values beside old ones.
 */
#include "app/render/services/RenderSettings.h"

#include <atomic>

#include "app/render/services/CanvasDefaults.h"
#include "platform/foundation/UserDefaults.h"

namespace {
// These initial values hold until readSettings or a setter replaces them.
struct Settings {
    std::atomic<bool> displayDriven{true};
    std::atomic<bool> doubleBuffered{false};
    std::atomic<bool> applyFXToDuplicates{false};
    std::atomic<float> fps{30.0f};
    std::atomic<double> width{1280}, height{720};
    std::atomic<bool> skipCanvasRender{false};
};
Settings& settings() {
    // Built on first use, which the language makes safe even when several threads arrive together.
    static Settings s;
    return s;
}
}  // namespace

bool RenderSettings::displayDrivenRenderer() { return settings().displayDriven.load(); }
void RenderSettings::setDisplayDrivenRenderer(bool flag) { settings().displayDriven.store(flag); }
bool RenderSettings::doubleBufferedOutputs() { return settings().doubleBuffered.load(); }
void RenderSettings::setDoubleBufferedOutputs(bool flag) { settings().doubleBuffered.store(flag); }
bool RenderSettings::applyFXToDuplicateFrames() { return settings().applyFXToDuplicates.load(); }
void RenderSettings::setApplyFXToDuplicateFrames(bool flag) { settings().applyFXToDuplicates.store(flag); }
float RenderSettings::defaultCanvasFPS() { return settings().fps.load(); }
bool RenderSettings::setDefaultCanvasFPS(double fps) {
    // The rate is checked as a double, before it is narrowed to float for storing.
    if (!CanvasDefaults::validRate(fps)) return false;
    settings().fps.store(float(fps));
    return true;
}
// Two separate loads: a size read while readSettings runs can pair a new width with the old
// height.
gfx::Size RenderSettings::defaultCanvasSize() { return {settings().width.load(), settings().height.load()}; }
bool RenderSettings::skipCanvasRenderFlag() { return settings().skipCanvasRender.load(); }
void RenderSettings::setSkipCanvasRenderFlag(bool flag) { settings().skipCanvasRender.store(flag); }

void RenderSettings::readSettings(UserDefaults& d) {
    // Tells a missing key from a stored false, which matters for the display-driven flag because
    // it defaults to true.
    auto present = [&](const char* key) { return !d.objectForKey(key).isNull(); };
    Settings& s = settings();
    s.displayDriven.store(present("displayDrivenRenderer") ? d.boolForKey("displayDrivenRenderer") : true);
    s.doubleBuffered.store(present("doubleBufferedOutputs") && d.boolForKey("doubleBufferedOutputs"));
    s.applyFXToDuplicates.store(present("applyFXToDuplicateFrames") && d.boolForKey("applyFXToDuplicateFrames"));
    const CanvasDefaults defaults = CanvasDefaults::read(d);
    s.fps.store(defaults.fps);
    s.width.store(defaults.size.width);
    s.height.store(defaults.size.height);
}

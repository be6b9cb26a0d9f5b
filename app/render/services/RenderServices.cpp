/*
 * Defines the hooks through which rendering calls into other subsystems, and the checked read of
 * the fade factor.
 */
#include "app/render/services/RenderServices.h"

#include <cmath>

namespace renderservices {

Hook<void()> controlTick("renderservices::controlTick");
Hook<void()> windowInputs("renderservices::windowInputs");
Hook<void()> spriteDrawPass("renderservices::spriteDrawPass");
Hook<void()> captureInputsToTaps("renderservices::captureInputsToTaps");
Hook<void()> blackmagicInputs("renderservices::blackmagicInputs");
Hook<void()> compositionPlugins("renderservices::compositionPlugins");
Hook<void()> inspectorRender("renderservices::inspectorRender");
Hook<void()> gl4Housekeeping("renderservices::gl4Housekeeping");
Hook<void()> forceDisplayRefresh("renderservices::forceDisplayRefresh");
Hook<double()> presetFadingOpacityModifier("renderservices::presetFadingOpacityModifier", 1.0);

// A NaN or infinite factor would spread into every opacity multiplied by it, so 1 replaces it.
// Finite values pass unclamped: 1.5 stays 1.5.
double presetFadeFactor() {
    const double v = presetFadingOpacityModifier();
    return std::isfinite(v) ? v : 1.0;
}

}  // namespace renderservices

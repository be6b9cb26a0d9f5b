#include "app/render/services/RenderServices.h"

#include <array>
#include <cmath>

#include "platform/foundation/Hook.h"

namespace renderservices {
namespace {
constexpr size_t kStepCount = size_t(UpkeepStep::ForceDisplayRefresh) + 1;

// In the order of UpkeepStep.
std::array<Hook<void()>, kStepCount> steps{
    Hook<void()>("renderservices::ControlTick"),         Hook<void()>("renderservices::WindowInputs"),
    Hook<void()>("renderservices::SpriteDrawPass"),      Hook<void()>("renderservices::CaptureInputsToTaps"),
    Hook<void()>("renderservices::BlackmagicInputs"),    Hook<void()>("renderservices::CompositionPlugins"),
    Hook<void()>("renderservices::InspectorRender"),     Hook<void()>("renderservices::GL4Housekeeping"),
    Hook<void()>("renderservices::ForceDisplayRefresh"),
};
Hook<double()> fade("renderservices::presetFadingOpacityModifier", 1.0);
}  // namespace

void setStep(UpkeepStep step, Step fn) { steps[size_t(step)].install(std::move(fn)); }
void run(UpkeepStep step) { steps[size_t(step)](); }

double presetFadingOpacityModifier() {
    const double v = fade();
    return std::isfinite(v) ? v : 1.0;
}

void setPresetFadingOpacityModifier(std::function<double()> fn) { fade.install(std::move(fn)); }

}  // namespace renderservices

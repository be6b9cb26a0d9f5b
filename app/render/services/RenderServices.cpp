#include "app/render/services/RenderServices.h"

#include <array>
#include <cmath>
#include <mutex>

namespace renderservices {
namespace {
constexpr size_t kStepCount = size_t(UpkeepStep::ForceDisplayRefresh) + 1;

struct Slots {
    std::mutex lock;
    std::array<Step, kStepCount> steps;
    std::function<double()> fade;
};
Slots& slots() {
    static Slots s;
    return s;
}
}  // namespace

void setStep(UpkeepStep step, Step fn) {
    std::lock_guard lock(slots().lock);
    slots().steps[size_t(step)] = std::move(fn);
}

void run(UpkeepStep step) {
    Step fn;
    {
        std::lock_guard lock(slots().lock);
        fn = slots().steps[size_t(step)];
    }
    if (fn) fn();
}

double presetFadingOpacityModifier() {
    std::function<double()> fn;
    {
        std::lock_guard lock(slots().lock);
        fn = slots().fade;
    }
    if (!fn) return 1.0;
    const double v = fn();
    return std::isfinite(v) ? v : 1.0;
}

void setPresetFadingOpacityModifier(std::function<double()> fn) {
    std::lock_guard lock(slots().lock);
    slots().fade = std::move(fn);
}

}  // namespace renderservices

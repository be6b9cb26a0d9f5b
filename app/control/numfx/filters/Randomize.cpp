/*
 * Blends each incoming value with a fresh random number. sliderUsed keeps the blend factor in an
 * atomic, which process reads without going to the slider, and awakeFromNib fills that atomic from
 * the slider at the start.
 */
#include "app/control/numfx/filters/Randomize.h"

#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/ThreadOwn.h"

#include <random>

JEXO_REGISTER_CLASS(Randomize, "NumFXObject", [] { return Randomize::make(); })

namespace {
// A std::mt19937 changes on each draw and has no locking, so threads must not share one.
struct Generator {  // one for each thread that processes
    std::mt19937 engine{std::random_device{}()};
};
}  // namespace

Randomize::Randomize() : NumFXObject({{"randomSlider", 0, 1, 0.5, "Amount"}}) { setName("Randomize"); }

std::string Randomize::objectDescription() { return "Generates random numbers"; }

void Randomize::awakeFromNib() {
    NumFXObject::awakeFromNib();
    if (auto s = slider("randomSlider")) sliderUsed(*s);
}

void Randomize::sliderUsed(SliderControlModel& sender) {
    randomFactor_.store(sender.doubleValue(), std::memory_order_release);
    NumFXObject::sliderUsed(sender);
}

std::optional<double> Randomize::process(NumFXPassedPtrProtocol&, double v) {
    double r = std::uniform_real_distribution<double>(0.0, 1.0)(threadOwn<Generator>().engine);
    double f = randomFactor_.load(std::memory_order_acquire);
    // With r = 0.8, f = 0.5 and v = 0.2 this gives 0.4 + 0.1 = 0.5.
    return r * f + (1 - f) * v;
}

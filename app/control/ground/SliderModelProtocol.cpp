/*
 * Keeps the soft-takeover settings and two weak lists: the live sliders, and those with work at a
 * tick. inTickArray_ mirrors a slider's place in the second, so starting work repeatedly adds it
 * once.
 */
#include "app/control/ground/SliderModelProtocol.h"

#include "platform/basics/WeakRegistry.h"

std::atomic<int32_t> gSliderSoftTakeoverMode{0};
std::atomic<double> gSliderSoftTakeoverSpeed{0.05};
std::atomic<int32_t> gSliderSoftTakeoverDSMode{0};
std::atomic<double> gSliderSoftTakeoverDSSpeed{0.05};

const Ref<MutNRLockArray<SliderModelProtocol>>& SliderModelProtocol::sliderArray() {
    static const auto* array = weakregistry::make<SliderModelProtocol>();
    return *array;
}

const Ref<MutNRLockArray<SliderModelProtocol>>& SliderModelProtocol::tickArray() {
    static const auto* array = weakregistry::make<SliderModelProtocol>();
    return *array;
}

void SliderModelProtocol::tickWorkStarted(const Ref<SliderModelProtocol>& slider) {
    if (slider && !slider->inTickArray_.exchange(true)) tickArray()->lockAddObject(slider);
}

void SliderModelProtocol::leaveTickArrayIfIdle(const Ref<SliderModelProtocol>& slider) {
    if (!slider || slider->hasTickWork()) return;
    weakregistry::leave(tickArray(), slider.get());
    // Cleared only after the removal: the other way round, a slider joining in between would be
    // taken out with its flag still set and could not join again.
    slider->inTickArray_.store(false);
    // Work that started meanwhile found it still listed and did not join: it joins here.
    if (slider->hasTickWork()) tickWorkStarted(slider);
}

void SliderModelProtocol::leaveTickArray(const SliderModelProtocol* slider) {
    // The flag stays set, so a later tickWorkStarted does not list this slider again.
    if (slider && slider->inTickArray_.load()) weakregistry::leave(tickArray(), slider);
}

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

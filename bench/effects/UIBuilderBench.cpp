// A UI builder of 200 items, every kind in turn (but the DMX receiver, whose maker the devices
// layer installs), built by one rebuild; then 10 sliders are used
// and the triggered items drained, 10 000 times. Prints the median build time (goal <= 100 ms)
// and the median and 99th percentile of one drain of 10 used items (goal <= 20 us).
//
//   ui_builder_bench [--builds=5] [--drains=10000]

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/effects/coreimage/UIBuilder.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "bench/BenchSupport.h"

namespace {
using K = UIBuilder::Kind;
using Clock = std::chrono::steady_clock;

// Cycles through the kinds by index, so item 0 and item 18 are both sliders. Each key carries its
// index and is therefore unique, which the count check in main relies on.
std::vector<UIBuilder::ItemSpec> items(int count) {
    const K kinds[] = {K::Slider,     K::Toggle,     K::Momentary,     K::Position,      K::Rectangle,  K::Color,
                       K::TapInput,   K::AudioInput, K::AudioFFTInput, K::AudioSpectrum, K::OSCNode,    K::PopUp,
                       K::ButtonGrid, K::SliderGrid, K::String,        K::File,          K::MeasurePos, K::BPM};
    std::vector<UIBuilder::ItemSpec> specs;
    for (int i = 0; i < count; ++i) {
        UIBuilder::ItemSpec spec{.key = "item " + std::to_string(i), .kind = kinds[i % std::size(kinds)]};
        if (spec.kind == K::PopUp) spec.titles = {"a", "b", "c"};
        if (spec.kind == K::ButtonGrid || spec.kind == K::SliderGrid)
            spec.initial = CIValue(CIVector::vectorWithXY(4, 2));
        specs.push_back(std::move(spec));
    }
    return specs;
}

// Converts to floating point, so fractions survive: 1500 ns gives 1.5.
double microseconds(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }
}  // namespace

int main(int argc, char** argv) {
    int builds = 5, drains = 10000;
    if (!bench::readOptions(argc, argv, {{"--builds=", &builds, 1}, {"--drains=", &drains, 1}},
                            "ui_builder_bench [--builds=5] [--drains=10000]"))
        return 2;
    // 198 is 11 full rounds of the 18 kinds; the font menu and the colour wheel added after the
    // rebuild bring the total to 200.
    const std::vector<UIBuilder::ItemSpec> specs = items(198);
    std::vector<double> buildTimes;
    Ref<UIBuilder> builder;
    for (int b = 0; b < builds; ++b) {
        // The previous builder is torn down, and the new one made, before the clock starts, so
        // neither counts as build time. The last builder stays alive for the drains, so at least
        // one build has to run.
        if (builder) builder->prepareToBeDeleted();
        builder = UIBuilder::make();
        const Clock::time_point start = Clock::now();
        builder->rebuildInterface(specs);
        // The two kinds made by their factories alone.
        builder->createFontMenuElementForKey("font");
        builder->createColorElementHSVForKey("wheel", CIColor::colorWithRed(1, 0, 0, 1));
        // Microseconds divided by 1000: build times are kept in milliseconds, drain times in
        // microseconds.
        buildTimes.push_back(microseconds(Clock::now() - start) / 1000);
    }
    if (builder->keys().size() != specs.size() + 2) {
        std::fprintf(stderr, "built %zu of %zu items\n", builder->keys().size(), specs.size() + 2);
        return 1;
    }
    std::vector<Ref<SliderUIObject>> sliders;
    // The specs hold 11 sliders (items 0, 18, ... 180); the cap leaves one of them unused.
    for (const std::string& key : builder->keysOfKind(K::Slider))
        if (sliders.size() < 10) sliders.push_back(builder->sliderForKey(key));
    // Empties whatever was triggered up to here, so that the first timed drain and the total taken
    // cover only the slider changes below.
    builder->takeTriggeredItems();
    std::vector<double> drainTimes;
    drainTimes.reserve(size_t(drains));
    size_t taken = 0;
    for (int d = 0; d < drains; ++d) {
        // Setting the sliders stays outside the timed span. The value steps by 0.01 and wraps
        // after 0.99 (d = 250 gives 0.5), so it differs from one pass to the next.
        for (size_t s = 0; s < sliders.size(); ++s) sliders[s]->setDoubleValueAndOutput((d % 100) / 100.0, true, true);
        const Clock::time_point start = Clock::now();
        // Summing the sizes gives a figure to check: 10 sliders over 10000 drains come to 100000
        // if each is handed out once per drain.
        taken += builder->takeTriggeredItems().size();
        drainTimes.push_back(microseconds(Clock::now() - start));
    }
    builder->prepareToBeDeleted();
    std::printf("items %zu  build median %.2f ms (goal <= 100)\n", specs.size() + 2, bench::quantile(buildTimes, 0.5));
    std::printf("drain of %zu used items: median %.2f us  p99 %.2f us (goal <= 20)  items taken %zu\n", sliders.size(),
                bench::quantile(drainTimes, 0.5), bench::quantile(drainTimes, 0.99), taken);
    return 0;
}

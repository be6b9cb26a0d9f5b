// The two DMX writers on the CPU: one send pass of the DMX fixtures writer (4 layouts of 32
// fixtures, each fixture an RGB colour, a dimmer pair, a strobe button and a pop-up: 8 channels,
// every control changed before each pass, over 4 dedicated outputs), and the video-to-DMX
// conversion of one read-back frame (8 x 6 RGB, serpentine from the last corner, padding 1).
// Prints the median and quartiles of µs per pass against the goal of 100 µs each.
//
//   dmx_fixtures_bench [--passes=2000]

#include <chrono>
#include <cstdio>

#include "app/devices/DMXFixtureDefinition.h"
#include "app/devices/VideoToDMXMapping.h"
#include "bench/BenchSupport.h"

int main(int argc, char** argv) {
    int passes = 2000;
    if (!bench::readOptions(argc, argv, {{"--passes=", &passes, 10}}, "dmx_fixtures_bench [--passes=N]")) return 2;
    std::vector<Ref<J5DMXPort>> outputs;
    for (int i = 0; i < 4; ++i) outputs.push_back(J5DMXPort::make(J5DMXPort::Sending));
    Ref<DMXFixtureDefinition> d = DMXFixtureDefinition::make();
    d->setNumberOfChannels(8);
    Value snap = d->createSnapshot();
    auto desc = [](const char* key, int type, int repeats) {
        return Value::dictionary({{"key", Value(key)}, {"dataType", Value(type)}, {"repeatCount", Value(repeats)}});
    };
    snap.set("modes", Value::array({Value::dictionary(
                          {{"label", Value("Bench")},
                           {"descriptions", Value::array({desc("Colour", 5, 1), desc("Dimmer", 2, 2),
                                                          desc("Strobe", 3, 1), desc("Gobo", 4, 2)})}})}));
    Value layouts = Value::array();
    for (int i = 0; i < 4; ++i)
        layouts.push_back(Value::dictionary({{"universeID", Value(i)},
                                             {"startChannel", Value(0)},
                                             {"fixtureCount", Value(32)},
                                             {"enabled", Value(true)}}));
    snap.set("layouts", layouts);
    if (!d->loadSnapshot(snap)) return 1;
    std::vector<double> micros;
    micros.reserve(size_t(passes));
    for (int i = 0; i < passes; ++i) {
        const double v = double(i % 256) / 255.0;
        d->trigger("Colour", DMXFixtureValue::ofColor(v, 1 - v, 0.5));
        d->trigger("Dimmer", DMXFixtureValue::ofNumber(v));
        d->trigger("Strobe", DMXFixtureValue::ofNumber(i % 2));
        d->trigger("Gobo", DMXFixtureValue::ofIndex(i % 8));
        const auto start = std::chrono::steady_clock::now();
        d->pushValuesToPorts(outputs);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    const double median = bench::quantile(micros, 0.5);
    std::printf(
        "fixtures pass (4 layouts x 32 fixtures x 8 channels): median %.1f us (q1 %.1f, q3 %.1f); goal <= 100 us: %s\n",
        median, bench::quantile(micros, 0.25), bench::quantile(micros, 0.75), median <= 100 ? "met" : "missed");
    d->prepareToBeDeleted();

    std::vector<uint8_t> frame(8 * 6 * 4);
    videotodmx::Settings s;
    s.readStartCorner = 3, s.readWrapMode = 1, s.pixelPadding = 1;
    std::vector<double> frameMicros;
    for (int i = 0; i < passes; ++i) {
        for (size_t k = 0; k < frame.size(); ++k) frame[k] = uint8_t(k + size_t(i));
        const auto start = std::chrono::steady_clock::now();
        videotodmx::writeFrame(frame.data(), 8, 6, s, false, outputs);
        frameMicros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    const double frameMedian = bench::quantile(frameMicros, 0.5);
    std::printf("video to DMX (8 x 6 RGB frame): median %.1f us (q1 %.1f, q3 %.1f); goal <= 100 us: %s\n", frameMedian,
                bench::quantile(frameMicros, 0.25), bench::quantile(frameMicros, 0.75),
                frameMedian <= 100 ? "met" : "missed");
    return 0;
}

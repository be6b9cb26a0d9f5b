// The canvas defaults of the user defaults: what is taken, what falls back, what is logged.

#include <gtest/gtest.h>

#include <cmath>

#include "app/render/services/CanvasDefaults.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TestEnvironment.h"

namespace {

// Feeds a table of stored widths, heights and rates through CanvasDefaults::read and compares the
// resulting size, rate, given flag and number of refusal lines logged. Each row writes to a
// property list named after it, so no row reads another's values. A missing side takes its own
// default, as 800 with no height gives 800 by 720, while one refused side discards both and gives
// 1280 by 720.
TEST(CanvasDefaultsTest, ValuesAreCheckedAndRefusalsFallBackWithALogLine) {
    struct Case {
        const char* name;
        Value width, height, fps;  // null: not stored
        gfx::Size size;
        // The expected rate of any row, not only the default: usable rows expect 60 and 1000 here.
        float fps30;
        bool fpsGiven;
        // One line for each refused value: 20000 and 16385 both exceed 16384, so that row expects
        // 2.
        size_t logLines;
    };
    const Value none;
    const Case cases[] = {
        {"nothing stored", none, none, none, {1280, 720}, 30, false, 0},
        {"all usable", Value(640), Value(480), Value(60.0), {640, 480}, 60, true, 0},
        {"width only", Value(800), none, none, {800, 720}, 30, false, 0},
        {"largest size, top rate", Value(16384), Value(16384), Value(1000.0), {16384, 16384}, 1000, true, 0},
        {"zero width", Value(0), Value(480), none, {1280, 720}, 30, false, 1},
        {"negative height", Value(640), Value(-2), none, {1280, 720}, 30, false, 1},
        {"too large both", Value(20000), Value(16385), none, {1280, 720}, 30, false, 2},
        {"zero rate", none, none, Value(0.0), {1280, 720}, 30, false, 1},
        {"negative rate", none, none, Value(-25.0), {1280, 720}, 30, false, 1},
        {"rate above 1000", none, none, Value(5000.0), {1280, 720}, 30, false, 1},
        {"rate not a number", none, none, Value(std::nan("")), {1280, 720}, 30, false, 1},
        {"rate infinite", none, none, Value(HUGE_VAL), {1280, 720}, 30, false, 1},
        {"rate as text", none, none, Value("fast"), {1280, 720}, 30, false, 1},
    };
    const std::string folder = testenv::makeTempFolder("canvasdefaults");
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto defaults = UserDefaults::openAt(folder + "/" + test.name + ".plist");
        defaults->setObject("defaultCanvasWidth", test.width);
        defaults->setObject("defaultCanvasHeight", test.height);
        defaults->setObject("defaultCanvasFPS", test.fps);
        // Opened before the read, whose refusals are the lines to be counted.
        logging::Capture log;
        const CanvasDefaults read = CanvasDefaults::read(*defaults);
        EXPECT_EQ(read.size, test.size);
        EXPECT_EQ(read.fps, test.fps30);
        EXPECT_EQ(read.fpsGiven, test.fpsGiven);
        EXPECT_EQ(log.count("CanvasDefaults, refused"), test.logLines);
    }
}

}  // namespace

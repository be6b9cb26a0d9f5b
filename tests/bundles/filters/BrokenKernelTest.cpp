// A copy of the module whose "Bright" kernel does not compile and whose "FlipH" kernel is
// missing: asking for either says so in the log and gives no filter, and every other filter
// works. Kernels are read once per class.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <utility>

#include "tests/bundles/filters/TintworksTestSupport.h"
#include "tests/platform/coreimage/CoreImageTestSupport.h"
#include "tests/support/Afresh.h"
#include "tests/support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;

class BrokenKernelTest : public citest::CITest {};

TEST_F(BrokenKernelTest, OnlyThatFilterIsUnavailable) {
    static bool ranHere = false;  // the kernels are read once a process
    if (std::exchange(ranHere, true)) return testenv::expectPassesAfresh();
    const fs::path from = paths::frameworksFolder();
    const fs::path to = testenv::makeTempFolder("tintworks");
    fs::copy_file(from / "Tintworks.so", to / "Tintworks.so");
    fs::copy(from / "Tintworks.resources", to / "Tintworks.resources");
    std::ofstream(to / "Tintworks.resources" / "Bright.cikernel", std::ios::trunc)
        << "kernel vec4 brightKernel(sampler image, float bright) { return undefinedCall(bright); }\n";
    fs::remove(to / "Tintworks.resources" / "FlipH.cikernel");
    ASSERT_TRUE(twtest::loadModule((to / "Tintworks.so").string()));

    logging::Capture log;
    EXPECT_EQ(CIFilter::filterWithName("Bright"), nullptr);
    EXPECT_TRUE(log.contains("kernel brightKernel failed to compile"));
    EXPECT_TRUE(log.contains("Bright is unavailable"));
    EXPECT_EQ(CIFilter::filterWithName("FlipH"), nullptr);
    EXPECT_TRUE(log.contains("FlipH is unavailable"));
    // Tried once: asking again neither compiles again nor logs again.
    EXPECT_EQ(CIFilter::filterWithName("Bright"), nullptr);
    EXPECT_EQ(log.count("Bright is unavailable"), 1u);

    auto contrast = CIFilter::filterWithName("Contrast");
    ASSERT_TRUE(contrast);
    const citest::Pixels a = citest::fixture();
    contrast->setValue(image(a), kCIInputImageKey);
    EXPECT_LT(citest::difference(read(contrast->outputImage(), {0, 0, 8, 6}), a), 1.5 / 255);
    // A second instance does not read the resource again: the class kernel is kept.
    fs::remove(to / "Tintworks.resources" / "Contrast.cikernel");
    auto again = CIFilter::filterWithName("Contrast");
    ASSERT_TRUE(again);
    again->setValue(image(a), kCIInputImageKey);
    EXPECT_LT(citest::difference(read(again->outputImage(), {0, 0, 8, 6}), a), 1.5 / 255);
}

}  // namespace

// Files that give no size (those of /proc say 0 and may never end) are read to a small bound by
// every reader of outside files.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/foundation/RegularFile.h"
#include "tests/support/TestEnvironment.h"

namespace {

TEST(RegularFileTest, AFileThatGivesNoSizeIsReadToASmallBound) {
    const std::string folder = testenv::makeTempFolder("regularfile");
    const std::string endless = folder + "/table.cube", small = folder + "/status";
    ASSERT_EQ(::symlink("/proc/self/pagemap", endless.c_str()), 0);
    ASSERT_EQ(::symlink("/proc/self/status", small.c_str()), 0);

    std::string error;
    bool tooLarge = false;
    EXPECT_FALSE(regularfile::read(endless, size_t(64) << 20, &error, &tooLarge));
    EXPECT_TRUE(tooLarge);
    EXPECT_EQ(error, endless + " gives no size and holds more than 1 MB");

    // A short one reads whole; a caller's own smaller bound still holds.
    const std::optional<std::string> status = regularfile::read(small, size_t(64) << 20, &error);
    ASSERT_TRUE(status) << error;
    EXPECT_NE(status->find("Name:"), std::string::npos);
    EXPECT_FALSE(regularfile::read(small, 8, &error, &tooLarge));
    EXPECT_TRUE(tooLarge);
    std::filesystem::remove_all(folder);
}

}  // namespace

// Every case starts with empty user and system folders, as it does in a process of its own: a
// run of the whole program in one process shows no case the files that another left behind.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/foundation/Paths.h"
#include "tests/support/TestEnvironment.h"

namespace {
class FreshFolders : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        std::vector<std::string> folders = paths::systemFolders();
        folders.push_back(paths::userFolder());
        const std::string& home = testenv::homeFolder();
        for (const std::string& folder : folders) {
            // Only the test home's own folders, never an installed one.
            if (home.empty() || folder.rfind(home + "/", 0) != 0) continue;
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        }
    }
};

const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshFolders);
    return true;
}();
}  // namespace

#pragma once
// Runs the current case again in a fresh process of the test program (its own home, none of the
// state earlier cases of this run left), for a case about what only a first launch finds: a new
// user, state made once a process. The child sees JEXO_AFRESH_CHILD.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/SpawnSelf.h"

namespace testenv {
inline bool isAfreshChild() { return std::getenv("JEXO_AFRESH_CHILD") != nullptr; }

inline void expectPassesAfresh() {
    ASSERT_FALSE(isAfreshChild()) << "the fresh process does not find what a first launch finds";
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const int status = spawnSelf({"JEXO_AFRESH_CHILD=1"},
                                 {std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name()});
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the case failed in a fresh process";
}
}  // namespace testenv

// The driver's warm-up at the first context: its compiler library, built at a context's first
// shader compile, stays only while that context lives, so the warm-up leaves none of it in the
// context it was made for (one the canvas keeps for the life of the process).

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdio>
#include <string>

#include "tests/support/TreePaths.h"

namespace {

TEST(GLWarmUp, TheFirstContextHoldsNoMoreThanTheNext) {
    // A fresh process: in this one the first context was made long ago.
    const std::string command = GL_FIRST_CONTEXT_HEAP;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    long long first = 0, second = 0;
    const int read = std::fscanf(pipe, "%lld %lld", &first, &second);
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << " ended with " << status;
    ASSERT_EQ(read, 2);
    // Each holds its own state (~2 MB); the compiler library is ~6.5 MB more.
    constexpr long long kSlack = 1 << 20;
    EXPECT_LE(first, second + kSlack) << "dropping the first context gave back " << first << " bytes, the second "
                                      << second;
}

}  // namespace

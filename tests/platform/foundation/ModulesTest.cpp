// Modules loaded on first use from beside the layer libraries.

#include <gtest/gtest.h>

#include "platform/foundation/Modules.h"

TEST(ModulesTest, FindsASymbolOfTheModuleBesideTheLayersAndNothingElse) {
    using Answer = int (*)();
    auto answer = reinterpret_cast<Answer>(modules::symbol("libfoundation_test_module.so", "foundation_test_answer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    // The module stays loaded: the second look-up finds the same function.
    EXPECT_EQ(reinterpret_cast<Answer>(modules::symbol("libfoundation_test_module.so", "foundation_test_answer")),
              answer);
    EXPECT_EQ(modules::symbol("libfoundation_test_module.so", "no_such_symbol"), nullptr);
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_EQ(modules::symbol("libno_such_module.so", "foundation_test_answer"), nullptr) << attempt;
}

/*
 * Checks a named slot for a replaceable function. Called while empty, it answers with the fallback
 * given at construction, or does nothing when the signature returns void. Installs may overlap
 * calls, both from inside the running function and from another thread.
 */
#include "platform/foundation/Hook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

TEST(HookTest, AnswersTheNeutralValueUntilInstalledAndAfterReset) {
    Hook<int(int)> doubled("test::doubled", -1);
    Hook<void(int&)> bump("test::bump");
    int n = 0;
    EXPECT_EQ(doubled(4), -1);
    bump(n);
    EXPECT_EQ(n, 0);
    EXPECT_FALSE(doubled.installed());

    doubled.install([](int v) { return 2 * v; });
    bump.install([](int& v) { ++v; });
    EXPECT_EQ(doubled(4), 8);
    bump(n);
    EXPECT_EQ(n, 1);

    doubled.reset();
    bump.reset();
    EXPECT_EQ(doubled(4), -1);
    bump(n);
    EXPECT_EQ(n, 1);
}

TEST(HookTest, ACallMayReplaceTheHookItRuns) {
    Hook<int()> hook("test::reentrant", 0);
    hook.install([&hook] {
        hook.install([] { return 2; });  // would deadlock if the call held the hook's lock
        return 1;
    });
    // The function that is running finishes although it has just been replaced, so this call gives
    // 1 and the next one 2.
    EXPECT_EQ(hook(), 1);
    EXPECT_EQ(hook(), 2);
}

TEST(HookTest, CallsAndInstallsFromManyThreadsSeeWholeFunctions) {
    Hook<int()> hook("test::threads", 0);
    std::atomic<bool> bad{false};
    std::thread installer([&] {
        for (int i = 0; i < 2000; ++i) hook.install([i] { return i % 2 ? 1 : 2; });
    });
    std::thread caller([&] {
        // 0 is the answer before the first install, and 1 and 2 come from the installed functions.
        for (int i = 0; i < 2000; ++i)
            if (int v = hook(); v != 0 && v != 1 && v != 2) bad = true;
    });
    installer.join();
    caller.join();
    EXPECT_FALSE(bad);
}

TEST(HookTest, EveryHookIsRecordedByName) {
    Hook<void()> hook("test::recorded");
    const auto names = hooks::names();
    EXPECT_NE(std::find(names.begin(), names.end(), "test::recorded"), names.end());
}

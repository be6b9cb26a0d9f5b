// The control tick's pass over live plug-ins: each runs inside its own exception guard, and one
// the pass held last is released on the main thread.

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "app/plugins/base/PluginPasses.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Object.h"

namespace {
struct PassedPlugin : Object {
    bool throws = false;
    int runs = 0;
    void threadProc() {
        ++runs;
        if (throws) throw std::runtime_error("fault");
    }
};
}  // namespace

TEST(PluginPasses, AFaultCostsNoOtherItsTickAndTheLastHolderLetsGoOnTheMainThread) {
    auto faulty = makeObject<PassedPlugin>(), kept = makeObject<PassedPlugin>(), dropped = makeObject<PassedPlugin>();
    faulty->throws = true;
    WeakRef<PassedPlugin> weak = dropped;
    std::vector<Ref<PassedPlugin>> live{faulty, kept, std::move(dropped)};
    std::thread pass([&] { pluginpasses::runEach("test pass", std::move(live)); });
    pass.join();
    EXPECT_EQ(faulty->runs, 1);
    EXPECT_EQ(kept->runs, 1);
    EXPECT_FALSE(weak.expired()) << "released on the pass's thread";
    dispatch::drainMainQueue();
    EXPECT_TRUE(weak.expired());
}

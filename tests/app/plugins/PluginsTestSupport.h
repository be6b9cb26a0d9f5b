#pragma once
// A fake control clock stepped by hand, a fresh project plug-in list per test, reads of node
// values in the main address space, and where a plug-in deleted during a pass held at a gate
// is released, and a clock for rate-limited log lines.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

#include "app/plugins/base/ProjPlugins.h"
#include "app/plugins/clocks/ClockPlugin.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/LogLimits.h"
#include "platform/osc/OSCAddressSpace.h"
#include "tests/support/TestEnvironment.h"

namespace pluginstest {

// NaN when the node is missing or has received nothing.
inline double nodeValue(const std::string& address) {
    auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address);
    if (!node) return NAN;
    auto value = node->lastReceivedValue();
    return value ? value->floatValue() : NAN;
}

inline bool nodeExists(const std::string& address) {
    return OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address) != nullptr;
}

// The clock rate-limited lines read (logging::RepeatedLines): the seconds the answer counts from
// a fixed start, one more on each read when stepping (every line then goes out). The test sets
// the clock back to nullptr when done.
inline std::shared_ptr<std::atomic<int>> installLogClock(bool stepping) {
    auto seconds = std::make_shared<std::atomic<int>>(0);
    const auto start = std::chrono::steady_clock::now() + std::chrono::hours(1);
    logging::RepeatedLines::setClock(
        [seconds, start, stepping] { return start + std::chrono::seconds(stepping ? ++*seconds : seconds->load()); });
    return seconds;
}

class PluginsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        now_ = 0;
        controlclock::setNowForTesting([this] { return now_.load(); });
        list_ = ProjPlugins::make();
    }
    void TearDown() override {
        list_->deleteAllPlugins();
        for (auto& w : DragTabWindow::openWindows()) w->removeAllControllersAndClose();
        dispatch::drainMainQueue();
        list_.reset();
        controlclock::setNowForTesting(nullptr);
    }
    void advanceTo(double seconds) { now_ = seconds; }
    Ref<ClockPlugin> addClock() {
        auto clock = ClockPlugin::make();
        list_->pluginArray()->lockAddObject(clock);
        return clock;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (auto& p : list_->pluginArray()->lockCreateArrayCopy()) out.push_back(p->pluginName());
        return out;
    }

    std::atomic<double> now_{0};
    Ref<ProjPlugins> list_;
};

// One clock and its engine; value() reads a node below the clock's name.
class ClockFixture : public PluginsFixture {
protected:
    void SetUp() override {
        PluginsFixture::SetUp();
        clock_ = addClock();
        ds_ = clock_->clockDS();
        root_ = "/" + clock_->pluginName();
    }
    double value(const std::string& leaf) const { return nodeValue(root_ + "/" + leaf); }

    Ref<ClockPlugin> clock_;
    Ref<ClockDS> ds_;
    std::string root_;
};

// Deletes the plug-in while the pass (held at the gate) holds it, lets the pass finish, and
// expects the plug-in released on the main thread rather than on the pass's.
template <class P>
void expectReleasedOnMainAfterThePass(ProjPlugins& list, Ref<P> plugin, testenv::Gate& gate, std::thread& pass) {
    WeakRef<P> weak = plugin;
    list.pluginArray()->lockRemoveIdenticalPtr(plugin);
    plugin->prepareToBeDeleted();
    plugin.reset();
    gate.release();
    pass.join();
    EXPECT_FALSE(weak.expired()) << "the pass's thread released the plug-in";
    dispatch::drainMainQueue();
    EXPECT_TRUE(weak.expired());
}

}  // namespace pluginstest

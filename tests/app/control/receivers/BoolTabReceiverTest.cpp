// A panel tab's receiver made of a boolean node receiver: values at its node reach the tab,
// its settings travel in the node receiver's snapshot, and the tab factory makes it.

#include <gtest/gtest.h>

#include "app/control/receivers/BoolTabReceiver.h"
#include "tests/app/control/ControlTestSupport.h"

using namespace controltest;

namespace {
// A tab: records what its receiver hands it (T toggle, N no action, 1/0 value).
struct Tab : Object, DragTabReceiverDelegate {
    void boolReceiverValueReceived(DragTabReceiver&, bool v) override { calls += v ? "1" : "0"; }
    void boolReceiverToggleReceived(DragTabReceiver&) override { calls += "T"; }
    void boolReceiverValReceivedButNoActionTaken(DragTabReceiver&) override { calls += "N"; }
    std::string calls;
};

void send(const std::string& path, double value) {
    OSCAddressSpace::mainAddressSpace()->dispatchMessage(message(path, {f(value)}));
}
}  // namespace

TEST(BoolTabReceiver, ValuesAtItsNodeReachTheTab) {
    const std::string path = uniquePath("/OSC/tab");
    Ref<BoolTabReceiver> tab = BoolTabReceiver::createWithSrc(path, true);
    auto shown = std::make_shared<Tab>();
    tab->setDelegate(shown);
    EXPECT_EQ(tab->srcPath(), path);
    EXPECT_TRUE(tab->enabled());
    send(path, 1);
    send(path, 0);
    EXPECT_EQ(shown->calls.substr(0, 1), "T") << "a press toggles (selects) the tab: " << shown->calls;

    // Value mode, from the snapshot: the node receiver's keys round-trip.
    Value snap = tab->createSnapshot();
    snap.set("tog", false);
    Ref<BoolTabReceiver> loaded = BoolTabReceiver::createWithSrc(DragTabReceiver::kNoSource, false);
    auto other = std::make_shared<Tab>();
    loaded->setDelegate(other);
    loaded->loadSnapshotAndOutput(snap, false);
    EXPECT_EQ(loaded->srcPath(), path);
    EXPECT_EQ(loaded->createSnapshot(), snap);
    other->calls.clear();
    send(path, 1);
    EXPECT_EQ(other->calls, "1");
    EXPECT_FALSE(loaded->defaultState());
    loaded->resetToDefault();
    EXPECT_TRUE(loaded->defaultState());
    tab->prepareToBeDeleted();
    loaded->prepareToBeDeleted();
}

TEST(BoolTabReceiver, TheTabFactoryMakesThem) {
    EXPECT_FALSE(std::dynamic_pointer_cast<BoolTabReceiver>(DragTabReceiver::createWithSrc("", false)));
    BoolTabReceiver::installAsFactory();
    Ref<DragTabReceiver> made = DragTabReceiver::createWithSrc(DragTabReceiver::kNoSource, false);
    ASSERT_TRUE(std::dynamic_pointer_cast<BoolTabReceiver>(made));
    EXPECT_TRUE(made->defaultState());
    DragTabReceiver::factory.reset();
    made->prepareToBeDeleted();
}

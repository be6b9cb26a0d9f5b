#include <gtest/gtest.h>

#include "app/control/receivers/KXNodeReceiver.h"
#include "tests/app/control/senders/SenderTestSupport.h"

namespace {

using namespace sendertest;
using OSCSenderPortTest = LoopbackFixture;

// The address of the last message a port was sent, or "" when it was sent none.
std::string lastAddress(const Ref<LoopbackOSCOutPort>& port) {
    auto sent = port->sent();
    return sent.empty() ? std::string() : sent.back()->address();
}

// The sender keeps the port and address it resolved between sends; every change of its own
// settings, of a port's label or address, of the port list or of the shared outputs must
// make the next send resolve them again.
TEST_F(OSCSenderPortTest, EveryChangeReachesTheNextSend) {
    auto osc = OSCSender::make();
    osc->switchToOutPortAtIndex(0);
    osc->setMsgAddress("/one");
    auto a = outputs->osc[0];
    auto b = outputs->osc[1];
    double v = 0;
    auto send = [&] { osc->sendFloat(v += 0.01); };

    send();
    send();
    EXPECT_EQ(a->sent().size(), 2u);
    EXPECT_EQ(lastAddress(a), "/one");

    osc->switchToOutPortAtIndex(1);
    send();
    EXPECT_EQ(lastAddress(b), "/one");
    EXPECT_EQ(a->sent().size(), 2u);

    osc->switchToOutPortAtIndex(0);
    osc->setMsgAddress("/two");
    send();
    EXPECT_EQ(lastAddress(a), "/two");

    // Port "A" loses its label and address; "B" takes the label.
    a->setPortLabel("Z");
    a->setAddressString("127.0.0.1", 7005);
    b->setPortLabel("A");
    send();
    EXPECT_EQ(a->sent().size(), 3u);
    EXPECT_EQ(b->sent().size(), 2u);
    EXPECT_EQ(lastAddress(b), "/two");

    // A new port labelled "A" ahead of the others.
    auto c = LoopbackOSCOutPort::make("A", "127.0.0.1", 7002);
    outputs->osc.insert(outputs->osc.begin(), c);
    KXNodeReceiver::sendOSCOutputsChangedNotification();
    send();
    EXPECT_EQ(c->sent().size(), 1u);

    osc->loadSnapshot(Value::dictionary({{"msgAddress", "/three"}}));
    send();
    EXPECT_EQ(lastAddress(c), "/three");
    osc->loadSnapshot(Value::dictionary({{"msgAddress", "bad address"}}));
    send();
    EXPECT_EQ(c->sent().size(), 2u);
    osc->setMsgAddress("/four");

    // Other shared outputs.
    auto other = std::make_shared<LoopbackSenderOutputs>();
    other->osc = {LoopbackOSCOutPort::make("A", "127.0.0.1", 7000)};
    SenderOutputs::setShared(other);
    send();
    EXPECT_EQ(lastAddress(other->osc[0]), "/four");
    EXPECT_EQ(c->sent().size(), 2u);
    SenderOutputs::setShared(nullptr);
    send();
    EXPECT_EQ(other->osc[0]->sent().size(), 1u);

    // A deleted port is dropped from the cache and looked for again.
    SenderOutputs::setShared(outputs);
    send();
    EXPECT_EQ(c->sent().size(), 3u);
    outputs->osc.erase(outputs->osc.begin());
    c->prepareToBeDeleted();
    send();
    EXPECT_EQ(c->sent().size(), 3u);
    EXPECT_EQ(lastAddress(b), "/four");
}

}  // namespace

namespace {
// Momentary messages carry nil or infinity, are never suppressed as repeats, and the choice
// travels in the snapshot.
TEST_F(OSCSenderPortTest, MomentaryMessagesCarryNilOrInfinityEveryTime) {
    auto osc = OSCSender::make();
    osc->switchToOutPortAtIndex(0);
    osc->setMsgAddress("/go");
    auto port = outputs->osc[0];
    EXPECT_EQ(osc->createSnapshot()["momentarySenderType"], Value(int64_t(0)));
    osc->sendMomentary();
    osc->sendMomentary();
    ASSERT_EQ(port->sent().size(), 2u) << "repeats are sent";
    EXPECT_EQ(port->sent()[0]->typeTagString(), ",N");
    osc->setMomentarySenderType(1);
    osc->sendMomentary();
    EXPECT_EQ(port->sent().back()->typeTagString(), ",I");
    osc->setMomentarySenderType(5);
    osc->sendMomentary();
    EXPECT_EQ(port->sent().back()->typeTagString(), ",") << "another type sends no value";

    auto loaded = OSCSender::make();
    loaded->loadSnapshot(Value::dictionary({{"momentarySenderType", 1}}));
    EXPECT_EQ(loaded->momentarySenderType(), 1);
    loaded->loadSnapshot(Value::dictionary({{"msgAddress", "/x"}}));
    EXPECT_EQ(loaded->momentarySenderType(), 0) << "missing is 0";
}
}  // namespace

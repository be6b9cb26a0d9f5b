// OSC-send drops on the colour items: a remote colour node dropped on the swatch or the wheel
// makes the first sender an OSC colour sender to the server's port, which then carries the
// item's colours; a drop naming an unknown server changes nothing.

#include <gtest/gtest.h>

#include <functional>

#include "app/control/mirror/OSCQueryServerLookup.h"
#include "app/control/senders/LoopbackSenderOutputs.h"
#include "app/elements/color/ColorUI.h"
#include "app/elements/color/ColorWheel.h"

namespace {
// Stands in for a server found by name. The test fills both fields after construction, so they
// must be set before the finder can hand this object to an item.
class FakeServer : public J5OSCQueryServerProtocol {
public:
    std::string fullName() const override { return "remote"; }
    Ref<J5OSCAddressSpace> addressSpace() const override { return space; }
    Ref<OSCOutPort> outPort() const override { return port; }
    Ref<J5OSCAddressSpace> space;
    // Kept as the loopback type because the test calls clear() and sent() on it, while outPort()
    // hands it out as a plain OSCOutPort.
    Ref<LoopbackOSCOutPort> port;
};

TEST(ColorItemDrops, AnOSCSendDropOfAColourNodeMakesTheFirstSenderSendColours) {
    auto outputs = std::make_shared<LoopbackSenderOutputs>();
    auto server = std::make_shared<FakeServer>();
    server->space = J5OSCAddressSpace::make();
    server->port = LoopbackOSCOutPort::make("Remote", "127.0.0.1", 9100);
    // One port object is both the server's outPort and an entry in the shared outputs, so what an
    // item sends to it shows up in the sent() list read below.
    outputs->osc.push_back(server->port);
    SenderOutputs::setShared(outputs);
    server->space->populateWithOSCQueryJSON(Value::dictionary({{"FULL_PATH", "/tint"}, {"TYPE", "r"}}));
    // The lambda shares ownership of the server, and install() outlives the loop, hence the reset
    // at the end. A name other than "remote" gives null, which is what "gone" gets.
    oscqueryservers::finder.install([server](const std::string& name) -> Ref<J5OSCQueryServerProtocol> {
        return name == "remote" ? server : nullptr;
    });
    const Value snap = Value::dictionary({{"a", "/tint"}, {"i", 0}});

    const std::pair<const char*, std::function<Ref<ColorItem>()>> items[] = {
        {"swatch", [] { return ColorUI::make(); }},
        {"wheel", [] { return ColorWheel::make(); }},
    };
    for (const auto& [name, make] : items) {
        SCOPED_TRACE(name);
        // Both rounds share the port, so without this the wheel's round would also find the
        // swatch's message and the count of 1 would fail.
        server->port->clear();
        Ref<ColorItem> item = make();
        // Tried while the item has no sender yet, so a count of 0 shows that none was made.
        item->oscSendDropHappened(Value::dictionary({{"serverName", "gone"}, {"snap", snap}}));
        EXPECT_EQ(item->senderArray()->count(), 0u) << "an unknown server changes nothing";

        item->oscSendDropHappened(Value::dictionary({{"serverName", "remote"}, {"snap", snap}}));
        ASSERT_EQ(item->senderArray()->count(), 1u);
        Ref<DataSender> sender = item->senderArray()->lockFirstObject();
        ASSERT_TRUE(sender->oscSender());
        EXPECT_EQ(sender->oscSenderType(), 16);
        EXPECT_EQ(sender->oscSender()->msgAddress(), "/tint");

        item->colorReceiverValueReceived(nullptr, OSCColor{1, 0, 0, 1});
        const auto sent = server->port->sent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0]->address(), "/tint");
        ASSERT_TRUE(sent[0]->value());
        const OSCColor c = sent[0]->value()->colorValue();
        EXPECT_NEAR(c.red, 1, 1e-6);
        EXPECT_NEAR(c.green, 0, 1e-6);
        EXPECT_NEAR(c.alpha, 1, 1e-6);
        item->prepareToBeDeleted();
    }
    oscqueryservers::finder.reset();
    SenderOutputs::setShared(nullptr);
}
}  // namespace

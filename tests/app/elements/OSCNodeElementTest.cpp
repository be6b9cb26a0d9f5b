// The address-space node element: the dictionary below the chosen node of the main address
// space, snapshots of the address, a node that goes and comes back, and choices on one thread
// while a host reads on another.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/elements/node/OSCNodeElement.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"

namespace {
// Publishes small node trees in the main address space and checks that the element returns them as
// nested dictionaries. A tree gets its values the way outside messages deliver them, by
// dispatching one to each node, and a matching dictionary is built beside it for comparison. The
// element holds on to an address and looks up the values at each read, so nodes may change, go and
// come back after the choice. The address space is shared by the tests, which publish the same
// names again where they need known values.
void send(const Ref<OSCNode>& node, const OSCValue& value) {
    auto msg = OSCMessage::createWithAddress(node->fullName());
    msg->addValue(value);
    node->dispatchMessage(msg);
}

// /nodeElement/<name>: x (a number), name (a string) and folder/y (a number).
Ref<OSCNode> publish(const std::string& name, float x, const std::string& text, float y) {
    const Ref<OSCAddressSpace>& space = OSCAddressSpace::mainAddressSpace();
    const std::string base = "/nodeElement/" + name;
    // With true the lookup makes a node that is not there yet, so publishing a name a second time
    // only sets its types and values again.
    Ref<OSCNode> top = space->findNodeForAddress(base, true);
    top->setNodeType(kOSCNodeTypeUntyped);
    Ref<OSCNode> nx = space->findNodeForAddress(base + "/x", true);
    nx->setNodeType(kOSCNodeTypeNumber);
    send(nx, OSCValue::createWithFloat(x));
    Ref<OSCNode> ns = space->findNodeForAddress(base + "/name", true);
    ns->setNodeType(kOSCNodeTypeString);
    send(ns, OSCValue::createWithString(text));
    // The folder has no value of its own; it shows up as a dictionary because of the node below
    // it.
    space->findNodeForAddress(base + "/folder", true)->setNodeType(kOSCNodeTypeUntyped);
    Ref<OSCNode> ny = space->findNodeForAddress(base + "/folder/y", true);
    ny->setNodeType(kOSCNodeTypeNumber);
    send(ny, OSCValue::createWithFloat(y));
    return top;
}

Value expected(float x, const std::string& text, float y) {
    return Value::dictionary({{"x", x}, {"name", text}, {"folder", Value::dictionary({{"y", y}})}});
}
}  // namespace

TEST(OSCNodeElementTest, TheHostReadsTheValuesBelowTheChosenNode) {
    Ref<OSCNode> a = publish("a", 0.25f, "intro", 0.5f);
    Ref<OSCNodeElement> element = OSCNodeElement::make();
    EXPECT_TRUE(element->createOSCValDict().isNull()) << "nothing chosen";
    EXPECT_FALSE(element->createSnapshot().has("address"));
    EXPECT_EQ(OSCNodeElement::nodeTypes(), (std::set<int>{1, 3, 4}));

    element->oscNodeChosen(std::string("/nodeElement/a"));
    EXPECT_EQ(element->createOSCValDict(), expected(0.25f, "intro", 0.5f));
    // Sent after the choice and without choosing again, so a dictionary cached at the choice would
    // still give 0.25.
    send(OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/nodeElement/a/x"), OSCValue::createWithFloat(0.75f));
    EXPECT_EQ(element->createOSCValDict()["x"], Value(0.75f)) << "the current values at each read";

    // Gone, it reads nothing and keeps the address; back again, it reads it.
    Ref<OSCNode> parent = a->parentNode();
    // The test's own reference keeps the removed node and its children alive. The same node goes
    // back below, so "intro" is read again without a new message.
    ASSERT_TRUE(parent && parent->removeLocalNode(a));
    EXPECT_TRUE(element->createOSCValDict().isNull());
    EXPECT_EQ(element->chosenNodeAddress(), "/nodeElement/a");
    ASSERT_TRUE(parent->addLocalNode(a));
    EXPECT_EQ(element->createOSCValDict()["name"], Value("intro"));

    element->setKey("struct");
    element->setUIItemDescription("Comp");
    EXPECT_EQ(element->uiItemDescription(), "Comp -> OSC Node UI 'struct'");
    element->oscNodeChosen(std::nullopt);
    EXPECT_TRUE(element->createOSCValDict().isNull()) << "a cleared choice";
}

TEST(OSCNodeElementTest, SnapshotsKeepTheAddressAndALoadWithoutOneClearsIt) {
    Ref<OSCNodeElement> element = OSCNodeElement::make();
    element->oscNodeChosen(std::string("/nodeElement/a"));
    const Value snap = element->createSnapshot();
    EXPECT_EQ(snap["address"], Value("/nodeElement/a"));
    struct Case {
        const char* what;
        Value snap;
        std::optional<std::string> address;
    } cases[] = {
        {"its own snapshot", snap, "/nodeElement/a"},
        {"no address", Value::dictionary(), std::nullopt},
        {"another address", Value::dictionary({{"address", "/nodeElement/b"}}), "/nodeElement/b"},
        {"a number for the address", Value::dictionary({{"address", 3}}), std::nullopt},
    };
    for (const Case& c : cases) {
        Ref<OSCNodeElement> loaded = OSCNodeElement::make();
        // A choice made beforehand shows that the load replaces it: the two cases expecting no
        // address would fail if the load merely skipped a missing or wrong entry.
        loaded->oscNodeChosen(std::string("/before"));
        loaded->loadSnapshot(c.snap);
        EXPECT_EQ(loaded->chosenNodeAddress(), c.address) << c.what;
    }
    element->prepareToBeDeleted();
    // Comes after the element was told it will be deleted, so the choice is ignored and the
    // earlier address stays.
    element->oscNodeChosen(std::string("/nodeElement/b"));
    EXPECT_EQ(element->chosenNodeAddress(), "/nodeElement/a") << "nothing once deleted";
    EXPECT_TRUE(element->createSnapshot().isNull());
}

TEST(OSCNodeElementTest, ChoicesOnOneThreadWhileAHostReadsOnAnother) {
    publish("a", 0.25f, "intro", 0.5f);
    publish("b", 1.0f, "outro", 2.0f);
    // The trees differ in every value, so a read that mixed the two would equal neither
    // dictionary.
    const Value wantA = expected(0.25f, "intro", 0.5f), wantB = expected(1.0f, "outro", 2.0f);
    Ref<OSCNodeElement> element = OSCNodeElement::make();
    element->oscNodeChosen(std::string("/nodeElement/a"));
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0}, wrong{0};
    std::thread host([&] {
        while (!stop) {
            const Value v = element->createOSCValDict();
            // A null dictionary counts as wrong as well, so a moment with nothing chosen between
            // two choices would be caught.
            if (v != wantA && v != wantB) ++wrong;
            ++reads;
        }
    });
    // Each round waits for the read count to grow, so the loop cannot run through its choices
    // while the host thread stands still.
    for (int i = 0; i < 2000; ++i) {
        element->oscNodeChosen(std::string(i % 2 ? "/nodeElement/a" : "/nodeElement/b"));
        // These rounds are even and have just chosen "b", so the load switches back to "a" and
        // tests that path against the reader too.
        if (i % 64 == 0) element->loadSnapshot(Value::dictionary({{"address", "/nodeElement/a"}}));
        // The host reads between the choices.
        const int seen = reads.load();
        while (reads.load() == seen) std::this_thread::yield();
    }
    // The host loops until it sees this flag, so it must be set before the join.
    stop = true;
    host.join();
    EXPECT_EQ(wrong.load(), 0);
}

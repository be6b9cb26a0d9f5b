/*
 * Checks how a tree of OSC nodes is described as JSON for queries, and how such a description is
 * turned back into a tree. The tests publish a small address space, send messages to give its
 * nodes values, and compare the objects, replies and value dictionaries built from it. The round
 * trip writes a reply as text, parses it and fills a mirror space from it. The last test feeds in
 * broken text and odd descriptions, where bad parts must be refused or skipped without losing the
 * good ones.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/control/mirror/J5OSCAddressSpace.h"
#include "app/control/oscquery/KXOSCQueryProtocol.h"
#include "app/control/oscquery/OSCNodeAdditions.h"
#include "app/control/oscquery/OSCQueryJSON.h"

namespace {

// A delegate that ignores each event; the tests only count it. The constructor is protected, so
// instances come from make(), which lets them be held by reference count.
class Recorder : public Object, public OSCNodeDelegateProtocol {
public:
    static Ref<Recorder> make() { return makeObject<Recorder>(); }
    void nodeReceivedOSCMessage(const Ref<OSCNode>&, const Ref<OSCMessage>&) override {}
    void nodeNameChanged(const Ref<OSCNode>&) override {}
    void nodeDeleted(const Ref<OSCNode>&) override {}

protected:
    Recorder() = default;
    friend struct ::ObjectFactory;
};

// Dispatches the values to the node under its own address. A node's VALUE in the JSON comes from
// the message it received last, so this is how a test sets one.
void send(const Ref<OSCNode>& node, std::initializer_list<OSCValue> values) {
    auto msg = OSCMessage::createWithAddress(node->fullName());
    for (const auto& v : values) msg->addValue(v);
    node->dispatchMessage(msg);
}

// A published space: /cs/fader (f, 0.25, range 0..1), /cs/button (T), /cs/name (s), /cs/xy/{x,y}.
struct Published {
    // Must stay the first member: members are initialised in order of declaration, and the nodes
    // below are looked up in this space.
    Ref<OSCAddressSpace> space = OSCAddressSpace::make();
    // The true asks for missing nodes to be created, parents included; that is why /cs and /cs/xy
    // can later be found without it.
    Ref<OSCNode> fader = space->findNodeForAddress("/cs/fader", true);
    Ref<OSCNode> button = space->findNodeForAddress("/cs/button", true);
    Ref<OSCNode> name = space->findNodeForAddress("/cs/name", true);
    Ref<OSCNode> x = space->findNodeForAddress("/cs/xy/x", true);
    Published() {
        fader->setTypeTagString("f");
        fader->setNodeType(kOSCNodeTypeNumber);
        // 0.25 is exact in a float, so it can be compared for equality with the double 0.25 in the
        // JSON.
        send(fader, {OSCValue::createWithFloat(0.25f)});
        button->setTypeTagString("T");
        button->setOSCDescription("Go");
        name->setTypeTagString("s");
        name->setNodeType(kOSCNodeTypeString);
        send(name, {OSCValue::createWithString("intro")});
        x->setTypeTagString("f");
        x->setNodeType(kOSCNodeTypeNumber);
        // Only x gets a range here. NodeObjects compares the fader's whole object and expects no
        // range in it; the round-trip test adds one itself.
        x->setRange(Value::array({Value::dictionary({{"MIN", 0}, {"MAX", 1}})}));
        space->findNodeForAddress("/cs")->setNodeType(kOSCNodeTypeUntyped);
        space->findNodeForAddress("/cs/xy")->setNodeType(kOSCNodeType2DPoint);
    }
};

TEST(OSCQueryDescription, NodeObjects) {
    Published p;
    EXPECT_EQ(
        oscnodes::createJSONObjectForOSCQueryRecursively(p.fader, true),
        Value::dictionary({{"FULL_PATH", "/cs/fader"}, {"TYPE", "f"}, {"VALUE", Value::array({0.25})}, {"ACCESS", 3}}));
    // HOST_INFO lists ACCESS: a node of a type is read and written, a container neither, and a
    // node's own access (a mirrored remote's) stays. Before, no node carried it.
    EXPECT_EQ(oscnodes::createJSONObjectForOSCQuery(p.space->findNodeForAddress("/cs"))["ACCESS"], Value(0));
    p.name->setAccess(1);
    EXPECT_EQ(oscnodes::createJSONObjectForOSCQueryRecursively(p.name, false)["ACCESS"], Value(1));
    // No message was ever sent to the button: its VALUE comes from the type tag, true for T and,
    // after the change below, false for F.
    Value button = oscnodes::createJSONObjectForOSCQueryRecursively(p.button, false);
    EXPECT_EQ(button["VALUE"], Value::array({true}));
    EXPECT_EQ(button["DESCRIPTION"], Value("Go"));
    p.button->setTypeTagString("F");
    EXPECT_EQ(oscnodes::createJSONObjectForOSCQueryRecursively(p.button, false)["VALUE"], Value::array({false}));

    struct ValueCase {
        const char* name;
        std::vector<OSCValue> values;
        Value expected;  // null: no VALUE
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A single unusable value removes VALUE altogether, while a message with several values keeps
    // the list and drops only the unusable ones, even if that leaves it empty. NaN, infinity and
    // nil count as unusable. The values are written by their own types, not by the fader's "f".
    const ValueCase cases[] = {
        {"none", {}, Value()},
        {"one not a number", {OSCValue::createWithDouble(nan)}, Value()},
        {"several, infinite left out",
         {OSCValue::createWithInt(1), OSCValue::createWithDouble(INFINITY), OSCValue::createWithString("a")},
         Value::array({1, "a"})},
        {"several, none usable", {OSCValue::createWithNil(), OSCValue::createWithDouble(nan)}, Value::array({})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto msg = OSCMessage::createWithAddress("/cs/fader");
        for (const auto& v : c.values) msg->addValue(v);
        // The same fader serves every row; each message replaces the values of the one before, so
        // no row sees old ones.
        p.fader->dispatchMessage(msg);
        Value obj = oscnodes::createJSONObjectForOSCQueryRecursively(p.fader, false);
        EXPECT_EQ(obj.has("VALUE"), !c.expected.isNull());
        if (!c.expected.isNull()) {
            EXPECT_EQ(obj["VALUE"], c.expected);
        }
    }

    // The form that is not recursive goes one level down: xy is listed under /cs, but without its
    // own CONTENTS.
    Value cs = oscnodes::createJSONObjectForOSCQuery(p.space->findNodeForAddress("/cs"));
    EXPECT_FALSE(cs["CONTENTS"]["xy"].has("CONTENTS"));
    EXPECT_TRUE(cs["CONTENTS"].has("fader"));
    EXPECT_FALSE(oscnodes::createJSONObjectForOSCQuery(p.fader).has("CONTENTS"));
    EXPECT_TRUE(oscnodes::createJSONObjectForOSCQueryRecursively(nullptr, true).isNull());
}

TEST(OSCQueryDescription, Replies) {
    Published p;
    auto cs = p.space->findNodeForAddress("/cs");
    struct Case {
        const char* name;
        Ref<OSCNode> node;
        // The keys name the attributes asked for and their values stay null; a null params asks
        // for everything.
        Value params;
        int32_t error;
        std::vector<std::string> keys;
    };
    // An attribute that the node lacks is no error: the reply is an empty object with code 0. Only
    // a missing node gives 404.
    const Case cases[] = {
        {"no params: whole subtree", cs, Value(), 0, {"ACCESS", "CONTENTS", "FULL_PATH"}},
        {"value only", p.fader, Value::dictionary({{"VALUE", Value()}}), 0, {"VALUE"}},
        {"contents", cs, Value::dictionary({{"CONTENTS", Value()}}), 0, {"CONTENTS"}},
        {"attribute the node lacks", p.fader, Value::dictionary({{"UNIT", Value()}}), 0, {}},
        {"no node", nullptr, Value(), 404, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reply = oscnodes::createReplyForOSCQuery(c.node, c.params);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->errorCode(), c.error);
        if (c.error) continue;
        EXPECT_EQ(reply->jsonObject().keys(), c.keys);
    }
    // Asking for CONTENTS alone still returns the full depth, so x appears inside xy.
    auto whole = oscnodes::createReplyForOSCQuery(cs, Value::dictionary({{"CONTENTS", Value()}}))->jsonObject();
    EXPECT_TRUE(whole["CONTENTS"]["xy"]["CONTENTS"].has("x"));
}

TEST(OSCQueryDescription, ValuesAndDelegates) {
    Published p;
    auto cs = p.space->findNodeForAddress("/cs");
    // Entries are keyed by the last part of the address, and containers become nested
    // dictionaries. x was never sent a value and appears as 0, while the button does not appear at
    // all.
    EXPECT_EQ(oscnodes::createValDict(cs),
              Value::dictionary({{"fader", 0.25f}, {"name", "intro"}, {"xy", Value::dictionary({{"x", 0.0f}})}}));

    auto recorder = Recorder::make();
    p.x->addDelegate(recorder);
    EXPECT_EQ(oscnodes::numberOfDelegates(p.x), 1);
    // The answer holds the direct children of /cs that have a delegate somewhere below them, so it
    // is xy and not x itself.
    auto subs = oscnodes::subNodesWithDescendantDelegates(cs);
    ASSERT_EQ(subs.size(), 1u);
    EXPECT_EQ(subs[0]->fullName(), "/cs/xy");
    // Drops the test's own reference. The node must not keep its delegates alive, and a delegate
    // that is gone no longer counts.
    recorder.reset();
    EXPECT_EQ(oscnodes::numberOfDelegates(p.x), 0);
    EXPECT_TRUE(oscnodes::subNodesWithDescendantDelegates(cs).empty());
}

TEST(OSCQueryDescription, JSONTextIsValidAndMirrorsRoundTrip) {
    Published p;
    p.fader->setRange(Value::array({Value::dictionary({{"MIN", 0}, {"MAX", 1}})}));
    p.fader->setTags(Value::array({"mix"}));
    auto msg = OSCMessage::createWithAddress("/cs/name");
    // JSON has no NaN, and the byte \xff is not valid UTF-8, so both need handling before the text
    // can be parsed again. The NaN is left out, which makes the string the mirror's value at index
    // 0, with U+FFFD (ef bf bd) in place of the bad byte.
    msg->addDouble(std::numeric_limits<double>::quiet_NaN());
    msg->addString("bad \xff utf8");
    p.name->dispatchMessage(msg);

    std::string text = oscqueryjson::stringFromValue(oscnodes::createReplyForOSCQuery(p.space, Value())->jsonObject());
    auto parsed = oscqueryjson::valueFromString(text);
    ASSERT_TRUE(parsed) << text;

    auto mirror = J5OSCAddressSpace::make();
    // Seven counts the root too: /, /cs, fader, button, name, xy and x.
    EXPECT_EQ(mirror->populateWithOSCQueryJSON(*parsed), 7u);
    auto fader = std::dynamic_pointer_cast<J5OSCNode>(mirror->findNodeForAddress("/cs/fader"));
    ASSERT_TRUE(fader && fader->nodeValue());
    EXPECT_FLOAT_EQ(fader->nodeValue()->currentValForIndex(0)->floatValue(), 0.25f);
    EXPECT_FLOAT_EQ(fader->nodeValue()->maxValForIndex(0)->floatValue(), 1.0f);
    EXPECT_EQ(fader->tags(), Value::array({"mix"}));
    auto button = std::dynamic_pointer_cast<J5OSCNode>(mirror->findNodeForAddress("/cs/button"));
    EXPECT_EQ(button->oscDescription(), "Go");
    EXPECT_TRUE(button->nodeValue()->currentValForIndex(0)->boolValue());
    auto name = std::dynamic_pointer_cast<J5OSCNode>(mirror->findNodeForAddress("/cs/name"));
    EXPECT_EQ(name->nodeValue()->currentValForIndex(0)->stringValue(), "bad \xef\xbf\xbd utf8");

    // The mirror described again gives the same tree shape and types.
    Value again = oscnodes::createJSONObjectForOSCQueryRecursively(mirror, true);
    // Only the names and the fader's type are compared, not whole objects.
    EXPECT_EQ(again["CONTENTS"]["cs"]["CONTENTS"].keys(), parsed->operator[]("CONTENTS")["cs"]["CONTENTS"].keys());
    EXPECT_EQ(again["CONTENTS"]["cs"]["CONTENTS"]["fader"]["TYPE"], Value("f"));
}

TEST(OSCQueryDescription, BadJSONAndBadDescriptions) {
    // Covers empty and cut-off text, a missing value, text after the end, an invalid UTF-8 byte
    // and a bare nan. Each must give no value and a filled error text.
    const char* malformed[] = {"", "{", "{\"FULL_PATH\": }", "[1, 2", "{\"a\":1} trailing", "\"\xff\"", "nan"};
    for (const char* text : malformed) {
        std::string error;
        EXPECT_FALSE(oscqueryjson::valueFromString(text, &error)) << text;
        EXPECT_FALSE(error.empty());
    }
    // Nesting this deep could exhaust the stack of a recursive parser, so it has to be refused by
    // the depth limit. The text after it nests exactly to the limit and must still parse.
    std::string deep(200000, '[');
    EXPECT_FALSE(oscqueryjson::valueFromString(deep));
    std::string ok(oscqueryjson::kMaxJSONDepth, '[');
    ok += std::string(oscqueryjson::kMaxJSONDepth, ']');
    EXPECT_TRUE(oscqueryjson::valueFromString(ok));

    auto mirror = J5OSCAddressSpace::make();
    // Four nodes are made: /, /good, /deep and /deep/x. The entries with a pattern character in
    // the path, a relative path, a number as path and a list instead of an object are skipped.
    // "seven" does not fit type i, so /good keeps 0, and a TYPE that is not a string leaves
    // /deep/x without a value.
    Value description = oscqueryjson::valueFromString(R"({
        "FULL_PATH": "/", "CONTENTS": {
            "good": {"FULL_PATH": "/good", "TYPE": "i", "VALUE": ["seven"]},
            "wild": {"FULL_PATH": "/w*ld", "TYPE": "f"},
            "rel":  {"FULL_PATH": "relative", "TYPE": "f"},
            "num":  {"FULL_PATH": 12},
            "list": [1, 2],
            "deep": {"FULL_PATH": "/deep", "CONTENTS": {"x": {"FULL_PATH": "/deep/x", "TYPE": 5}}}}})")
                            .value();
    EXPECT_EQ(mirror->populateWithOSCQueryJSON(description), 4u);
    auto good = std::dynamic_pointer_cast<J5OSCNode>(mirror->findNodeForAddress("/good"));
    EXPECT_EQ(good->nodeValue()->currentValForIndex(0)->intValue(), 0);
    EXPECT_FALSE(mirror->findNodeForAddress("/w*ld"));
    EXPECT_FALSE(std::dynamic_pointer_cast<J5OSCNode>(mirror->findNodeForAddress("/deep/x"))->nodeValue());

    // CONTENTS nested beyond the mirror's depth stop there.
    Value chain = Value::dictionary({{"FULL_PATH", "/"}});
    Value* level = &chain;
    std::string path;
    for (size_t d = 0; d < J5OSCAddressSpace::kMaxMirrorDepth + 10; ++d) {
        path += "/n";
        Value child = Value::dictionary({{"FULL_PATH", path}});
        level->set("CONTENTS", Value::dictionary({{"n", child}}));
        // Steps into the child stored in the tree; the local child was handed over as a value, so
        // adding to it would not deepen the chain.
        level = &(*level)["CONTENTS"]["n"];
    }
    // The root plus kMaxMirrorDepth levels below it; the remaining ten levels are not created.
    EXPECT_EQ(mirror->populateWithOSCQueryJSON(chain), J5OSCAddressSpace::kMaxMirrorDepth + 1);
}

}  // namespace

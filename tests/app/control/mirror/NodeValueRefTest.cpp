/*
 * Checks how a reference to one value of a remote node travels: as a small snapshot dictionary, as
 * text, and as pasteboard data for a drag. An address and an index make the reference; its
 * snapshot is joined with a server name, encoded, and then taken back through the same steps in
 * reverse. Much of the input is malformed on purpose, because pasteboard data can come from
 * elsewhere, and a failed reading has to give nothing at all.
 */
#include <gtest/gtest.h>

#include "app/control/mirror/J5OSCNodeValueRef.h"
#include "app/control/mirror/OSCSendDrag.h"

namespace {

// index and count are compared only when restores is true; rows that are refused carry zeros as
// filler.
struct SnapCase {
    const char* name;
    Value snap;
    bool restores;
    int32_t index, count;
};

TEST(NodeValueRef, SnapshotRestore) {
    // A snapshot needs a string address and a whole, non-negative index within 32 bits. The count
    // may be missing and is then 1, but a count of the wrong type spoils the snapshot. The index 1
    // << 40 has 32 zero low bits, so cutting it short instead of checking it would pass it off as
    // index 0.
    const SnapCase cases[] = {
        {"address and index", Value::dictionary({{"a", "/synth/cutoff"}, {"i", 2}}), true, 2, 1},
        {"full", Value::dictionary({{"a", "/x"}, {"i", 0}, {"c", 3}}), true, 0, 3},
        {"no index", Value::dictionary({{"a", "/x"}}), false, 0, 0},
        {"no address", Value::dictionary({{"i", 1}}), false, 0, 0},
        {"negative index", Value::dictionary({{"a", "/x"}, {"i", -1}}), false, 0, 0},
        {"address not a string", Value::dictionary({{"a", 5}, {"i", 1}}), false, 0, 0},
        {"index a string", Value::dictionary({{"a", "/x"}, {"i", "1"}}), false, 0, 0},
        {"index fractional", Value::dictionary({{"a", "/x"}, {"i", 1.5}}), false, 0, 0},
        {"index beyond 32 bits", Value::dictionary({{"a", "/x"}, {"i", int64_t{1} << 40}}), false, 0, 0},
        {"count a string", Value::dictionary({{"a", "/x"}, {"i", 1}, {"c", "2"}}), false, 0, 0},
        {"not a dictionary", Value::array({"/x", 1}), false, 0, 0},
        {"null", Value(), false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ref = J5OSCNodeValueRef::createWithSnapshot(c.snap);
        ASSERT_EQ(ref != nullptr, c.restores);
        if (!ref) continue;
        EXPECT_EQ(ref->index(), c.index);
        EXPECT_EQ(ref->valueCount(), c.count);
        // The description holds address, index and count, so comparing it covers the whole round
        // trip.
        auto again = J5OSCNodeValueRef::createWithSnapshot(ref->createSnapshot());
        ASSERT_TRUE(again);
        EXPECT_EQ(again->description(), ref->description());
    }
}

TEST(NodeValueRef, KeysAndIncompleteSnapshots) {
    auto ref = J5OSCNodeValueRef::createWithAddress(std::string("/synth/cutoff"), 2);
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->generateKeyString(), "/synth/cutoff_2");
    // The tail 2-1 is the index followed by the count, which is 1 when none is given.
    EXPECT_EQ(ref->description(), "<J5OSCNodeValueRef /synth/cutoff:2-1>");
    EXPECT_FALSE(J5OSCNodeValueRef::createWithAddress(std::nullopt));
    EXPECT_FALSE(J5OSCNodeValueRef::createWithAddress(std::string("/x"), -1));

    EXPECT_TRUE(J5OSCNodeValueRef::createIncompleteSnapFromAddress(std::string("/x"), -1).isNull());
    EXPECT_TRUE(J5OSCNodeValueRef::createIncompleteSnapFromAddress(std::nullopt, 0).isNull());
    // Incomplete means without a count: the dictionary has no c key, which the restoring side
    // accepts.
    Value incomplete = J5OSCNodeValueRef::createIncompleteSnapFromAddress(std::string("/x"), 4);
    EXPECT_EQ(incomplete, Value::dictionary({{"a", "/x"}, {"i", 4}}));

    // Loading into an existing reference takes what is usable and keeps the rest: the index
    // becomes 7, the junk count is passed over, and without an a key the address stays.
    // createWithSnapshot would refuse this dictionary.
    ref->loadSnapshot(Value::dictionary({{"i", 7}, {"c", "junk"}}));
    EXPECT_EQ(ref->index(), 7);
    EXPECT_EQ(ref->valueCount(), 1);
    EXPECT_EQ(ref->address(), "/synth/cutoff");
}

TEST(OSCSendDrag, PasteboardDataIsCheckedPropertyList) {
    Value snap = J5OSCNodeValueRef::createWithAddress(std::string("/a/b"), 1)->createSnapshot();
    Value dict = oscsenddrag::valueDragDict(snap, "Server A");
    auto decoded = oscsenddrag::dragDictFromData(oscsenddrag::dataForDragDict(dict));
    ASSERT_TRUE(decoded);
    auto drag = oscsenddrag::readValueDrag(*decoded);
    ASSERT_TRUE(drag);
    EXPECT_EQ(drag->serverName, "Server A");
    EXPECT_EQ(drag->snap, snap);

    auto node = oscsenddrag::readNodeDrag(
        *oscsenddrag::dragDictFromData(oscsenddrag::dataForDragDict(oscsenddrag::nodeDragDict("/a", "Server A"))));
    ASSERT_TRUE(node);
    EXPECT_EQ(node->address, "/a");

    // Opens with the signature of a binary property list, bplist00, and then breaks off, so
    // looking at the header alone is not enough to reject it.
    const Value::Data garbage = {'b', 'p', 'l', 'i', 's', 't', '0', '0', 0xFF, 0x13, 0x00};
    EXPECT_FALSE(oscsenddrag::dragDictFromData(garbage));
    EXPECT_FALSE(oscsenddrag::dragDictFromData({}));
    // A valid property list, but its top level is an array where a drag needs a dictionary.
    EXPECT_FALSE(oscsenddrag::dragDictFromData(oscsenddrag::dataForDragDict(Value::array({1}))));

    // In order: no server name, a server name that is a number, a snap that is not a dictionary, a
    // well-formed wrapper around a snapshot with a negative index, and a dictionary laid out like
    // a keyed archive, with neither expected key.
    const Value bad[] = {
        Value::dictionary({{"snap", snap}}),
        Value::dictionary({{"snap", snap}, {"serverName", 3}}),
        Value::dictionary({{"snap", "not a dict"}, {"serverName", "S"}}),
        Value::dictionary({{"snap", Value::dictionary({{"a", "/x"}, {"i", -2}})}, {"serverName", "S"}}),
        Value::dictionary({{"$objects", Value::array({"NSObject"})}, {"$top", Value::dictionary()}}),
    };
    for (const auto& d : bad) EXPECT_FALSE(oscsenddrag::readValueDrag(d)) << d.debugString();
    EXPECT_FALSE(oscsenddrag::readNodeDrag(Value::dictionary({{"address", 1}, {"serverName", "S"}})));
}

}  // namespace

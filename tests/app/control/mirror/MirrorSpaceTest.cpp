/*
 * Checks the tree of nodes that mirrors a remote OSC server: nodes come into being as addresses
 * are resolved, take their values from type strings or OSCQuery JSON, and follow renames. Each
 * test builds its own address space, so no nodes carry over between tests; the item classifier is
 * shared, and the test that installs it has to take it out again. Resolving is also run from
 * several threads, and descriptions from the remote are held against limits on their size and
 * against their place in the tree.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "app/control/mirror/J5OSCAddressSpace.h"
#include "app/control/mirror/ValueRefItemTypes.h"
#include "platform/foundation/Log.h"

namespace {

// The views own no text, so the strings passed in must live until the result has been used.
// Literals do, and the local string in the threaded test lasts to the end of its loop pass.
std::vector<std::string_view> parts(std::initializer_list<std::string_view> p) { return p; }

TEST(MirrorSpace, ResolvingCreatesMirrorNodesOnce) {
    auto space = J5OSCAddressSpace::make();
    auto leaf = space->findNodeForAddressArray(parts({"synth", "filter", "cutoff"}), true);
    ASSERT_TRUE(std::dynamic_pointer_cast<J5OSCNode>(leaf));
    EXPECT_EQ(leaf->fullName(), "/synth/filter/cutoff");
    EXPECT_EQ(leaf->nodeType(), kOSCNodeTypeUnknown);
    auto synth = space->findNodeForAddress("/synth");
    auto filter = space->findNodeForAddress("/synth/filter");
    ASSERT_TRUE(std::dynamic_pointer_cast<J5OSCNode>(synth));
    // Nodes made on the way to a leaf become untyped containers, while the leaf stays unknown
    // until something describes it.
    EXPECT_EQ(synth->nodeType(), kOSCNodeTypeUntyped);
    EXPECT_EQ(filter->nodeType(), kOSCNodeTypeUntyped);

    // Comparing pointers shows that a second resolve, by parts or by path, returns the existing
    // node although creation is allowed.
    EXPECT_EQ(space->findNodeForAddressArray(parts({"synth", "filter", "cutoff"}), true), leaf);
    EXPECT_EQ(space->findNodeForAddress("/synth/filter/cutoff", true), leaf);
    EXPECT_FALSE(space->findNodeForAddressArray(parts({"synth", "nope"}), false));

    // Resolving from a node is relative to it: osc, freq from /synth ends at /synth/osc/freq.
    auto viaNode = std::static_pointer_cast<J5OSCNode>(synth)->findNodeForAddressArray(parts({"osc", "freq"}), true);
    EXPECT_EQ(viaNode->fullName(), "/synth/osc/freq");
    EXPECT_TRUE(std::dynamic_pointer_cast<J5OSCNode>(space->findLocalNodeNamed("made", true)));
    // A local name is a single path component, so one with a slash is refused even with creation
    // on.
    EXPECT_FALSE(space->findLocalNodeNamed("bad/name", true));

    logging::Capture log;
    EXPECT_FALSE(space->findNodeForAddressArray({}, true));
    EXPECT_TRUE(log.contains("err: a was"));
}

TEST(MirrorSpace, ConcurrentResolvesMakeNoDuplicateSiblings) {
    auto space = J5OSCAddressSpace::make();
    constexpr int kThreads = 8;
    // One vector per thread, all made before the threads start, so each thread writes to its own
    // and needs no lock.
    std::vector<std::vector<Ref<OSCNode>>> found(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int n = 0; n < 50; ++n) {
                std::string last = "leaf" + std::to_string(n);
                found[t].push_back(space->findNodeForAddressArray(parts({"a", "b", last}), true));
                found[t].push_back(std::static_pointer_cast<J5OSCNode>(space->findNodeForAddress("/a", true))
                                       ->findLocalNodeNamed("side" + std::to_string(n), true));
            }
        });
    }
    for (auto& t : threads) t.join();
    // Each thread resolves the same names in the same order, so equal vectors mean equal node
    // pointers at every position.
    for (int t = 1; t < kThreads; ++t) EXPECT_EQ(found[t], found[0]);
    EXPECT_EQ(space->childCount(), 1u);
    EXPECT_EQ(space->findNodeForAddress("/a/b")->childCount(), 50u);
    // The 50 side nodes plus b make 51. A sibling made twice in a race would raise the count.
    EXPECT_EQ(space->findNodeForAddress("/a")->childCount(), 51u);
}

TEST(MirrorSpace, RenameReaddressesTheValueStore) {
    auto space = J5OSCAddressSpace::make();
    auto node = std::static_pointer_cast<J5OSCNode>(space->findNodeForAddress("/dev/xyz", true));
    node->populateNodeValueWithTypeString(std::string("fff"), Value(), Value());
    ASSERT_EQ(node->nodeValue()->numberOfValues(), 3);
    ASSERT_TRUE(node->setNodeName("pos"));
    for (const auto& ref : node->nodeValue()->valueRefs()) EXPECT_EQ(ref->address(), "/dev/pos");
    // Renaming the parent has to reach the value stores of its children too: /dev/pos becomes
    // /moved/pos, both in the store and in messages built from it.
    ASSERT_TRUE(space->renameAddress("/dev", "/moved"));
    EXPECT_EQ(node->nodeValue()->address(), "/moved/pos");
    EXPECT_EQ(node->createOSCMessage()->address(), "/moved/pos");

    // Without a type string the node loses its store, and with no store there is no message to
    // build.
    node->populateNodeValueWithTypeString(std::nullopt, Value(), Value());
    EXPECT_FALSE(node->nodeValue());
    EXPECT_FALSE(node->createOSCMessage());
}

TEST(MirrorSpace, FilterWords) {
    // Stands in for the real choice of items: floats show a slider, other types a text input. The
    // type string fs below therefore gives "Slider/Text Input".
    valrefitems::classifier.install([](const J5OSCNodeValueRef& ref, J5OSCNodeValue& store) {
        return store.valTypeForIndex(ref.index()) == static_cast<int32_t>(OSCValueType::Float)
                   ? valrefitems::kItemSlider
                   : valrefitems::kItemTextInput;
    });
    auto space = J5OSCAddressSpace::make();
    // The accent lets the word cafe below show that matching ignores accents as well as case.
    auto node = std::static_pointer_cast<J5OSCNode>(space->findNodeForAddress("/Café/level", true));
    node->setOSCDescription("Master Gain");
    node->populateNodeValueWithTypeString(std::string("fs"), Value(), Value());
    EXPECT_EQ(node->nodeValue()->typeAndUIItemString(), "Slider/Text Input");

    struct Case {
        std::vector<std::string> words;
        bool matches;
    };
    // Words are looked for in the address, the description and the item names, and may span a
    // space: "text in" is found within "Text Input". An empty word and an empty list match
    // nothing.
    const Case cases[] = {
        {{"cafe"}, true},    {{"LEVEL"}, true},        {{"gain"}, true}, {{"slider"}, true},
        {{"toggle"}, false}, {{"x", "text in"}, true}, {{""}, false},    {{}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(node->matchesFilterStringArray(&c.words), c.matches) << ::testing::PrintToString(c.words);
    EXPECT_FALSE(node->matchesFilterStringArray(nullptr));
    // The classifier outlives this test, so it is removed here. The word slider from cases[3],
    // which matched above, then finds nothing.
    valrefitems::classifier.reset();
    EXPECT_FALSE(node->matchesFilterStringArray(&cases[3].words));
}

TEST(MirrorSpace, RemoteDescriptionsAreBoundedAndChildrenCheckedAgainstTheirParent) {
    auto mirror = J5OSCAddressSpace::make();
    Value wide = Value::dictionary({});
    for (int i = 0; i < 20000; ++i) {
        const std::string key = "n" + std::to_string(i);
        wide.set(key, Value::dictionary({{"FULL_PATH", "/" + key}}));
    }
    // The call stops at the node limit and returns it, though the description offers 20000
    // children.
    EXPECT_EQ(mirror->populateWithOSCQueryJSON(Value::dictionary({{"FULL_PATH", "/"}, {"CONTENTS", wide}})),
              J5OSCAddressSpace::kMaxMirrorNodes);

    // 2000 choices here and 300 type letters below are enough to reach the caps on choices and
    // values, so the sizes checked further down are the caps themselves.
    Value vals = Value::array({});
    for (int i = 0; i < 2000; ++i) vals.push_back(Value(i));
    mirror = J5OSCAddressSpace::make();
    mirror->populateWithOSCQueryJSON(Value::dictionary(
        {{"FULL_PATH", "/"},
         {"CONTENTS",
          Value::dictionary({
              {"many", Value::dictionary({{"FULL_PATH", "/many"}, {"TYPE", std::string(300, 'f')}})},
              {"menu", Value::dictionary({{"FULL_PATH", "/menu"},
                                          {"TYPE", "i"},
                                          {"RANGE", Value::array({Value::dictionary({{"VALS", vals}})})}})},
              {"root", Value::dictionary({{"FULL_PATH", "/"}, {"TYPE", "f"}})},
              {"elsewhere", Value::dictionary({{"FULL_PATH", "/other/elsewhere"}, {"TYPE", "f"}})},
              {"box", Value::dictionary(
                          {{"FULL_PATH", "/box"},
                           {"CONTENTS", Value::dictionary({{"in", Value::dictionary({{"FULL_PATH", "/box/in"}})}})}})},
          })}}));
    // Gives null for a path that does not exist, since find is called without creation.
    auto node = [&](const char* path) {
        return std::dynamic_pointer_cast<J5OSCNode>(mirror->findNodeForAddress(path));
    };
    EXPECT_EQ(node("/many")->nodeValue()->numberOfValues(), J5OSCNodeValue::kMaxValues);
    EXPECT_EQ(node("/menu")->nodeValue()->possibleValsForIndex(0)->size(), size_t(J5OSCNodeValue::kMaxPossibleValues));
    EXPECT_FALSE(mirror->nodeValue()) << "a child claiming / is skipped";
    // The child sits directly under / but claims a path below /other. It is skipped whole, without
    // leaving a made-up parent behind.
    EXPECT_FALSE(mirror->findNodeForAddress("/other"));
    // The description of /many states no access; 3 is what a node then gets.
    EXPECT_EQ(node("/many")->access(), 3);
    EXPECT_EQ(node("/many")->nodeType(), kOSCNodeTypeNumber);
    EXPECT_EQ(node("/box")->nodeType(), kOSCNodeTypeUntyped);

    // Mirrored again: what the remote dropped goes, attributes and children alike.
    auto box = node("/box");
    // Set by hand so that the next pass has something to clear on a node that is already there.
    box->setOSCDescription("old");
    // This description is of /box alone, so only that subtree is brought up to date: in goes
    // because no CONTENTS come along, and /many stays. TAGS given as a plain string leaves the
    // tags null.
    mirror->populateWithOSCQueryJSON(Value::dictionary({{"FULL_PATH", "/box"}, {"TAGS", "loud"}}));
    EXPECT_EQ(box->oscDescription(), "");
    EXPECT_TRUE(box->tags().isNull());
    EXPECT_FALSE(mirror->findNodeForAddress("/box/in"));
    EXPECT_TRUE(mirror->findNodeForAddress("/many"));
}

}  // namespace

/*
 * Checks the store that holds the values of a remote node: it is built from an OSC type string
 * with optional JSON values and ranges, groups its entries into interface items, and turns into
 * OSC messages and back. Arrays in the type string are flattened, so f[ii]f has entries 0 to 3,
 * and the expected lists follow that numbering. A table covers the parsing, including how many
 * errors get logged; the tests after it cover lookups out of range, messages, nesting limits and
 * use from several threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/control/mirror/J5OSCNodeValue.h"
#include "app/control/oscquery/OSCQueryJSON.h"
#include "platform/foundation/Log.h"

namespace {

// Null text stands for a part the remote did not send and becomes a null Value. Text that does not
// parse fails the test but still returns a null Value, so the caller can go on.
Value json(const char* text) {
    if (!text) return Value();
    auto v = oscqueryjson::valueFromString(text);
    EXPECT_TRUE(v) << text;
    return v ? *v : Value();
}

Ref<J5OSCNodeValue> store(const char* type, const char* val = nullptr, const char* range = nullptr) {
    return J5OSCNodeValue::initWithTypeString(std::string(type), json(val), json(range), std::string("/remote/n"));
}

// "v1,v2,..." of the current values, "-" for an absent min or max.
std::string currents(J5OSCNodeValue& s) {
    std::string out;
    for (int32_t k = 0; k < s.numberOfValues(); ++k)
        out += (k ? "," : "") + s.currentValForIndex(k)->calculateStringValue();
    return out;
}

// How many values the item starting at each entry covers. 2,0 means that the first entry's item
// shows both values and the second entry has no item of its own.
std::vector<int32_t> counts(J5OSCNodeValue& s) {
    std::vector<int32_t> out;
    for (const auto& ref : s.valueRefs()) out.push_back(ref->valueCount());
    return out;
}

struct ParseCase {
    const char* type;
    const char* val;
    const char* range;
    std::string currents;
    std::vector<int32_t> counts;
    size_t errors;  // ERR lines logged
};

TEST(NodeValueStore, ParsesTypesValuesAndRanges) {
    // Neighbours of one numeric type share an item: ranges 0..1 and 0..10 still give 2,0, while
    // 0..1 and 5..10 give 1,1, and a VALS list on one of three splits all three. Strings and
    // colours stay apart. Without a value an entry starts at its minimum or first choice, so MIN 2
    // gives 2 and VALS 4,5,6 gives 4. A lone 0.3 fills both entries of ff, and 1e300 is held to
    // the largest 32-bit integer.
    const ParseCase cases[] = {
        {"f", "[0.5]", R"([{"MIN":0,"MAX":1}])", "0.5", {1}, 0},
        {"ff", nullptr, nullptr, "0,0", {2, 0}, 0},
        {"ff", nullptr, R"([{"MIN":0,"MAX":1},{"MIN":5,"MAX":10}])", "0,5", {1, 1}, 0},
        {"ff", nullptr, R"([{"MIN":0,"MAX":1},{"MIN":0,"MAX":10}])", "0,0", {2, 0}, 0},
        {"iii", nullptr, R"([{"MIN":0,"MAX":9},{"MIN":0,"MAX":9},{"MIN":0,"MAX":9}])", "0,0,0", {3, 0, 0}, 0},
        {"iii",
         nullptr,
         R"([{"MIN":0,"MAX":9},{"MIN":0,"MAX":9,"VALS":[1,2]},{"MIN":0,"MAX":9}])",
         "0,1,0",
         {1, 1, 1},
         0},
        {"ss", R"(["a","b"])", nullptr, "a,b", {1, 1}, 0},
        {"rr", nullptr, nullptr, "#00000000,#00000000", {1, 1}, 0},
        {"T", nullptr, nullptr, "true", {1}, 0},
        {"F", "[1]", nullptr, "true", {1}, 0},
        {"f", nullptr, R"([{"MIN":2,"MAX":3}])", "2", {1}, 0},
        {"i", nullptr, R"([{"VALS":[4,5,6]}])", "4", {1}, 0},
        {"ff", "0.3", nullptr, "0.3,0.3", {2, 0}, 0},
        {"fff", "[1,2]", nullptr, "1,2,0", {3, 0, 0}, 1},
        {"f[ii]f", "[1,[2,3],4]", nullptr, "1,2,3,4", {1, 2, 0, 1}, 0},
        {"f[ii]f", "[1,7,4]", nullptr, "1,7,7,0", {1, 2, 0, 1}, 1},
        {"[[f]]", nullptr, nullptr, "", {}, 1},
        {"f[]f", "[1,[],2]", nullptr, "1,2", {1, 1}, 1},
        {"x", nullptr, nullptr, "", {}, 0},
        {"f", R"(["text"])", R"([{"MIN":"low","MAX":1}])", "1", {1}, 0},
        {"c", R"([""])", nullptr, " ", {1}, 0},
        {"c", "[65]", nullptr, "A", {1}, 0},
        {"i", "[1e300]", nullptr, "2147483647", {1}, 0},
        {"r", R"(["red"])", nullptr, "#00000000", {1}, 1},
        {"r", "[[1,0,0]]", nullptr, "#FF0000FF", {1}, 0},
        {"r", "[[1,0]]", nullptr, "#00000000", {1}, 1},
        {"r", R"([[1,0,"x"]])", nullptr, "#00000000", {1}, 1},
        {"NI", nullptr, nullptr, ",inf", {1, 1}, 0},
        {"TT", nullptr, nullptr, "true,true", {2, 0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + (c.val ? c.val : "-") + " " + (c.range ? c.range : "-"));
        // Starts before the store is built, since parsing is what logs, and anew for each row, so
        // that errors of earlier rows are not counted.
        logging::Capture log;
        auto s = store(c.type, c.val, c.range);
        ASSERT_TRUE(s);
        EXPECT_EQ(currents(*s), c.currents);
        EXPECT_EQ(counts(*s), c.counts);
        EXPECT_EQ(log.count("ERR:"), c.errors);
        // Each reference must carry its flattened position, also inside an array.
        for (int32_t k = 0; k < s->numberOfValues(); ++k) EXPECT_EQ(s->valueRefForIndex(k)->index(), k);
    }
}

TEST(NodeValueStore, RangesColoursAndMissingInput) {
    auto t = store("T");
    // A boolean has the range false to true without the remote giving one.
    EXPECT_FALSE(t->minValForIndex(0)->boolValue());
    EXPECT_TRUE(t->maxValForIndex(0)->boolValue());

    auto f = store("f", "[0.5]", R"([{"MIN":0,"MAX":1}])");
    EXPECT_EQ(f->valTypeForIndex(0), static_cast<int32_t>(OSCValueType::Float));
    EXPECT_FLOAT_EQ(f->maxValForIndex(0)->floatValue(), 1.0f);
    EXPECT_FALSE(f->possibleValsForIndex(0));
    EXPECT_EQ(f->numberOfUIItems(), 1);
    // Asking past the end or below zero gives null, or type 0, and does not fail.
    EXPECT_FALSE(f->currentValForIndex(1));
    EXPECT_EQ(f->valTypeForIndex(-1), 0);
    EXPECT_FALSE(f->valueRefForIndex(1));

    // The text "five" is no value for an integer entry and is left out of the choices, which
    // leaves two.
    auto i = store("i", nullptr, R"([{"VALS":[4,"five",6]}])");
    ASSERT_TRUE(i->possibleValsForIndex(0));
    EXPECT_EQ(i->possibleValsForIndex(0)->size(), 2u);

    // The digits are read as red, green, blue, alpha. The last pair, 80, is 128, hence an alpha of
    // 128/255.
    auto r = store("r", R"(["#FF000080"])");
    OSCColor c = r->currentValForIndex(0)->colorValue();
    EXPECT_DOUBLE_EQ(c.red, 1.0);
    EXPECT_DOUBLE_EQ(c.green, 0.0);
    EXPECT_DOUBLE_EQ(c.alpha, 128.0 / 255.0);

    {
        logging::Capture log;
        // An empty type string still gives a store, with no values and a logged complaint, whereas
        // a missing type string or address below gives no store.
        auto empty = store("");
        ASSERT_TRUE(empty);
        EXPECT_EQ(empty->numberOfValues(), 0);
        EXPECT_TRUE(log.contains("problem with type string"));
    }
    EXPECT_FALSE(J5OSCNodeValue::initWithTypeString(std::nullopt, Value(), Value(), std::string("/a")));
    EXPECT_FALSE(J5OSCNodeValue::initWithTypeString(std::string("f"), Value(), Value(), std::nullopt));

    // Three entries but two items: the floats share the first, so the second item starts at entry
    // 2.
    auto items = store("[ff]s");
    EXPECT_EQ(items->numberOfUIItems(), 2);
    EXPECT_EQ(items->valueRefForUIItemIndex(1)->index(), 2);
    EXPECT_FALSE(items->valueRefForUIItemIndex(2));
}

TEST(NodeValueStore, MessagesOutAndIn) {
    auto s = store("f[ii]f", "[1,[2,3],4]");
    auto msg = s->createOSCMessage();
    ASSERT_TRUE(msg);
    EXPECT_EQ(msg->address(), "/remote/n");
    EXPECT_EQ(msg->typeTagString(), ",f[ii]f");

    // The message holds 9, a group of 5.7 and "6", and 8. Values are converted to the types of the
    // entries they land in: the integer 9 becomes a float, 5.7 is cut to 5 and the text "6"
    // becomes 6. The types of the store do not change.
    auto in = OSCMessage::createWithAddress("/remote/n");
    in->addInt(9);
    OSCValue group = OSCValue::createArray();
    group.addValue(OSCValue::createWithFloat(5.7f));
    group.addValue(OSCValue::createWithString("6"));
    in->addValue(group);
    in->addDouble(8);
    s->applyOSCMessage(in);
    EXPECT_EQ(currents(*s), "9,5,6,8");
    EXPECT_EQ(s->valTypeForIndex(0), static_cast<int32_t>(OSCValueType::Float));

    auto single = store("f");
    auto one = OSCMessage::createWithAddress("/remote/n");
    one->addInt(3);
    single->applyOSCMessage(one);
    EXPECT_EQ(single->currentValForIndex(0)->type(), OSCValueType::Float);
    EXPECT_FLOAT_EQ(single->currentValForIndex(0)->floatValue(), 3.0f);
    // A null message, a message without values and an index past the end each leave the 3 in
    // place.
    single->applyOSCMessage(nullptr);
    single->applyOSCMessage(OSCMessage::createWithAddress("/remote/n"));
    single->setVal(OSCValue::createWithFloat(1), 5);
    EXPECT_FLOAT_EQ(single->currentValForIndex(0)->floatValue(), 3.0f);

    // The store accepts an address without a leading slash, but no message can be built from it.
    auto bad = J5OSCNodeValue::initWithTypeString(std::string("f"), Value(), Value(), std::string("no slash"));
    EXPECT_FALSE(bad->createOSCMessage());
}

TEST(NodeValueStore, DeeplyNestedRemoteArraysAreCapped) {
    auto s = store("ff");
    // The deepest nesting allowed, one level more, and a depth at which recursion without a cap
    // could exhaust the stack.
    for (int depth : {J5OSCNodeValue::kMaxApplyDepth, J5OSCNodeValue::kMaxApplyDepth + 1, 20000}) {
        SCOPED_TRACE(depth);
        // Both entries go back to 0, or a 7 from the depth before could hide that this one was
        // dropped.
        s->setVal(OSCValue::createWithFloat(0), 0);
        s->setVal(OSCValue::createWithFloat(0), 1);
        // [[[...[7]...]]] nested `depth` arrays deep, then a plain 9. Too deep, the 7 is
        // dropped but keeps its entry: the 9 still lands in the second.
        OSCValue nested = OSCValue::createWithFloat(7);
        // Built from the inside out: each round wraps the value so far in one more array.
        for (int d = 0; d < depth; ++d) {
            OSCValue outer = OSCValue::createArray();
            outer.addValue(nested);
            nested = outer;
        }
        auto msg = OSCMessage::createWithAddress("/remote/n");
        msg->addValue(nested);
        msg->addFloat(9);
        logging::Capture log;
        s->applyOSCMessage(msg);
        const bool within = depth <= J5OSCNodeValue::kMaxApplyDepth;
        EXPECT_EQ(currents(*s), within ? "7,9" : "0,9");
        EXPECT_EQ(log.contains("nested deeper"), !within);
    }
}

TEST(NodeValueStore, OperationsFromSeveralThreads) {
    auto s = store("f[ii]s", R"([0.5,[1,2],"x"])");
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    // This thread sets the length of the test: the other two loop until its 2000 address changes
    // are done.
    threads.emplace_back([&] {
        for (int n = 0; n < 2000; ++n) s->setAddress(n % 2 ? "/remote/a" : "/remote/b");
        stop = true;
    });
    threads.emplace_back([&] {
        while (!stop) {
            auto msg = s->createOSCMessage();
            if (msg) s->applyOSCMessage(msg);
        }
    });
    threads.emplace_back([&] {
        while (!stop) {
            // Walks the references and reads their addresses while the first thread is changing
            // them.
            for (const auto& ref : s->valueRefs()) (void)ref->generateKeyString();
            s->setVal(OSCValue::createWithFloat(1), 0);
        }
    });
    for (auto& t : threads) t.join();
    // A change of address covers the store and its references together. One applied halfway would
    // leave a reference with the other address here.
    for (const auto& ref : s->valueRefs()) EXPECT_EQ(ref->address(), s->address());
}

}  // namespace

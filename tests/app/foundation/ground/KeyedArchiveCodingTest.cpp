#include <gtest/gtest.h>

#include <string>

#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "platform/foundation/PropertyList.h"

namespace {
// Archives assembled by hand: an object table ($objects[0] is "$null"), classes added on demand.
struct ArchiveBuilder {
    Value objects = Value::array({Value("$null")});

    static Value uid(size_t i) { return Value::dictionary({{"CF$UID", Value(static_cast<long long>(i))}}); }
    size_t add(Value v) {
        objects.push_back(std::move(v));
        return objects.size() - 1;
    }
    size_t cls(const std::string& name) { return add(Value::dictionary({{"$classname", Value(name)}})); }
    size_t array(const std::vector<size_t>& members, size_t arrayClass) {
        Value links = Value::array();
        for (size_t m : members) links.push_back(uid(m));
        return add(Value::dictionary({{"NS.objects", links}, {"$class", uid(arrayClass)}}));
    }
    Value::Data build(size_t root) const {
        Value archive = Value::dictionary({{"$archiver", "NSKeyedArchiver"},
                                           {"$version", 100000},
                                           {"$top", Value::dictionary({{"root", uid(root)}})},
                                           {"$objects", objects}});
        return *plist::serialize(archive, plist::Format::Binary);
    }
};

// Slots in the table are filled in order, so an object may link to one added after it.
size_t reserve(ArchiveBuilder& a) { return a.add(Value(0)); }

TEST(KeyedArchiveCoding, LoopingLinksAreDroppedAndSharedObjectsDecodedOnce) {
    // An array that lists itself twice: the links loop, so it decodes empty.
    {
        ArchiveBuilder a;
        size_t arrayClass = a.cls("NSMutableArray");
        size_t self = reserve(a);
        a.objects.arrayPtr()->at(self) =
            Value::dictionary({{"NS.objects", Value::array({ArchiveBuilder::uid(self), ArchiveBuilder::uid(self)})},
                               {"$class", ArchiveBuilder::uid(arrayClass)}});
        auto v = keyedarchive::unarchive(a.build(self));
        ASSERT_TRUE(v);
        EXPECT_EQ(*v, Value::array());
    }
    // A loop further down keeps what does not loop: [x, [back to the top]].
    {
        ArchiveBuilder a;
        size_t arrayClass = a.cls("NSMutableArray");
        size_t top = reserve(a);
        size_t x = a.add("x");
        size_t inner = a.array({top, x}, arrayClass);
        a.objects.arrayPtr()->at(top) = a.objects.at(a.array({x, inner}, arrayClass));
        auto v = keyedarchive::unarchive(a.build(top));
        ASSERT_TRUE(v);
        EXPECT_EQ(*v, Value::array({"x", Value::array({"x"})}));
    }
    // Ten arrays each listing the next twice: every copy of a shared object is the same value.
    {
        ArchiveBuilder a;
        size_t arrayClass = a.cls("NSMutableArray");
        size_t t = a.add("leaf");
        Value expected = "leaf";
        for (int i = 0; i < 10; ++i) {
            t = a.array({t, t}, arrayClass);
            expected = Value::array({expected, expected});
        }
        auto v = keyedarchive::unarchive(a.build(t));
        ASSERT_TRUE(v);
        EXPECT_EQ(*v, expected);
    }
}

TEST(KeyedArchiveCoding, ObjectsLinkedOnceOrMoreDecodeAlike) {
    // Strings, string objects and data linked once, twice or as keys and values at once.
    ArchiveBuilder a;
    const size_t arrayClass = a.cls("NSMutableArray"), dictClass = a.cls("NSMutableDictionary");
    const size_t stringClass = a.cls("NSString"), dataClass = a.cls("NSData");
    auto dict = [&](const std::vector<std::pair<size_t, size_t>>& members) {
        Value keys = Value::array(), values = Value::array();
        for (const auto& [k, v] : members) {
            keys.push_back(ArchiveBuilder::uid(k));
            values.push_back(ArchiveBuilder::uid(v));
        }
        return a.add(
            Value::dictionary({{"NS.keys", keys}, {"NS.objects", values}, {"$class", ArchiveBuilder::uid(dictClass)}}));
    };
    const size_t name = a.add("name"), once = a.add("once"), twice = a.add("twice");
    const size_t stringOnce =
        a.add(Value::dictionary({{"NS.string", "s1"}, {"$class", ArchiveBuilder::uid(stringClass)}}));
    const size_t stringTwice =
        a.add(Value::dictionary({{"NS.string", "s2"}, {"$class", ArchiveBuilder::uid(stringClass)}}));
    const Value::Data bytes(100, 7);
    const size_t dataTwice =
        a.add(Value::dictionary({{"NS.data", Value(bytes)}, {"$class", ArchiveBuilder::uid(dataClass)}}));
    const size_t first = dict({{name, once}, {twice, stringTwice}});
    const size_t second = dict({{name, twice}, {once, dataTwice}});
    const size_t root = a.array({first, second, stringOnce, stringTwice, dataTwice, name}, arrayClass);
    const Value expected = Value::array({Value::dictionary({{"name", "once"}, {"twice", "s2"}}),
                                         Value::dictionary({{"name", "twice"}, {"once", Value(bytes)}}), "s1", "s2",
                                         Value(bytes), "name"});
    auto v = keyedarchive::unarchive(a.build(root));
    ASSERT_TRUE(v);
    EXPECT_EQ(*v, expected);

    // A large archive (its table freed elsewhere) reads back whole, as XML too.
    Value big = Value::array();
    for (int i = 0; i < 20000; ++i)
        big.push_back(Value::dictionary({{"layerName", "Layer " + std::to_string(i)}, {"opacity", i * 0.5}}));
    const auto archived = keyedarchive::archive(big);
    ASSERT_TRUE(archived);
    const auto xml = plist::serialize(*plist::parse(*archived), plist::Format::XML);
    ASSERT_TRUE(xml && xml->size() > (1u << 20));
    for (const Value::Data* data : {&*archived, &*xml}) {
        auto back = keyedarchive::unarchive(*data);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, big);
    }
}

TEST(KeyedArchiveCoding, DecodedSizeHasABudget) {
    // 24 arrays each listing the next twice: 16.7 million values from a few hundred bytes.
    {
        ArchiveBuilder a;
        size_t arrayClass = a.cls("NSMutableArray");
        size_t t = a.add("x");
        for (int i = 0; i < 24; ++i) t = a.array({t, t}, arrayClass);
        EXPECT_FALSE(keyedarchive::unarchive(a.build(t)));
    }
    // 4 KB of data behind 15 levels: only 65 thousand values, but 128 MB of bytes.
    {
        ArchiveBuilder a;
        size_t arrayClass = a.cls("NSMutableArray");
        size_t t = a.add(Value(Value::Data(4096, 0xAB)));
        for (int i = 0; i < 15; ++i) t = a.array({t, t}, arrayClass);
        EXPECT_FALSE(keyedarchive::unarchive(a.build(t)));
    }
}

TEST(KeyedArchiveCoding, ColourComponentsAreClamped) {
    const std::pair<const char*, Value> cases[] = {
        {"2 -1 0.5 1.5", Value::array({1.0, 0.0, 0.5, 1.0})},
        {"0.25 0.5 0.75", Value::array({0.25, 0.5, 0.75, 1.0})},
    };
    for (const auto& [text, rgba] : cases) {
        ArchiveBuilder a;
        size_t colorClass = a.cls("NSColor");
        std::string s = text;
        Value::Data bytes(s.begin(), s.end());
        bytes.push_back(0);
        size_t c = a.add(Value::dictionary(
            {{"NSColorSpace", 2}, {"NSRGB", Value(bytes)}, {"$class", ArchiveBuilder::uid(colorClass)}}));
        auto v = keyedarchive::unarchive(a.build(c));
        ASSERT_TRUE(v) << text;
        EXPECT_EQ(*v, Value::dictionary({{"$rgba", rgba}})) << text << " gave " << v->debugString();
    }
}
}  // namespace

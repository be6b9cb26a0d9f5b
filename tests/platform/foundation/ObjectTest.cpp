/*
 * Checks reference-counted objects, a line-aligned allocator and the class registry. Two small
 * classes append to a shared event list from their teardown overrides and destructors, so a test
 * can compare the exact order in which a subclass chain is taken down. The registry tests register
 * those classes and a set of ranked kinds in the one shared registry and read them back by name,
 * rank, stored number and detail type. Registrations are not undone here, so a new test needs
 * class names of its own.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/LineAllocator.h"
#include "platform/foundation/Object.h"

namespace {
// Shared by both classes below. Tests that don't look at it still add to it, so a test must clear
// it before it compares.
std::vector<std::string> events;

class Base : public Object {
    // The constructor is protected, so the factory can build the object only as a friend. Derived
    // repeats the line because friendship is not inherited.
    friend struct ::ObjectFactory;

public:
    static Ref<Base> make() { return makeObject<Base>(); }
    void prepareToBeDeleted() override {
        // A repeated call must leave no event: the explicit cases call teardown twice by hand and
        // still expect one entry per class.
        if (objectDeleted()) return;
        events.push_back("base-teardown");
        Object::prepareToBeDeleted();
    }
    ~Base() override { events.push_back("base-dtor"); }

protected:
    Base() = default;
};

class Derived : public Base {
    friend struct ::ObjectFactory;

public:
    static Ref<Derived> make() { return makeObject<Derived>(); }
    // Same object as make(), but created through a LineAllocator, so the teardown order is checked
    // for both ways of allocating.
    static Ref<Derived> makeOnLines() { return ObjectFactory::createAllocated<Derived>(LineAllocator<char>()); }
    void prepareToBeDeleted() override {
        if (objectDeleted()) return;
        events.push_back("derived-teardown");
        Base::prepareToBeDeleted();
    }
    ~Derived() override { events.push_back("derived-dtor"); }

protected:
    Derived() = default;
};
}  // namespace

TEST(Object, TeardownRunsOnceBeforeDestructionForSubclasses) {
    struct Case {
        bool explicitTeardown, countsOnLines;
    };
    for (Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        events.clear();
        {
            auto d = c.countsOnLines ? Derived::makeOnLines() : Derived::make();
            // The extra reference ends with this statement, so d alone still decides when the
            // object goes.
            EXPECT_EQ(d->selfRef<Derived>(), d);
            if (c.explicitTeardown) {
                d->prepareToBeDeleted();
                d->prepareToBeDeleted();
            }
        }
        // Both teardowns come before the first destructor, so a teardown override still runs on a
        // whole object. Within each phase the subclass goes first.
        std::vector<std::string> expected{"derived-teardown", "base-teardown", "derived-dtor", "base-dtor"};
        EXPECT_EQ(events, expected) << "explicit=" << c.explicitTeardown << " on lines=" << c.countsOnLines;
    }
}

TEST(Object, LineAllocatorBlocksStartOnALineAndShareNoneWithTheirNeighbours) {
    struct Block {
        // 40 does not divide 64, so blocks end in the middle of a line: one takes 40 bytes, two
        // take 80, five take 200.
        char bytes[40];
    };
    LineAllocator<Block> lines;
    std::vector<std::pair<uintptr_t, size_t>> made;  // start, bytes
    for (size_t n : {1, 2, 1, 3, 1, 1, 5, 1}) {
        Block* block = lines.allocate(n);
        for (size_t i = 0; i < n; ++i) block[i].bytes[39] = 1;  // to the end: a short block shows under the sanitizer
        made.emplace_back(reinterpret_cast<uintptr_t>(block), n * sizeof(Block));
    }
    for (const auto& [start, bytes] : made) {
        EXPECT_EQ(start % 64, 0u);
        for (const auto& [other, otherBytes] : made)
            if (other != start) {
                EXPECT_TRUE(other / 64 > (start + bytes - 1) / 64 || (other + otherBytes - 1) / 64 < start / 64);
            }
    }
    // Hands back the count that was allocated: 120 bytes / 40 gives 3.
    for (const auto& [start, bytes] : made) lines.deallocate(reinterpret_cast<Block*>(start), bytes / sizeof(Block));
}

TEST(Object, WeakRefAnswersNullOnceGone) {
    auto b = Base::make();
    WeakRef<Base> weak = b;
    EXPECT_EQ(weak.lock(), b);
    // Drops the only strong reference; the one that lock() gave above ended with its statement.
    b.reset();
    EXPECT_EQ(weak.lock(), nullptr);
}

TEST(ClassRegistry, CreatesByNameAndKnowsTheChain) {
    auto& reg = ClassRegistry::shared();
    reg.registerClass("TestBase", "Object", [] { return Ref<Object>(Base::make()); });
    reg.registerClass("TestDerived", "TestBase", [] { return Ref<Object>(Derived::make()); });
    auto obj = reg.createAs<Derived>("TestDerived");
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(reg.create("NoSuchClass"), nullptr);
    EXPECT_EQ(reg.superclassChain("TestDerived"), (std::vector<std::string>{"TestDerived", "TestBase", "Object"}));
    EXPECT_TRUE(reg.isSubclassOf("TestDerived", "TestBase"));
    EXPECT_FALSE(reg.isSubclassOf("TestBase", "TestDerived"));
    EXPECT_NE(obj->className().find("Derived"), std::string::npos);
}

// A kind catalogue: kinds registered out of order come back by rank, found by stored number, with
// their own descriptions; a replaced description stays valid for a reader that holds it.
TEST(ClassRegistry, KeepsKindsInRankWithStoredNumbersAndDescriptions) {
    struct Shape {
        std::string label;
    };
    auto& reg = ClassRegistry::shared();
    // The braces hold the stored number, the rank and the detail. The root has no number and no
    // superclass.
    reg.registerClass("KindRoot", "", nullptr, {std::nullopt, 0, {}});
    reg.registerClass("KindC", "KindRoot", nullptr, {7, 30, Shape{"c"}});
    reg.registerClass("KindA", "KindRoot", nullptr, {3, 10, Shape{"a"}});
    reg.registerClass("KindB2", "KindRoot", nullptr, {std::nullopt, 20, 42});  // another detail type
    reg.registerClass("KindB1", "KindRoot", [] { return Ref<Object>(Base::make()); }, {3, 20, Shape{"b1"}});
    reg.registerClass("KindAChild", "KindA", nullptr, {9, 5, {}});

    // A child is sorted by its own rank, not below its parent: KindAChild (5) comes before KindA
    // (10). KindB1 and KindB2 share rank 20, and KindB1 comes first although it was registered
    // later.
    EXPECT_EQ(reg.kindsOf("KindRoot"), (std::vector<std::string>{"KindAChild", "KindA", "KindB1", "KindB2", "KindC"}));
    EXPECT_EQ(reg.storedNumberOf("KindC"), 7);
    EXPECT_EQ(reg.storedNumberOf("KindB2"), std::nullopt);
    EXPECT_EQ(reg.storedNumberOf("NoSuchKind"), std::nullopt);
    EXPECT_EQ(reg.classForStoredNumber("KindRoot", 3), "KindA");  // the lower rank wins a shared number
    EXPECT_EQ(reg.classForStoredNumber("KindA", 9), "KindAChild");
    EXPECT_EQ(reg.classForStoredNumber("KindA", 7), "");  // KindC is not below KindA
    EXPECT_EQ(reg.classForStoredNumber("KindRoot", 99), "");

    std::vector<std::string> labels;
    for (const auto& d : reg.detailsOf<Shape>("KindRoot")) labels.push_back(d->label);
    // Kinds whose detail is of another type, or absent, are passed over: KindB2 holds an int and
    // KindAChild nothing.
    EXPECT_EQ(labels, (std::vector<std::string>{"a", "b1", "c"}));
    EXPECT_EQ(reg.detailOf<Shape>("KindB2"), nullptr);
    ASSERT_NE(reg.detailOf<int>("KindB2"), nullptr);
    EXPECT_EQ(*reg.detailOf<int>("KindB2"), 42);

    auto held = reg.detailOf<Shape>("KindC");
    reg.registerClass("KindC", "KindRoot", nullptr, {7, 30, Shape{"c2"}});
    EXPECT_EQ(held->label, "c");
    EXPECT_EQ(reg.detailOf<Shape>("KindC")->label, "c2");
}

// The parentheses around the Kind keep the commas inside its braces from splitting it into several
// macro arguments.
JEXO_REGISTER_KIND(KindRegisteredAtLoad, "KindLoadRoot", nullptr, (ClassRegistry::Kind{5, 0, std::string("loaded")}))

TEST(ClassRegistry, RegistersAKindAtLoad) {
    auto& reg = ClassRegistry::shared();
    // KindLoadRoot is only named as a superclass here, not registered, and the lookup below it
    // still has to work.
    EXPECT_EQ(reg.classForStoredNumber("KindLoadRoot", 5), "KindRegisteredAtLoad");
    EXPECT_EQ(reg.create("KindRegisteredAtLoad"), nullptr);  // registered without a factory
    EXPECT_EQ(*reg.detailOf<std::string>("KindRegisteredAtLoad"), "loaded");
}

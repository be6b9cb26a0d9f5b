#include <gtest/gtest.h>

#include <vector>

#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Object.h"

namespace {
std::vector<std::string> events;

class Base : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<Base> make() { return makeObject<Base>(); }
    void prepareToBeDeleted() override {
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
        bool explicitTeardown;
    };
    for (Case c : {Case{false}, Case{true}}) {
        events.clear();
        {
            auto d = Derived::make();
            if (c.explicitTeardown) {
                d->prepareToBeDeleted();
                d->prepareToBeDeleted();
            }
        }
        std::vector<std::string> expected{"derived-teardown", "base-teardown", "derived-dtor", "base-dtor"};
        EXPECT_EQ(events, expected) << "explicit=" << c.explicitTeardown;
    }
}

TEST(Object, WeakRefAnswersNullOnceGone) {
    auto b = Base::make();
    WeakRef<Base> weak = b;
    EXPECT_EQ(weak.lock(), b);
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

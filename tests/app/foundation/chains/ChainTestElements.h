#pragma once
// Element classes for the chain tests: three plain families members (X, Y, Z) that record
// what they are sent, and a separate family (FamBase / FamElem) for the family checks.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "app/foundation/chains/ObjectChainManager.h"
#include "app/foundation/chains/ObjectChainObject.h"
#include "platform/foundation/ClassRegistry.h"

// What a pass hands down: every element appends its name.
struct PassRecord {
    std::vector<std::string> visited;
};

class ChainTestElement : public ObjectChainObject {
public:
    std::atomic<int> loads{0};
    Value lastLoaded;
    int level = 0;  // saved under "level"

    Value createSnapshot() override {
        Value snap = ObjectChainObject::createSnapshot();
        if (level != 0) snap.set("level", level);
        return snap;
    }
    void loadSnapshot(const Value& snap) override {
        ObjectChainObject::loadSnapshot(snap);
        ++loads;
        lastLoaded = snap;
        level = int(snap["level"].toInt(0));
    }
    void processPassedPtr(void* ptr) override { static_cast<PassRecord*>(ptr)->visited.push_back(name()); }

protected:
    ChainTestElement() = default;
    friend struct ::ObjectFactory;
};

#define CHAIN_TEST_CLASS(Name, Base)                             \
    class Name : public Base {                                   \
    public:                                                      \
        std::string className() const override { return #Name; } \
                                                                 \
    protected:                                                   \
        Name() = default;                                        \
        friend struct ::ObjectFactory;                           \
    };

CHAIN_TEST_CLASS(ChainTestX, ChainTestElement)
CHAIN_TEST_CLASS(ChainTestY, ChainTestElement)
CHAIN_TEST_CLASS(ChainTestZ, ChainTestElement)
CHAIN_TEST_CLASS(FamBase, ChainTestElement)
CHAIN_TEST_CLASS(FamElem, FamBase)
#undef CHAIN_TEST_CLASS

// A registered class that is not an element.
class ChainTestNotElement : public Object {
protected:
    ChainTestNotElement() = default;
    friend struct ::ObjectFactory;
};

// A manager of the FamBase family.
class FamManager : public ObjectChainManager {
public:
    static Ref<FamManager> make() { return makeObject<FamManager>(); }
    std::string elementClassName() const override { return "FamBase"; }

protected:
    FamManager() { setChainType("famChainType"); }
    friend struct ::ObjectFactory;
};

inline void registerChainTestClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto& r = ClassRegistry::shared();
        r.registerClass("ChainTestX", "ObjectChainObject", [] { return ObjectChainObject::makeElement<ChainTestX>(); });
        r.registerClass("ChainTestY", "ObjectChainObject", [] { return ObjectChainObject::makeElement<ChainTestY>(); });
        r.registerClass("ChainTestZ", "ObjectChainObject", [] { return ObjectChainObject::makeElement<ChainTestZ>(); });
        r.registerClass("FamBase", "ObjectChainObject", [] { return ObjectChainObject::makeElement<FamBase>(); });
        r.registerClass("FamElem", "FamBase", [] { return ObjectChainObject::makeElement<FamElem>(); });
        r.registerClass("ChainTestNotElement", "Object", [] { return makeObject<ChainTestNotElement>(); });
    });
}

// An element of the named class, made as the manager would.
inline Ref<ChainTestElement> makeTestElement(const std::string& className, const std::string& name = "") {
    registerChainTestClasses();
    auto element = ClassRegistry::shared().createAs<ChainTestElement>(className);
    if (element && !name.empty()) element->setName(name);
    return element;
}

#pragma once
// Creation by class name: snapshots' "className", plug-in types, chain elements, item kinds.

#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/foundation/Object.h"

class ClassRegistry {
public:
    using Factory = std::function<Ref<Object>()>;

    static ClassRegistry& shared();

    // Registers (or replaces) a class. superName is "" for a root class.
    void registerClass(const std::string& name, const std::string& superName, Factory factory);
    bool hasClass(const std::string& name) const;
    // A new instance, or nullptr for an unknown name or a class registered without a factory.
    Ref<Object> create(const std::string& name) const;
    template <class T>
    Ref<T> createAs(const std::string& name) const {
        return std::dynamic_pointer_cast<T>(create(name));
    }
    // name, its superclass, its superclass's superclass, ...; empty for an unknown name.
    std::vector<std::string> superclassChain(const std::string& name) const;
    bool isSubclassOf(const std::string& name, const std::string& base) const;
    std::vector<std::string> subclassesOf(const std::string& base) const;

private:
    struct Entry {
        std::string superName;
        Factory factory;
    };
    mutable std::shared_mutex lock_;
    std::unordered_map<std::string, Entry> classes_;
};

// One-time class initialisation: `static void classInit()` run under std::call_once.
#define JEXO_CLASS_INIT_ONCE(body)                \
    do {                                          \
        static std::once_flag jexoClassInitFlag_; \
        std::call_once(jexoClassInitFlag_, body); \
    } while (0)

// Registers a class with a default factory at load time:
//   JEXO_REGISTER_CLASS(ObjectChain, "Object", [] { return ObjectChain::make(); })
#define JEXO_REGISTER_CLASS(Class, superName, factory)                                                   \
    namespace {                                                                                          \
    const bool jexoRegistered_##Class = [] {                                                             \
        ClassRegistry::shared().registerClass(#Class, superName, [] { return Ref<Object>(factory()); }); \
        return true;                                                                                     \
    }();                                                                                                 \
    }

#pragma once
// Creation by class name: snapshots' "className", plug-in types, chain elements, item kinds.
// It is also the one catalogue of kinds: a kind registers itself in its own source file, with
// the number files store it as (where they do), its rank in a catalogue whose order matters, and
// the catalogue's own description of it; no base or manager lists its kinds.

#include <any>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/foundation/Object.h"

// What a kind adds to its class name.
struct ClassKind {
    std::optional<int64_t> storedNumber;  // the number files store the kind as, where they do
    int32_t rank = 0;                     // order in kindsOf(): lower first, then by name
    std::any detail;                      // the catalogue's own description of the kind
};

class ClassRegistry {
public:
    using Factory = std::function<Ref<Object>()>;
    using Kind = ClassKind;

    static ClassRegistry& shared();

    // Registers (or replaces) a class. superName is "" for a root class.
    void registerClass(const std::string& name, const std::string& superName, Factory factory, Kind kind = Kind());
    bool hasClass(const std::string& name) const;
    // Whether create() can make one: the class is registered with a factory.
    bool canCreate(const std::string& name) const;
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

    // The classes below base (base itself excluded), by rank, then by name.
    std::vector<std::string> kindsOf(const std::string& base) const;
    std::optional<int64_t> storedNumberOf(const std::string& name) const;
    // The class below base (or base itself) stored as number; "" for none.
    std::string classForStoredNumber(const std::string& base, int64_t number) const;
    // The description a class registered, or nullptr when it has none of type D.
    template <class D>
    std::shared_ptr<const D> detailOf(const std::string& name) const {
        auto held = heldDetail(name);
        const D* d = held ? std::any_cast<D>(held.get()) : nullptr;
        return d ? std::shared_ptr<const D>(held, d) : nullptr;
    }
    // The descriptions of type D of kindsOf(base), in that order.
    template <class D>
    std::vector<std::shared_ptr<const D>> detailsOf(const std::string& base) const {
        std::vector<std::shared_ptr<const D>> out;
        for (const auto& name : kindsOf(base))
            if (auto d = detailOf<D>(name)) out.push_back(std::move(d));
        return out;
    }

private:
    struct Entry {
        std::string superName;
        Factory factory;
        std::optional<int64_t> storedNumber;
        int32_t rank = 0;
        std::shared_ptr<const std::any> detail;  // shared, so a reader keeps it past a replacement
    };
    std::shared_ptr<const std::any> heldDetail(const std::string& name) const;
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

// Registers a kind at load time, with what ClassRegistry::Kind says of it:
//   JEXO_REGISTER_KIND(KXAVFFile, "KXFile", nullptr, (ClassRegistry::Kind{1, 10, KXFileClass{...}}))
// A factory of nullptr registers the kind without one (create() gives nullptr).
#define JEXO_REGISTER_KIND(Class, superName, factory, kind)                                              \
    namespace {                                                                                          \
    const bool jexoKindRegistered_##Class = [] {                                                         \
        ClassRegistry::shared().registerClass(#Class, superName, ClassRegistry::Factory(factory), kind); \
        return true;                                                                                     \
    }();                                                                                                 \
    }

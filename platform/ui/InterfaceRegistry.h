#pragma once
// Interfaces by name. A class that loads "an interface named like the class" registers a
// builder under that name; loading it makes the interface's views and controls, sets the
// owner's outlets and answers the top-level objects. Builders are C++ next to their class.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/foundation/Object.h"

namespace ui {
// Objects that want a call once their interface is complete (outlets set).
class InterfaceAwakable {
public:
    virtual ~InterfaceAwakable() = default;
    virtual void awakeFromNib() = 0;
};

class InterfaceRegistry {
public:
    // Makes the objects for `owner`, sets its outlets and answers the top-level objects.
    using Builder = std::function<std::vector<Ref<Object>>(const Ref<Object>& owner)>;

    static InterfaceRegistry& shared();

    // Registers (or replaces) the builder for an interface name.
    void registerInterface(const std::string& name, Builder builder);
    bool hasInterface(const std::string& name) const;
    std::vector<std::string> interfaceNames() const;
    // Builds the interface; then every top-level object and the owner that is an
    // InterfaceAwakable gets awakeFromNib. nullopt and an "err:" line for an unknown name.
    std::optional<std::vector<Ref<Object>>> loadInterface(const std::string& name, const Ref<Object>& owner);

private:
    mutable std::mutex lock_;
    std::unordered_map<std::string, Builder> builders_;
};
}  // namespace ui

// Registers a builder at load time: JEXO_REGISTER_INTERFACE(BlurInspector, [](const Ref<Object>& owner) {...})
#define JEXO_REGISTER_INTERFACE(Name, builder)                               \
    namespace {                                                              \
    const bool jexoInterfaceRegistered_##Name = [] {                         \
        ::ui::InterfaceRegistry::shared().registerInterface(#Name, builder); \
        return true;                                                         \
    }();                                                                     \
    }

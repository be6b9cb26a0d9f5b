#pragma once
// An image filter: inputs set by key, "outputImage" computed from them (lazily, as an image of
// the graph). Filters register by name with a constructor and a class-attribute dictionary, and
// are made by name; the built-in filters are registered before the first look-up.
//
// Inputs are declared by the filter with a kind: image inputs store what they are given
// (nothing included); parameters ignore nothing (the previous value stays) and refuse, with a
// log line, NaN and values of another kind.

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/coreimage/CIAttributes.h"
#include "platform/coreimage/CIImage.h"
#include "platform/coreimage/CIKernel.h"
#include "platform/coreimage/CISampler.h"
#include "platform/coreimage/CIValue.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class CIFilter : public Object {
    friend struct ::ObjectFactory;

public:
    // Gets the requested name; answers a new filter or nullptr.
    using Constructor = std::function<Ref<CIFilter>(const std::string& name)>;

    // Registers (or replaces) a name. The class attributes may be null; input keys given here
    // tell what a filter of the name declares without making one.
    static void registerFilterName(const std::string& name, Constructor constructor, const Value& classAttributes,
                                   std::vector<std::string> inputKeys = {});
    static bool isRegistered(const std::string& name);
    // A new filter of the registered name; nullptr for a name nobody registered or when the
    // constructor makes none (the constructor logs why).
    static Ref<CIFilter> filterWithName(const std::string& name);
    // Registered names whose categories hold every category given (all names for none), sorted.
    static std::vector<std::string> filterNamesInCategories(const std::vector<std::string>& categories);
    static std::vector<std::string> filterNamesInCategory(const std::string& category) {
        return filterNamesInCategories({category});
    }
    // The class attributes a name was registered with (null for an unknown name).
    static Value classAttributesForName(const std::string& name);
    // The input keys a name was registered with; nullopt for an unknown name or none given.
    static std::optional<std::vector<std::string>> classInputKeysForName(const std::string& name);

    const std::string& name() const { return name_; }
    void setName(const std::string& name) { name_ = name; }

    // The class attributes of the filter's registered name.
    virtual Value attributes() const;
    // Declared input keys, in declaration order.
    std::vector<std::string> inputKeys() const;
    std::vector<std::string> outputKeys() const { return {kCIOutputImageKey}; }
    // Every declared input whose attribute description has a default takes it.
    virtual void setDefaults();

    // False (with a log line) for a key the filter does not have, NaN, or a value of another
    // kind than the input's; nothing for a parameter is ignored (true, the value stays).
    virtual bool setValue(const CIValue& value, const std::string& key);
    // "outputImage" computes the output; an unknown key answers nothing.
    virtual CIValue valueForKey(const std::string& key);
    virtual Ref<CIImage> outputImage();

    // Filters that keep a reference to their host answer true; they hold it weakly.
    virtual bool answersSetCIFilterHolder() const { return false; }
    virtual void setCIFilterHolder(const Ref<Object>& holder) { (void)holder; }
    // Filters that carry state from frame to frame drop it; the others do nothing.
    virtual void resetState() {}

    std::string description() const override;

protected:
    enum class InputKind { Image, Number, Vector, Color, Transform };

    CIFilter() = default;
    void declareInput(const std::string& key, InputKind kind, const CIValue& initial = {});
    bool hasInput(const std::string& key) const;
    // Stores without the kind checks (for subclasses' own setters).
    void storeValue(const std::string& key, const CIValue& value);
    CIValue storedValue(const std::string& key) const;
    Ref<CIImage> imageForKey(const std::string& key) const { return storedValue(key).image(); }

    // The kernel applied over the domain (see CIKernel::applyWithExtent).
    static Ref<CIImage> apply(const Ref<CIKernel>& kernel, const std::vector<CIKernelArgument>& arguments,
                              const CIFilterShape& domain);

private:
    struct Input {
        InputKind kind;
        CIValue value;
    };
    std::string name_;
    mutable std::mutex valuesMutex_;
    std::vector<std::string> inputOrder_;
    std::map<std::string, Input> inputs_;
};

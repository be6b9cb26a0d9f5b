/*
 * Keeps a process-wide table from filter names to constructors and class attributes, and
 * implements the keyed inputs that a filter instance computes its output from. A subclass declares
 * its inputs first, callers then set them by key, and asking for the output key runs the virtual
 * outputImage. Two kinds of lock are at work: a shared mutex around the table and a plain,
 * non-recursive mutex in each filter around its inputs. Neither is held while a constructor or
 * outputImage runs, so both may call back into this code.
 */
#include "platform/coreimage/CIFilter.h"

#include <algorithm>
#include <cmath>
#include <shared_mutex>

#include "platform/coreimage/private/CIBuiltins.h"
#include "platform/foundation/Log.h"

namespace {

struct Entry {
    CIFilter::Constructor constructor;
    Value attributes;
    std::vector<std::string> inputKeys;  // empty: not given
};

// Filled with the built-in filters by its constructor, so a later registration under the same name
// replaces the built-in one. The built-ins get no input keys here.
struct Registry {
    std::shared_mutex mutex;
    std::map<std::string, Entry> entries;
    Registry() {
        for (auto& builtin : ci::detail::builtinFilters())
            entries[builtin.name] = {std::move(builtin.constructor), std::move(builtin.attributes), {}};
    }
};

// The first call builds the table; C++ makes the initialisation of a local static run once even
// when several threads arrive together.
Registry& registry() {
    // Never destroyed: loader threads of the media library may still ask for filters while the
    // process exits.
    static Registry* r = new Registry;
    return *r;
}

// The numbers are the positions in CIFilter::InputKind, passed as int because that enum is
// protected. Reordering InputKind means renumbering these cases.
bool kindAccepts(int kind, const CIValue& value) {
    using K = CIValue::Kind;
    switch (kind) {
        case 1: return value.kind() == K::Number;
        case 2: return value.kind() == K::Vector;
        case 3: return value.kind() == K::Color;
        case 4: return value.kind() == K::Transform;
        // Kind 0, an image input, which alone takes a null value: that is how an image is removed
        // from a filter.
        default: return value.kind() == K::Image || value.isNull();
    }
}

// Refuses infinities as well as NaN, in any component. Values without numbers, such as images and
// null, pass.
bool finite(const CIValue& value) {
    switch (value.kind()) {
        case CIValue::Kind::Number: return std::isfinite(value.number());
        case CIValue::Kind::Vector:
            for (size_t i = 0; i < 4; ++i)
                if (!std::isfinite(value.vector().valueAtIndex(i))) return false;
            return true;
        case CIValue::Kind::Color: {
            const CIColor& c = value.color();
            return std::isfinite(c.red()) && std::isfinite(c.green()) && std::isfinite(c.blue()) &&
                   std::isfinite(c.alpha());
        }
        case CIValue::Kind::Transform: {
            const gfx::AffineTransform& t = value.transform();
            return std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.c) && std::isfinite(t.d) &&
                   std::isfinite(t.tx) && std::isfinite(t.ty);
        }
        default: return true;
    }
}

}  // namespace

// Filters already made look their attributes up by name on each call, so replacing an entry
// changes what they report too.
void CIFilter::registerFilterName(const std::string& name, Constructor constructor, const Value& classAttributes,
                                  std::vector<std::string> inputKeys) {
    Registry& r = registry();
    std::unique_lock lock(r.mutex);
    r.entries[name] = {std::move(constructor), classAttributes, std::move(inputKeys)};
}

bool CIFilter::isRegistered(const std::string& name) {
    Registry& r = registry();
    std::shared_lock lock(r.mutex);
    return r.entries.count(name) > 0;
}

Ref<CIFilter> CIFilter::filterWithName(const std::string& name) {
    Constructor constructor;
    {
        Registry& r = registry();
        std::shared_lock lock(r.mutex);
        auto it = r.entries.find(name);
        if (it == r.entries.end()) return nullptr;
        // Copied out so that the call below needs neither the lock nor the entry, which another
        // thread may replace meanwhile.
        constructor = it->second.constructor;
    }
    // Constructors may look up other filters (a filter made of filters), so no lock here.
    Ref<CIFilter> filter = constructor ? constructor(name) : nullptr;
    // A name set by the constructor wins, and attributes() then looks up that name rather than the
    // requested one.
    if (filter && filter->name_.empty()) filter->name_ = name;
    return filter;
}

// Tests each entry for all the given categories; with an empty list the inner loop never clears
// the flag and every name is returned. The order comes from the map, which sorts by name.
std::vector<std::string> CIFilter::filterNamesInCategories(const std::vector<std::string>& categories) {
    Registry& r = registry();
    std::shared_lock lock(r.mutex);
    std::vector<std::string> names;
    for (const auto& [name, entry] : r.entries) {
        const Value& list = entry.attributes[kCIAttributeFilterCategories];
        bool all = true;
        for (const std::string& category : categories) {
            bool found = false;
            for (size_t i = 0; i < list.size(); ++i) found = found || list.at(i).asString() == category;
            all = all && found;
        }
        if (all) names.push_back(name);
    }
    return names;
}

Value CIFilter::classAttributesForName(const std::string& name) {
    Registry& r = registry();
    std::shared_lock lock(r.mutex);
    auto it = r.entries.find(name);
    return it == r.entries.end() ? Value() : it->second.attributes;
}

// An empty key list counts as not given, so a built-in name answers nullopt until it is registered
// again with keys.
std::optional<std::vector<std::string>> CIFilter::classInputKeysForName(const std::string& name) {
    Registry& r = registry();
    std::shared_lock lock(r.mutex);
    auto it = r.entries.find(name);
    if (it == r.entries.end() || it->second.inputKeys.empty()) return std::nullopt;
    return it->second.inputKeys;
}

Value CIFilter::attributes() const { return classAttributesForName(name_); }

std::vector<std::string> CIFilter::inputKeys() const {
    std::lock_guard lock(valuesMutex_);
    return inputOrder_;
}

// Works on a copy of the keys, since setValue takes the same mutex for each one. Going through the
// virtual setValue means defaults meet the same checks, and any override, as values from callers.
// An input without a default, or whose default converts to null, keeps its value.
void CIFilter::setDefaults() {
    const Value attrs = attributes();
    for (const std::string& key : inputKeys()) {
        const Value& description = attrs[key];
        if (!description.has(kCIAttributeDefault)) continue;
        CIValue value = CIValue::fromPropertyList(description[kCIAttributeDefault], description);
        if (!value.isNull()) setValue(value, key);
    }
}

bool CIFilter::setValue(const CIValue& value, const std::string& key) {
    std::unique_lock lock(valuesMutex_);
    auto it = inputs_.find(key);
    if (it == inputs_.end()) {
        // Released before logging, so that the log call does not hold up other users of the
        // inputs.
        lock.unlock();
        KXLog("\t\terr: CIFilter::setValue - %s has no input \"%s\"", name_.c_str(), key.c_str());
        return false;
    }
    Input& input = it->second;
    // Must come before the kind check, which would refuse null for a parameter: setting null on a
    // Number input holding 5 answers true and leaves 5.
    if (input.kind != InputKind::Image && value.isNull()) return true;
    if (!kindAccepts(int(input.kind), value) || !finite(value)) {
        lock.unlock();
        KXLog("\t\terr: CIFilter::setValue - %s: refused %s for \"%s\"", name_.c_str(), value.description().c_str(),
              key.c_str());
        return false;
    }
    input.value = value;
    return true;
}

// The output is computed anew on each request and is not stored with the inputs. It runs without
// valuesMutex_, because an outputImage that reads its inputs through storedValue locks it again.
CIValue CIFilter::valueForKey(const std::string& key) {
    if (key == kCIOutputImageKey) return CIValue(outputImage());
    return storedValue(key);
}

Ref<CIImage> CIFilter::outputImage() { return nullptr; }

std::string CIFilter::description() const { return "<CIFilter " + name_ + ">"; }

// Declaring a key again replaces its kind and value but keeps its first place in the order, so
// inputKeys never lists it twice. The initial value is not checked against the kind.
void CIFilter::declareInput(const std::string& key, InputKind kind, const CIValue& initial) {
    std::lock_guard lock(valuesMutex_);
    if (!inputs_.count(key)) inputOrder_.push_back(key);
    inputs_[key] = {kind, initial};
}

bool CIFilter::hasInput(const std::string& key) const {
    std::lock_guard lock(valuesMutex_);
    return inputs_.count(key) > 0;
}

// A key that was not declared is dropped without a log line.
void CIFilter::storeValue(const std::string& key, const CIValue& value) {
    std::lock_guard lock(valuesMutex_);
    auto it = inputs_.find(key);
    if (it != inputs_.end()) it->second.value = value;
}

// Returns a copy, so the result stays valid when another thread sets the input afterwards.
CIValue CIFilter::storedValue(const std::string& key) const {
    std::lock_guard lock(valuesMutex_);
    auto it = inputs_.find(key);
    return it == inputs_.end() ? CIValue() : it->second.value;
}

// A missing kernel gives no image instead of a crash, so callers can pass on a failed kernel load
// directly.
Ref<CIImage> CIFilter::apply(const Ref<CIKernel>& kernel, const std::vector<CIKernelArgument>& arguments,
                             const CIFilterShape& domain) {
    if (!kernel) return nullptr;
    return kernel->applyWithExtent(domain, arguments);
}

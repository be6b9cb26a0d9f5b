/*
 * Holds one asset's descriptive fields and converts them to and from a dictionary snapshot. The
 * text fields, categories and nested snapshot share fieldLock_, and their getters return copies,
 * so a caller never holds a reference into guarded data. The comparisons fetch both names through
 * the locking getter, one after the other, so two assets are never locked at the same time.
 */
#include "app/assets/AssetRef.h"

#include <algorithm>
#include <cstdio>

#include "app/foundation/containers/NamedMutLockArray.h"

namespace {
std::atomic<uint64_t> lastUniqueIndex{0};

void setIfString(AssetRef::Name& field, const Value& v) {
    if (v.isString()) field = v.asString();
}
}  // namespace

// The increment is atomic, so threads asking together get different numbers. The first one is 1,
// as the counter starts at 0.
uint64_t AssetRef::getUniqueIndex() { return ++lastUniqueIndex; }

Ref<AssetRef> AssetRef::createWithType(int64_t type) { return makeObject<AssetRef>(type); }

AssetRef::AssetRef(int64_t type) : type_(type), uniqueID_(getUniqueIndex()) {}

AssetRef::Name AssetRef::name() const {
    std::lock_guard lock(fieldLock_);
    return name_;
}

void AssetRef::setName(const Name& name) {
    std::lock_guard lock(fieldLock_);
    name_ = name;
}

AssetRef::Name AssetRef::fxDescription() const {
    std::lock_guard lock(fieldLock_);
    return fxDescription_;
}

void AssetRef::setFxDescription(const Name& text) {
    std::lock_guard lock(fieldLock_);
    fxDescription_ = text;
}

std::vector<std::string> AssetRef::categories() const {
    std::lock_guard lock(fieldLock_);
    return categories_ ? *categories_ : std::vector<std::string>{};
}

void AssetRef::addCategory(const std::string& category) {
    std::lock_guard lock(fieldLock_);
    if (!categories_) categories_.emplace();
    categories_->push_back(category);
}

Value AssetRef::assetSnapDict() const {
    std::lock_guard lock(fieldLock_);
    return assetSnapDict_;
}

void AssetRef::setAssetSnapDict(const Value& snap) {
    std::lock_guard lock(fieldLock_);
    // Anything but a dictionary clears the field, and createSnapshot then leaves the key out.
    assetSnapDict_ = snap.isDictionary() ? snap : Value();
}

AssetRef::Name AssetRef::resourceName() const {
    std::lock_guard lock(fieldLock_);
    return resourceName_;
}

void AssetRef::setResourceName(const Name& name) {
    std::lock_guard lock(fieldLock_);
    resourceName_ = name;
}

Value AssetRef::createSnapshot() const {
    // These three come from their own getters before the lock is taken. The optional fields below
    // are written only when set, so a missing key means unset, not empty.
    Value snap = Value::dictionary({{"type", type()}, {"deletable", deletable()}, {"enabled", enabled()}});
    std::lock_guard lock(fieldLock_);
    if (name_) snap.set("name", *name_);
    if (fxDescription_) snap.set("fxDescription", *fxDescription_);
    if (categories_) {
        Value list = Value::array();
        for (const std::string& c : *categories_) list.push_back(c);
        snap.set("categories", std::move(list));
    }
    if (!assetSnapDict_.isNull()) snap.set("assetSnapDict", assetSnapDict_);
    if (resourceName_) snap.set("resourceName", *resourceName_);
    return snap;
}

void AssetRef::loadSnapshot(const Value& snap) {
    if (!snap.isDictionary()) return;
    // A key that is missing or of the wrong type leaves the current value alone. The type is cut
    // to 32 bits and widened again.
    if (const Value& v = snap["type"]; v.isInteger()) setType(int64_t(int32_t(v.toInt())));
    if (const Value& v = snap["deletable"]; v.isNumber()) setDeletable(v.toBool());
    if (const Value& v = snap["enabled"]; v.isNumber()) setEnabled(v.toBool());
    std::lock_guard lock(fieldLock_);
    setIfString(name_, snap["name"]);
    setIfString(fxDescription_, snap["fxDescription"]);
    if (const Value& list = snap["categories"]; list.isArray()) {
        // Loaded categories are merged into those already there, not swapped for them: {Blur}
        // loading {Blur, Film} becomes {Blur, Film}. The duplicate check is made here because
        // addCategory has none.
        if (!categories_) categories_.emplace();
        for (const Value& c : list.asArray())
            if (c.isString() && std::find(categories_->begin(), categories_->end(), c.asString()) == categories_->end())
                categories_->push_back(c.asString());
    }
    if (const Value& v = snap["assetSnapDict"]; v.isDictionary()) assetSnapDict_ = v;
    setIfString(resourceName_, snap["resourceName"]);
}

// Two nameless assets compare equal, and a nameless one against "Blur" gives -1.
int AssetRef::nameCompare(const AssetRef& other) const {
    const Name mine = name(), theirs = other.name();
    if (!mine && !theirs) return 0;
    if (!mine) return -1;
    if (!theirs) return 1;
    return named_arrays::caseInsensitiveCompare(*mine, *theirs);
}

int AssetRef::typeAndNameCompare(const AssetRef& other) const {
    // The type number decides first, so type 2 precedes type 5 whatever their names.
    if (type() != other.type()) return type() < other.type() ? -1 : 1;
    // Within a type a nameless asset comes last, where by name alone it comes first.
    const Name mine = name(), theirs = other.name();
    if (!mine || !theirs) return mine ? -1 : theirs ? 1 : 0;
    return named_arrays::caseInsensitiveCompare(*mine, *theirs);
}

std::string AssetRef::typedDescription(const char* kind) const {
    return "<" + std::string(kind) + ":" + std::to_string(type()) + ":" + name().value_or("(null)") + ">";
}

std::string AssetRef::description() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    const Name n = name();
    return "<AssetRef " + std::string(address) + ": " + (n ? *n : "(null)") + ">";
}

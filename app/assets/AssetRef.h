#pragma once
// One item of the asset library: its kind (a type code the controllers and effect makers
// interpret), a name by which library files and favourites refer to it, the user's settings
// (enabled, description, categories, stored content) and where its content comes from. The
// snapshot is what library files hold; it carries no unique ID and no missing flag. The
// object-valued fields are guarded so that a reader never sees a half-replaced value.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class AssetRef : public Object {
    friend struct ::ObjectFactory;

public:
    using Name = std::optional<std::string>;  // nullopt: no name

    static Ref<AssetRef> createWithType(int64_t type);
    // The next unique ID of this run (the first is 1). Not synchronised beyond atomicity.
    static uint64_t getUniqueIndex();

    // {"type", "name", "deletable", "fxDescription", "enabled", "categories", "assetSnapDict",
    // "resourceName"}; optional keys only when set.
    virtual Value createSnapshot() const;
    // Applies each present key of the right kind; others leave their field unchanged. New
    // categories are appended, existing ones never removed.
    virtual void loadSnapshot(const Value& snap);

    // -1, 0, 1: case-insensitive by name, an unnamed asset first.
    int nameCompare(const AssetRef& other) const;
    // By type, then as nameCompare.
    int typeAndNameCompare(const AssetRef& other) const;
    std::string description() const override;

    int64_t type() const { return type_.load(); }
    void setType(int64_t type) { type_.store(type); }
    uint64_t uniqueID() const { return uniqueID_.load(); }
    void setUniqueID(uint64_t id) { uniqueID_.store(id); }
    Name name() const;
    virtual void setName(const Name& name);
    bool deletable() const { return deletable_.load(); }
    void setDeletable(bool flag) { deletable_.store(flag); }
    Name fxDescription() const;
    void setFxDescription(const Name& text);
    bool enabled() const { return enabled_.load(); }
    void setEnabled(bool flag) { enabled_.store(flag); }
    std::vector<std::string> categories() const;
    void addCategory(const std::string& category);
    // A chain snapshot, or null.
    Value assetSnapDict() const;
    void setAssetSnapDict(const Value& snap);
    Name resourceName() const;
    void setResourceName(const Name& name);
    bool missing() const { return missing_.load(); }
    void setMissing(bool flag) { missing_.store(flag); }

protected:
    explicit AssetRef(int64_t type);
    // "<kind:type:name>", the description of the asset kinds that show their type.
    std::string typedDescription(const char* kind) const;

private:
    std::atomic<int64_t> type_;
    std::atomic<uint64_t> uniqueID_;
    std::atomic<bool> deletable_{false}, enabled_{true}, missing_{false};
    mutable std::mutex fieldLock_;  // guards the fields below
    Name name_, fxDescription_, resourceName_;
    std::optional<std::vector<std::string>> categories_;
    Value assetSnapDict_;
};

#pragma once
// A lock-guarded array with a name, for lists the user names (favourite lists and the like),
// sorted with nameCompare.

#include <mutex>
#include <optional>
#include <string>

#include "platform/basics/MutLockArray.h"

namespace named_arrays {
// Case-insensitive ordering of two names: -1, 0 or 1.
int caseInsensitiveCompare(const std::string& a, const std::string& b);
}  // namespace named_arrays

template <class T>
class NamedMutLockArray : public MutLockArray<T> {
public:
    using Name = std::optional<std::string>;  // nullopt: no name

    static Ref<NamedMutLockArray> make() { return initWithCapacity(0); }
    static Ref<NamedMutLockArray> create() { return initWithCapacity(0); }
    static Ref<NamedMutLockArray> initWithCapacity(size_t capacity) { return makeObject<NamedMutLockArray>(capacity); }
    static Ref<NamedMutLockArray> arrayWithCapacity(size_t capacity) { return initWithCapacity(capacity); }

    Name name() const {
        std::lock_guard guard(nameLock_);
        return name_;
    }
    void setName(const Name& name) {
        std::lock_guard guard(nameLock_);
        name_ = name;
    }

    // An unnamed array sorts after a named one; names compare case-insensitively.
    int nameCompare(const NamedMutLockArray& other) const {
        Name mine = name(), theirs = other.name();
        if (!mine) return 1;
        if (!theirs) return -1;
        return named_arrays::caseInsensitiveCompare(*mine, *theirs);
    }

    std::string description() const override {
        Name n = name();
        std::string text = "<NamedMutLockArray: " + (n ? *n : std::string("(null)")) + ", (";
        bool first = true;
        for (const auto& member : this->lockCreateArrayCopy()) {
            text += (first ? "" : ", ") + member->description();
            first = false;
        }
        return text + ")>";
    }

protected:
    explicit NamedMutLockArray(size_t capacity) : MutLockArray<T>(capacity) {}
    friend struct ::ObjectFactory;

private:
    mutable std::mutex nameLock_;
    Name name_;
};

#pragma once
// A holder of one object, held strongly (setObject) or as a zeroing weak reference
// (setHoldRObject). object() answers nullptr once a weakly held object is gone. Reads and
// writes are safe from any thread, also while the held object is destroyed on another one.

#include <mutex>
#include <optional>

#include "platform/basics/LockedCollection.h"
#include "platform/foundation/Object.h"

class ObjectHolder : public Object {
public:
    static Ref<ObjectHolder> make();
    // A holder of obj held strongly; nullptr for no object.
    static Ref<ObjectHolder> initWithObject(const Ref<Object>& obj);
    // A holder of obj held weakly. A nullptr obj gives an empty holder (callers keep the
    // holder and set an object later).
    static Ref<ObjectHolder> initWithHoldRObject(const Ref<Object>& obj);

    void setObject(const Ref<Object>& obj);
    void setHoldRObject(const Ref<Object>& obj);
    // Interfaces that do not derive from Object are held through the object behind them.
    template <class U>
    requires(!std::is_convertible_v<U*, Object*>) void setObject(const Ref<U>& obj) {
        setObject(basics::asObject(obj));
    }
    template <class U>
    requires(!std::is_convertible_v<U*, Object*>) void setHoldRObject(const Ref<U>& obj) {
        setHoldRObject(basics::asObject(obj));
    }

    // The held object, kept alive for the caller, or nullptr.
    Ref<Object> object() const;
    // The held object as a T, or nullptr when there is none or it is not a T.
    template <class T>
    Ref<T> objectAs() const {
        return std::dynamic_pointer_cast<T>(object());
    }

    bool holdsWeakly() const;
    // Whether the holder holds ptr: true also for a weakly held object that is being torn
    // down right now (its last owner is gone, its teardown still runs), so an object can
    // remove its own holder from a registry in prepareToBeDeleted; never for a new object
    // that happens to reuse a gone object's address.
    bool holdsIdenticalPtr(const Object* ptr) const;
    // True when there is no object (never set, cleared, or a weak one that is gone).
    // Never makes a strong reference: a purge under an array's lock must not end up holding the
    // last one (its release would run the member's teardown, which leaves that array, there).
    bool isEmpty() const;
    // nullopt while an object is held; once there is none, the identity of the object last set
    // (nullptr when none was set or it was cleared). Never makes a strong reference, as isEmpty.
    std::optional<const Object*> goneIdentity() const;

    bool deleted() const { return deleted_.load(std::memory_order_acquire); }
    void setDeleted(bool deleted) { deleted_.store(deleted, std::memory_order_release); }
    void prepareToBeDeleted() override;
    std::string description() const override;

protected:
    ObjectHolder() = default;
    friend struct ::ObjectFactory;

private:
    mutable std::mutex lock_;
    Ref<Object> strong_;
    WeakRef<Object> weak_;
    const Object* address_ = nullptr;  // identity of the object last set, kept after it is gone
    bool weakly_ = false;
    std::atomic<bool> deleted_{false};
};

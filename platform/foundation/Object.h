#pragma once
// Root of every class: shared ownership, zeroing weak references, a teardown hook that
// runs before the destructor, and a class name.

#include <atomic>
#include <memory>
#include <string>
#include <utility>

template <class T>
using Ref = std::shared_ptr<T>;
template <class T>
using WeakRef = std::weak_ptr<T>;

inline constexpr long kNotFound = -1;

struct ObjectFactory;

class Object : public std::enable_shared_from_this<Object> {
public:
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Class name as registered, or the demangled C++ name.
    virtual std::string className() const;
    virtual std::string description() const;

    // Releases views, timers, registrations and observers. Idempotent: every override checks
    // objectDeleted() first and chains to its base; Object's own version sets the flag.
    // The factory deleter runs it before the destructor when it has not run yet.
    virtual void prepareToBeDeleted();
    bool objectDeleted() const { return objectDeleted_.load(std::memory_order_acquire); }

    template <class T>
    Ref<T> selfRef() {
        return std::dynamic_pointer_cast<T>(shared_from_this());
    }
    template <class T>
    WeakRef<T> weakSelf() {
        return selfRef<T>();
    }

protected:
    Object() = default;

private:
    std::atomic<bool> objectDeleted_{false};
};

// Makes objects whose deleter runs prepareToBeDeleted() before the destructor. Classes with
// protected constructors declare `friend struct ::ObjectFactory;` (qualified, so it also
// works inside namespaces).
struct ObjectFactory {
    template <class T, class... Args>
    static Ref<T> create(Args&&... args) {
        T* raw = new T(std::forward<Args>(args)...);
        return Ref<T>(raw, [](T* p) {
            if (!p->objectDeleted()) p->prepareToBeDeleted();
            delete p;
        });
    }
    // The same, with the control block (the reference counts) from alloc.
    template <class T, class Alloc, class... Args>
    static Ref<T> createAllocated(const Alloc& alloc, Args&&... args) {
        T* raw = new T(std::forward<Args>(args)...);
        return Ref<T>(
            raw,
            [](T* p) {
                if (!p->objectDeleted()) p->prepareToBeDeleted();
                delete p;
            },
            alloc);
    }
};

template <class T, class... Args>
Ref<T> makeObject(Args&&... args) {
    return ObjectFactory::create<T>(std::forward<Args>(args)...);
}

// Pointer identity helpers for containers of Ref<T>.
template <class A, class B>
inline bool identical(const Ref<A>& a, const Ref<B>& b) {
    return static_cast<const void*>(a.get()) == static_cast<const void*>(b.get());
}

#pragma once
// An allocator whose blocks start on a cache line and fill whole lines of their own, for
// objects that one thread writes (or reads) for every message while other threads write their
// own: a block that shared a line with a neighbour made by another thread would bounce that
// line between their cores. Like the object factory's deleter, it runs prepareToBeDeleted
// before an object's destructor. The byte before a block holds its offset from the start of the
// allocation.

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "platform/foundation/Object.h"

template <class T>
struct LineAllocator {
    using value_type = T;
    static constexpr size_t kLine = 64;
    static_assert(alignof(T) <= kLine);
    LineAllocator() = default;
    template <class U>
    LineAllocator(const LineAllocator<U>&) {}  // NOLINT(google-explicit-constructor)
    T* allocate(size_t n) {
        if (n > (SIZE_MAX - 2 * kLine) / sizeof(T)) throw std::bad_array_new_length();
        const size_t bytes = (n * sizeof(T) + kLine - 1) / kLine * kLine;
        auto* raw = static_cast<unsigned char*>(::operator new(bytes + kLine));
        const size_t offset = kLine - reinterpret_cast<uintptr_t>(raw) % kLine;  // 1 .. kLine
        unsigned char* block = raw + offset;
        block[-1] = static_cast<unsigned char>(offset - 1);
        return reinterpret_cast<T*>(block);
    }
    void deallocate(T* p, size_t) {
        auto* block = reinterpret_cast<unsigned char*>(p);
        ::operator delete(block - (size_t(block[-1]) + 1));
    }
    template <class U>
    void destroy(U* p) {
        if constexpr (std::is_base_of_v<Object, U>)
            if (!p->objectDeleted()) p->prepareToBeDeleted();
        p->~U();
    }
    template <class U>
    bool operator==(const LineAllocator<U>&) const {
        return true;
    }
};

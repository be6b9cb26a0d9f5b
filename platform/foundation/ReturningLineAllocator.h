#pragma once
// A LineAllocator whose blocks go back to the thread that made them. An object made on one
// thread and let go on another (a node keeps its last message until the next sender's arrives)
// would otherwise be freed into the freeing thread's own cache and become that thread's next
// block, so that after a while the threads' blocks lie interleaved, a few lines apart, and the
// cores' prefetchers pull each other's lines. Each thread has a return list; a block remembers
// its maker's list in the padding before it (with the byte that gives its offset). A thread that
// lets go of another thread's block pushes it onto the maker's list (lock-free); the maker frees
// what was returned just before its next allocation, so that allocation takes the block back and
// ::operator new is still called once a block. A thread at exit closes its list and frees what is
// on it; a push onto a closed list frees the block directly; a later thread reuses a closed list.
// Lists are never freed.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

#include "platform/foundation/LineAllocator.h"

namespace line_return {

// A stack of returned blocks, linked through their first word; closedMark() once its thread ended.
struct alignas(64) List {
    std::atomic<void*> head{nullptr};
};
inline void* closedMark() { return reinterpret_cast<void*>(uintptr_t(1)); }

// ::operator new gives at least 16-byte alignment, so a block aligned on a line has at least 16
// bytes before it in its allocation: the maker's list and the offset byte.
static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= 16);
inline List*& makerOf(unsigned char* block) { return *reinterpret_cast<List**>(block - 16); }
inline void freeBlock(unsigned char* block) { ::operator delete(block - (size_t(block[-1]) + 1)); }

inline void freeChain(void* head) {
    while (head) {
        auto* block = static_cast<unsigned char*>(head);
        head = *static_cast<void**>(head);
        freeBlock(block);
    }
}

struct Registry {
    std::mutex mutex;
    std::vector<List*> closed;  // lists whose threads ended, for the next threads
};
inline Registry& registry() {
    static Registry* const lists = new Registry;  // never destroyed: threads may end after exit's destructors
    return *lists;
}

// The calling thread's list: none yet, open, or closed by its exit (blocks made after that have
// no list and are freed wherever they are let go).
enum class State : uint8_t { None, Open, Exited };
inline thread_local List* current = nullptr;
inline thread_local State state = State::None;

struct Closer {
    ~Closer() {
        List* list = current;
        current = nullptr;
        state = State::Exited;
        freeChain(list->head.exchange(closedMark(), std::memory_order_acq_rel));
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        r.closed.push_back(list);
    }
};

inline List* open() {
    List* list = nullptr;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        if (!r.closed.empty()) {
            list = r.closed.back();
            r.closed.pop_back();
        }
    }
    if (!list) list = new List;
    // Pushers only ever add to an open list: while it was closed they freed their blocks.
    list->head.store(nullptr, std::memory_order_release);
    current = list;
    state = State::Open;
    thread_local Closer closer;
    return list;
}

// The calling thread's list, after freeing what was returned to it; nullptr after its exit.
inline List* takeBack() {
    List* list = current;
    if (!list) {
        if (state == State::Exited) return nullptr;
        list = open();
    }
    if (list->head.load(std::memory_order_relaxed)) freeChain(list->head.exchange(nullptr, std::memory_order_acquire));
    return list;
}

inline void letGo(unsigned char* block) {
    List* maker = makerOf(block);
    if (!maker || maker == current) return freeBlock(block);
    void* head = maker->head.load(std::memory_order_relaxed);
    do {
        if (head == closedMark()) return freeBlock(block);
        *reinterpret_cast<void**>(block) = head;
    } while (!maker->head.compare_exchange_weak(head, block, std::memory_order_release, std::memory_order_relaxed));
}

}  // namespace line_return

template <class T>
struct ReturningLineAllocator : LineAllocator<T> {
    using value_type = T;
    using LineAllocator<T>::kLine;
    static_assert(sizeof(T) >= sizeof(void*));  // a returned block links through its first word
    ReturningLineAllocator() = default;
    template <class U>
    ReturningLineAllocator(const ReturningLineAllocator<U>&) {}  // NOLINT(google-explicit-constructor)
    T* allocate(size_t n) {
        line_return::List* list = line_return::takeBack();
        auto* block = reinterpret_cast<unsigned char*>(LineAllocator<T>::allocate(n));
        line_return::makerOf(block) = list;
        return reinterpret_cast<T*>(block);
    }
    void deallocate(T* p, size_t) { line_return::letGo(reinterpret_cast<unsigned char*>(p)); }
    template <class U>
    bool operator==(const ReturningLineAllocator<U>&) const {
        return true;
    }
};

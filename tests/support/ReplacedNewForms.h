#pragma once
// For a test that replaces the global `operator new(size_t)` and `operator delete(void*)`:
// routes the array and nothrow forms to those two, so a block the library asks for with one of
// them (std::stable_sort's buffer takes nothrow new) comes from, and goes back to, the test's
// allocator rather than the runtime's. Include once, in the file that replaces the two.
#include <cstddef>
#include <new>

void* operator new[](std::size_t n) { return ::operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return ::operator new(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t& tag) noexcept { return ::operator new(n, tag); }
void operator delete[](void* p) noexcept { ::operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { ::operator delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { ::operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { ::operator delete(p); }

#pragma once
// Hands the heap's free memory back to the system (glibc's malloc_trim). Nothing in a sanitizer
// build: its allocator is not glibc's, whose arenas malloc_trim would walk.

#include <malloc.h>

namespace heap {
inline void trim() {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    malloc_trim(0);
#endif
}
}  // namespace heap

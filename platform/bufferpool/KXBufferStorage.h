#pragma once
// The storage behind buffer views (used by the pool and the buffer sources only).

#include <mutex>

#include "platform/bufferpool/KXBuffer.h"
#include "platform/gl/Context.h"
#include "platform/gl/Surface.h"

struct KXBuffer::Storage {
    Storage(const WeakRef<KXBufferPool>& pool, const WeakRef<gl::Context>& context) : pool(pool), context(context) {}
    ~Storage();
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    // A shared handle whose last release hands the storage back to its pool (or frees it).
    static std::shared_ptr<Storage> share(std::unique_ptr<Storage> storage);
    // Free for reuse: a surface must not be read by anyone else any more.
    bool reusable() const;

    mutable std::mutex mutex;  // every field below
    KXBufferDescriptor desc;
    gfx::Size size;
    gfx::Size backingSize;
    int32_t backingID = KXBufferBacking_None;
    KXBufferBackingReleaseCallback releaseCallback = nullptr;
    void* releaseContext = nullptr;
    Ref<Object> releaseContextObject;
    Ref<gl::Surface> localSurface;
    Ref<gl::Surface> remoteSurface;
    bool surfaceUseCounted = false;  // the remote surface's use count was raised for this storage
    Ref<Object> bitmapRep;
    bool preferDeletion = false;
    void* cpu = nullptr;
    size_t cpuBytesPerRow = 0;  // 0: tightly packed
    size_t cpuBytes = 0;        // 0: not known
    bool ownsCPU = false;       // calloc'd by the pool
    bool ownsGLObject = false;  // desc.texName was made by the pool and is deleted with the storage
    const WeakRef<KXBufferPool> pool;
    const WeakRef<gl::Context> context;
};

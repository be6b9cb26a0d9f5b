/*
 * Builds surfaces over either a GL texture or a mapped memfd, and tears both kinds down through
 * one path. The factories check their input, fill in the surface and hand it to registered() last,
 * which gives it the ID that SurfaceRegistry resolves. createSharedMemory and openSharedMemory
 * differ in where the descriptor comes from and meet in mapShared, which owns it from then on. The
 * fence has its own mutex and the use count is atomic, so both may be touched from several
 * threads.
 */
#include "platform/gl/Surface.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/foundation/Log.h"
#include "platform/gl/Fence.h"
#include "platform/gl/SurfaceRegistry.h"
#include "platform/gl/Texture.h"

namespace gl {
namespace {
constexpr int kRequiredSeals = F_SEAL_SHRINK;
}

// Must come last in a factory: once add() returns, another thread can look the surface up, so its
// fields have to be final by then.
Ref<Surface> Surface::registered(Ref<Surface> surface) {
    surface->surfaceID_ = SurfaceRegistry::shared()->add(surface);
    return surface;
}

Ref<Surface> Surface::createTextureBacked(int width, int height, GLenum target, GLenum internalFormat) {
    return createWithTexture(Texture::create(target, width, height, internalFormat));
}

Ref<Surface> Surface::createWithTexture(const Ref<Texture>& texture) {
    if (!texture) return nullptr;
    auto surface = makeObject<Surface>();
    surface->texture_ = texture;
    surface->width_ = texture->width();
    surface->height_ = texture->height();
    return registered(surface);
}

// Widening to 64 bits before multiplying keeps the product exact: 65536 rows of 65536 bytes is
// 2^32, which would wrap in 32 bits. 1080 rows of 7680 bytes give 8294400, well below the limit.
bool Surface::validSharedSize(const char* caller, int width, int height, int bytesPerRow) {
    if (width >= 1 && height >= 1 && bytesPerRow >= width &&
        uint64_t(height) * uint64_t(bytesPerRow) <= kMaxSharedBytes) {
        return true;
    }
    KXLog("err: gl::Surface::%s: bad layout %d x %d, %d bytes per row", caller, width, height, bytesPerRow);
    return false;
}

// Owns fd from the call on: a failed mapping closes it, a good one stores it in the surface until
// teardown. Callers must have passed validSharedSize first.
Ref<Surface> Surface::mapShared(int fd, int width, int height, int bytesPerRow) {
    const size_t size = size_t(height) * size_t(bytesPerRow);
    void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED) {
        KXLog("err: surface memory could not be mapped (%s)", std::strerror(errno));
        close(fd);
        return nullptr;
    }
    auto surface = makeObject<Surface>();
    surface->width_ = width;
    surface->height_ = height;
    surface->bytesPerRow_ = bytesPerRow;
    surface->fd_ = fd;
    surface->base_ = static_cast<uint8_t*>(base);
    surface->size_ = size;
    return registered(surface);
}

Ref<Surface> Surface::createSharedMemory(int width, int height, int bytesPerRow) {
    if (!validSharedSize("createSharedMemory", width, height, bytesPerRow)) return nullptr;
    const size_t size = size_t(height) * size_t(bytesPerRow);
    int fd = memfd_create("jexo-surface", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    // The size is set before the seals, since F_SEAL_GROW would refuse the ftruncate; F_SEAL_SEAL
    // then freezes the set of seals.
    if (fd < 0 || ftruncate(fd, off_t(size)) != 0 ||
        fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
        KXLog("err: surface memory of %zu bytes could not be made (%s)", size, std::strerror(errno));
        if (fd >= 0) close(fd);
        return nullptr;
    }
    return mapShared(fd, width, height, bytesPerRow);
}

Ref<Surface> Surface::openSharedMemory(int fd, int width, int height, int bytesPerRow) {
    if (!validSharedSize("openSharedMemory", width, height, bytesPerRow)) return nullptr;
    const size_t size = size_t(height) * size_t(bytesPerRow);
    // Only sealed memory: a peer that could shrink the file would make our reads fault.
    const int seals = fd >= 0 ? fcntl(fd, F_GET_SEALS) : -1;
    struct stat st {};
    // A descriptor without seal support yields -1 here and is refused. The file may be larger than
    // the layout needs, but not smaller.
    if (seals < 0 || (seals & kRequiredSeals) != kRequiredSeals || fstat(fd, &st) != 0 || uint64_t(st.st_size) < size) {
        KXLog("err: gl::Surface::openSharedMemory: descriptor %d is not sealed surface memory of %zu bytes", fd, size);
        return nullptr;
    }
    // mapShared closes what it is given when mapping fails, so it gets a duplicate.
    int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) {
        KXLog("err: gl::Surface::openSharedMemory: %s", std::strerror(errno));
        return nullptr;
    }
    return mapShared(own, width, height, bytesPerRow);
}

GLuint Surface::textureName() const { return texture_ ? texture_->name() : 0; }
GLenum Surface::textureTarget() const { return texture_ ? texture_->target() : 0; }
GLenum Surface::internalFormat() const { return texture_ ? texture_->internalFormat() : 0; }

Ref<Fence> Surface::fence() const {
    std::lock_guard lock(fenceMutex_);
    return fence_;
}

void Surface::setFence(const Ref<Fence>& fence) {
    // Declared outside the locked block so that the previous fence is released after the mutex is,
    // not while it is held.
    Ref<Fence> old;
    {
        std::lock_guard lock(fenceMutex_);
        old = std::move(fence_);
        fence_ = fence;
    }
}

void Surface::decrementUseCount() {
    int32_t count = useCount_.load(std::memory_order_acquire);
    // A failed exchange reloads count, so the zero test is repeated against the current value
    // before each try.
    while (count > 0 && !useCount_.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel)) {}
}

// The ID goes first, so lookups stop finding the surface before its memory and texture are taken
// away. The guard makes a second call harmless to the descriptor and mapping.
void Surface::prepareToBeDeleted() {
    if (objectDeleted()) return;
    if (surfaceID_ != 0) SurfaceRegistry::shared()->remove(surfaceID_);
    if (base_) munmap(base_, size_);
    if (fd_ >= 0) close(fd_);
    base_ = nullptr;
    fd_ = -1;
    setFence(nullptr);
    texture_.reset();
    Object::prepareToBeDeleted();
}

std::string Surface::description() const {
    char buf[96];
    std::snprintf(buf, sizeof buf, "<gl::Surface %u %dx%d%s>", surfaceID_, width_, height_,
                  fd_ >= 0 ? " shared memory" : "");
    return buf;
}

}  // namespace gl

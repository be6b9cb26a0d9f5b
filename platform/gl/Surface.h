#pragma once
// A shareable image with a process-unique ID (never 0), found again through SurfaceRegistry
// from any thread. In the process its pixels are a texture of the share group plus the fence
// that tells when they are ready; across processes they are a sealed memfd whose descriptor
// can be passed over a Unix socket (SCM_RIGHTS) and opened with openSharedMemory.
//
// A surface lives as long as references to it; its ID stops resolving when the last one goes.
// The use count is separate: producers and consumers raise it while they read or write the
// pixels, so a pool knows whether a surface is free for reuse.

#include <GL/gl.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "platform/foundation/Object.h"

namespace gl {

class Fence;
class Texture;

class Surface : public Object {
    friend struct ::ObjectFactory;

public:
    // A new texture of the current context (see Texture::create for the failures).
    static Ref<Surface> createTextureBacked(int width, int height, GLenum target = GL_TEXTURE_RECTANGLE,
                                            GLenum internalFormat = GL_RGBA8);
    // A surface for an existing texture (nullptr for none).
    static Ref<Surface> createWithTexture(const Ref<Texture>& texture);
    // height rows of bytesPerRow bytes in zeroed shared memory. nullptr (with an "err:" line) for
    // a non-positive size, fewer bytes per row than pixels, more than kMaxSharedBytes, or when
    // the memory cannot be made.
    static Ref<Surface> createSharedMemory(int width, int height, int bytesPerRow);
    // Maps memory another process made with createSharedMemory. The descriptor is duplicated
    // (the caller keeps its own). nullptr for a descriptor that is not a sealed memfd of at
    // least height * bytesPerRow bytes, or for sizes createSharedMemory would refuse.
    static Ref<Surface> openSharedMemory(int fd, int width, int height, int bytesPerRow);

    static constexpr size_t kMaxSharedBytes = size_t(1) << 30;

    uint32_t surfaceID() const { return surfaceID_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Texture-backed surfaces: the texture (nullptr for shared memory) and its properties.
    const Ref<Texture>& texture() const { return texture_; }
    GLuint textureName() const;
    GLenum textureTarget() const;
    GLenum internalFormat() const;

    // The fence after the last write into the texture; readers wait on it first.
    Ref<Fence> fence() const;
    void setFence(const Ref<Fence>& fence);

    void incrementUseCount() { useCount_.fetch_add(1, std::memory_order_acq_rel); }
    // Never goes below zero.
    void decrementUseCount();
    int32_t useCount() const { return useCount_.load(std::memory_order_acquire); }
    bool isInUse() const { return useCount() > 0; }

    // Shared-memory surfaces: the memfd (-1 otherwise), its mapping and layout.
    int fd() const { return fd_; }
    uint8_t* baseAddress() const { return base_; }
    int bytesPerRow() const { return bytesPerRow_; }
    size_t allocSize() const { return size_; }

    void prepareToBeDeleted() override;
    std::string description() const override;

protected:
    Surface() = default;

private:
    static Ref<Surface> registered(Ref<Surface> surface);
    static bool validSharedSize(const char* caller, int width, int height, int bytesPerRow);
    // Maps height rows of bytesPerRow of fd (taking the descriptor) into a registered surface.
    static Ref<Surface> mapShared(int fd, int width, int height, int bytesPerRow);

    uint32_t surfaceID_ = 0;
    int width_ = 0;
    int height_ = 0;
    Ref<Texture> texture_;
    mutable std::mutex fenceMutex_;
    Ref<Fence> fence_;
    std::atomic<int32_t> useCount_{0};
    int fd_ = -1;
    uint8_t* base_ = nullptr;
    int bytesPerRow_ = 0;
    size_t size_ = 0;
};

}  // namespace gl
